#include "export/CVelmarGltfSceneCollector.h"

#include "export/CVelmarGltfImages.h"
#include "geometry/CVelmar3DObject.h"
#include "geometry/CVelmarBasicGeneralMaterial.h"
#include "geometry/CVelmarGeometry.h"
#include "scene/CVelmarBoundingBox.h"
#include "scene/CVelmarDocument.h"
#include "scene/CVelmarEntity.h"
#include "scene/CVelmarSceneNode.h"
#include "scene/CVelmarTransform.h"
#include "scene/CVelmarTransformNode.h"
#include "scene/cameras/CVelmarCamera.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <compare>
#include <limits>
#include <memory>
#include <numbers>
#include <tuple>
#include <unordered_map>
#include <utility>

namespace Velmar::gltf {

namespace {

// Nearest distance a viewer may clip at, in metres.
constexpr double kCameraNear = 0.01;

// Blanks and control characters become "_", as the OBJ writer's object names have them, so that
// both outputs name a placement alike.
std::string NodeBaseName(const CVelmarString& name, const CVelmarString& fallback) {
  std::u16string text = (name.IsEmpty() ? fallback : name).GetText();
  for (char16_t& c : text) {
    if (c <= u' ' || c == u'\x7f' || c == u'\u00a0') {
      c = u'_';
    }
  }
  if (text.empty()) {
    text = u"object";
  }
  return Utf8(CVelmarString(text));
}

// A node's matrix in output units: a homogeneous scale (w) is divided out, which is how points
// are placed through it, and the translation is scaled by the unit factor.
CVelmarMatrix OutputMatrix(const CVelmarMatrix& local, double unitScale) {
  const double w = std::abs(local.Get(3, 3)) > 1e-12 ? std::abs(local.Get(3, 3)) : 1.0;
  CVelmarMatrix result;
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) {
      result.Set(row, column, local.Get(row, column) / w);
    }
    result.Set(row, 3, local.Get(row, 3) / w * unitScale);
  }
  return result;
}

// Whether the stored normals of the object's first polygon that has an area point against its
// winding: what the reader's repair leaves in an object under a mirroring placement.
bool NormalsOppose(const CVelmarVerticiesTable* positions,
                   const CVelmarVerticiesNormalsTable* normals,
                   const CVelmarPolygonsTable* polygons) {
  if (normals == nullptr) {
    return false;
  }
  const auto count = static_cast<unsigned>(polygons->PolygonCount());
  for (unsigned p = 0; p < count; ++p) {
    const CVelmarIndexList& corners = polygons->GetPolygon(p)->indices;
    if (corners.size() < 3) {
      continue;
    }
    const CVelmarPoint3 a = positions->GetPoint(static_cast<unsigned>(corners[0]));
    const CVelmarPoint3 b = positions->GetPoint(static_cast<unsigned>(corners[1]));
    const CVelmarPoint3 c = positions->GetPoint(static_cast<unsigned>(corners[2]));
    const CVelmarPoint3 n = normals->GetPoint(static_cast<unsigned>(corners[0]));
    const double ux = b.x - a.x;
    const double uy = b.y - a.y;
    const double uz = b.z - a.z;
    const double vx = c.x - a.x;
    const double vy = c.y - a.y;
    const double vz = c.z - a.z;
    const double dot =
        (uy * vz - uz * vy) * n.x + (uz * vx - ux * vz) * n.y + (ux * vy - uy * vx) * n.z;
    if (dot != 0.0 && std::isfinite(dot)) {
      return dot < 0.0;
    }
  }
  return false;
}

// What a primitive shows, for telling placements apart whose content the reader made afresh
// for each of them (edges, groups nested in a component) although it is the same: positions
// normals and texture coordinates as the polygons use them. Normals count as written: turned
// back where the reader's repair turned them for a mirroring placement.
std::uint64_t ContentHash(const CVelmarVerticiesTable* positions,
                          const CVelmarVerticiesNormalsTable* normals, bool flipsNormals,
                          const CVelmarPolygonsTable* polygons,
                          const CVelmarTextureCoordinatesTable* coordinates) {
  const double sign = flipsNormals ? -1.0 : 1.0;
  std::uint64_t hash = 1469598103934665603ull;
  const auto mix = [&hash](std::uint64_t value) {
    hash ^= value;
    hash *= 1099511628211ull;
    hash ^= hash >> 29;
  };
  const auto count = static_cast<unsigned>(polygons->PolygonCount());
  mix(count);
  for (unsigned p = 0; p < count; ++p) {
    const CVelmarIndexList& corners = polygons->GetPolygon(p)->indices;
    mix(corners.size());
    for (const std::int32_t index : corners) {
      const CVelmarPoint3 point = positions->GetPoint(static_cast<unsigned>(index));
      mix(std::bit_cast<std::uint64_t>(point.x));
      mix(std::bit_cast<std::uint64_t>(point.y));
      mix(std::bit_cast<std::uint64_t>(point.z));
      if (normals != nullptr) {
        const CVelmarPoint3 normal = normals->GetPoint(static_cast<unsigned>(index));
        mix(std::bit_cast<std::uint64_t>(sign * normal.x + 0.0));
        mix(std::bit_cast<std::uint64_t>(sign * normal.y + 0.0));
        mix(std::bit_cast<std::uint64_t>(sign * normal.z + 0.0));
      }
      if (coordinates != nullptr) {
        const CVelmarTextureCoordinate* uv = coordinates->Get(static_cast<unsigned>(index));
        mix(std::bit_cast<std::uint64_t>(uv->u));
        mix(std::bit_cast<std::uint64_t>(uv->v));
      }
    }
  }
  return hash;
}

// A table's polygons in two groups: the faces whose back the reader wrote into the same table
// (both sides have this material), and the rest. Each such back copy runs through its front's
// points the other way round, with the same texture coordinates at each point where the material
// has an image, and follows it in the table. Only the front of such a pair is written, seen from
// both sides: renderers that draw every triangle whatever the material says (path tracers) would
// show the two copies in each other's place, in stripes. A back placed otherwise keeps its copy.
struct SideSplit {
  std::shared_ptr<const std::vector<std::uint32_t>> bothSides;  // null: no face has its back here
  std::shared_ptr<const std::vector<std::uint32_t>> oneSide;
};

// A polygon's points in cyclic order from its lowest (x, then y, then z), forwards or backwards.
// The faces' meshes are triangles, and quads where they are split: longer polygons, and those
// with two corners at the lowest point, are left unpaired (count 0).
struct CyclicPoints {
  static constexpr std::size_t kMaxCorners = 8;
  std::array<CVelmarPoint3, kMaxCorners> points{};
  std::size_t count = 0;

  // The texture coordinates of the corners, in the same order, when the table has them.
  std::array<CVelmarTextureCoordinate, kMaxCorners> uvs{};

  CyclicPoints(const CVelmarVerticiesTable* positions,
               const CVelmarTextureCoordinatesTable* coordinates, const CVelmarIndexList& corners,
               bool isBackwards) {
    const std::size_t n = corners.size();
    if (n < 3 || n > kMaxCorners) {
      return;
    }
    std::array<CVelmarPoint3, kMaxCorners> read{};
    std::size_t lowest = 0;
    bool isTied = false;
    for (std::size_t k = 0; k < n; ++k) {
      read[k] = positions->GetPoint(static_cast<unsigned>(corners[isBackwards ? n - 1 - k : k]));
      if (k == 0) {
        continue;
      }
      const auto order = std::tie(read[k].x, read[k].y, read[k].z) <=>
                         std::tie(read[lowest].x, read[lowest].y, read[lowest].z);
      if (order < 0) {
        lowest = k;
        isTied = false;
      } else if (order == 0) {
        isTied = true;
      }
    }
    if (isTied) {
      return;
    }
    for (std::size_t k = 0; k < n; ++k) {
      const std::size_t corner = (lowest + k) % n;
      points[k] = read[corner];
      if (coordinates != nullptr) {
        uvs[k] = *coordinates->Get(
            static_cast<unsigned>(corners[isBackwards ? n - 1 - corner : corner]));
      }
    }
    count = n;
  }

  std::uint64_t Hash() const {
    std::uint64_t hash = 1469598103934665603ull;
    for (std::size_t k = 0; k < count; ++k) {
      for (const double value : {points[k].x, points[k].y, points[k].z}) {
        hash ^= std::bit_cast<std::uint64_t>(value + 0.0);
        hash *= 1099511628211ull;
        hash ^= hash >> 29;
      }
    }
    return hash;
  }

  bool operator==(const CyclicPoints& other) const {
    if (count != other.count) {
      return false;
    }
    for (std::size_t k = 0; k < count; ++k) {
      const CVelmarPoint3& a = points[k];
      const CVelmarPoint3& b = other.points[k];
      if (a.x != b.x || a.y != b.y || a.z != b.z || uvs[k].u != other.uvs[k].u ||
          uvs[k].v != other.uvs[k].v) {
        return false;
      }
    }
    return true;
  }
};

SideSplit SplitSides(const CVelmarVerticiesTable* positions,
                     const CVelmarTextureCoordinatesTable* coordinates,
                     const CVelmarPolygonsTable* polygons) {
  const auto count = static_cast<std::uint32_t>(polygons->PolygonCount());
  const auto pointsOf = [&](std::uint32_t p, bool isBackwards) {
    return CyclicPoints(positions, coordinates, polygons->GetPolygon(p)->indices, isBackwards);
  };
  // The back copies of a face follow its front polygons in the table, so a back's front is
  // mostly as many polygons before it as the last one's was, or a few before it; the others are
  // looked up among all polygons by the hash of their points once the near ones are paired.
  std::vector<std::uint64_t> forwards(count, 0);  // 0: no points to pair
  for (std::uint32_t p = 0; p < count; ++p) {
    const CyclicPoints points = pointsOf(p, false);
    forwards[p] = points.count != 0 ? points.Hash() | 1 : 0;
  }
  enum class Role : std::uint8_t { kAlone, kFront, kBack };
  std::vector<Role> roles(count, Role::kAlone);
  bool hasPairs = false;
  const auto tryPair = [&](std::uint32_t p, std::uint32_t q, const CyclicPoints& backwards,
                           std::uint64_t hash) {
    if (forwards[p] != hash || roles[p] != Role::kAlone || !(pointsOf(p, false) == backwards)) {
      return false;
    }
    roles[p] = Role::kFront;
    roles[q] = Role::kBack;
    hasPairs = true;
    return true;
  };
  constexpr std::uint32_t kNear = 16;
  std::vector<std::uint32_t> far;
  std::uint32_t lastOffset = 0;
  for (std::uint32_t q = 0; q < count; ++q) {
    const CyclicPoints backwards = pointsOf(q, true);
    if (backwards.count == 0) {
      continue;
    }
    const std::uint64_t hash = backwards.Hash() | 1;
    bool isPaired =
        lastOffset != 0 && lastOffset <= q && tryPair(q - lastOffset, q, backwards, hash);
    for (std::uint32_t offset = 1; !isPaired && offset <= std::min(q, kNear); ++offset) {
      if (tryPair(q - offset, q, backwards, hash)) {
        isPaired = true;
        lastOffset = offset;
      }
    }
    if (!isPaired) {
      far.push_back(q);
    }
  }
  std::vector<std::pair<std::uint64_t, std::uint32_t>> sorted;
  for (const std::uint32_t q : far) {
    if (roles[q] != Role::kAlone) {
      continue;
    }
    if (sorted.empty()) {
      for (std::uint32_t p = 0; p < count; ++p) {
        if (forwards[p] != 0) {
          sorted.emplace_back(forwards[p], p);
        }
      }
      std::sort(sorted.begin(), sorted.end());
    }
    const CyclicPoints backwards = pointsOf(q, true);
    const std::uint64_t hash = backwards.Hash() | 1;
    for (auto it = std::lower_bound(sorted.begin(), sorted.end(), std::pair(hash, 0u));
         it != sorted.end() && it->first == hash && it->second < q; ++it) {
      if (tryPair(it->second, q, backwards, hash)) {
        break;
      }
    }
  }
  if (!hasPairs) {
    return {};
  }
  auto bothSides = std::make_shared<std::vector<std::uint32_t>>();
  auto oneSide = std::make_shared<std::vector<std::uint32_t>>();
  for (std::uint32_t p = 0; p < count; ++p) {
    if (roles[p] == Role::kFront) {
      bothSides->push_back(p);
    } else if (roles[p] == Role::kAlone) {
      oneSide->push_back(p);
    }
  }
  return {std::move(bothSides), std::move(oneSide)};
}

// What decides whether two nodes show the same mesh: per object its content and material.
using ObjectKey = std::pair<std::uint64_t, const void*>;
using TablesKey = std::tuple<const void*, const void*, const void*, const void*>;

class SceneCollector {
 public:
  SceneCollector(Scene& scene, const CVelmarGltfWriter::Options& options,
                 std::vector<std::string>& warnings)
      : m_scene(scene), m_options(options), m_warnings(warnings) {}

  void Collect(CVelmarDocument* document, const CVelmarMatrix& start) {
    m_document = document;
    // The placement's uniform scale goes into the lengths, its rotation and translation into
    // the root, so that no node scales: viewers then keep cameras and lights undistorted.
    const double columnLength = std::hypot(start.Get(0, 0), start.Get(1, 0), start.Get(2, 0));
    m_scene.unitScale = std::isfinite(columnLength) && columnLength > 0.0 ? columnLength : 1.0;
    CVelmarMatrix rootMatrix = start;
    for (int row = 0; row < 3; ++row) {
      for (int column = 0; column < 3; ++column) {
        rootMatrix.Set(row, column, start.Get(row, column) / m_scene.unitScale);
      }
    }
    m_scene.nodes.emplace_back();
    m_scene.nodes[0].name =
        UniqueNodeName(NodeBaseName(m_options.rootName, CVelmarString("model")));
    if (!IsIdentity(rootMatrix)) {
      m_scene.nodes[0].matrix = rootMatrix;
    }
    std::vector<CVelmarSceneNode*> roots;
    document->GetRootNodes(roots);
    std::vector<CVelmar3DObject*> looseObjects;
    std::vector<CVelmarSceneNode*> rootGroups;
    for (CVelmarSceneNode* root : roots) {
      if (IsLeftOut(root)) {
        continue;
      }
      if (auto* object = dynamic_cast<CVelmar3DObject*>(root)) {
        looseObjects.push_back(object);
      } else if (dynamic_cast<CVelmarTransformNode*>(root) != nullptr) {
        rootGroups.push_back(root);
      }
    }
    m_scene.nodes[0].mesh = MeshOf(looseObjects, m_scene.nodes[0].name);
    for (CVelmarSceneNode* group : rootGroups) {
      const int child = AddNode(group, 1);
      m_scene.nodes[0].children.push_back(child);
    }
    AddCamera();
  }

 private:
  static bool IsLeftOut(const CVelmarSceneNode* node) {
    return node == nullptr || node->GetID().IsNull() || node->IsDeleted() || node->IsHidden();
  }

  std::string UniqueNodeName(const std::string& base) {
    std::string unique = base;
    for (int number = 2; m_scene.nodeNames.contains(unique); ++number) {
      unique = base + "_" + std::to_string(number);
    }
    m_scene.nodeNames.insert(unique);
    return unique;
  }

  int AddNode(CVelmarSceneNode* node, int depth) {
    if (depth > kMaxDepth) {
      throw WriteError("groups and components nest deeper than " + std::to_string(kMaxDepth) +
                       " levels");
    }
    const int index = static_cast<int>(m_scene.nodes.size());
    const std::string baseName = NodeBaseName(node->GetName(), CVelmarString("group"));
    m_scene.nodes.emplace_back();
    m_scene.nodes[static_cast<std::size_t>(index)].name = UniqueNodeName(baseName);
    if (const CVelmarTransform* transform = node->GetTransform()) {
      const CVelmarMatrix matrix = OutputMatrix(transform->GetMatrix(), m_scene.unitScale);
      if (!IsIdentity(matrix)) {
        m_scene.nodes[static_cast<std::size_t>(index)].matrix = matrix;
      }
    }
    std::vector<CVelmarSceneNode*> children;
    node->GetChildren(children);
    std::vector<CVelmar3DObject*> objects;
    std::vector<int> childNodes;
    for (CVelmarSceneNode* child : children) {
      if (IsLeftOut(child)) {
        continue;
      }
      if (auto* object = dynamic_cast<CVelmar3DObject*>(child)) {
        objects.push_back(object);
      } else if (dynamic_cast<CVelmarTransformNode*>(child) != nullptr) {
        childNodes.push_back(AddNode(child, depth + 1));
      }
    }
    const int mesh = MeshOf(objects, baseName);
    Scene::Node& entry = m_scene.nodes[static_cast<std::size_t>(index)];
    entry.mesh = mesh;
    entry.children = std::move(childNodes);
    return index;
  }

  // The mesh of a node's objects, shared with every node whose objects show the same tables.
  // -1 when none of them has anything to show.
  int MeshOf(const std::vector<CVelmar3DObject*>& objects, const std::string& name) {
    std::vector<ObjectKey> key;
    std::vector<Scene::Primitive> primitives;
    for (CVelmar3DObject* object : objects) {
      CVelmarGeometry* geometry = object->GetGeometry();
      if (geometry == nullptr) {
        continue;
      }
      Scene::Primitive primitive;
      primitive.positions = geometry->GetVerticiesTable();
      primitive.polygons = geometry->GetPolygonsTable();
      if (primitive.positions == nullptr || primitive.polygons == nullptr ||
          primitive.polygons->PolygonCount() == 0) {
        continue;
      }
      primitive.isLines = geometry->IsLineSet();
      if (primitive.isLines) {
        primitive.material = EdgeMaterial();
        key.emplace_back(ContentOf(primitive), nullptr);
      } else {
        primitive.normals = geometry->GetNormalsTable();
        if (primitive.normals != nullptr && primitive.normals->Count() == 0) {
          primitive.normals = nullptr;
        }
        // A table that holds the backs of some of its faces is written in two parts, one seen
        // from both sides; one that holds the backs of all of them, in one.
        if (ImageOfMaterial(Shown(object->GetMaterial())) >= 0) {
          primitive.coordinates = object->GetTextureCoordinates();
        }
        const SideSplit* split = nullptr;
        if (m_options.sides == CVelmarGltfWriter::Options::Sides::kBackCopies &&
            SplitOf(primitive).bothSides != nullptr) {
          split = &SplitOf(primitive);
        }
        const bool isAllBothSides = split != nullptr && split->oneSide->empty();
        primitive.material = MaterialOf(object->GetMaterial(), isAllBothSides);
        key.emplace_back(ContentOf(primitive), object->GetMaterial());
        if (isAllBothSides) {
          primitive.chosen = split->bothSides;
        } else if (split != nullptr) {
          Scene::Primitive front = primitive;
          front.chosen = split->bothSides;
          front.material = MaterialOf(object->GetMaterial(), true);
          primitives.push_back(std::move(front));
          primitive.chosen = split->oneSide;
        }
      }
      primitives.push_back(std::move(primitive));
    }
    if (primitives.empty()) {
      return -1;
    }
    const auto [found, isNew] = m_meshes.try_emplace(key, static_cast<int>(m_scene.meshes.size()));
    if (isNew) {
      m_scene.meshes.push_back({name, std::move(primitives)});
    }
    return found->second;
  }

  // Tables shown by many placements are hashed once.
  std::uint64_t ContentOf(Scene::Primitive& primitive) {
    if (!primitive.isLines) {
      primitive.flipsNormals =
          NormalsOppose(primitive.positions, primitive.normals, primitive.polygons);
    }
    const TablesKey tables{primitive.positions, primitive.normals, primitive.polygons,
                           primitive.coordinates};
    const auto [found, isNew] = m_contentHashes.try_emplace(tables, 0);
    if (isNew) {
      found->second = ContentHash(primitive.positions, primitive.normals, primitive.flipsNormals,
                                  primitive.polygons, primitive.coordinates);
    }
    return found->second;
  }

  int EdgeMaterial() {
    if (m_scene.edgeMaterial < 0) {
      m_scene.edgeMaterial = static_cast<int>(m_scene.materials.size());
      m_scene.materials.push_back({nullptr, UniqueMaterialName(CVelmarString("edges")), -1});
    }
    return m_scene.edgeMaterial;
  }

  // Unpainted faces show the document's default material, as in the OBJ output.
  const CVelmarMaterial* Shown(const CVelmarMaterial* material) const {
    if (material == nullptr && m_document != nullptr) {
      return dynamic_cast<const CVelmarMaterial*>(m_document->GetEntity(kKindMaterial, 0));
    }
    return material;
  }

  // The material's entry; with isDoubleSided, the one seen from both sides.
  int MaterialOf(const CVelmarMaterial* material, bool isDoubleSided) {
    material = Shown(material);
    const auto [found, isNew] = m_scene.materialIndex.try_emplace(
        std::pair(material, isDoubleSided), static_cast<int>(m_scene.materials.size()));
    if (isNew) {
      Scene::Material entry;
      entry.material = material;
      CVelmarString name = material != nullptr ? material->GetName() : CVelmarString();
      if (isDoubleSided) {
        name = (name.IsEmpty() ? CVelmarString("material") : name) + CVelmarString("_both_sides");
      }
      entry.name = UniqueMaterialName(name);
      entry.image = ImageOfMaterial(material);
      entry.isDoubleSided = isDoubleSided;
      m_scene.materials.push_back(std::move(entry));
    }
    return found->second;
  }

  // Split once per table, however many placements show it.
  const SideSplit& SplitOf(const Scene::Primitive& primitive) {
    const auto [found, isNew] = m_splits.try_emplace(
        std::tuple(primitive.positions, primitive.coordinates, primitive.polygons));
    if (isNew) {
      found->second = SplitSides(primitive.positions, primitive.coordinates, primitive.polygons);
    }
    return found->second;
  }

  std::string UniqueMaterialName(const CVelmarString& name) {
    const std::string base = name.IsEmpty() ? std::string("material") : Utf8(name);
    std::string unique = base;
    for (int number = 2; m_materialNames.contains(unique); ++number) {
      unique = base + "_" + std::to_string(number);
    }
    m_materialNames.insert(unique);
    return unique;
  }

  // ImageOf, asked once per material: the objects of every placement ask it again.
  int ImageOfMaterial(const CVelmarMaterial* material) {
    const auto [found, isNew] = m_materialImages.try_emplace(material, -1);
    if (isNew) {
      found->second = ImageOf(material);
    }
    return found->second;
  }

  int ImageOf(const CVelmarMaterial* material) {
    const CVelmarBasicGeneralMaterial* data =
        material != nullptr ? material->GetGeneralData() : nullptr;
    if (data == nullptr || data->GetTexture().GetFileName().IsEmpty()) {
      return -1;
    }
    // The reader records paths with "\" as separator.
    std::string fileName = Utf8(data->GetTexture().GetFileName());
    std::replace(fileName.begin(), fileName.end(), '\\', '/');
    std::string fullPath = Utf8(data->GetTexture().GetFullPath());
    std::replace(fullPath.begin(), fullPath.end(), '\\', '/');
    fs::path source = PathOf(fullPath);
    std::string relativeName;
    if (source.is_relative()) {
      // A relative name (a portable conversion's copy) is relative to the output's folder.
      relativeName = fileName;
      source = m_scene.outputFolder / source;
    }
    const std::string key = Utf8(source.lexically_normal());
    if (const auto found = m_scene.imageIndex.find(key); found != m_scene.imageIndex.end()) {
      return found->second;
    }
    Scene::Image image;
    image.source = source;
    image.relativeName = relativeName;
    if (!InspectImage(image)) {
      m_warnings.push_back("the texture \"" + Utf8(source) +
                           "\" is missing or no image; written without it");
      m_scene.imageIndex.emplace(key, -1);
      return -1;
    }
    const int index = static_cast<int>(m_scene.images.size());
    m_scene.images.push_back(std::move(image));
    m_scene.imageIndex.emplace(key, index);
    return index;
  }

  void AddCamera() {
    auto* camera = dynamic_cast<CVelmarCamera*>(m_document->GetCurrentCamera());
    if (camera == nullptr || IsLeftOut(camera)) {
      return;
    }
    Scene::Node node;
    node.name = UniqueNodeName(NodeBaseName(camera->GetName(), CVelmarString("camera")));
    node.camera = static_cast<int>(m_scene.cameras.size());
    CVelmarMatrix matrix = OutputMatrix(camera->GetWorldMatrix(true), m_scene.unitScale);
    const CVelmarProjectionMatrix& projection = camera->GetProjection();
    const std::optional<double>& height = m_options.orthographicHeight;
    if (height && std::isfinite(*height) && *height > 0.0) {
      m_scene.cameras.push_back(Orthographic(*height * m_scene.unitScale, projection, matrix));
    } else {
      m_scene.cameras.push_back(Perspective(projection));
    }
    if (!IsIdentity(matrix)) {
      node.matrix = matrix;
    }
    m_scene.nodes[0].children.push_back(static_cast<int>(m_scene.nodes.size()));
    m_scene.nodes.push_back(std::move(node));
  }

  static json Perspective(const CVelmarProjectionMatrix& projection) {
    double fieldOfView = projection.fieldOfView;
    if (!std::isfinite(fieldOfView) || fieldOfView <= 0.0 || fieldOfView >= 180.0) {
      fieldOfView = 35.0;
    }
    json perspective = {{"yfov", fieldOfView * std::numbers::pi / 180.0}, {"znear", kCameraNear}};
    if (std::isfinite(projection.aspectRatio) && projection.aspectRatio > 0.0) {
      perspective["aspectRatio"] = projection.aspectRatio;
    }
    return {{"type", "perspective"}, {"perspective", perspective}};
  }

  // A parallel view of the given height (output units) through the camera at matrix. A parallel
  // view shows what lies behind its eye as well, which glTF's clipping planes (both in front of
  // the camera) cannot: the camera is moved back along its axis, which changes nothing in the
  // picture, until the whole model lies between the planes.
  json Orthographic(double height, const CVelmarProjectionMatrix& projection,
                    CVelmarMatrix& matrix) {
    const double aspectRatio = std::isfinite(projection.aspectRatio) && projection.aspectRatio > 0.0
                                   ? projection.aspectRatio
                                   : 1.0;
    // The camera looks along its local -Z axis; depths are measured along it from the eye.
    const std::array<double, 3> forward = {-matrix.Get(0, 2), -matrix.Get(1, 2), -matrix.Get(2, 2)};
    const std::array<double, 3> eye = {matrix.Get(0, 3), matrix.Get(1, 3), matrix.Get(2, 3)};
    double nearest = std::numeric_limits<double>::max();
    double farthest = std::numeric_limits<double>::lowest();
    CVelmarBoundingBox box = m_document->GetBoundingBox(kKindCamera);
    if (box.isValid) {
      box.UpdateCorners();
      for (const CVelmar3DVertex& corner : box.corners) {
        const double p[3] = {corner.GetX() * m_scene.unitScale, corner.GetY() * m_scene.unitScale,
                             corner.GetZ() * m_scene.unitScale};
        const double depth = (p[0] - eye[0]) * forward[0] + (p[1] - eye[1]) * forward[1] +
                             (p[2] - eye[2]) * forward[2];
        nearest = std::min(nearest, depth);
        farthest = std::max(farthest, depth);
      }
    }
    if (!std::isfinite(nearest) || !std::isfinite(farthest) || nearest > farthest) {
      nearest = kCameraNear;
      farthest = 1000.0;
    }
    // A margin around the model, so that its nearest and farthest faces are not clipped.
    const double margin = std::max(kCameraNear, (farthest - nearest) * 0.01);
    const double back = std::max(0.0, margin - nearest);
    for (int row = 0; row < 3; ++row) {
      matrix.Set(
          row, 3,
          eye[static_cast<std::size_t>(row)] - back * forward[static_cast<std::size_t>(row)]);
    }
    const double znear = std::max(kCameraNear, nearest + back - margin);
    const double zfar = std::max(znear + margin, farthest + back + margin);
    const json orthographic = {{"xmag", height / 2.0 * aspectRatio},
                               {"ymag", height / 2.0},
                               {"znear", znear},
                               {"zfar", zfar}};
    return {{"type", "orthographic"}, {"orthographic", orthographic}};
  }

  // Deeper than any model the reader accepts.
  static constexpr int kMaxDepth = 1000;

  Scene& m_scene;
  const CVelmarGltfWriter::Options& m_options;
  std::vector<std::string>& m_warnings;
  CVelmarDocument* m_document = nullptr;
  std::map<std::vector<ObjectKey>, int> m_meshes;
  std::map<TablesKey, std::uint64_t> m_contentHashes;
  std::map<std::tuple<const void*, const void*, const void*>, SideSplit> m_splits;
  std::unordered_map<const CVelmarMaterial*, int> m_materialImages;
  std::set<std::string> m_materialNames;
};

}  // namespace

void CollectScene(Scene& scene, CVelmarDocument* document, const CVelmarMatrix& start,
                  const CVelmarGltfWriter::Options& options, std::vector<std::string>& warnings) {
  SceneCollector(scene, options, warnings).Collect(document, start);
}

}  // namespace Velmar::gltf
