/*
 * Keeps one scene's entities in per-kind lists and walks them as a scene graph. A kind is a single
 * bit; ListOfKind maps its bit number through kListOfKindBit to a list position, and AddEntity
 * appends there, so position 0 of each list holds the default entity and node walks start at 1.
 * Walks that can loop through document instances (node gathering, box gathering and reference
 * import) enter the document or node in a process-wide set through CVelmarWalkGuard and return at
 * once when it is already there. UpdateNormals instead pairs a depth counter with a visited set,
 * and Clear frees the entities in the fixed kClearOrder.
 */
#include "scene/CVelmarDocument.h"

#include "geometry/CVelmar3DObject.h"
#include "geometry/CVelmarGeometry.h"
#include "geometry/CVelmarImage.h"
#include "geometry/CVelmarMaterial.h"
#include "geometry/CVelmarPolygonsTable.h"
#include "geometry/CVelmarTextureCoordinatesTable.h"
#include "geometry/CVelmarVerticiesNormalsTable.h"
#include "geometry/CVelmarVerticiesTable.h"
#include "scene/CVelmarContext.h"
#include "scene/CVelmarDocumentInstance.h"
#include "scene/CVelmarEntity.h"
#include "scene/CVelmarImportMaps.h"
#include "scene/CVelmarSceneNode.h"
#include "scene/CVelmarTransform.h"
#include "scene/CVelmarTransformNode.h"
#include "scene/CVelmarWalkGuard.h"
#include "scene/cameras/CVelmarCamera.h"
#include "scene/curves/CVelmarBSpline.h"
#include "scene/decals/CVelmarDecal.h"
#include "scene/lights/CVelmarLight.h"
#include "scene/lights/CVelmarLightSource.h"
#include "scene/text3d/CVelmarChar3D.h"
#include "scene/text3d/CVelmarString3D.h"
#include "scene/text3d/CVelmarString3DInfo.h"

#include <bit>
#include <memory>
#include <unordered_set>

namespace Velmar {

namespace {

// Position of each kind's list, indexed by the kind's bit number (kind 1 is bit 0).
constexpr std::array<int, CVelmarDocument::kKindCount> kListOfKindBit = {
    1,   // 1 3D object
    9,   // 2 camera
    3,   // 4 material
    2,   // 8 geometry
    7,   // 16 polygons table
    8,   // 32 texture-coordinates table
    4,   // 64 transform
    6,   // 128 vertex-normals table
    5,   // 256 vertices table
    10,  // 512 image
    0,   // 1024 transform node
    11,  // 2048 document instance
    12,  // 4096 decal
    14,  // 8192 light
    15,  // 16384 B-spline
    13,  // 32768 light source
    16,  // 65536 3D character
    17,  // 131072 3D string
    18,  // 262144 3D string info
};

// The list position of a kind, or -1 when the value is not exactly one kind of the table.
int ListOfKind(int kind) {
  // has_single_bit rejects zero, negative values and combined masks: 6 (4|2) gives -1, while 4096
  // is bit 12 and maps to list 12.
  if (kind <= 0 || !std::has_single_bit(static_cast<unsigned>(kind))) {
    return -1;
  }
  const int bit = std::countr_zero(static_cast<unsigned>(kind));
  // Bits 19 to 31 are single bits that fall outside the table, so they give -1 as well.
  return bit < CVelmarDocument::kKindCount ? kListOfKindBit[static_cast<std::size_t>(bit)] : -1;
}

// The order in which Clear empties the lists.
constexpr int kClearOrder[CVelmarDocument::kKindCount] = {
    kKindCamera,
    kKind3DObject,
    kKindGeometry,
    kKindMaterial,
    kKindTextureCoordinatesTable,
    kKindTransform,
    kKindImage,
    kKindVerticiesTable,
    kKindVerticiesNormalsTable,
    kKindPolygonsTable,
    kKindTransformNode,
    kKindDocumentInstance,
    kKindDecal,
    kKindLightSource,
    kKindLight,
    kKindBSpline,
    kKindChar3D,
    kKindString3D,
    kKindString3DInfo,
};

// The lists that hold scene nodes, in the order GetNodes walks them.
constexpr int kNodeKindsInOrder[] = {
    kKindCamera,  kKindTransformNode, kKind3DObject, kKindLightSource,
    kKindBSpline, kKindChar3D,        kKindString3D, kKindDocumentInstance,
};

// Documents whose nodes or boxes are being gathered; see CVelmarWalkGuard.
std::unordered_set<const CVelmarDocument*>& NodeWalk() {
  // The set is allocated once and never destroyed, so it stays valid for the whole life of the
  // process, including while other statics are destroyed.
  static auto* const kInProgress = new std::unordered_set<const CVelmarDocument*>();
  return *kInProgress;
}

std::unordered_set<const CVelmarDocument*>& BoxWalk() {
  static auto* const kInProgress = new std::unordered_set<const CVelmarDocument*>();
  return *kInProgress;
}

std::unordered_set<const CVelmarSceneNode*>& ImportWalk() {
  static auto* const kInProgress = new std::unordered_set<const CVelmarSceneNode*>();
  return *kInProgress;
}

constexpr int kImportedKinds = kKindMaterial | kKindTransform | kKindDecal;

// The reference import of one subtree.
bool ImportNodeReferences(CVelmarSceneNode* node, CVelmarDocument* target, int kindMask) {
  // The guard is entered before anything else, so a node reached a second time in the same walk
  // (for example through a child cycle) returns true without doing anything.
  const CVelmarWalkGuard<CVelmarSceneNode> guard(ImportWalk(), node);
  if (!guard.IsEntered()) {
    return true;
  }
  // When `target` is null, each node imports into its own document.
  CVelmarDocument* nodeTarget = target != nullptr ? target : node->GetDocument();
  // Returns false when the mask has none of kind 4 (material), kind 64 (transform) or kind 4096
  // (decal).
  if ((kindMask & kImportedKinds) == 0) {
    return false;
  }
  if ((kindMask & kKindTransform) != 0) {
    if (CVelmarTransform* transform = node->GetTransform()) {
      // The shared import map holds one clone per source transform, so nodes that shared a
      // transform still share a single clone in the target.
      auto& transforms = CVelmarImportMaps::Instance().transforms;
      auto entry = transforms.find(transform);
      if (entry == transforms.end()) {
        entry = transforms.emplace(transform, transform->CloneInto(nodeTarget)).first;
      }
      node->SetTransform(entry->second);
    }
  }
  // Kinds other than the transform are handled by the node's own ImportReferences.
  node->ImportReferences(nodeTarget, kindMask);
  std::vector<CVelmarSceneNode*> children;
  node->GetChildren(children);
  // The original `target` is passed on, not `nodeTarget`, so with a null target each child still
  // resolves its own document. The children's results are ignored.
  for (CVelmarSceneNode* child : children) {
    ImportNodeReferences(child, target, kindMask);
  }
  return true;
}

}  // namespace

CVelmarDocument::~CVelmarDocument() {
  Clear();
}

CVelmarDocument* CVelmarDocument::Create(bool withDefaults) {
  CVelmarContext& context = CVelmarContext::Instance();
  // The unique_ptr owns the document until Register hands ownership to the context.
  std::unique_ptr<CVelmarDocument> created(new CVelmarDocument());
  // Two documents must never share a key; a repeated random UUID is drawn again.
  do {
    created->m_uuid = CVelmarUuid::Create();
  } while (context.FindDocument(created->m_uuid) != nullptr);
  // Defaults are created only after registration, so each default entity's document UUID already
  // resolves through the context.
  CVelmarDocument* document = context.Register(std::move(created));
  if (withDefaults) {
    document->CreateDefaults();
  }
  return document;
}

int CVelmarDocument::AddEntity(CVelmarEntity* entity) {
  if (entity == nullptr) {
    return 0;
  }
  // The entity's GetType bit selects the list.
  const int list = ListOfKind(entity->GetType());
  if (list < 0) {
    return 0;
  }
  auto& entities = m_lists[static_cast<std::size_t>(list)];
  entities.push_back(entity);
  return static_cast<int>(entities.size()) - 1;
}

CVelmarEntity* CVelmarDocument::GetEntity(int kind, int index) const {
  const int list = ListOfKind(kind);
  // A negative index is rejected before the cast to size_t, where -1 would otherwise become a huge
  // value.
  if (list < 0 || index < 0) {
    return nullptr;
  }
  const auto& entities = m_lists[static_cast<std::size_t>(list)];
  return static_cast<std::size_t>(index) < entities.size()
             ? entities[static_cast<std::size_t>(index)]
             : nullptr;
}

int CVelmarDocument::GetEntityCount(int kind) const {
  const int list = ListOfKind(kind);
  return list < 0 ? 0 : static_cast<int>(m_lists[static_cast<std::size_t>(list)].size());
}

void CVelmarDocument::Clear() {
  // The camera ID is reset before any entity is destroyed.
  m_currentCamera.Reset();
  for (const int kind : kClearOrder) {
    // Every entry of kClearOrder is a table kind, so ListOfKind never returns -1 here.
    auto& entities = m_lists[static_cast<std::size_t>(ListOfKind(kind))];
    for (CVelmarEntity*& entity : entities) {
      // Take the entity out of its slot first: a destructor that resolves an ID into this list
      // must find nothing rather than an entity that is already gone.
      CVelmarEntity* destroyed = entity;
      entity = nullptr;
      delete destroyed;
    }
    // The slots are removed only after the whole list is destroyed, so during each deletion the
    // already destroyed entities appear as null slots.
    entities.clear();
  }
}

void CVelmarDocument::CreateDefaults() {
  // Each call appends to the list of its own kind, so on an empty document every default lands at
  // index 0. The list positions come from the kind and not from the order of these calls.
  CreateTransform(this);
  CreateTransformNode(this);
  Create3DObject(this);
  CreateGeometry(this);
  CreateMaterial(this);
  CreateVerticiesTable(this);
  CreateVerticiesNormalsTable(this);
  CreatePolygonsTable(this);
  CreateTextureCoordinatesTable(this);
  CreateCamera(this);
  CreateImage(this);
  CreateDocumentInstance(this);
  CreateDecal(this);
  CreateLightSource(this);
  // The light kind takes a class name; the default light is of class CVelmarBasicPointLight.
  CreateLight(this, "CVelmarBasicPointLight");
  CreateBSpline(this);
  CreateChar3D(this);
  CreateString3D(this);
  CreateString3DInfo(this);
  // If the entity at position 0 is not a scene node, dynamic_cast yields null and the document has
  // no current camera.
  SetCurrentCamera(dynamic_cast<CVelmarSceneNode*>(GetEntity(kKindCamera, 0)));
  SetDefaultImage(dynamic_cast<CVelmarImage*>(GetEntity(kKindImage, 0)));
}

void CVelmarDocument::SetCurrentCamera(CVelmarSceneNode* camera) {
  // The camera is held as an ID and resolved again on each GetCurrentCamera call.
  m_currentCamera = camera != nullptr ? camera->GetID() : CVelmarID();
}

CVelmarSceneNode* CVelmarDocument::GetCurrentCamera() const {
  return m_currentCamera.ResolveAs<CVelmarSceneNode>();
}

CVelmarImage* CVelmarDocument::GetDefaultImage() {
  // A non-null ID is returned resolved even when the resolution gives null; a new image is created
  // only when no ID is set.
  if (!m_defaultImage.IsNull()) {
    return m_defaultImage.ResolveAs<CVelmarImage>();
  }
  // CreateImage makes the new image the default image, so later calls return it.
  return CreateImage(this);
}

void CVelmarDocument::SetDefaultImage(CVelmarImage* image) {
  m_defaultImage = image != nullptr ? image->GetID() : CVelmarID();
}

void CVelmarDocument::AddInstance(CVelmarDocumentInstance* instance) {
  if (instance != nullptr) {
    // m_instances is a set, so adding the same instance twice stores it once.
    m_instances.insert(instance->GetID());
  }
}

void CVelmarDocument::RemoveInstance(CVelmarDocumentInstance* instance) {
  if (instance != nullptr) {
    m_instances.erase(instance->GetID());
  }
}

void CVelmarDocument::GetInstances(std::vector<CVelmarDocumentInstance*>& instances) const {
  for (const CVelmarID& id : m_instances) {
    // IDs that no longer resolve are skipped but stay in the set.
    if (auto* instance = id.ResolveAs<CVelmarDocumentInstance>()) {
      instances.push_back(instance);
    }
  }
}

void CVelmarDocument::SetAllRootsDeleted(bool deleted) {
  std::vector<CVelmarSceneNode*> roots;
  GetRootNodes(roots);
  for (CVelmarSceneNode* root : roots) {
    // m_autoDeleted marks the roots this call deleted. Restoring undeletes only those, so a root
    // that was already deleted before SetAllRootsDeleted(true) stays deleted after
    // SetAllRootsDeleted(false).
    if (deleted && !root->IsDeleted()) {
      root->SetDeleted(true);
      root->m_autoDeleted = true;
    } else if (!deleted && root->IsDeleted() && root->m_autoDeleted) {
      root->SetDeleted(false);
      root->m_autoDeleted = false;
    }
  }
}

void CVelmarDocument::GetNodes(std::vector<CVelmarSceneNode*>& nodes,
                               bool recurseIntoInstances) const {
  // When document A instances B and B instances A, a recursive call returns A's nodes and B's
  // nodes once each and then stops.
  const CVelmarWalkGuard<CVelmarDocument> guard(NodeWalk(), this);
  if (!guard.IsEntered()) {
    return;
  }
  for (const int kind : kNodeKindsInOrder) {
    const auto& entities = m_lists[static_cast<std::size_t>(ListOfKind(kind))];
    // The walk starts at 1 to skip the kind's default entity.
    for (std::size_t i = 1; i < entities.size(); ++i) {
      // Null slots (for example during Clear) and entries that are not scene nodes are skipped.
      auto* node = dynamic_cast<CVelmarSceneNode*>(entities[i]);
      if (node == nullptr) {
        continue;
      }
      nodes.push_back(node);
      if (recurseIntoInstances && kind == kKindDocumentInstance) {
        if (CVelmarDocument* instanced =
                static_cast<CVelmarDocumentInstance*>(node)->GetDocument()) {
          instanced->GetNodes(nodes, true);
        }
      }
    }
  }
}

void CVelmarDocument::GetRootNodes(std::vector<CVelmarSceneNode*>& roots) const {
  std::vector<CVelmarSceneNode*> nodes;
  GetNodes(nodes, false);
  for (CVelmarSceneNode* node : nodes) {
    if (node->GetParent(false) == nullptr) {
      roots.push_back(node);
    }
  }
}

void CVelmarDocument::CollectBoundingBoxes(std::vector<CVelmarBoundingBox>& boxes,
                                           int exclusionMask) {
  // CVelmarDocumentInstance::GetBoundingBoxes calls back into this method for the instanced
  // document; the guard makes a self-instancing document contribute its boxes once.
  const CVelmarWalkGuard<CVelmarDocument> guard(BoxWalk(), this);
  if (!guard.IsEntered()) {
    return;
  }
  std::vector<CVelmarSceneNode*> roots;
  GetRootNodes(roots);
  for (CVelmarSceneNode* root : roots) {
    if (root->IsDeleted() || root->IsHidden()) {
      continue;
    }
    // `start` marks where this root's boxes begin, so TransformBoxes maps only them and leaves the
    // boxes of earlier roots alone.
    const std::size_t start = boxes.size();
    root->GetBoundingBoxes(boxes, exclusionMask);
    TransformBoxes(boxes, start, root->GetTransform());
  }
}

CVelmarBoundingBox CVelmarDocument::GetBoundingBox(int exclusionMask) {
  CVelmarBoundingBox result;
  std::vector<CVelmarBoundingBox> boxes;
  // Boxes are large and mostly one per node; growing the list by doubling would copy each of
  // them about twice more.
  std::size_t nodeCount = 0;
  // The estimate also counts the default entities and ignores boxes from instanced documents; when
  // there are more boxes than this, the vector simply grows.
  for (const int kind : kNodeKindsInOrder) {
    nodeCount += m_lists[static_cast<std::size_t>(ListOfKind(kind))].size();
  }
  boxes.reserve(nodeCount);
  CollectBoundingBoxes(boxes, exclusionMask);
  for (const CVelmarBoundingBox& box : boxes) {
    result.Unite(box);
  }
  // With no boxes, the result keeps its default (empty) state.
  if (!boxes.empty()) {
    result.isValid = true;
  }
  return result;
}

CVelmarDocument* CVelmarDocument::Duplicate() {
  std::vector<CVelmarSceneNode*> roots;
  GetRootNodes(roots);
  // Deleted roots are dropped, and their whole subtrees with them.
  std::erase_if(roots, [](const CVelmarSceneNode* root) { return root->IsDeleted(); });
  // The copy gets its own defaults at index 0 before any root is copied into it.
  CVelmarDocument* copy = Create(true);
  for (CVelmarSceneNode* root : roots) {
    root->CopyInto(copy, nullptr);
  }
  return copy;
}

bool CVelmarDocument::ImportReferences(CVelmarDocument* target, int kindMask) {
  std::vector<CVelmarSceneNode*> roots;
  GetRootNodes(roots);
  for (std::size_t i = 0; i < roots.size(); ++i) {
    // Only the first root's result can make this return false. Later roots are imported whatever
    // they return, and with no roots the result is true.
    if (!ImportNodeReferences(roots[i], target, kindMask) && i == 0) {
      return false;
    }
  }
  return true;
}

void CVelmarDocument::CollectNodes(std::set<CVelmarEntity*>& entities, int kindMask) {
  std::vector<CVelmarSceneNode*> roots;
  GetRootNodes(roots);
  for (CVelmarSceneNode* root : roots) {
    // Roots report one kind bit, so a mask of 1|1024 selects 3D objects and transform nodes.
    if ((kindMask & root->GetType()) != 0) {
      entities.insert(root);
    }
    // The collection descends into every root, whether or not the root itself was selected.
    root->CollectNodes(entities, kindMask);
  }
}

namespace {

// Documents whose normals the current UpdateNormals walk has completed or entered, and its depth:
// the set is emptied whenever a walk starts at depth 0.
struct NormalsWalkState {
  int depth = 0;
  std::unordered_set<const CVelmarDocument*> visited;
};

NormalsWalkState& NormalsWalk() {
  static NormalsWalkState state;
  return state;
}

}  // namespace

void CVelmarDocument::UpdateNormals(bool force) {
  NormalsWalkState& state = NormalsWalk();
  // Only the outermost call resets the set, so calls made through instances share it. When A
  // instances B twice, B is updated once per top-level call.
  if (state.depth == 0) {
    state.visited.clear();
    state.visited.insert(this);
  }
  // The guard lowers the depth on every exit from the method, including an exception, so the next
  // outermost call still starts at depth 0.
  struct DepthGuard {
    explicit DepthGuard(int& depth) : m_depth(depth) { ++m_depth; }
    ~DepthGuard() { --m_depth; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
    int& m_depth;
  } depthGuard(state.depth);

  const int geometryCount = GetEntityCount(kKindGeometry);
  // The loop starts at 1, which skips the default geometry.
  for (int i = 1; i < geometryCount; ++i) {
    if (auto* geometry = dynamic_cast<CVelmarGeometry*>(GetEntity(kKindGeometry, i))) {
      geometry->ComputeNormals(force);
    }
  }
  const int instanceCount = GetEntityCount(kKindDocumentInstance);
  for (int i = 1; i < instanceCount; ++i) {
    auto* instance = dynamic_cast<CVelmarDocumentInstance*>(GetEntity(kKindDocumentInstance, i));
    CVelmarDocument* instanced = instance != nullptr ? instance->GetDocument() : nullptr;
    // A document is inserted before the recursion, so when B instances A back, A is found in the
    // set and is not entered again.
    if (instanced != nullptr && state.visited.insert(instanced).second) {
      instanced->UpdateNormals(force);
    }
  }
}

}  // namespace Velmar
