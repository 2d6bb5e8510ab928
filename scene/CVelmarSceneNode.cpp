/*
 * Implements scene-graph nodes whose parent, transform and child links are CVelmarID values,
 * resolved on each use. The recursive walks (bounding boxes, copying, collecting) each register
 * the node in their own process-wide in-progress set through CVelmarWalkGuard, so a cycle of links
 * ends a walk instead of recursing forever. Deletion cascades through SetDeleted, which makes the
 * transform and child links inactive, so targets left with no other active link become
 * auto-deleted. Write and Read share one field order; fields added by later versions are read only
 * from those versions onward.
 */
#include "scene/CVelmarSceneNode.h"

#include "geometry/CVelmar3DObject.h"
#include "geometry/CVelmarGeometry.h"
#include "scene/CVelmarContext.h"
#include "scene/CVelmarDocument.h"
#include "scene/CVelmarDocumentInstance.h"
#include "scene/CVelmarImportMaps.h"
#include "scene/CVelmarStream.h"
#include "scene/CVelmarTransform.h"
#include "scene/CVelmarWalkGuard.h"

#include <algorithm>
#include <cstdint>
#include <unordered_set>
#include <utility>

namespace Velmar {

namespace {

// Nodes whose subtree a walk is currently inside; see CVelmarWalkGuard.
std::unordered_set<const CVelmarSceneNode*>& BoxWalk() {
  // Each walk kind has its own set, so a node that a copy walk is inside can still be measured or
  // collected.
  static auto* const kInProgress = new std::unordered_set<const CVelmarSceneNode*>();
  return *kInProgress;
}

std::unordered_set<const CVelmarSceneNode*>& CopyWalk() {
  static auto* const kInProgress = new std::unordered_set<const CVelmarSceneNode*>();
  return *kInProgress;
}

std::unordered_set<const CVelmarSceneNode*>& CollectWalk() {
  static auto* const kInProgress = new std::unordered_set<const CVelmarSceneNode*>();
  return *kInProgress;
}

// Documents already entered by the current CollectNodes walk, and its depth: the set is emptied
// whenever a walk starts at depth 0.
struct CollectState {
  // Counts nested CollectNodes calls; visitedDocuments is cleared only when a call starts at depth
  // 0.
  int depth = 0;
  std::unordered_set<const CVelmarDocument*> visitedDocuments;
};

CollectState& Collect() {
  static auto* const kState = new CollectState();
  return *kState;
}

}  // namespace

// With kPresent the node exposes "Hide Geometry" and starts with it false; with kAbsent there is
// no member and geometry starts hidden.
CVelmarSceneNode::CVelmarSceneNode(HideGeometryMember member)
    : m_hasHideGeometryMember(member == HideGeometryMember::kPresent),
      m_hideGeometry(member == HideGeometryMember::kAbsent) {}

void* CVelmarSceneNode::GetDataMember(int index, int& typeCode, CVelmarString& memberName,
                                      bool flag) {
  // The count is 2 (Name and Hide Geometry) or 1 (Name only); index 0 is delegated to the entity,
  // and other indexes give null.
  if (index == kDataMembersCountRequest) {
    SetDataMembersCount(m_hasHideGeometryMember ? 2 : 1);
    return nullptr;
  }
  if (index <= 0) {
    return CVelmarEntity::GetDataMember(index, typeCode, memberName, flag);
  }
  if (index == 1 && m_hasHideGeometryMember) {
    typeCode = kDataMemberBool;
    memberName = "Hide Geometry";
    return &m_hideGeometry;
  }
  return nullptr;
}

CVelmarString CVelmarSceneNode::GetTypeName() const {
  // Node kinds 0 to 2 have names; any other value reads as "Node".
  switch (m_nodeKind) {
    case 0:
      return "Part";
    case 1:
      return "Assembly";
    case 2:
      return "Transform";
    default:
      return "Node";
  }
}

void CVelmarSceneNode::SetDeleted(bool deleted) {
  if (deleted == IsDeleted()) {
    return;
  }
  // The flag is stored before the links change, so that a cycle of links that leads back here
  // finds nothing left to do.
  CVelmarEntity::SetDeleted(deleted);
  // Example: when a node whose child has no other active link is deleted, the child goes to 0
  // active referrers and is auto-deleted. Undeleting the node reactivates the link and restores
  // the child.
  m_transform.SetInactive(deleted);
  for (CVelmarID& child : m_children) {
    child.SetInactive(deleted);
  }
}

void CVelmarSceneNode::GetBoundingBoxes(std::vector<CVelmarBoundingBox>& boxes, int exclusionMask) {
  // A node reached again through a cycle adds no boxes.
  const CVelmarWalkGuard<CVelmarSceneNode> guard(BoxWalk(), this);
  if (!guard.IsEntered()) {
    return;
  }
  std::vector<CVelmarSceneNode*> children;
  GetChildren(children);
  for (CVelmarSceneNode* child : children) {
    if (child->IsDeleted() || child->IsHidden()) {
      continue;
    }
    // Only the boxes this child appended are moved into this node's space. Example: with 3 boxes
    // before the call and 2 added, start is 3 and only entries 3 and 4 are transformed.
    const std::size_t start = boxes.size();
    child->GetBoundingBoxes(boxes, exclusionMask);
    TransformBoxes(boxes, start, child->GetTransform());
  }
}

// The base class makes no copy, so CopyInto copies nothing for a class that does not override
// this.
CVelmarSceneNode* CVelmarSceneNode::CreateCopy(CVelmarDocument* /*document*/, bool /*deep*/) {
  return nullptr;
}

void CVelmarSceneNode::ImportReferences(CVelmarDocument* /*document*/, int /*kindMask*/) {}

bool CVelmarSceneNode::Write(CVelmarStream& stream) {
  // The order is reserved, hidden, entity record, parent, transform, children, kind, node matrix,
  // hide flag, behaviours, helpers. Read must keep exactly this order.
  if (!stream.WriteBool(m_reserved) || !stream.WriteBool(m_hidden) ||
      !CVelmarEntity::Write(stream) || !WriteID(stream, m_parent) ||
      !WriteID(stream, m_transform)) {
    return false;
  }
  // Null child IDs are neither counted nor written, so the count matches the IDs that follow.
  const auto children = static_cast<std::int32_t>(std::count_if(
      m_children.begin(), m_children.end(), [](const CVelmarID& id) { return !id.IsNull(); }));
  if (!stream.WriteInt(children)) {
    return false;
  }
  for (const CVelmarID& child : m_children) {
    if (!child.IsNull() && !WriteID(stream, child)) {
      return false;
    }
  }
  if (!stream.WriteInt(m_nodeKind) || !WriteMatrix(stream, m_nodeMatrix) ||
      !stream.WriteBool(m_hideGeometry)) {
    return false;
  }
  return WriteBehaviors(stream) && WriteHelpers(stream);
}

bool CVelmarSceneNode::WriteBehaviors(CVelmarStream& stream) {
  if (!stream.WriteInt(static_cast<std::int32_t>(m_behaviors.size()))) {
    return false;
  }
  for (const CVelmarRef<CVelmarBehavior>& behavior : m_behaviors) {
    // Readers skip a behaviour they cannot create by this length, so it has to be the real one
    // whenever the stream can tell it.
    const std::int32_t size =
        MeasureRecord(stream, kDefaultBehaviorSize,
                      [&behavior](CVelmarStream& measuring) { return behavior->Write(measuring); });
    if (!stream.WriteInt(behavior->GetBehaviorType()) || !stream.WriteInt(size) ||
        !behavior->Write(stream)) {
      return false;
    }
  }
  return true;
}

bool CVelmarSceneNode::WriteHelpers(CVelmarStream& stream) {
  std::int32_t count = 0;
  // A node that never had helpers writes a count of 0. Null entries are skipped in both the count
  // and the loop.
  if (m_helpers) {
    count = static_cast<std::int32_t>(
        std::count_if(m_helpers->begin(), m_helpers->end(),
                      [](const auto& helper) { return static_cast<bool>(helper); }));
  }
  if (!stream.WriteInt(count)) {
    return false;
  }
  if (m_helpers) {
    for (const CVelmarRef<CVelmarHelper>& helper : *m_helpers) {
      if (helper && !helper->Write(stream)) {
        return false;
      }
    }
  }
  return true;
}

bool CVelmarSceneNode::Read(CVelmarStream& stream) {
  if (!stream.ReadBool(m_reserved) || !stream.ReadBool(m_hidden) || !CVelmarEntity::Read(stream) ||
      !ReadID(stream, m_parent) || !ReadID(stream, m_transform)) {
    return false;
  }
  // Activating the link makes the transform count this node as a live referrer once it is
  // resolved.
  m_transform.SetInactive(false);
  std::int32_t children = 0;
  if (!stream.ReadInt(children)) {
    return false;
  }
  // Each child needs stream content, so a corrupt count ends at the end of the stream.
  for (std::int32_t i = 0; i < children; ++i) {
    CVelmarID child;
    if (!ReadID(stream, child)) {
      return false;
    }
    m_children.push_back(child);
    // push_back stores a copy, and a copy starts inactive, so the stored element is activated, not
    // the local one.
    m_children.back().SetInactive(false);
  }
  if (!stream.ReadInt(m_nodeKind)) {
    return false;
  }
  // In older streams these fields are absent and keep their current values.
  if (IsReadVersionAtLeast(kVersionNodeMatrix) && !ReadMatrix(stream, m_nodeMatrix)) {
    return false;
  }
  if (IsReadVersionAtLeast(kVersionHideGeometry) && !stream.ReadBool(m_hideGeometry)) {
    return false;
  }
  if (IsReadVersionAtLeast(kVersionBehaviors) && !ReadBehaviors(stream)) {
    return false;
  }
  return !IsReadVersionAtLeast(kVersionHelpers) || ReadHelpers(stream);
}

bool CVelmarSceneNode::ReadBehaviors(CVelmarStream& stream) {
  // The size is used only to skip a type the factory cannot create; a created behaviour reads its
  // own body.
  m_behaviors.clear();
  std::int32_t count = 0;
  if (!stream.ReadInt(count)) {
    return false;
  }
  for (std::int32_t i = 0; i < count; ++i) {
    std::int32_t type = 0;
    std::int32_t size = 0;
    if (!stream.ReadInt(type) || !stream.ReadInt(size)) {
      return false;
    }
    CVelmarRef<CVelmarBehavior> behavior(CVelmarBehaviorFactory::Instance().Create(type));
    if (!behavior) {
      if (!SkipBytes(stream, size)) {
        return false;
      }
      continue;
    }
    if (!behavior->Read(stream)) {
      return false;
    }
    m_behaviors.insert(behavior);
  }
  return true;
}

bool CVelmarSceneNode::ReadHelpers(CVelmarStream& stream) {
  std::int32_t count = 0;
  if (!stream.ReadInt(count)) {
    return false;
  }
  // A positive count replaces any existing list. A count of 0 or less leaves m_helpers as it was.
  if (count > 0) {
    m_helpers = std::make_unique<std::vector<CVelmarRef<CVelmarHelper>>>();
  }
  for (std::int32_t i = 0; i < count; ++i) {
    CVelmarRef<CVelmarHelper> helper(new CVelmarHelper());
    if (!helper->Read(stream)) {
      return false;
    }
    AddHelper(helper);
  }
  return true;
}

void CVelmarSceneNode::AddHelper(CVelmarRef<CVelmarHelper> helper) {
  if (!m_helpers) {
    m_helpers = std::make_unique<std::vector<CVelmarRef<CVelmarHelper>>>();
  }
  if (helper) {
    // The position is the index the helper gets: the third helper added gets 2. A null helper is
    // stored without a position.
    helper->SetListPosition(static_cast<std::int32_t>(m_helpers->size()));
  }
  m_helpers->push_back(std::move(helper));
}

CVelmarID CVelmarSceneNode::SetParent(CVelmarSceneNode* parent) {
  // list remove drops every entry equal by kind, index and document. Destroying those entries
  // lowers this node's active count but does not delete it.
  if (auto* oldParent = m_parent.ResolveAs<CVelmarSceneNode>()) {
    const CVelmarID self = GetID();
    oldParent->m_children.remove(self);
  }
  if (parent != nullptr) {
    // Assignment keeps m_parent's own inactive flag, so this does not make the parent link active.
    m_parent = parent->GetID();
    parent->m_children.push_back(GetID());
    // The stored link keeps this node alive; activating it restores a node that was deleted
    // only because its last link went away.
    parent->m_children.back().SetInactive(false);
  } else {
    m_parent.Reset();
  }
  // The returned copy starts inactive.
  return m_parent;
}

CVelmarSceneNode* CVelmarSceneNode::GetParent(bool acrossInstances) const {
  if (auto* parent = m_parent.ResolveAs<CVelmarSceneNode>()) {
    return parent;
  }
  // With acrossInstances, a node with no resolvable parent climbs to the first instance of its
  // document, so walks upward can leave the document.
  if (acrossInstances) {
    if (CVelmarDocument* document = GetDocument()) {
      std::vector<CVelmarDocumentInstance*> instances;
      document->GetInstances(instances);
      if (!instances.empty()) {
        return instances.front();
      }
    }
  }
  return nullptr;
}

void CVelmarSceneNode::GetChildren(std::vector<CVelmarSceneNode*>& children) const {
  for (const CVelmarID& id : m_children) {
    // Links that do not resolve, or resolve to something other than a scene node, are skipped.
    if (auto* child = id.ResolveAs<CVelmarSceneNode>()) {
      children.push_back(child);
    }
  }
}

void CVelmarSceneNode::SetTransform(CVelmarTransform* transform) {
  // The old transform loses this user before the link is dropped.
  if (auto* old = m_transform.ResolveAs<CVelmarTransform>()) {
    --old->m_userCount;
    old->RemoveUser(this);
  }
  m_transform.Reset();
  if (transform == nullptr) {
    return;
  }
  // Transforms of the main document are shared templates; another document gets its own copy.
  // A node outside every document keeps the given transform.
  CVelmarDocument* own = GetDocument();
  if (own != nullptr && own != CVelmarContext::Instance().GetMainDocument() &&
      transform->GetDocument() == CVelmarContext::Instance().GetMainDocument()) {
    // From here on the clone is the transform this node links to, counts as a user of and
    // registers with.
    transform = transform->CloneInto(own);
  }
  m_transform = transform->GetID();
  ++transform->m_userCount;
  transform->AddUser(this);
  // An active link keeps the transform alive and restores it if it was auto-deleted.
  m_transform.SetInactive(false);
}

CVelmarTransform* CVelmarSceneNode::GetTransform() const {
  return m_transform.ResolveAs<CVelmarTransform>();
}

void CVelmarSceneNode::GetAncestorChain(std::vector<CVelmarSceneNode*>& chain) {
  std::vector<CVelmarSceneNode*> upward;
  std::unordered_set<const CVelmarSceneNode*> seen;
  // The seen set stops at the first repeated node, so a parent cycle ends the chain. Example: node
  // C with parent B and root A collects C, B, A, and the chain gets A, B, C.
  for (CVelmarSceneNode* node = this; node != nullptr && seen.insert(node).second;
       node = node->GetParent(true)) {
    upward.push_back(node);
  }
  chain.insert(chain.end(), upward.rbegin(), upward.rend());
}

CVelmarMatrix CVelmarSceneNode::GetWorldMatrix(bool includeSelf) {
  std::vector<CVelmarSceneNode*> chain;
  GetAncestorChain(chain);
  CVelmarMatrix world;
  // The chain always holds at least this node, so size minus 1 cannot wrap.
  const std::size_t count = includeSelf ? chain.size() : chain.size() - 1;
  for (std::size_t i = 0; i < count; ++i) {
    if (const CVelmarTransform* transform = chain[i]->GetTransform()) {
      // Multiplied root first, giving A * B * C, so the node's own transform acts on a point
      // first. Nodes without a transform add nothing.
      MultiplyInPlace(world, transform->GetMatrix());
    }
  }
  return world;
}

CVelmarSceneNode* CVelmarSceneNode::CopyInto(CVelmarDocument* document,
                                             CVelmarSceneNode* newParent) {
  // Deleted nodes are not copied, and neither are their subtrees.
  if (IsDeleted()) {
    return nullptr;
  }
  const CVelmarWalkGuard<CVelmarSceneNode> guard(CopyWalk(), this);
  if (!guard.IsEntered()) {
    return nullptr;
  }
  if (document == nullptr) {
    document = GetDocument();
  }
  // The source node itself gets a new transform here, so the copy always has one to share or
  // clone.
  if (GetTransform() == nullptr) {
    SetTransform(CreateTransform(GetDocument()));
  }
  // A null copy ends the walk for this subtree.
  CVelmarSceneNode* copy = CreateCopy(document, true);
  if (copy == nullptr) {
    return nullptr;
  }
  copy->m_nodeKind = m_nodeKind;
  copy->SetParent(newParent);
  // This shares the source's transform, or clones it when it is a main-document template and the
  // copy lives in another document.
  copy->SetTransform(GetTransform());
  copy->m_hidden = m_hidden;
  copy->m_reserved = m_reserved;
  copy->SetDeleted(IsDeleted());
  copy->m_nodeMatrix = m_nodeMatrix;
  std::vector<CVelmarSceneNode*> children;
  GetChildren(children);
  for (CVelmarSceneNode* child : children) {
    // The result is not used, because SetParent has already linked each child copy under copy.
    child->CopyInto(document, copy);
  }
  return copy;
}

void CVelmarSceneNode::CollectNodes(std::set<CVelmarEntity*>& entities, int kindMask) {
  CollectState& state = Collect();
  // Nested calls share the set, so each document is entered at most once per outermost walk.
  if (state.depth == 0) {
    state.visitedDocuments.clear();
  }
  const CVelmarWalkGuard<CVelmarSceneNode> guard(CollectWalk(), this);
  if (!guard.IsEntered()) {
    return;
  }
  // Restores the depth on every return after entry, so the next outermost call sees 0 and clears
  // the set.
  struct DepthGuard {
    explicit DepthGuard(int& depth) : m_depth(depth) { ++m_depth; }
    ~DepthGuard() { --m_depth; }
    int& m_depth;
  } depthGuard(state.depth);

  if (auto* instance = dynamic_cast<CVelmarDocumentInstance*>(this)) {
    CVelmarDocument* instanced = instance->GetDocument();
    if (instanced != nullptr && state.visitedDocuments.insert(instanced).second) {
      instanced->CollectNodes(entities, kindMask);
    }
  }
  // Of the kinds a 3D object refers to, only a mask of exactly the geometry kind collects
  // anything. 3D characters are 3D objects too.
  if (kindMask == kKindGeometry) {
    if (auto* object = dynamic_cast<CVelmar3DObject*>(this)) {
      if (CVelmarGeometry* geometry = object->GetGeometry()) {
        entities.insert(geometry);
      }
    }
  }
  if ((kindMask & kKindTransform) != 0) {
    if (CVelmarTransform* transform = GetTransform()) {
      auto& transforms = CVelmarImportMaps::Instance().transforms;
      // The map is never emptied, so a transform already mapped by any earlier walk or import is
      // not collected again.
      if (transforms.emplace(transform, transform).second) {
        entities.insert(transform);
      }
    }
  }
  std::vector<CVelmarSceneNode*> children;
  GetChildren(children);
  for (CVelmarSceneNode* child : children) {
    // Recursion happens whether or not the child matches, so matching grandchildren under a
    // non-matching child are still found.
    if ((kindMask & child->GetType()) != 0) {
      entities.insert(child);
    }
    child->CollectNodes(entities, kindMask);
  }
}

void CVelmarSceneNode::AddBehavior(CVelmarRef<CVelmarBehavior> behavior) {
  // Null behaviours are ignored.
  if (behavior) {
    m_behaviors.insert(std::move(behavior));
  }
}

}  // namespace Velmar
