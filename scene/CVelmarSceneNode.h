#pragma once

#include "scene/CVelmarBehavior.h"
#include "scene/CVelmarBoundingBox.h"
#include "scene/CVelmarEntity.h"
#include "scene/CVelmarMatrix.h"
#include "scene/CVelmarRef.h"
#include "scene/helpers/CVelmarHelper.h"

#include <cstdint>
#include <list>
#include <memory>
#include <set>
#include <vector>

namespace Velmar {

class CVelmarDocument;
class CVelmarTransform;

// The size field written for a behaviour when the stream cannot measure its record.
inline constexpr std::int32_t kDefaultBehaviorSize = 40;

// A node of the scene graph. Parent, transform and children are held as IDs, never as pointers;
// an ID that no longer resolves to an entity of the expected class counts as absent.
class CVelmarSceneNode : public CVelmarEntity {
 public:
  // Whether the class has the data member "Hide Geometry".
  enum class HideGeometryMember { kAbsent, kPresent };

  explicit CVelmarSceneNode(HideGeometryMember member);

  // 0 "Name", and 1 "Hide Geometry" when the class has that member.
  void* GetDataMember(int index, int& typeCode, CVelmarString& memberName, bool flag) override;
  // Reserved and hidden flags, entity record, parent, transform, the children that are not null,
  // node kind, node matrix (read from version 10001), hide geometry (10012), behaviours (10016)
  // and helpers (10026). IDs are read unresolved; the transform and children links are made
  // active. A behaviour the factory cannot create is skipped by its size field.
  bool Write(CVelmarStream& stream) override;
  bool Read(CVelmarStream& stream) override;
  // By node kind: 0 "Part", 1 "Assembly", 2 "Transform", anything else "Node".
  CVelmarString GetTypeName() const override;
  // Besides the flag, deactivates (or reactivates) the links to the transform and the children,
  // so that a transform or child referred to by nothing else live is deleted (or restored) too.
  void SetDeleted(bool deleted) override;

  // Appends the bounding boxes of the subtree below this node, each in this node's space: the
  // children that are neither deleted nor hidden add theirs, mapped by their transforms. Classes
  // with geometry add their own box. A set bit of `exclusionMask` leaves out the own geometry of
  // that kind (1: 3D objects, 2: cameras; 2048: document instances do not descend).
  virtual void GetBoundingBoxes(std::vector<CVelmarBoundingBox>& boxes, int exclusionMask);
  // A new node of the same class in `document` with this node's name (and, with `deep`, copies
  // of what it refers to), or null when the class cannot be copied.
  virtual CVelmarSceneNode* CreateCopy(CVelmarDocument* document, bool deep);
  // Moves what the node refers to (kinds in `kindMask`) into `document`. The base does nothing.
  virtual void ImportReferences(CVelmarDocument* document, int kindMask);

  // Makes `parent` (may be null) the node's parent and appends the node to its children; a node
  // already under `parent` moves to the end. Returns a copy of the new parent ID.
  CVelmarID SetParent(CVelmarSceneNode* parent);
  // The parent node; without one and with `acrossInstances`, the first instance of the node's
  // document (in ID order). Null when there is none.
  CVelmarSceneNode* GetParent(bool acrossInstances) const;
  // Appends the children that resolve to scene nodes, in insertion order.
  void GetChildren(std::vector<CVelmarSceneNode*>& children) const;

  // Links the node to `transform` (null: none, which means identity). A transform of the main
  // document given to a node of another document is replaced by a copy made in the node's
  // document.
  void SetTransform(CVelmarTransform* transform);
  // The linked transform, or null.
  CVelmarTransform* GetTransform() const;

  // Appends the node's ancestors, outermost first, across document instances, and the node
  // itself last. A cycle of parents ends the chain at the first repeated node.
  void GetAncestorChain(std::vector<CVelmarSceneNode*>& chain);
  // The product of the ancestors' transforms, outermost on the left; with `includeSelf`, the
  // node's own transform too.
  CVelmarMatrix GetWorldMatrix(bool includeSelf);

  // Copies the subtree into `document` (null: the node's own document) under `newParent` (may be
  // null). A node without a transform first gets a new identity transform. Returns the copy, or
  // null for a deleted node or a class that cannot be copied.
  CVelmarSceneNode* CopyInto(CVelmarDocument* document, CVelmarSceneNode* newParent);
  // Adds to `entities` the nodes below this one whose kind bit is in `kindMask`, and with bit 64
  // their transforms (each once per process, see ImportReferences), descending into instanced
  // documents once per walk.
  void CollectNodes(std::set<CVelmarEntity*>& entities, int kindMask);

  int GetNodeKind() const { return m_nodeKind; }
  void SetNodeKind(int nodeKind) { m_nodeKind = nodeKind; }
  bool IsHidden() const { return m_hidden; }
  void SetHidden(bool hidden) { m_hidden = hidden; }
  bool IsReserved() const { return m_reserved; }
  void SetReserved(bool reserved) { m_reserved = reserved; }
  // A matrix that is copied and streamed but not used for any computation.
  const CVelmarMatrix& GetNodeMatrix() const { return m_nodeMatrix; }
  void SetNodeMatrix(const CVelmarMatrix& matrix) { m_nodeMatrix = matrix; }
  bool HasHideGeometryMember() const { return m_hasHideGeometryMember; }
  bool IsGeometryHidden() const { return m_hideGeometry; }
  void SetGeometryHidden(bool hidden) { m_hideGeometry = hidden; }

  const std::set<CVelmarRef<CVelmarBehavior>>& GetBehaviors() const { return m_behaviors; }
  // `behavior` may be null (ignored).
  void AddBehavior(CVelmarRef<CVelmarBehavior> behavior);

  // The helper list; null until the node gets helpers (only reading gives it any).
  const std::vector<CVelmarRef<CVelmarHelper>>* GetHelpers() const { return m_helpers.get(); }
  // Appends `helper` (may be null) and tells it its position in the list.
  void AddHelper(CVelmarRef<CVelmarHelper> helper);

 protected:
  // The children IDs as stored, for classes that copy or stream them.
  const std::list<CVelmarID>& GetChildIDs() const { return m_children; }
  const CVelmarID& GetParentID() const { return m_parent; }

 private:
  friend class CVelmarDocumentInstance;

  bool WriteBehaviors(CVelmarStream& stream);
  bool WriteHelpers(CVelmarStream& stream);
  bool ReadBehaviors(CVelmarStream& stream);
  bool ReadHelpers(CVelmarStream& stream);

  CVelmarID m_parent;
  CVelmarID m_transform;
  // A list, not a vector: the stored IDs are registered with their targets by address and must
  // keep their active flag, which a reallocating copy would lose.
  std::list<CVelmarID> m_children;
  CVelmarMatrix m_nodeMatrix;
  int m_nodeKind = 2;
  bool m_hidden = false;
  bool m_reserved = false;
  bool m_hasHideGeometryMember;
  bool m_hideGeometry;
  std::set<CVelmarRef<CVelmarBehavior>> m_behaviors;
  std::unique_ptr<std::vector<CVelmarRef<CVelmarHelper>>> m_helpers;
};

}  // namespace Velmar
