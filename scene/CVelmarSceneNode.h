#pragma once

#include "scene/CVelmarEntity.h"

#include <vector>

namespace Velmar {

// A node of the scene graph. Parent, transform and children are held as IDs.
class CVelmarSceneNode : public CVelmarEntity {
 public:
  // Whether the class has the data member "Hide Geometry".
  enum class HideGeometryMember { kAbsent, kPresent };

  explicit CVelmarSceneNode(HideGeometryMember member);

  // 0 "Name", and 1 "Hide Geometry" when the class has that member.
  void* GetDataMember(int index, int& typeCode, CVelmarString& memberName, bool flag) override;
  // By node kind: 0 "Part", 1 "Assembly", 2 "Transform", anything else "Node".
  CVelmarString GetTypeName() const override;

  int GetNodeKind() const { return m_nodeKind; }
  void SetNodeKind(int nodeKind) { m_nodeKind = nodeKind; }
  bool IsHidden() const { return m_hidden; }
  void SetHidden(bool hidden) { m_hidden = hidden; }
  bool HasHideGeometryMember() const { return m_hasHideGeometryMember; }
  bool IsGeometryHidden() const { return m_hideGeometry; }

 protected:
  CVelmarID m_parent;
  CVelmarID m_transform;
  std::vector<CVelmarID> m_children;
  int m_nodeKind = 2;
  bool m_hidden = false;
  bool m_reserved = false;
  bool m_hasHideGeometryMember;
  bool m_hideGeometry;
};

}  // namespace Velmar
