#include "sketchup/CVelmarSketchUpReader.h"

#include "geometry/CVelmar3DObject.h"
#include "geometry/CVelmarBasicGeneralMaterial.h"
#include "geometry/CVelmarGeometry.h"
#include "geometry/CVelmarMaterial.h"
#include "geometry/CVelmarPolygonsTable.h"
#include "geometry/CVelmarTextureCoordinatesTable.h"
#include "geometry/CVelmarVerticiesNormalsTable.h"
#include "geometry/CVelmarVerticiesTable.h"
#include "readerapi/SketchUpReaderApi.h"
#include "scene/CVelmarDocument.h"
#include "scene/CVelmarMatrix.h"
#include "scene/CVelmarTransform.h"
#include "scene/CVelmarTransformNode.h"
#include "sketchup/CVelmarSketchUpCamera.h"
#include "sketchup/CVelmarSketchUpLibrary.h"
#include "sketchup/CVelmarSkpRef.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <tuple>
#include <vector>

namespace Velmar {

namespace {

using skp::api::Status;

// A cycle of component definitions would otherwise recurse until the stack
// runs out; real models nest a few dozen levels at most.
constexpr int kMaxNesting = 512;

// Components nested inside components multiply: a small file can expand to
// billions of faces. These bound the work and memory one read may take.
constexpr std::int64_t kMaxVisitedElements = std::int64_t{1} << 26;
constexpr std::int64_t kMaxImportedPoints = std::int64_t{1} << 24;

// Names and texts longer than this are refused rather than allocated.
constexpr std::int32_t kMaxTextLength = 1 << 20;

// Warnings beyond this many are counted, not listed: one line each is read
// by a person.
constexpr std::int32_t kMaxWarnings = 1000;

// Counts that may be multiplied by many placements stop at the largest value instead of
// wrapping round; any such figure is far beyond every limit.
std::int64_t SaturatedSum(std::int64_t a, std::int64_t b) {
  return b > std::numeric_limits<std::int64_t>::max() - a ? std::numeric_limits<std::int64_t>::max()
                                                          : a + b;
}

std::int64_t SaturatedProduct(std::int64_t a, std::int64_t b) {
  return b != 0 && a > std::numeric_limits<std::int64_t>::max() / b
             ? std::numeric_limits<std::int64_t>::max()
             : a * b;
}

// The reader's own failure, caught by Read and written to the log.
class ReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The program keeps Windows separators in its path strings; on other systems
// they are turned into the native one where a path reaches the file system or
// the library.
std::u16string ToSystemSeparators(std::u16string text) {
#if !defined(_WIN32)
  for (char16_t& c : text) {
    if (c == u'\\') {
      c = u'/';
    }
  }
#endif
  return text;
}

std::filesystem::path ToFileSystemPath(const std::u16string& text) {
#if defined(_WIN32)
  return std::filesystem::path(std::wstring(text.begin(), text.end()));
#else
  return std::filesystem::path(std::string(CVelmarString(text).ToNarrow()));
#endif
}

// With "/" as the separator, as the toolkit gives directory paths.
CVelmarString FromFileSystemPath(const std::filesystem::path& path) {
#if defined(_WIN32)
  const std::wstring wide = path.generic_wstring();
  return CVelmarString(std::u16string(wide.begin(), wide.end()));
#else
  return CVelmarString(path.generic_string());
#endif
}

bool CanOpenForReading(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::in | std::ios::binary);
  return file.is_open();
}

}  // namespace

struct CVelmarSketchUpReader::ReaderState {
  // Destroyed in reverse order: second view, texture writer, model.
  CVelmarSkpRef<skp::api::Model> model;
  CVelmarSkpRef<skp::api::TextureWriter> textureWriter;
  CVelmarSkpRef<skp::api::TextureWriter> textureWriterView;
  // Null with a library that predates the view: every texture then counts as
  // written, since its write fails the read otherwise.
  CVelmarSkpRef<skp::api::TextureFiles> textureFiles;
  CVelmarString textureFolder;
  Options options;
  FileDetails details;
  CVelmarDocument* document = nullptr;
  std::map<CVelmarMaterial*, int> texturedMaterials;
  std::map<CVelmarString, std::map<int, CVelmarMaterial*>> materialLookup;
  std::vector<CVelmarString> warnings;
  bool firstPass = false;

  // What the messages name.
  std::string fileName;
  // Why the last read failed; empty after a successful one.
  std::string error;
  std::int64_t visitedElements = 0;
  std::int64_t importedPoints = 0;
  // What the first walk finds the second will make: triangles of the output and placements of
  // groups and components, each placement of a definition counted.
  std::int64_t expandedTriangles = 0;
  std::int64_t expandedPlacements = 0;

  ~ReaderState() {
    texturedMaterials.clear();
    materialLookup.clear();
    textureFolder = CVelmarString();
  }

  // One 3D object of a container, with the tables that faces are appended to.
  struct ObjectTables {
    CVelmar3DObject* object = nullptr;
    CVelmarVerticiesTable* vertices = nullptr;
    CVelmarVerticiesNormalsTable* normals = nullptr;
    CVelmarPolygonsTable* polygons = nullptr;
    CVelmarTextureCoordinatesTable* textureCoordinates = nullptr;
  };
  // The objects of one container, one per material, in the order they were made.
  struct ContainerObjects {
    std::map<CVelmarMaterial*, ObjectTables> byMaterial;
    std::vector<ObjectTables> inOrder;
  };

  // A component definition as one placement hands it down: the definition's identity, the
  // identity of the material that paints its unpainted faces, and that material's texture index.
  // Its faces become the same tables wherever the same key recurs.
  using PlacementKey = std::tuple<std::uintptr_t, std::uintptr_t, int>;

  // What the faces of a placed definition became the first time: the objects in the order they
  // were made, and what their walk counted.
  struct PlacedFaces {
    struct Object {
      CVelmarGeometry* geometry = nullptr;
      CVelmarTextureCoordinatesTable* textureCoordinates = nullptr;
      CVelmarMaterial* material = nullptr;
    };
    std::vector<Object> objects;
    std::int64_t visits = 0;
    std::int64_t faces = 0;
    std::int64_t points = 0;
  };

  // What the first pass's walk of a placed definition counted, and how many levels it reached
  // below the definition.
  struct PlacedWalk {
    std::int64_t visits = 0;
    std::int64_t triangles = 0;
    std::int64_t placements = 0;
    int levels = 0;
  };

  // Placements of one definition under the same material share its meshes: each placement gets
  // its own objects under its own node, all naming one geometry and texture-coordinate table,
  // so the memory of a model grows with its definitions, not with its placements.
  std::map<PlacementKey, PlacedFaces> placedFaces;
  std::map<PlacementKey, PlacedWalk> placedWalks;
  // The identities the keys are made of, held so that no other object can take their address
  // while the keys are in use.
  std::vector<CVelmarSkpRef<skp::api::Object>> keyIdentities;
  // The deepest nesting level the current walk has entered.
  int deepestLevel = 0;

  [[noreturn]] void Fail(const char* operation, Status status) const {
    throw ReadError("Could not read \"" + fileName + "\": " + operation +
                    " failed: " + CVelmarSketchUpLibrary::DescribeFailure(status));
  }

  void Check(Status status, const char* operation) const {
    if (status != Status::kOk) {
      Fail(operation, status);
    }
  }

  template <typename View, typename Interface>
  CVelmarSkpRef<View> Query(Interface* object, skp::api::InterfaceId id,
                            const char* operation) const {
    CVelmarSkpRef<View> view;
    Check(object->QueryInterface(id, reinterpret_cast<void**>(view.Put())), operation);
    if (!view) {
      Fail(operation, Status::kNoInterface);
    }
    return view;
  }

  // As Query, but a library that predates the view (kNoInterface) gives an empty reference.
  template <typename View, typename Interface>
  CVelmarSkpRef<View> QueryOptional(Interface* object, skp::api::InterfaceId id,
                                    const char* operation) const {
    CVelmarSkpRef<View> view;
    const Status status = object->QueryInterface(id, reinterpret_cast<void**>(view.Put()));
    if (status == Status::kNoInterface) {
      return {};
    }
    Check(status, operation);
    if (!view) {
      Fail(operation, Status::kNoInterface);
    }
    return view;
  }

  // The identity view of a library object, for telling whether two
  // references name the same object.
  template <typename Interface>
  CVelmarSkpRef<skp::api::Object> Identity(Interface* object) const {
    return Query<skp::api::Object>(object, skp::api::kObjectId, "QueryInterface(object)");
  }

  // value is read after status was computed, so a call's out-parameter can
  // be passed in the same expression.
  bool IsFlagSet(Status status, const std::int32_t& value, const char* operation) const {
    Check(status, operation);
    return value != 0;
  }

  // A text of the library under the buffer protocol of Material::GetName.
  template <typename Call>
  std::u16string ReadText(Call call, const char* operation) const {
    std::int32_t length = 0;
    Status status = call(nullptr, 0, &length);
    if (status != Status::kOk && status != Status::kBufferTooSmall) {
      Fail(operation, status);
    }
    if (length < 0 || length > kMaxTextLength) {
      throw ReadError("Could not read \"" + fileName + "\": " + operation +
                      " gave a text length of " + std::to_string(length));
    }
    if (length == 0) {
      return {};
    }
    std::u16string text(static_cast<std::size_t>(length), u'\0');
    std::int32_t written = 0;
    Check(call(text.data(), length, &written), operation);
    if (written < 0 || written > length) {
      throw ReadError("Could not read \"" + fileName + "\": " + operation +
                      " wrote more text than it announced");
    }
    text.resize(static_cast<std::size_t>(written));
    return text;
  }

  CVelmarTransform* MakeTransform(skp::api::Transform* libraryTransform) {
    double values[16] = {};
    Check(libraryTransform->GetValues(values), "Transform::GetValues");
    // The library gives the matrix column by column.
    CVelmarMatrix matrix;
    for (int row = 0; row < 4; ++row) {
      for (int column = 0; column < 4; ++column) {
        matrix.Set(row, column, values[4 * column + row]);
      }
    }
    CVelmarTransform* transform = CreateTransform(document);
    transform->SetMatrix(matrix);
    return transform;
  }

  CVelmarTransformNode* MakeNode(skp::api::Transform* libraryTransform,
                                 CVelmarTransformNode* parent) {
    CVelmarTransform* transform = MakeTransform(libraryTransform);
    CVelmarTransformNode* node = CreateTransformNode(document);
    node->SetTransform(transform);
    node->SetParent(parent);
    return node;
  }

  void EnterLevel(int depth) {
    if (depth > kMaxNesting) {
      throw ReadError("Could not read \"" + fileName +
                      "\": groups and components nest deeper than " + std::to_string(kMaxNesting) +
                      " levels (a definition may contain itself)");
    }
    deepestLevel = std::max(deepestLevel, depth);
  }

  void Walk(skp::api::EntityContainer* container, CVelmarTransformNode* parent,
            skp::api::Material* material, int textureIndex, int depth) {
    EnterLevel(depth);
    WalkFaces(container, parent, material, textureIndex);
    if (!firstPass && options.edges != Options::Edges::kNone) {
      WalkEdges(container, parent);
    }
    WalkInstances(container, parent, material, textureIndex, depth);
    WalkGroups(container, parent, material, textureIndex, depth);
  }

  PlacementKey KeyOf(skp::api::EntityContainer* definition, skp::api::Material* material,
                     int textureIndex) {
    CVelmarSkpRef<skp::api::Object> definitionIdentity = Identity(definition);
    CVelmarSkpRef<skp::api::Object> materialIdentity;
    if (material != nullptr) {
      materialIdentity = Identity(material);
    }
    const PlacementKey key{reinterpret_cast<std::uintptr_t>(definitionIdentity.Get()),
                           reinterpret_cast<std::uintptr_t>(materialIdentity.Get()),
                           material != nullptr ? textureIndex : -1};
    if (!placedWalks.contains(key) && !placedFaces.contains(key)) {
      keyIdentities.push_back(std::move(definitionIdentity));
      if (materialIdentity) {
        keyIdentities.push_back(std::move(materialIdentity));
      }
    }
    return key;
  }

  // Walks a component definition as placed. A definition placed again with the same material
  // is not walked again where the result would be the same: the first pass only counts it, the
  // second gives the placement objects over the tables of the earlier one.
  void WalkDefinition(skp::api::EntityContainer* definition, CVelmarTransformNode* parent,
                      skp::api::Material* material, int textureIndex, int depth) {
    const PlacementKey key = KeyOf(definition, material, textureIndex);
    if (firstPass) {
      if (const auto found = placedWalks.find(key); found != placedWalks.end()) {
        EnterLevel(depth + found->second.levels);
        CountVisits(found->second.visits);
        expandedTriangles = SaturatedSum(expandedTriangles, found->second.triangles);
        expandedPlacements = SaturatedSum(expandedPlacements, found->second.placements);
        return;
      }
      const std::int64_t visitsBefore = visitedElements;
      const std::int64_t trianglesBefore = expandedTriangles;
      const std::int64_t placementsBefore = expandedPlacements;
      const int outerDeepest = deepestLevel;
      deepestLevel = depth;
      Walk(definition, parent, material, textureIndex, depth);
      // A saturated count makes the difference too small, which only matters beyond the limit:
      // the totals stay saturated.
      placedWalks.emplace(
          key, PlacedWalk{visitedElements - visitsBefore, expandedTriangles - trianglesBefore,
                          expandedPlacements - placementsBefore, deepestLevel - depth});
      deepestLevel = std::max(deepestLevel, outerDeepest);
      return;
    }
    EnterLevel(depth);
    if (const auto found = placedFaces.find(key); found != placedFaces.end()) {
      PlaceSharedFaces(found->second, parent);
    } else {
      placedFaces.emplace(key, WalkFaces(definition, parent, material, textureIndex));
    }
    if (options.edges != Options::Edges::kNone) {
      WalkEdges(definition, parent);
    }
    WalkInstances(definition, parent, material, textureIndex, depth);
    WalkGroups(definition, parent, material, textureIndex, depth);
  }

  void PlaceSharedFaces(const PlacedFaces& faces, CVelmarTransformNode* parent) {
    CountVisits(faces.visits);
    CountPoints(faces.points);
    for (const PlacedFaces::Object& shared : faces.objects) {
      CVelmar3DObject* object = Create3DObject(document);
      object->SetGeometry(shared.geometry);
      object->SetTextureCoordinates(shared.textureCoordinates);
      object->SetMaterial(shared.material);
      object->SetParent(parent);
    }
    details.faceCount += faces.faces;
  }

  PlacedFaces WalkFaces(skp::api::EntityContainer* container, CVelmarTransformNode* parent,
                        skp::api::Material* material, int textureIndex) {
    std::int32_t count = 0;
    Check(container->GetFaceCount(&count), "EntityContainer::GetFaceCount");
    const std::int64_t visitsBefore = visitedElements;
    const std::int64_t facesBefore = details.faceCount;
    const std::int64_t pointsBefore = importedPoints;
    ContainerObjects objects;
    for (std::int32_t i = 0; i < count; ++i) {
      CVelmarSkpRef<skp::api::Face> face;
      Check(container->GetFace(i, face.Put()), "EntityContainer::GetFace");
      HandleFace(face.Get(), parent, material, textureIndex, objects);
    }
    PlacedFaces made;
    made.visits = visitedElements - visitsBefore;
    made.faces = details.faceCount - facesBefore;
    made.points = importedPoints - pointsBefore;
    for (const ObjectTables& tables : objects.inOrder) {
      made.objects.push_back(
          {tables.object->GetGeometry(), tables.textureCoordinates, tables.object->GetMaterial()});
    }
    return made;
  }

  // The container's drawn edges as one object of two-corner polygons (line segments) without
  // material, normals or texture coordinates; segments that meet share their point.
  void WalkEdges(skp::api::EntityContainer* container, CVelmarTransformNode* parent) {
    const auto edges = QueryOptional<skp::api::EntityEdges>(container, skp::api::kEntityEdgesId,
                                                            "QueryInterface(entity edges)");
    if (!edges) {
      return;
    }
    std::int32_t count = 0;
    Check(edges->GetEdgeCount(&count), "EntityEdges::GetEdgeCount");
    std::int32_t skipped = skp::api::kEdgeHidden | skp::api::kEdgeOnHiddenTag | skp::api::kEdgeSoft;
    if (options.hidden == Options::Hidden::kIncluded) {
      skipped = 0;
    }
    if (options.edges == Options::Edges::kLoose) {
      skipped |= skp::api::kEdgeBoundsFace;
    }
    CVelmarVerticiesTable* vertices = nullptr;
    CVelmarPolygonsTable* polygons = nullptr;
    std::map<std::tuple<double, double, double>, std::int32_t> pointIndices;
    const auto pointIndex = [&](const skp::api::Point3& p) {
      const auto [entry, isNew] =
          pointIndices.try_emplace({p.x, p.y, p.z}, static_cast<std::int32_t>(vertices->Count()));
      if (isNew) {
        CountPoints(1);
        vertices->Add(p.x, p.y, p.z);
      }
      return entry->second;
    };
    for (std::int32_t i = 0; i < count; ++i) {
      skp::api::EdgeData edge{};
      Check(edges->GetEdge(i, &edge), "EntityEdges::GetEdge");
      CountVisit();
      if ((edge.flags & skipped) != 0) {
        continue;
      }
      if (polygons == nullptr) {
        CVelmar3DObject* object = Create3DObject(document);
        CVelmarGeometry* geometry = CreateGeometry(document);
        vertices = CreateVerticiesTable(document);
        geometry->SetVerticiesTable(vertices);
        polygons = CreatePolygonsTable(document);
        geometry->SetPolygonsTable(polygons);
        object->SetGeometry(geometry);
        object->SetParent(parent);
      }
      const std::int32_t ends[2] = {pointIndex(edge.start), pointIndex(edge.end)};
      if (ends[0] != ends[1]) {
        polygons->AddPolygonFromList(ends, 2, 0, 0, 0);
      }
    }
  }

  // The material a group or instance hands down, and its texture index.
  struct Inherited {
    CVelmarSkpRef<skp::api::Material> own;
    skp::api::Material* material = nullptr;
    int textureIndex = -1;
  };

  template <typename LoadTexture, typename GetTextureIndex>
  Inherited ChildMaterial(skp::api::DrawingElement* element, skp::api::Material* material,
                          int textureIndex, LoadTexture loadTexture,
                          GetTextureIndex getTextureIndex) {
    Inherited child;
    child.material = material;
    child.textureIndex = textureIndex;
    std::int32_t hasMaterial = 0;
    if (!IsFlagSet(element->HasMaterial(&hasMaterial), hasMaterial,
                   "DrawingElement::HasMaterial")) {
      return child;
    }
    Check(element->GetMaterial(child.own.Put()), "DrawingElement::GetMaterial");
    child.material = child.own.Get();
    std::int32_t hasTexture = 0;
    if (IsFlagSet(child.material->HasTexture(&hasTexture), hasTexture, "Material::HasTexture")) {
      loadTexture();
      child.textureIndex = getTextureIndex();
    }
    return child;
  }

  bool IsVisible(skp::api::DrawingElement* element) const {
    if (options.hidden == Options::Hidden::kIncluded) {
      return true;
    }
    std::int32_t visible = 0;
    return IsFlagSet(element->IsVisible(&visible), visible, "DrawingElement::IsVisible");
  }

  void WalkInstances(skp::api::EntityContainer* container, CVelmarTransformNode* parent,
                     skp::api::Material* material, int textureIndex, int depth) {
    std::int32_t count = 0;
    Check(container->GetComponentInstanceCount(&count),
          "EntityContainer::GetComponentInstanceCount");
    for (std::int32_t i = 0; i < count; ++i) {
      CVelmarSkpRef<skp::api::ComponentInstance> instance;
      Check(container->GetComponentInstance(i, instance.Put()),
            "EntityContainer::GetComponentInstance");
      CountVisit();
      auto element = Query<skp::api::DrawingElement>(instance.Get(), skp::api::kDrawingElementId,
                                                     "QueryInterface(drawing element)");
      if (!IsVisible(element.Get())) {
        continue;
      }
      if (firstPass) {
        expandedPlacements = SaturatedSum(expandedPlacements, 1);
      }
      CVelmarTransformNode* node = nullptr;
      if (!firstPass) {
        CVelmarSkpRef<skp::api::Transform> transform;
        Check(instance->GetTransform(transform.Put()), "ComponentInstance::GetTransform");
        node = MakeNode(transform.Get(), parent);
        NameNode(node, instance.Get(), NameFallback::kDefinitionName, u"Component");
      }
      Inherited child = ChildMaterial(
          element.Get(), material, textureIndex,
          [&] {
            Check(textureWriter->LoadComponentInstanceTexture(instance.Get()),
                  "TextureWriter::LoadComponentInstanceTexture");
          },
          [&] {
            std::int32_t index = 0;
            Check(textureWriter->GetComponentInstanceTextureIndex(instance.Get(), &index),
                  "TextureWriter::GetComponentInstanceTextureIndex");
            return static_cast<int>(index);
          });
      CVelmarSkpRef<skp::api::EntityContainer> definition;
      Check(instance->GetDefinition(definition.Put()), "ComponentInstance::GetDefinition");
      WalkDefinition(definition.Get(), node, child.material, child.textureIndex, depth + 1);
    }
  }

  void WalkGroups(skp::api::EntityContainer* container, CVelmarTransformNode* parent,
                  skp::api::Material* material, int textureIndex, int depth) {
    std::int32_t count = 0;
    Check(container->GetGroupCount(&count), "EntityContainer::GetGroupCount");
    for (std::int32_t i = 0; i < count; ++i) {
      CVelmarSkpRef<skp::api::Group> group;
      Check(container->GetGroup(i, group.Put()), "EntityContainer::GetGroup");
      CountVisit();
      auto element = Query<skp::api::DrawingElement>(group.Get(), skp::api::kDrawingElementId,
                                                     "QueryInterface(drawing element)");
      if (!IsVisible(element.Get())) {
        continue;
      }
      if (firstPass) {
        expandedPlacements = SaturatedSum(expandedPlacements, 1);
      }
      CVelmarTransformNode* node = nullptr;
      if (!firstPass) {
        CVelmarSkpRef<skp::api::Transform> transform;
        Check(group->GetTransform(transform.Put()), "Group::GetTransform");
        node = MakeNode(transform.Get(), parent);
        NameNode(node, group.Get(), NameFallback::kGeneric, u"Group");
      }
      Inherited child = ChildMaterial(
          element.Get(), material, textureIndex,
          [&] {
            Check(textureWriter->LoadGroupTexture(group.Get()), "TextureWriter::LoadGroupTexture");
          },
          [&] {
            std::int32_t index = 0;
            Check(textureWriter->GetGroupTextureIndex(group.Get(), &index),
                  "TextureWriter::GetGroupTextureIndex");
            return static_cast<int>(index);
          });
      auto content = Query<skp::api::EntityContainer>(group.Get(), skp::api::kEntityContainerId,
                                                      "QueryInterface(entity container)");
      Walk(content.Get(), node, child.material, child.textureIndex, depth + 1);
    }
  }

  // Which name stands in for an element without its own.
  enum class NameFallback { kDefinitionName, kGeneric };

  // A library without the names view leaves the generic name. Group definitions carry
  // generated names (identifiers in newer files) that users never see, so groups fall back to
  // the generic name.
  template <typename Element>
  void NameNode(CVelmarTransformNode* node, Element* element, NameFallback fallback,
                const char16_t* generic) {
    if (options.names != Options::Names::kFromModel) {
      return;
    }
    CVelmarSkpRef<skp::api::ElementNames> names;
    const Status status =
        element->QueryInterface(skp::api::kElementNamesId, reinterpret_cast<void**>(names.Put()));
    std::u16string name;
    if (status == Status::kOk && names) {
      name =
          ReadText([&](char16_t* buffer, std::int32_t capacity,
                       std::int32_t* length) { return names->GetName(buffer, capacity, length); },
                   "ElementNames::GetName");
      if (name.empty() && fallback == NameFallback::kDefinitionName) {
        name = ReadText(
            [&](char16_t* buffer, std::int32_t capacity, std::int32_t* length) {
              return names->GetDefinitionName(buffer, capacity, length);
            },
            "ElementNames::GetDefinitionName");
      }
    } else if (status != Status::kNoInterface) {
      Fail("QueryInterface(element names)", status);
    }
    node->SetName(CVelmarString(name.empty() ? std::u16string(generic) : name));
  }

  void ReadFileDetails() {
    details = FileDetails();
    CVelmarSkpRef<skp::api::ModelDetails> view;
    if (model->QueryInterface(skp::api::kModelDetailsId, reinterpret_cast<void**>(view.Put())) !=
            Status::kOk ||
        !view) {
      return;
    }
    details.versionText = CVelmarString(ReadText(
        [&](char16_t* buffer, std::int32_t capacity, std::int32_t* length) {
          return view->GetVersionText(buffer, capacity, length);
        },
        "ModelDetails::GetVersionText"));
    std::int32_t container = 0;
    Check(view->GetContainer(&container), "ModelDetails::GetContainer");
    if (container == skp::api::kContainerClassic) {
      details.container = CVelmarString("classic");
    } else if (container == skp::api::kContainerArchive) {
      details.container = CVelmarString("archive");
    }
  }

  // A face side's material, or null when the side has none.
  CVelmarSkpRef<skp::api::Material> SideMaterial(skp::api::Face* face, bool frontSide) const {
    CVelmarSkpRef<skp::api::Material> material;
    const Status status =
        frontSide ? face->GetFrontMaterial(material.Put()) : face->GetBackMaterial(material.Put());
    if (status == Status::kNoData) {
      return {};
    }
    Check(status, frontSide ? "Face::GetFrontMaterial" : "Face::GetBackMaterial");
    return material;
  }

  bool HasTexture(skp::api::Material* material) const {
    std::int32_t hasTexture = 0;
    return IsFlagSet(material->HasTexture(&hasTexture), hasTexture, "Material::HasTexture");
  }

  int LoadFaceTexture(skp::api::Face* face, std::int32_t front) {
    Check(textureWriter->LoadFaceTexture(face, front), "TextureWriter::LoadFaceTexture");
    std::int32_t index = 0;
    Check(textureWriter->GetFaceTextureIndex(face, front, &index),
          "TextureWriter::GetFaceTextureIndex");
    return index;
  }

  void CountPoints(std::int64_t count) {
    importedPoints += count;
    if (importedPoints > kMaxImportedPoints) {
      throw ReadError("Could not read \"" + fileName + "\": the model has more than " +
                      std::to_string(kMaxImportedPoints) + " mesh points");
    }
  }

  void CountVisit() { CountVisits(1); }

  // The triangles the second walk will write for face: those of its mesh, once per side
  // written. The mesh with texture coordinates has the same triangles.
  void CountTriangles(skp::api::Face* face) {
    CVelmarSkpRef<skp::api::Mesh> mesh;
    Check(face->GetMesh(skp::api::kMeshPoints, nullptr, mesh.Put()), "Face::GetMesh");
    if (!mesh) {
      Fail("Face::GetMesh", Status::kNoData);
    }
    std::int32_t count = 0;
    Check(mesh->GetPolygonCount(&count), "Mesh::GetPolygonCount");
    const std::int64_t sides = options.sides == Options::Sides::kBoth ? 2 : 1;
    expandedTriangles = SaturatedSum(expandedTriangles, sides * std::max(count, 0));
  }

  // Refuses, before anything is expanded, a model that would take more work than the options
  // allow.
  void CheckExpandedWork() const {
    const std::int64_t work = SaturatedSum(
        expandedTriangles, SaturatedProduct(expandedPlacements, Options::kPlacementTriangles));
    if (work <= options.maxTriangles) {
      return;
    }
    const auto figure = [](std::int64_t count) {
      return count == std::numeric_limits<std::int64_t>::max()
                 ? "more than " + std::to_string(count)
                 : std::to_string(count);
    };
    throw ReadError("Could not read \"" + fileName + "\": the model expands to " +
                    figure(expandedTriangles) + " triangles in " + figure(expandedPlacements) +
                    " placed groups and components, which counts as " + figure(work) +
                    " triangles (a placement as " + std::to_string(Options::kPlacementTriangles) +
                    "), more than the limit of " + std::to_string(options.maxTriangles) +
                    "; --max-triangles N raises the limit");
  }

  void CountVisits(std::int64_t count) {
    visitedElements += count;
    if (visitedElements > kMaxVisitedElements) {
      throw ReadError("Could not read \"" + fileName + "\": the model expands to more than " +
                      std::to_string(kMaxVisitedElements) + " faces, groups and instances");
    }
  }

  void HandleFace(skp::api::Face* face, CVelmarTransformNode* parent, skp::api::Material* inherited,
                  int inheritedIndex, ContainerObjects& objects) {
    CountVisit();
    auto element = Query<skp::api::DrawingElement>(face, skp::api::kDrawingElementId,
                                                   "QueryInterface(drawing element)");
    if (!IsVisible(element.Get())) {
      return;
    }

    const CVelmarSkpRef<skp::api::Material> front = SideMaterial(face, true);
    CVelmarSkpRef<skp::api::Material> back;
    skp::api::Material* effective = front.Get();
    int textureIndex = -1;
    if (front) {
      if (HasTexture(front.Get())) {
        textureIndex = LoadFaceTexture(face, 1);
      } else {
        back = SideMaterial(face, false);
        if (back && HasTexture(back.Get())) {
          effective = back.Get();
          textureIndex = LoadFaceTexture(face, 0);
        }
      }
    } else {
      back = SideMaterial(face, false);
      if (back) {
        effective = back.Get();
        if (HasTexture(back.Get())) {
          textureIndex = LoadFaceTexture(face, 0);
        }
      } else {
        effective = inherited;
        textureIndex = inherited != nullptr ? inheritedIndex : -1;
      }
    }
    // The back side as a face of its own: its material, else what the container hands down,
    // as SketchUp paints an unpainted back.
    CVelmarSkpRef<skp::api::Material> backOwn;
    skp::api::Material* backEffective = nullptr;
    int backTextureIndex = -1;
    if (options.sides == Options::Sides::kBoth) {
      backOwn = SideMaterial(face, false);
      if (backOwn) {
        backEffective = backOwn.Get();
        if (HasTexture(backOwn.Get())) {
          backTextureIndex = LoadFaceTexture(face, 0);
        }
      } else {
        backEffective = inherited;
        backTextureIndex = inherited != nullptr ? inheritedIndex : -1;
      }
    }
    if (firstPass) {
      CountTriangles(face);
      return;
    }

    const ObjectTables tables = ObjectFor(objects, LookupMaterial(effective, textureIndex), parent);

    const CVelmarSkpRef<skp::api::Mesh> mesh = MeshOf(face, textureIndex);
    const std::int32_t pointCount = AppendMesh(mesh.Get(), tables, Side::kFront);
    const bool frontSide = IsSameMaterial(effective, front.Get());
    AppendTextureCoordinates(mesh.Get(), pointCount, frontSide, tables);
    ++details.faceCount;
    if (options.sides == Options::Sides::kBoth) {
      AppendSide(face, parent, backEffective, backTextureIndex, Side::kBack, objects);
    }
  }

  enum class Side { kFront, kBack };

  // The face's mesh; with a texture (index 1 and up) its coordinates come from that texture.
  CVelmarSkpRef<skp::api::Mesh> MeshOf(skp::api::Face* face, int textureIndex) {
    CVelmarSkpRef<skp::api::Mesh> mesh;
    if (textureIndex < 1) {
      Check(face->GetMesh(skp::api::kMeshAll, textureWriterView.Get(), mesh.Put()),
            "Face::GetMesh");
    } else {
      CVelmarSkpRef<skp::api::UVMapper> mapper;
      Check(face->GetUVMapper(1, 1, textureWriterView.Get(), textureIndex, mapper.Put()),
            "Face::GetUVMapper");
      Check(face->GetMeshFromUVMapper(mapper.Get(), skp::api::kMeshAll, mesh.Put()),
            "Face::GetMeshFromUVMapper");
    }
    if (!mesh) {
      Fail("Face::GetMesh", Status::kNoData);
    }
    return mesh;
  }

  // Appends the back of face: the mesh with its normals turned round (the writer winds each
  // polygon around its normal) and the back texture coordinates.
  void AppendSide(skp::api::Face* face, CVelmarTransformNode* parent,
                  skp::api::Material* libraryMaterial, int textureIndex, Side side,
                  ContainerObjects& objects) {
    const ObjectTables tables =
        ObjectFor(objects, LookupMaterial(libraryMaterial, textureIndex), parent);
    const CVelmarSkpRef<skp::api::Mesh> mesh = MeshOf(face, textureIndex);
    const std::int32_t pointCount = AppendMesh(mesh.Get(), tables, side);
    AppendTextureCoordinates(mesh.Get(), pointCount, side == Side::kFront, tables);
  }

  bool IsSameMaterial(skp::api::Material* a, skp::api::Material* b) const {
    if (a == b) {
      return true;
    }
    if (a == nullptr || b == nullptr) {
      return false;
    }
    return Identity(a).Get() == Identity(b).Get();
  }

  // The container's object for the material, made on first use.
  ObjectTables ObjectFor(ContainerObjects& objects, CVelmarMaterial* material,
                         CVelmarTransformNode* parent) {
    const auto found = objects.byMaterial.find(material);
    if (found != objects.byMaterial.end()) {
      return found->second;
    }
    const ObjectTables tables = MakeObject(material, parent);
    objects.byMaterial.emplace(material, tables);
    objects.inOrder.push_back(tables);
    return tables;
  }

  ObjectTables MakeObject(CVelmarMaterial* material, CVelmarTransformNode* parent) {
    ObjectTables tables;
    tables.object = Create3DObject(document);
    CVelmarGeometry* geometry = CreateGeometry(document);
    tables.vertices = CreateVerticiesTable(document);
    geometry->SetVerticiesTable(tables.vertices);
    tables.normals = CreateVerticiesNormalsTable(document);
    geometry->SetNormalsTable(tables.normals);
    tables.polygons = CreatePolygonsTable(document);
    geometry->SetPolygonsTable(tables.polygons);
    tables.object->SetGeometry(geometry);
    tables.textureCoordinates = CreateTextureCoordinatesTable(document);
    tables.object->SetTextureCoordinates(tables.textureCoordinates);
    tables.object->SetMaterial(material);
    tables.object->SetParent(parent);
    return tables;
  }

  // Appends the mesh's points, normals and polygons; returns its point count.
  std::int32_t AppendMesh(skp::api::Mesh* mesh, const ObjectTables& tables, Side side) {
    const int base = tables.vertices->Count();
    std::int32_t pointCount = 0;
    Check(mesh->GetPointCount(&pointCount), "Mesh::GetPointCount");
    if (pointCount < 0) {
      pointCount = 0;
    }
    CountPoints(pointCount);
    for (std::int32_t i = 1; i <= pointCount; ++i) {
      skp::api::Point3 p{};
      Check(mesh->GetPoint(i, &p), "Mesh::GetPoint");
      tables.vertices->Add(p.x, p.y, p.z);
    }
    for (std::int32_t i = 1; i <= pointCount; ++i) {
      skp::api::Point3 n{};
      Check(mesh->GetNormal(i, &n), "Mesh::GetNormal");
      if (side == Side::kBack) {
        n = {-n.x, -n.y, -n.z};
      }
      tables.normals->Add(n.x, n.y, n.z);
    }
    std::int32_t polygonCount = 0;
    Check(mesh->GetPolygonCount(&polygonCount), "Mesh::GetPolygonCount");
    for (std::int32_t i = 1; i <= polygonCount; ++i) {
      CVelmarPolygon* polygon = tables.polygons->AddPolygon(0, 0, 0);
      std::int32_t cornerCount = 0;
      Check(mesh->GetPolygonCornerCount(i, &cornerCount), "Mesh::GetPolygonCornerCount");
      for (std::int32_t j = 1; j <= cornerCount; ++j) {
        std::int32_t corner = 0;
        Check(mesh->GetPolygonCorner(i, j, &corner), "Mesh::GetPolygonCorner");
        // The sign only marks a hidden edge. A corner naming no point of this
        // mesh would silently join another face's points.
        const std::int64_t point = corner < 0 ? -static_cast<std::int64_t>(corner) : corner;
        if (point < 1 || point > pointCount) {
          throw ReadError("Could not read \"" + fileName + "\": a face mesh has corner " +
                          std::to_string(corner) + " but " + std::to_string(pointCount) +
                          " points");
        }
        const int index = static_cast<int>(point) + base - 1;
        if (j <= 3) {
          polygon->indices[static_cast<std::size_t>(j - 1)] = index;
        } else {
          polygon->indices.push_back(index);
        }
        ++polygon->count;
      }
    }
    return pointCount;
  }

  void AppendTextureCoordinates(skp::api::Mesh* mesh, std::int32_t pointCount, bool frontSide,
                                const ObjectTables& tables) {
    const int targetCount = tables.vertices->Count();
    for (std::int32_t i = 1; i <= pointCount; ++i) {
      skp::api::Point3 uv{};
      if (frontSide) {
        Check(mesh->GetFrontUV(i, &uv), "Mesh::GetFrontUV");
      } else {
        Check(mesh->GetBackUV(i, &uv), "Mesh::GetBackUV");
      }
      tables.textureCoordinates->Add(uv.x, uv.y);
    }
    while (tables.textureCoordinates->Count() < targetCount) {
      tables.textureCoordinates->Add(0.0, 0.0);
    }
  }

  CVelmarMaterial* LookupMaterial(skp::api::Material* libraryMaterial, int textureIndex) {
    if (libraryMaterial == nullptr) {
      return nullptr;
    }
    const CVelmarString name(ReadText(
        [&](char16_t* buffer, std::int32_t capacity, std::int32_t* length) {
          return libraryMaterial->GetName(buffer, capacity, length);
        },
        "Material::GetName"));
    std::map<int, CVelmarMaterial*>& byIndex = materialLookup[name];
    const auto found = byIndex.find(textureIndex);
    if (found != byIndex.end()) {
      return found->second;
    }
    CVelmarMaterial* material = CreateMaterial(document);
    byIndex[textureIndex] = material;
    material->SetName(name);

    std::int32_t hasColor = 0;
    std::int32_t hasTexture = 0;
    const bool colored =
        IsFlagSet(libraryMaterial->HasColor(&hasColor), hasColor, "Material::HasColor");
    if (!colored &&
        !IsFlagSet(libraryMaterial->HasTexture(&hasTexture), hasTexture, "Material::HasTexture")) {
      return material;
    }
    std::uint32_t color = 0;
    Check(libraryMaterial->GetColor(&color), "Material::GetColor");
    const double r = static_cast<double>(color & 255u) / 255.0;
    const double g = static_cast<double>((color >> 8) & 255u) / 255.0;
    const double b = static_cast<double>((color >> 16) & 255u) / 255.0;
    auto* data = material->GetGeneralData();
    if (data != nullptr) {
      data->SetDiffuse(CVelmarColor{r, g, b, 1.0});
      data->SetAmbient(CVelmarColor{r, g, b, 1.0});
      data->SetSpecular(CVelmarColor{r, g, b, 1.0});
    }
    std::int32_t hasTransparency = 0;
    if (IsFlagSet(libraryMaterial->HasTransparency(&hasTransparency), hasTransparency,
                  "Material::HasTransparency")) {
      double opacity = 1.0;
      Check(libraryMaterial->GetOpacity(&opacity), "Material::GetOpacity");
      if (data != nullptr) {
        CVelmarColor diffuse = data->GetDiffuse();
        diffuse.alpha = opacity;
        data->SetDiffuse(diffuse);
        data->SetAlpha(opacity);
      }
    }
    if (colored) {
      Check(libraryMaterial->HasTexture(&hasTexture), "Material::HasTexture");
    }
    if (hasTexture != 0) {
      texturedMaterials[material] = textureIndex;
    }
    return material;
  }

  // One texture that cannot be written (its name taken in a shared folder,
  // an image that cannot be converted) costs only its own map: the library
  // leaves it out with a warning and writes the others.
  void WriteTextures(const std::u16string& folder) {
    textureFiles = QueryOptional<skp::api::TextureFiles>(
        textureWriter.Get(), skp::api::kTextureFilesId, "QueryInterface(texture files)");
    if (!textureFiles) {
      Check(textureWriter->WriteAllTextures(folder.c_str(), 0), "TextureWriter::WriteAllTextures");
      return;
    }
    Check(textureFiles->WriteTextures(folder.c_str(), 0), "TextureFiles::WriteTextures");
    if (folder.empty()) {
      // Nothing is written on purpose (no folder could be made): the
      // materials keep the names, as with a library without the view.
      textureFiles = {};
      return;
    }
    std::int32_t count = 0;
    Check(textureFiles->GetWarningCount(&count), "TextureFiles::GetWarningCount");
    const std::int32_t shown = std::min(count, kMaxWarnings);
    for (std::int32_t index = 0; index < shown; ++index) {
      warnings.push_back(CVelmarString(ReadText(
          [&](char16_t* buffer, std::int32_t capacity, std::int32_t* length) {
            return textureFiles->GetWarningText(index, buffer, capacity, length);
          },
          "TextureFiles::GetWarningText")));
    }
    if (count > shown) {
      warnings.push_back(CVelmarString(std::to_string(count - shown) + " further warnings"));
    }
  }

  bool IsTextureWritten(int textureIndex) {
    if (!textureFiles) {
      return true;
    }
    std::int32_t written = 0;
    return IsFlagSet(textureFiles->IsTextureWritten(textureIndex, &written), written,
                     "TextureFiles::IsTextureWritten");
  }

  void PointMaterialsAtTextureFiles() {
    for (const auto& entry : texturedMaterials) {
      CVelmarMaterial* material = entry.first;
      const int textureIndex = entry.second;
      auto* data = material->GetGeneralData();
      // Index 0 is the library's "no texture" (e.g. an image it could not
      // load): there is no file to point at, and asking for one would fail.
      // A texture left unwritten keeps its material's colour only, so the
      // MTL never names a file that is not the texture.
      if (data == nullptr || textureIndex < 1 || !IsTextureWritten(textureIndex)) {
        continue;
      }
      std::u16string recorded = ReadText(
          [&](char16_t* buffer, std::int32_t capacity, std::int32_t* length) {
            return textureWriter->GetFileName(textureIndex, buffer, capacity, length);
          },
          "TextureWriter::GetFileName");
      const std::size_t slash = recorded.find_last_of(u"\\/");
      if (slash != std::u16string::npos) {
        recorded.erase(0, slash + 1);
      }
      std::u16string path = textureFolder.GetText() + recorded;
      for (char16_t& c : path) {
        if (c == u'/') {
          c = u'\\';
        }
      }
      const std::size_t dot = path.rfind(u'.');
      if (dot != std::u16string::npos && path.compare(dot + 1, std::u16string::npos, u"tga") == 0) {
        path.replace(dot + 1, std::u16string::npos, u"png");
      }
      data->SetTextureFileName(CVelmarString(path));
    }
  }

  CVelmarDocument* ReadModel(const CVelmarString& path) {
    fileName = path.ToNarrow();
    if (!CanOpenForReading(ToFileSystemPath(path.GetText()))) {
      throw ReadError("input File (.skp) couldn't be found");
    }

    const CVelmarSketchUpLibrary::LoadResult loaded = CVelmarSketchUpLibrary::GetApplication();
    switch (loaded.error) {
      case CVelmarSketchUpLibrary::LoadError::kNone:
        break;
      case CVelmarSketchUpLibrary::LoadError::kLibraryNotFound:
        throw ReadError("Could not load SketchUp Reader, can't find dll");
      case CVelmarSketchUpLibrary::LoadError::kEntryNotFound:
        throw ReadError("Could not find the SKP Application!");
      case CVelmarSketchUpLibrary::LoadError::kEntryFailed:
        throw ReadError("Could not start SketchUp Reader: " + loaded.reason);
    }
    skp::api::Application* application = loaded.application;

    auto opener = Query<skp::api::ModelOpener>(application, skp::api::kModelOpenerId,
                                               "QueryInterface(model opener)");
    if (options.edges != Options::Edges::kNone) {
      OpenWithEdges(application, path);
    } else {
      Check(opener->OpenModel(path.GetText().c_str(), model.Put()), "ModelOpener::OpenModel");
    }
    if (!model) {
      Fail("ModelOpener::OpenModel", Status::kNoData);
    }
    auto root = Query<skp::api::EntityContainer>(model.Get(), skp::api::kEntityContainerId,
                                                 "QueryInterface(entity container)");
    CollectWarnings();

    Check(application->CreateTextureWriter(textureWriter.Put()),
          "Application::CreateTextureWriter");
    if (!textureWriter) {
      Fail("Application::CreateTextureWriter", Status::kNoData);
    }
    textureWriterView = Query<skp::api::TextureWriter>(
        textureWriter.Get(), skp::api::kTextureWriterId, "QueryInterface(texture writer)");

    ReadFileDetails();
    document = CVelmarDocument::Create(true);

    ImportCamera();

    texturedMaterials.clear();
    materialLookup.clear();

    visitedElements = 0;
    importedPoints = 0;
    expandedTriangles = 0;
    expandedPlacements = 0;
    deepestLevel = 0;
    placedWalks.clear();
    placedFaces.clear();
    keyIdentities.clear();
    firstPass = true;
    Walk(root.Get(), nullptr, nullptr, -1, 0);
    CheckExpandedWork();
    firstPass = false;
    Walk(root.Get(), nullptr, nullptr, -1, 0);

    if (options.textures == Options::Textures::kWritten) {
      WriteTextures(ToSystemSeparators(textureFolder.GetText()));
      PointMaterialsAtTextureFiles();
    }
    texturedMaterials.clear();
    materialLookup.clear();
    placedWalks.clear();
    placedFaces.clear();
    keyIdentities.clear();

    RepairMirroredNormals(document);
    return document;
  }

  // A library that cannot read edges still gives the faces; the output says what it lacks.
  void OpenWithEdges(skp::api::Application* application, const CVelmarString& path) {
    CVelmarSkpRef<skp::api::ModelOpenerOptions> opener;
    const Status status = application->QueryInterface(skp::api::kModelOpenerOptionsId,
                                                      reinterpret_cast<void**>(opener.Put()));
    if (status == Status::kNoInterface || (status == Status::kOk && !opener)) {
      auto plain = Query<skp::api::ModelOpener>(application, skp::api::kModelOpenerId,
                                                "QueryInterface(model opener)");
      Check(plain->OpenModel(path.GetText().c_str(), model.Put()), "ModelOpener::OpenModel");
      warnings.push_back(CVelmarString("the SketchUp Reader in use gives no edges"));
      return;
    }
    Check(status, "QueryInterface(model opener options)");
    Check(opener->OpenModelWithOptions(path.GetText().c_str(), skp::api::kOpenEdges, model.Put()),
          "ModelOpenerOptions::OpenModelWithOptions");
  }

  void CollectWarnings() {
    const auto view = QueryOptional<skp::api::ModelWarnings>(
        model.Get(), skp::api::kModelWarningsId, "QueryInterface(model warnings)");
    if (!view) {
      return;
    }
    std::int32_t count = 0;
    Check(view->GetWarningCount(&count), "ModelWarnings::GetWarningCount");
    const std::int32_t shown = std::min(count, kMaxWarnings);
    for (std::int32_t index = 0; index < shown; ++index) {
      warnings.push_back(CVelmarString(ReadText(
          [&](char16_t* buffer, std::int32_t capacity, std::int32_t* length) {
            return view->GetWarningText(index, buffer, capacity, length);
          },
          "ModelWarnings::GetWarningText")));
    }
    if (count > shown) {
      warnings.push_back(CVelmarString(std::to_string(count - shown) + " further warnings"));
    }
  }

  void ImportCamera() {
    if (!model) {
      return;
    }
    CVelmarSkpRef<skp::api::Camera> camera;
    const Status status = model->GetCamera(camera.Put());
    if (status == Status::kNoData) {
      // A model without a stored view keeps the document's default camera.
      return;
    }
    Check(status, "Model::GetCamera");
    CVelmarSketchUpCamera::View view;
    Check(camera->GetEye(&view.eye), "Camera::GetEye");
    Check(camera->GetUp(&view.up), "Camera::GetUp");
    Check(camera->GetTarget(&view.target), "Camera::GetTarget");
    Check(camera->GetFieldOfView(&view.fieldOfView), "Camera::GetFieldOfView");
    CVelmarSketchUpCamera::Import(document, view);
  }

  void ReleaseLibraryObjects() {
    textureFiles = {};
    textureWriterView = {};
    textureWriter = {};
    placedWalks.clear();
    placedFaces.clear();
    keyIdentities.clear();
    model = {};
    texturedMaterials.clear();
    materialLookup.clear();
  }

  // After a failure: no reference of this read survives, and the document
  // built so far is emptied, since nobody will get it.
  void Abandon() {
    ReleaseLibraryObjects();
    warnings.clear();
    if (document != nullptr) {
      document->Clear();
      document = nullptr;
    }
  }
};

CVelmarSketchUpReader::CVelmarSketchUpReader() : m_state(std::make_unique<ReaderState>()) {}

CVelmarSketchUpReader::~CVelmarSketchUpReader() = default;

void CVelmarSketchUpReader::SetTextureFolder(CVelmarString folder) {
  std::error_code error;
  std::filesystem::path absolute =
      std::filesystem::absolute(ToFileSystemPath(ToSystemSeparators(folder.GetText())), error);
  if (error) {
    m_state->textureFolder = CVelmarString();
    return;
  }
  // The absolute form ends without a separator, the root excepted.
  std::filesystem::path trimmed = absolute;
  while (trimmed.has_relative_path() && !trimmed.has_filename()) {
    trimmed = trimmed.parent_path();
  }
  std::filesystem::create_directory(trimmed, error);
  if (!std::filesystem::is_directory(trimmed, error)) {
    m_state->textureFolder = CVelmarString();
    return;
  }
  std::u16string text = FromFileSystemPath(trimmed).GetText();
  if (text.empty() || text.back() != u'\\') {
    text += u'\\';
  }
  m_state->textureFolder = CVelmarString(text);
}

void CVelmarSketchUpReader::SetOptions(const Options& options) {
  m_state->options = options;
}

const CVelmarSketchUpReader::FileDetails& CVelmarSketchUpReader::GetFileDetails() const {
  return m_state->details;
}

CVelmarDocument* CVelmarSketchUpReader::Read(CVelmarString path) {
  ReaderState& state = *m_state;
  state.ReleaseLibraryObjects();
  state.document = nullptr;
  state.warnings.clear();
  state.error.clear();
  // Building a message can itself run out of memory; nothing may leave Read.
  try {
    try {
      return state.ReadModel(path);
    } catch (const ReadError& error) {
      state.error = error.what();
    } catch (const std::bad_alloc&) {
      state.error = "Could not read \"" + state.fileName + "\": out of memory";
    } catch (const std::exception& error) {
      state.error = "Could not read \"" + state.fileName + "\": " + error.what();
    }
  } catch (...) {
    state.error = "Could not read the model: unexpected failure";
  }
  state.Abandon();
  return nullptr;
}

const std::string& CVelmarSketchUpReader::GetErrorText() const {
  return m_state->error;
}

const std::vector<CVelmarString>& CVelmarSketchUpReader::GetWarnings() const {
  return m_state->warnings;
}

}  // namespace Velmar
