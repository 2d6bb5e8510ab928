/*
 * Walks a SketchUp model's entity containers in two passes that share one recursive base. Walk
 * visits a container's faces, then its edges, component instances and groups, handing each
 * placement's material and texture index down to its contents. CVelmarCountingWalk only adds
 * triangles, placements and visits to the shared budget, while resolving each face's material
 * loads its texture on the way. CVelmarBuildingWalk makes transform nodes and 3D objects in the
 * document. Both passes remember each component definition under a key of definition, material and
 * texture index, so a definition placed many times is walked once. The counting pass replays the
 * recorded totals; the building pass reuses the geometry.
 */
#include "sketchup/CVelmarSketchUpWalk.h"

#include "geometry/CVelmar3DObject.h"
#include "geometry/CVelmarGeometry.h"
#include "geometry/CVelmarTextureCoordinatesTable.h"
#include "geometry/CVelmarVerticiesNormalsTable.h"
#include "geometry/CVelmarVerticiesTable.h"
#include "scene/CVelmarDocument.h"
#include "scene/CVelmarMatrix.h"
#include "scene/CVelmarTransform.h"
#include "scene/CVelmarTransformNode.h"

#include <algorithm>
#include <string>

namespace Velmar {

namespace {

using skp::api::Status;
using Options = CVelmarSketchUpReader::Options;
using Budget = CVelmarImportBudget;

// A cycle of component definitions would otherwise recurse until the stack
// runs out; real models nest a few dozen levels at most.
constexpr int kMaxNesting = 512;

// The calls that tell a component instance from a group in the walk.
template <typename Element>
struct PlacementCalls;

// Component instances: the operation names go to Check so that a failed call is reported under the
// library call's name.
template <>
struct PlacementCalls<skp::api::ComponentInstance> {
  // Chosen by if constexpr in WalkPlacements: an instance's contents come from its definition,
  // walked through WalkDefinition and shared between placements; a group's contents come from its
  // own container.
  static constexpr bool kIsInstance = true;
  static constexpr const char* kCount = "EntityContainer::GetComponentInstanceCount";
  static constexpr const char* kGet = "EntityContainer::GetComponentInstance";
  static constexpr const char* kTransform = "ComponentInstance::GetTransform";
  static constexpr const char* kLoadTexture = "TextureWriter::LoadComponentInstanceTexture";
  static constexpr const char* kTextureIndex = "TextureWriter::GetComponentInstanceTextureIndex";
  static Status Count(skp::api::EntityContainer* container, std::int32_t* count) {
    return container->GetComponentInstanceCount(count);
  }
  static Status Get(skp::api::EntityContainer* container, std::int32_t index,
                    skp::api::ComponentInstance** element) {
    return container->GetComponentInstance(index, element);
  }
  static Status LoadTexture(skp::api::TextureWriter* writer, skp::api::ComponentInstance* element) {
    return writer->LoadComponentInstanceTexture(element);
  }
  static Status TextureIndex(skp::api::TextureWriter* writer, skp::api::ComponentInstance* element,
                             std::int32_t* index) {
    return writer->GetComponentInstanceTextureIndex(element, index);
  }
};

// Groups: the same calls as instances, but their contents are never shared between placements.
template <>
struct PlacementCalls<skp::api::Group> {
  static constexpr bool kIsInstance = false;
  static constexpr const char* kCount = "EntityContainer::GetGroupCount";
  static constexpr const char* kGet = "EntityContainer::GetGroup";
  static constexpr const char* kTransform = "Group::GetTransform";
  static constexpr const char* kLoadTexture = "TextureWriter::LoadGroupTexture";
  static constexpr const char* kTextureIndex = "TextureWriter::GetGroupTextureIndex";
  static Status Count(skp::api::EntityContainer* container, std::int32_t* count) {
    return container->GetGroupCount(count);
  }
  static Status Get(skp::api::EntityContainer* container, std::int32_t index,
                    skp::api::Group** element) {
    return container->GetGroup(index, element);
  }
  static Status LoadTexture(skp::api::TextureWriter* writer, skp::api::Group* element) {
    return writer->LoadGroupTexture(element);
  }
  static Status TextureIndex(skp::api::TextureWriter* writer, skp::api::Group* element,
                             std::int32_t* index) {
    return writer->GetGroupTextureIndex(element, index);
  }
};

}  // namespace

// The depth check comes first, so a level past the limit is refused before any of its faces is
// visited or counted.
void CVelmarSketchUpWalk::Walk(skp::api::EntityContainer* container, CVelmarTransformNode* parent,
                               skp::api::Material* material, int textureIndex, int depth) {
  EnterLevel(depth);
  WalkFaces(container, parent, material, textureIndex);
  WalkContents(container, parent, material, textureIndex, depth);
}

// The building walk's WalkDefinition calls this directly, so a definition's placements get their
// own nodes at every placement even when its faces are shared.
void CVelmarSketchUpWalk::WalkContents(skp::api::EntityContainer* container,
                                       CVelmarTransformNode* parent, skp::api::Material* material,
                                       int textureIndex, int depth) {
  WalkEdges(container, parent);
  WalkPlacements<skp::api::ComponentInstance>(container, parent, material, textureIndex, depth);
  WalkPlacements<skp::api::Group>(container, parent, material, textureIndex, depth);
}

// The root is depth 0, and depth 513 is the first refused. m_deepestLevel lets the counting walk
// measure how deep a definition's subtree reaches.
void CVelmarSketchUpWalk::EnterLevel(int depth) {
  if (depth > kMaxNesting) {
    m_context.calls.Refuse("groups and components nest deeper than " + std::to_string(kMaxNesting) +
                           " levels (a definition may contain itself)");
  }
  m_deepestLevel = std::max(m_deepestLevel, depth);
}

// With hidden things included, the library is not asked at all.
bool CVelmarSketchUpWalk::IsVisible(skp::api::DrawingElement* element) const {
  if (m_context.options.hidden == Options::Hidden::kIncluded) {
    return true;
  }
  std::int32_t visible = 0;
  return m_context.calls.IsFlagSet(element->IsVisible(&visible), visible,
                                   "DrawingElement::IsVisible");
}

template <typename Element>
void CVelmarSketchUpWalk::WalkPlacements(skp::api::EntityContainer* container,
                                         CVelmarTransformNode* parent, skp::api::Material* material,
                                         int textureIndex, int depth) {
  using Calls = PlacementCalls<Element>;
  const CVelmarSkpCalls& calls = m_context.calls;
  std::int32_t count = 0;
  calls.Check(Calls::Count(container, &count), Calls::kCount);
  for (std::int32_t i = 0; i < count; ++i) {
    CVelmarSkpRef<Element> element;
    calls.Check(Calls::Get(container, i, element.Put()), Calls::kGet);
    // A placement counts as a visit even when it is hidden.
    m_context.budget.CountVisits(1);
    auto drawn = calls.Query<skp::api::DrawingElement>(element.Get(), skp::api::kDrawingElementId,
                                                       "QueryInterface(drawing element)");
    // A hidden placement is skipped with everything below it: no node, no triangles, no texture
    // load.
    if (!IsVisible(drawn.Get())) {
      continue;
    }
    Placement placement;
    placement.element = element.Get();
    placement.isInstance = Calls::kIsInstance;
    // Fetched only when Place asks: the counting walk never calls it, so only the building walk
    // reads transforms. The lambda refers to this iteration's locals, so it is valid only during
    // the Place call below.
    placement.transform = [&] {
      CVelmarSkpRef<skp::api::Transform> transform;
      calls.Check(element->GetTransform(transform.Put()), Calls::kTransform);
      return transform;
    };
    // The counting walk returns null here; the building walk's new node becomes the parent of
    // everything inside the placement.
    CVelmarTransformNode* node = Place(placement, parent);
    // The material the placement hands down, and its texture index; a material without texture
    // keeps the index handed down to it.
    CVelmarSkpRef<skp::api::Material> own;
    // Example: inside an instance painted with a texture of index 3, an unpainted group hands down
    // that material and index 3; a group painted with an untextured colour hands down its colour
    // with index 3.
    skp::api::Material* childMaterial = material;
    int childIndex = textureIndex;
    std::int32_t hasMaterial = 0;
    if (calls.IsFlagSet(drawn->HasMaterial(&hasMaterial), hasMaterial,
                        "DrawingElement::HasMaterial")) {
      // own keeps the reference alive until this iteration ends, which covers the whole walk of
      // the placement's contents.
      calls.Check(drawn->GetMaterial(own.Put()), "DrawingElement::GetMaterial");
      childMaterial = own.Get();
      if (HasTexture(childMaterial)) {
        // The placement's own texture is loaded, and the index the writer gives it replaces the
        // inherited one.
        calls.Check(Calls::LoadTexture(m_context.textureWriter, element.Get()),
                    Calls::kLoadTexture);
        std::int32_t index = 0;
        calls.Check(Calls::TextureIndex(m_context.textureWriter, element.Get(), &index),
                    Calls::kTextureIndex);
        childIndex = static_cast<int>(index);
      }
    }
    if constexpr (Calls::kIsInstance) {
      CVelmarSkpRef<skp::api::EntityContainer> definition;
      // The definition reference stays alive until WalkDefinition returns.
      calls.Check(element->GetDefinition(definition.Put()), "ComponentInstance::GetDefinition");
      WalkDefinition(definition.Get(), node, childMaterial, childIndex, depth + 1);
    } else {
      auto content = calls.Query<skp::api::EntityContainer>(
          element.Get(), skp::api::kEntityContainerId, "QueryInterface(entity container)");
      Walk(content.Get(), node, childMaterial, childIndex, depth + 1);
    }
  }
}

// Objects are compared through their Object identity, as IsSameMaterial also does when two
// pointers differ. A new key's identity references are kept in m_keyIdentities for the life of the
// walk, so the addresses in the key keep naming those objects. With no material the index becomes
// -1: definition D without material gives {D, 0, -1} whatever index is handed down.
CVelmarSketchUpWalk::PlacementKey CVelmarSketchUpWalk::KeyOf(skp::api::EntityContainer* definition,
                                                             skp::api::Material* material,
                                                             int textureIndex) {
  CVelmarSkpRef<skp::api::Object> definitionIdentity = m_context.calls.Identity(definition);
  CVelmarSkpRef<skp::api::Object> materialIdentity;
  if (material != nullptr) {
    materialIdentity = m_context.calls.Identity(material);
  }
  const PlacementKey key{reinterpret_cast<std::uintptr_t>(definitionIdentity.Get()),
                         reinterpret_cast<std::uintptr_t>(materialIdentity.Get()),
                         material != nullptr ? textureIndex : -1};
  if (m_keyed.insert(key).second) {
    m_keyIdentities.push_back(std::move(definitionIdentity));
    if (materialIdentity) {
      m_keyIdentities.push_back(std::move(materialIdentity));
    }
  }
  return key;
}

// kNoData means the side is unpainted and gives an empty reference; any other failure goes to
// Check.
CVelmarSkpRef<skp::api::Material> CVelmarSketchUpWalk::SideMaterial(skp::api::Face* face,
                                                                    bool frontSide) const {
  CVelmarSkpRef<skp::api::Material> material;
  const Status status =
      frontSide ? face->GetFrontMaterial(material.Put()) : face->GetBackMaterial(material.Put());
  if (status == Status::kNoData) {
    return {};
  }
  m_context.calls.Check(status, frontSide ? "Face::GetFrontMaterial" : "Face::GetBackMaterial");
  return material;
}

bool CVelmarSketchUpWalk::HasTexture(skp::api::Material* material) const {
  std::int32_t hasTexture = 0;
  return m_context.calls.IsFlagSet(material->HasTexture(&hasTexture), hasTexture,
                                   "Material::HasTexture");
}

// front is 1 for the front side, 0 for the back. The texture is loaded before its index is asked
// of the writer.
int CVelmarSketchUpWalk::LoadFaceTexture(skp::api::Face* face, std::int32_t front) {
  m_context.calls.Check(m_context.textureWriter->LoadFaceTexture(face, front),
                        "TextureWriter::LoadFaceTexture");
  std::int32_t index = 0;
  m_context.calls.Check(m_context.textureWriter->GetFaceTextureIndex(face, front, &index),
                        "TextureWriter::GetFaceTextureIndex");
  return index;
}

// Cases: a textured front uses the front and its texture; an untextured front with a textured back
// takes the back and its texture; an untextured front with an untextured back keeps the front; no
// front takes the back, textured or not; no paint at all takes the inherited material, and the
// inherited index only when that material exists, else -1.
CVelmarSketchUpWalk::FaceSides CVelmarSketchUpWalk::ResolveFace(skp::api::Face* face,
                                                                skp::api::Material* inherited,
                                                                int inheritedIndex) {
  FaceSides sides;
  sides.front = SideMaterial(face, true);
  sides.effective = sides.front.Get();
  if (sides.front) {
    if (HasTexture(sides.front.Get())) {
      sides.textureIndex = LoadFaceTexture(face, 1);
    } else {
      sides.back = SideMaterial(face, false);
      if (sides.back && HasTexture(sides.back.Get())) {
        sides.effective = sides.back.Get();
        sides.textureIndex = LoadFaceTexture(face, 0);
      }
    }
  } else {
    sides.back = SideMaterial(face, false);
    if (sides.back) {
      sides.effective = sides.back.Get();
      if (HasTexture(sides.back.Get())) {
        sides.textureIndex = LoadFaceTexture(face, 0);
      }
    } else {
      sides.effective = inherited;
      sides.textureIndex = inherited != nullptr ? inheritedIndex : -1;
    }
  }
  // The back side as a face of its own: its material, else what the container hands down,
  // as SketchUp paints an unpainted back.
  if (m_context.options.sides == Options::Sides::kBoth) {
    // Set apart from the visible side's choice above: the back face always shows the back
    // material, and falls back to what the container hands down.
    sides.backOwn = SideMaterial(face, false);
    if (sides.backOwn) {
      sides.backEffective = sides.backOwn.Get();
      if (HasTexture(sides.backOwn.Get())) {
        sides.backTextureIndex = LoadFaceTexture(face, 0);
      }
    } else {
      sides.backEffective = inherited;
      sides.backTextureIndex = inherited != nullptr ? inheritedIndex : -1;
    }
  }
  return sides;
}

// Every face counts as a visit, but only visible faces are resolved, so hidden faces load no
// textures.
void CVelmarSketchUpWalk::ForEachVisibleFace(
    skp::api::EntityContainer* container, skp::api::Material* inherited, int inheritedIndex,
    const std::function<void(skp::api::Face*, const FaceSides&)>& onFace) {
  const CVelmarSkpCalls& calls = m_context.calls;
  std::int32_t count = 0;
  calls.Check(container->GetFaceCount(&count), "EntityContainer::GetFaceCount");
  for (std::int32_t i = 0; i < count; ++i) {
    CVelmarSkpRef<skp::api::Face> face;
    calls.Check(container->GetFace(i, face.Put()), "EntityContainer::GetFace");
    // Counted before the visibility test, so hidden faces still take up part of the visit budget.
    m_context.budget.CountVisits(1);
    auto element = calls.Query<skp::api::DrawingElement>(face.Get(), skp::api::kDrawingElementId,
                                                         "QueryInterface(drawing element)");
    if (IsVisible(element.Get())) {
      onFace(face.Get(), ResolveFace(face.Get(), inherited, inheritedIndex));
    }
  }
}

// Counting walk.

void CVelmarCountingWalk::WalkFaces(skp::api::EntityContainer* container,
                                    CVelmarTransformNode* /*parent*/, skp::api::Material* material,
                                    int textureIndex) {
  // The sides are resolved and then ignored, but resolving them loads the textures, so the
  // counting pass is where textures get loaded.
  ForEachVisibleFace(container, material, textureIndex,
                     [this](skp::api::Face* face, const FaceSides&) { CountTriangles(face); });
}

// Example: a face of 4 triangles adds 4 to expandedTriangles, or 8 when both sides are read. A
// negative count from the library adds nothing.
void CVelmarCountingWalk::CountTriangles(skp::api::Face* face) {
  const CVelmarSkpCalls& calls = m_context.calls;
  std::int32_t count = 0;
  // A library with the triangles view counts without making the mesh, which costs as much as
  // the building walk's own.
  const auto triangles = calls.QueryOptional<skp::api::FaceTriangles>(
      face, skp::api::kFaceTrianglesId, "QueryInterface(face triangles)");
  if (triangles) {
    calls.Check(triangles->GetTriangleCount(&count), "FaceTriangles::GetTriangleCount");
  } else {
    CVelmarSkpRef<skp::api::Mesh> mesh;
    // Without the triangles view, a mesh of points only is made, with no texture writer, and its
    // polygon count stands in for the triangles.
    calls.Check(face->GetMesh(skp::api::kMeshPoints, nullptr, mesh.Put()), "Face::GetMesh");
    if (!mesh) {
      calls.Fail("Face::GetMesh", Status::kNoData);
    }
    calls.Check(mesh->GetPolygonCount(&count), "Mesh::GetPolygonCount");
  }
  const std::int64_t sides = m_context.options.sides == Options::Sides::kBoth ? 2 : 1;
  m_context.budget.expandedTriangles =
      Budget::SaturatedSum(m_context.budget.expandedTriangles, sides * std::max(count, 0));
}

// Returns null because the counting walk's faces ignore the parent node.
CVelmarTransformNode* CVelmarCountingWalk::Place(const Placement& /*placement*/,
                                                 CVelmarTransformNode* /*parent*/) {
  m_context.budget.expandedPlacements =
      Budget::SaturatedSum(m_context.budget.expandedPlacements, 1);
  return nullptr;
}

// On a repeat of a key, the recorded totals are added instead of walking again. The depth check is
// replayed at depth plus the subtree's levels, so a definition reached lower down still hits the
// nesting limit. Example: a subtree 3 levels deep, replayed at depth 510, gives EnterLevel(513),
// which is refused. The key is stored only after its walk, so a definition that contains itself is
// stopped by the nesting limit, not by this table.
void CVelmarCountingWalk::WalkDefinition(skp::api::EntityContainer* definition,
                                         CVelmarTransformNode* parent, skp::api::Material* material,
                                         int textureIndex, int depth) {
  Budget& budget = m_context.budget;
  const PlacementKey key = KeyOf(definition, material, textureIndex);
  if (const auto found = m_placedWalks.find(key); found != m_placedWalks.end()) {
    EnterLevel(depth + found->second.levels);
    budget.CountVisits(found->second.visits);
    budget.expandedTriangles =
        Budget::SaturatedSum(budget.expandedTriangles, found->second.triangles);
    budget.expandedPlacements =
        Budget::SaturatedSum(budget.expandedPlacements, found->second.placements);
    return;
  }
  const std::int64_t visitsBefore = budget.GetVisits();
  const std::int64_t trianglesBefore = budget.expandedTriangles;
  const std::int64_t placementsBefore = budget.expandedPlacements;
  // Resetting to depth makes m_deepestLevel minus depth the depth of this definition's own
  // subtree; the outer maximum is restored after the walk.
  const int outerDeepest = m_deepestLevel;
  m_deepestLevel = depth;
  Walk(definition, parent, material, textureIndex, depth);
  // A saturated count makes the difference too small, which only matters beyond the limit:
  // the totals stay saturated.
  m_placedWalks.emplace(
      key, PlacedWalk{budget.GetVisits() - visitsBefore, budget.expandedTriangles - trianglesBefore,
                      budget.expandedPlacements - placementsBefore, m_deepestLevel - depth});
  m_deepestLevel = std::max(m_deepestLevel, outerDeepest);
}

// Building walk.

void CVelmarBuildingWalk::WalkFaces(skp::api::EntityContainer* container,
                                    CVelmarTransformNode* parent, skp::api::Material* material,
                                    int textureIndex) {
  MakeFaces(container, parent, material, textureIndex);
}

// Builds one object per material for the container under parent, and returns what it added
// (visits, faces, points, geometry) so that later placements of a definition can repeat it without
// reading the library again.
CVelmarBuildingWalk::PlacedFaces CVelmarBuildingWalk::MakeFaces(
    skp::api::EntityContainer* container, CVelmarTransformNode* parent,
    skp::api::Material* material, int textureIndex) {
  const std::int64_t visitsBefore = m_context.budget.GetVisits();
  const std::int64_t facesBefore = m_context.faceCount;
  const std::int64_t pointsBefore = m_context.budget.GetPoints();
  CVelmarContainerObjects objects(m_context.document, parent);
  ForEachVisibleFace(
      container, material, textureIndex,
      [&](skp::api::Face* face, const FaceSides& sides) { AppendFace(face, sides, objects); });
  // Runs only after every face is appended; after CompleteAdding the tables take no lookups for
  // further entries.
  for (const CVelmarObjectTables& tables : objects.InOrder()) {
    // The container's faces are all in: its tables need no lookups for adding any more.
    tables.vertices->CompleteAdding();
    tables.normals->CompleteAdding();
    tables.textureCoordinates->CompleteAdding();
  }
  PlacedFaces made;
  made.visits = m_context.budget.GetVisits() - visitsBefore;
  made.faces = m_context.faceCount - facesBefore;
  made.points = m_context.budget.GetPoints() - pointsBefore;
  // The geometry, texture coordinates and material of each object are kept for PlaceSharedFaces to
  // hand to new objects.
  for (const CVelmarObjectTables& tables : objects.InOrder()) {
    made.objects.push_back(
        {tables.object->GetGeometry(), tables.textureCoordinates, tables.object->GetMaterial()});
  }
  return made;
}

void CVelmarBuildingWalk::AppendFace(skp::api::Face* face, const FaceSides& sides,
                                     CVelmarContainerObjects& objects) {
  CVelmarSketchUpMeshes& meshes = m_context.meshes;
  const CVelmarObjectTables tables = objects.For(
      m_context.materials.Lookup(m_context.document, sides.effective, sides.textureIndex));
  // Tells the meshes whether the drawn material is the front one, which picks the front or back
  // texture coordinates. For example, an untextured front with a textured back gives false.
  const bool isFrontMaterial = IsSameMaterial(sides.effective, sides.front.Get());
  const CVelmarSkpRef<skp::api::Mesh> mesh =
      meshes.MeshOf(face, m_context.textureWriterView, sides.textureIndex, isFrontMaterial);
  const std::int32_t pointCount = meshes.AppendMesh(mesh.Get(), tables, CVelmarFaceSide::kFront);
  meshes.AppendTextureCoordinates(mesh.Get(), pointCount, isFrontMaterial, tables);
  // Counted once per SketchUp face, also when its back is read as a second polygon.
  ++m_context.faceCount;
  if (m_context.options.sides == Options::Sides::kBoth) {
    // The back: the mesh with its normals turned round (the writer winds each polygon around its
    // normal) and the back texture coordinates.
    const CVelmarObjectTables backTables = objects.For(m_context.materials.Lookup(
        m_context.document, sides.backEffective, sides.backTextureIndex));
    const CVelmarSkpRef<skp::api::Mesh> backMesh =
        meshes.MeshOf(face, m_context.textureWriterView, sides.backTextureIndex, false);
    const std::int32_t backPoints =
        meshes.AppendMesh(backMesh.Get(), backTables, CVelmarFaceSide::kBack);
    meshes.AppendTextureCoordinates(backMesh.Get(), backPoints, false, backTables);
  }
}

// Pointers compare first; different pointers can still name one material, so their identities
// decide.
bool CVelmarBuildingWalk::IsSameMaterial(skp::api::Material* a, skp::api::Material* b) const {
  if (a == b) {
    return true;
  }
  if (a == nullptr || b == nullptr) {
    return false;
  }
  return m_context.calls.Identity(a).Get() == m_context.calls.Identity(b).Get();
}

void CVelmarBuildingWalk::WalkEdges(skp::api::EntityContainer* container,
                                    CVelmarTransformNode* parent) {
  if (m_context.options.edges != Options::Edges::kNone) {
    m_context.meshes.AppendEdges(m_context.document, container, parent, m_context.options);
  }
}

// Here the lazy transform is fetched; the node takes the placement's matrix and its parent.
CVelmarTransformNode* CVelmarBuildingWalk::Place(const Placement& placement,
                                                 CVelmarTransformNode* parent) {
  const CVelmarSkpRef<skp::api::Transform> transform = placement.transform();
  CVelmarTransformNode* node = MakeNode(transform.Get(), parent);
  NameNode(node, placement);
  return node;
}

CVelmarTransformNode* CVelmarBuildingWalk::MakeNode(skp::api::Transform* libraryTransform,
                                                    CVelmarTransformNode* parent) {
  // Element (row, column) is at values[4 * column + row]: the x translation at row 0, column 3 is
  // values[12].
  double values[16] = {};
  m_context.calls.Check(libraryTransform->GetValues(values), "Transform::GetValues");
  // The library gives the matrix column by column.
  CVelmarMatrix matrix;
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 4; ++column) {
      matrix.Set(row, column, values[4 * column + row]);
    }
  }
  CVelmarTransform* transform = CreateTransform(m_context.document);
  transform->SetMatrix(matrix);
  CVelmarTransformNode* node = CreateTransformNode(m_context.document);
  node->SetTransform(transform);
  node->SetParent(parent);
  return node;
}

// A library without the names view leaves the generic name. Group definitions carry generated
// names (identifiers in newer files) that users never see, so groups fall back to the generic
// name.
void CVelmarBuildingWalk::NameNode(CVelmarTransformNode* node, const Placement& placement) const {
  // With generated names the node keeps whatever name it was created with.
  if (m_context.options.names != Options::Names::kFromModel) {
    return;
  }
  const CVelmarSkpCalls& calls = m_context.calls;
  CVelmarSkpRef<skp::api::ElementNames> names;
  const Status status = placement.element->QueryInterface(skp::api::kElementNamesId,
                                                          reinterpret_cast<void**>(names.Put()));
  std::u16string name;
  // kNoInterface leaves the generic name; any other failing status stops the read.
  if (status == Status::kOk && names) {
    name = calls.ReadText(
        [&](char16_t* buffer, std::int32_t capacity, std::int32_t* length) {
          return names->GetName(buffer, capacity, length);
        },
        "ElementNames::GetName");
    // Only instances fall back to the definition's name, which is the instance's own name when
    // that is empty.
    if (name.empty() && placement.isInstance) {
      name = calls.ReadText(
          [&](char16_t* buffer, std::int32_t capacity, std::int32_t* length) {
            return names->GetDefinitionName(buffer, capacity, length);
          },
          "ElementNames::GetDefinitionName");
    }
  } else if (status != Status::kNoInterface) {
    calls.Fail("QueryInterface(element names)", status);
  }
  const std::u16string generic = placement.isInstance ? u"Component" : u"Group";
  node->SetName(CVelmarString(name.empty() ? generic : name));
}

// Walk is bypassed here, so the depth check is made directly. The first placement of a key builds
// the faces under its own node. Every later placement gets new objects sharing that geometry, and
// its contents are still walked, since nodes and transforms belong to each placement.
void CVelmarBuildingWalk::WalkDefinition(skp::api::EntityContainer* definition,
                                         CVelmarTransformNode* parent, skp::api::Material* material,
                                         int textureIndex, int depth) {
  const PlacementKey key = KeyOf(definition, material, textureIndex);
  EnterLevel(depth);
  if (const auto found = m_placedFaces.find(key); found != m_placedFaces.end()) {
    PlaceSharedFaces(found->second, parent);
  } else {
    m_placedFaces.emplace(key, MakeFaces(definition, parent, material, textureIndex));
  }
  WalkContents(definition, parent, material, textureIndex, depth);
}

// Visits, points and faces are counted as if the faces were walked again, so budget and face
// counts match a full walk.
void CVelmarBuildingWalk::PlaceSharedFaces(const PlacedFaces& faces, CVelmarTransformNode* parent) {
  m_context.budget.CountVisits(faces.visits);
  m_context.budget.CountPoints(faces.points);
  for (const PlacedFaces::Object& shared : faces.objects) {
    CVelmar3DObject* object = Create3DObject(m_context.document);
    object->SetGeometry(shared.geometry);
    object->SetTextureCoordinates(shared.textureCoordinates);
    object->SetMaterial(shared.material);
    object->SetParent(parent);
  }
  m_context.faceCount += faces.faces;
}

}  // namespace Velmar
