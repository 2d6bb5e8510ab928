#pragma once

#include "scene/CVelmarEntity.h"
#include "scene/CVelmarMatrix.h"

#include <set>

namespace Velmar {

class CVelmarDocument;
class CVelmarSceneNode;

// A shareable transform that scene nodes refer to by ID. Its matrix maps the content of every
// node that uses it into that node's parent's space.
class CVelmarTransform : public CVelmarEntity {
 public:
  int GetType() const override { return kKindTransform; }
  CVelmarString GetTypeName() const override { return "Transform"; }
  // Entity record, matrix, second matrix (read from version 10009), user count, the users that
  // are not null. Before version 10015 null users read are dropped.
  bool Write(CVelmarStream& stream) override;
  bool Read(CVelmarStream& stream) override;

  const CVelmarMatrix& GetMatrix() const { return m_matrix; }
  void SetMatrix(const CVelmarMatrix& matrix) { m_matrix = matrix; }
  // A second matrix that is only carried along in the stream record.
  const CVelmarMatrix& GetSecondMatrix() const { return m_secondMatrix; }
  void SetSecondMatrix(const CVelmarMatrix& matrix) { m_secondMatrix = matrix; }

  // A new transform in `document` (null: the main document) with this transform's name and
  // matrix. Its users and user count start empty.
  CVelmarTransform* CloneInto(CVelmarDocument* document) const;

  // Records `node` among the users unless it is null, has a null ID or is already recorded.
  void AddUser(const CVelmarSceneNode* node);
  // Forgets `node`; does nothing for a null node or one not recorded.
  void RemoveUser(const CVelmarSceneNode* node);
  // The IDs of the nodes that use this transform, in ID order.
  const std::set<CVelmarID>& GetUsers() const { return m_users; }

  // The number of SetTransform links currently made to this transform. It counts links, not
  // distinct users, and only CVelmarSceneNode::SetTransform changes it.
  int GetUserCount() const { return m_userCount; }

 private:
  friend class CVelmarSceneNode;

  CVelmarMatrix m_matrix;
  CVelmarMatrix m_secondMatrix;
  int m_userCount = 0;
  std::set<CVelmarID> m_users;
};

// A new transform added to `document` (null: the current document).
CVelmarTransform* CreateTransform(CVelmarDocument* document);

}  // namespace Velmar
