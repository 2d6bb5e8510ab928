#include "export/CVelmarGltfWriter.h"

#include "export/CVelmarOutputFile.h"
#include "geometry/CVelmar3DObject.h"
#include "geometry/CVelmarBasicGeneralMaterial.h"
#include "geometry/CVelmarGeometry.h"
#include "geometry/CVelmarMaterial.h"
#include "geometry/CVelmarPolygonsTable.h"
#include "geometry/CVelmarTextureCoordinatesTable.h"
#include "geometry/CVelmarVerticiesNormalsTable.h"
#include "geometry/CVelmarVerticiesTable.h"
#include "scene/CVelmarBoundingBox.h"
#include "scene/CVelmarDocument.h"
#include "scene/CVelmarEntity.h"
#include "scene/CVelmarMatrix.h"
#include "scene/CVelmarSceneNode.h"
#include "scene/CVelmarTransform.h"
#include "scene/CVelmarTransformNode.h"
#include "scene/cameras/CVelmarCamera.h"

#include <nlohmann/json.hpp>

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STB_IMAGE_WRITE_STATIC
#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <numbers>
#include <optional>
#include <set>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <tuple>
#include <unordered_set>
#include <utility>

namespace Velmar {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

static_assert(std::endian::native == std::endian::little,
              "glTF buffers are little-endian and are written as the memory holds them");

constexpr int kFloat = 5126;
constexpr int kUnsignedByte = 5121;
constexpr int kUnsignedShort = 5123;
constexpr int kUnsignedInt = 5125;
constexpr int kArrayBuffer = 34962;
constexpr int kElementArrayBuffer = 34963;
constexpr int kModeLines = 1;
constexpr int kModeTriangles = 4;
// SketchUp shades without highlights: a rough, non-metallic surface comes closest.
constexpr double kRoughness = 0.9;
// Nearest distance a viewer may clip at, in metres.
constexpr double kCameraNear = 0.01;
constexpr std::uint32_t kGlbMagic = 0x46546C67;      // "glTF"
constexpr std::uint32_t kGlbJsonChunk = 0x4E4F534A;  // "JSON"
constexpr std::uint32_t kGlbBinChunk = 0x004E4942;   // "BIN\0"

class WriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::string Utf8(const CVelmarString& text) {
  return text.ToNarrow();
}

fs::path PathOf(const std::string& utf8) {
  return fs::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

std::string Utf8(const fs::path& path) {
  const std::u8string text = path.generic_u8string();
  return {reinterpret_cast<const char*>(text.data()), text.size()};
}

std::uint64_t Aligned(std::uint64_t value) {
  return (value + 3) & ~std::uint64_t{3};
}

// The sRGB transfer function undone: glTF colour factors are linear.
double Linear(double value) {
  const double c = std::clamp(std::isfinite(value) ? value : 0.0, 0.0, 1.0);
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double Clamped(double value) {
  return std::clamp(std::isfinite(value) ? value : 1.0, 0.0, 1.0);
}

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

// URI path characters of RFC 3986 stay, everything else is percent-encoded.
std::string UriOf(const std::string& relativePath) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri;
  for (const char c : relativePath) {
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) != 0 || std::strchr("-._~/!$&'()*+,;=:@", c) != nullptr) {
      uri += c;
    } else {
      uri += '%';
      uri += kHex[byte >> 4];
      uri += kHex[byte & 15];
    }
  }
  return uri;
}

void WriteBytes(CVelmarOutputFile& file, const void* data, std::size_t size) {
  file.Write(std::string_view(static_cast<const char*>(data), size));
}

void WriteU32(CVelmarOutputFile& file, std::uint32_t value) {
  WriteBytes(file, &value, 4);
}

void WritePadding(CVelmarOutputFile& file, std::uint64_t size, char fill) {
  while (size % 4 != 0) {
    file.Write(fill);
    ++size;
  }
}

// The matrix as glTF stores it: column by column.
json ColumnMajor(const CVelmarMatrix& m) {
  json values = json::array();
  for (int column = 0; column < 4; ++column) {
    for (int row = 0; row < 4; ++row) {
      values.push_back(m.Get(row, column));
    }
  }
  return values;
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

// The number of colour components a JPEG file's frame header gives, or 0 when none is found.
// glTF viewers take only grey (1) and colour (3) JPEG images; the printing kind (4, CMYK) has to
// be converted.
int JpegComponents(std::FILE* file) {
  std::fseek(file, 2, SEEK_SET);
  for (;;) {
    int marker = std::fgetc(file);
    while (marker == 0xFF) {
      marker = std::fgetc(file);
    }
    if (marker == EOF) {
      return 0;
    }
    const int high = std::fgetc(file);
    const int low = std::fgetc(file);
    if (high == EOF || low == EOF) {
      return 0;
    }
    const long length = (high << 8) | low;
    const bool isFrame =
        marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (isFrame) {
      unsigned char header[6] = {};
      if (std::fread(header, 1, sizeof(header), file) != sizeof(header)) {
        return 0;
      }
      return header[5];
    }
    if (marker == 0xD9 || marker == 0xDA || length < 2 ||
        std::fseek(file, length - 2, SEEK_CUR) != 0) {
      return 0;
    }
  }
}

void AppendTo(void* context, void* data, int size) {
  auto* bytes = static_cast<std::vector<unsigned char>*>(context);
  const auto* begin = static_cast<const unsigned char*>(data);
  bytes->insert(bytes->end(), begin, begin + size);
}

enum class Transparency { kOpaque, kMask, kBlend };

// What the texture image holds, as far as the material needs to know.
struct ImageFacts {
  std::string mimeType;  // empty when the file is no image the glTF core takes as it is
  Transparency transparency = Transparency::kOpaque;
  bool isReadable = false;
};

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

Transparency TransparencyOf(const unsigned char* pixels, int width, int height) {
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  std::size_t transparent = 0;
  std::size_t partial = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned char alpha = pixels[4 * i + 3];
    transparent += alpha != 255 ? 1 : 0;
    partial += alpha != 255 && alpha != 0 ? 1 : 0;
  }
  if (transparent == 0) {
    return Transparency::kOpaque;
  }
  // Cut-outs (leaves, fences) keep a thin antialiased fringe of partial alpha, which a mask
  // shows well; blending, which makes every viewer sort, is for images that are partly
  // transparent over a real share of their area (glass, gauze).
  return partial * 10 > count ? Transparency::kBlend : Transparency::kMask;
}

// The document as glTF sees it: nodes, meshes of primitives over the document's tables, materials
// and images, and where each primitive's data lies in the buffer.
struct Scene {
  struct Primitive {
    CVelmarVerticiesTable* positions = nullptr;
    CVelmarVerticiesNormalsTable* normals = nullptr;  // null: the viewer makes flat normals
    CVelmarPolygonsTable* polygons = nullptr;
    CVelmarTextureCoordinatesTable* coordinates = nullptr;  // only when the material has an image
    bool isLines = false;
    // The stored normals point against the winding (the reader turned them for a mirroring
    // placement, which glTF viewers handle themselves): they are written negated.
    bool flipsNormals = false;
    int material = -1;
    // Filled by the layout.
    std::vector<std::int32_t> used;  // table indices the polygons use, ascending
    bool isDense = false;            // used is 0, 1, ..., n - 1
    std::uint64_t elements = 0;      // triangles or segments
    int indexType = kUnsignedInt;
    std::array<float, 3> min{};
    std::array<float, 3> max{};
    std::uint64_t positionOffset = 0;
    std::uint64_t normalOffset = 0;
    std::uint64_t coordinateOffset = 0;
    std::uint64_t indexOffset = 0;
  };
  struct Mesh {
    std::string name;
    std::vector<Primitive> primitives;
  };
  struct Node {
    std::string name;
    std::optional<CVelmarMatrix> matrix;
    int mesh = -1;
    int camera = -1;
    std::vector<int> children;
  };
  struct Image {
    fs::path source;
    std::string relativeName;  // the texture's own relative file name, when it has one
    ImageFacts facts;
    std::vector<unsigned char> converted;  // PNG bytes when the source is another format
    std::uint64_t size = 0;
    std::uint64_t offset = 0;
    std::string uri;
  };
  struct Material {
    const CVelmarMaterial* material = nullptr;  // null: the black of drawn edges
    std::string name;
    int image = -1;
  };

  double unitScale = 1.0;
  std::vector<Node> nodes;
  std::vector<Mesh> meshes;
  std::vector<Material> materials;
  std::vector<Image> images;
  json cameras = json::array();
  std::map<const CVelmarMaterial*, int> materialIndex;
  std::map<std::string, int> imageIndex;
  std::set<std::string> nodeNames;
  int edgeMaterial = -1;
  std::uint64_t bufferLength = 0;
  fs::path outputFolder;
};

// One writer pass over a primitive's polygons: triangles as three local vertex numbers in the
// order that runs counter-clockwise around the (corrected) normal, segments as two.
class PrimitiveWalk {
 public:
  explicit PrimitiveWalk(const Scene::Primitive& primitive) : m_primitive(primitive) {}

  std::uint32_t Local(std::int32_t index) const {
    if (m_primitive.isDense) {
      return static_cast<std::uint32_t>(index);
    }
    const auto found = std::lower_bound(m_primitive.used.begin(), m_primitive.used.end(), index);
    return static_cast<std::uint32_t>(found - m_primitive.used.begin());
  }

  template <typename Emit>
  void ForEachElement(Emit emit) const {
    const CVelmarPolygonsTable& polygons = *m_primitive.polygons;
    const bool quadsSplit = polygons.AreQuadsSplit();
    const auto count = static_cast<unsigned>(polygons.PolygonCount());
    std::vector<std::int32_t> corners;
    for (unsigned p = 0; p < count; ++p) {
      const CVelmarIndexList& indices = polygons.GetPolygon(p)->indices;
      if (m_primitive.isLines) {
        if (indices.size() == 2) {
          const std::uint32_t segment[2] = {Local(indices[0]), Local(indices[1])};
          emit(segment, 2);
        }
        continue;
      }
      if (indices.size() < 3) {
        continue;
      }
      // A split quad is followed by its second triangle: only its first is taken from it.
      const std::size_t n = quadsSplit && indices.size() == 4 ? 3 : indices.size();
      corners.assign(indices.begin(), indices.begin() + static_cast<std::ptrdiff_t>(n));
      if (!KeepsWinding(corners)) {
        std::reverse(corners.begin(), corners.end());
      }
      for (std::size_t k = 1; k + 1 < n; ++k) {
        const std::uint32_t triangle[3] = {Local(corners[0]), Local(corners[k]),
                                           Local(corners[k + 1])};
        emit(triangle, 3);
      }
    }
  }

  // Elements ForEachElement gives, counted without walking the corners.
  std::uint64_t CountElements() const {
    const CVelmarPolygonsTable& polygons = *m_primitive.polygons;
    const bool quadsSplit = polygons.AreQuadsSplit();
    const auto count = static_cast<unsigned>(polygons.PolygonCount());
    std::uint64_t elements = 0;
    for (unsigned p = 0; p < count; ++p) {
      const std::size_t n = polygons.GetPolygon(p)->indices.size();
      if (m_primitive.isLines) {
        elements += n == 2 ? 1 : 0;
      } else if (n >= 3) {
        elements += quadsSplit && n == 4 ? 1 : n - 2;
      }
    }
    return elements;
  }

 private:
  bool KeepsWinding(const std::vector<std::int32_t>& corners) const {
    if (m_primitive.normals == nullptr) {
      return true;
    }
    const CVelmarPoint3 a = m_primitive.positions->GetPoint(static_cast<unsigned>(corners[0]));
    const CVelmarPoint3 b = m_primitive.positions->GetPoint(static_cast<unsigned>(corners[1]));
    const CVelmarPoint3 c = m_primitive.positions->GetPoint(static_cast<unsigned>(corners[2]));
    const CVelmarPoint3 normal = m_primitive.normals->GetPoint(static_cast<unsigned>(corners[0]));
    const double d1x = b.x - a.x;
    const double d1y = b.y - a.y;
    const double d1z = b.z - a.z;
    const double d2x = c.x - b.x;
    const double d2y = c.y - b.y;
    const double d2z = c.z - b.z;
    const double nx = d1y * d2z - d1z * d2y;
    const double ny = d1z * d2x - d1x * d2z;
    const double nz = d1x * d2y - d1y * d2x;
    const double dot = nx * normal.x + ny * normal.y + nz * normal.z;
    return m_primitive.flipsNormals ? !(dot > 0.0) : !(dot < 0.0);
  }

  const Scene::Primitive& m_primitive;
};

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
        primitive.material = MaterialOf(object->GetMaterial());
        if (m_scene.materials[static_cast<std::size_t>(primitive.material)].image >= 0) {
          primitive.coordinates = object->GetTextureCoordinates();
        }
        key.emplace_back(ContentOf(primitive), object->GetMaterial());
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

  int MaterialOf(const CVelmarMaterial* material) {
    if (material == nullptr && m_document != nullptr) {
      // Unpainted faces show the document's default material, as in the OBJ output.
      material = dynamic_cast<const CVelmarMaterial*>(m_document->GetEntity(kKindMaterial, 0));
    }
    const auto [found, isNew] =
        m_scene.materialIndex.try_emplace(material, static_cast<int>(m_scene.materials.size()));
    if (isNew) {
      Scene::Material entry;
      entry.material = material;
      entry.name = UniqueMaterialName(material != nullptr ? material->GetName() : CVelmarString());
      entry.image = ImageOf(material);
      m_scene.materials.push_back(std::move(entry));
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
    if (!Inspect(image)) {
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

  // Finds the image's type, size and transparency; an image of a type that glTF does not take
  // is converted to PNG. False when the file cannot be read as an image.
  static bool Inspect(Scene::Image& image) {
    std::FILE* file = std::fopen(Utf8(image.source).c_str(), "rb");
    if (file == nullptr) {
      return false;
    }
    unsigned char head[8] = {};
    const std::size_t headSize = std::fread(head, 1, sizeof(head), file);
    static constexpr unsigned char kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (headSize == 8 && std::memcmp(head, kPng, 8) == 0) {
      image.facts.mimeType = "image/png";
    } else if (headSize >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) {
      image.facts.mimeType = "image/jpeg";
    }
    const int components = image.facts.mimeType == "image/jpeg" ? JpegComponents(file) : 0;
    const bool isPrintJpeg =
        image.facts.mimeType == "image/jpeg" && components != 1 && components != 3;
    std::fseek(file, 0, SEEK_SET);
    int width = 0;
    int height = 0;
    int channels = 0;
    bool isReadable = stbi_info_from_file(file, &width, &height, &channels) != 0;
    // Only images that can have alpha, or that have to be converted, are decoded.
    unsigned char* pixels = nullptr;
    const bool converts = image.facts.mimeType.empty() || isPrintJpeg;
    if (isReadable && (channels == 2 || channels == 4 || converts)) {
      std::fseek(file, 0, SEEK_SET);
      pixels = stbi_load_from_file(file, &width, &height, &channels, 4);
      isReadable = pixels != nullptr;
      if (pixels != nullptr && (channels == 2 || channels == 4) && !isPrintJpeg) {
        image.facts.transparency = TransparencyOf(pixels, width, height);
      }
    }
    if (isReadable && converts && pixels != nullptr) {
      if (isPrintJpeg) {
        // Colour JPEG again, at a quality that keeps a texture's detail.
        std::vector<unsigned char> rgb(static_cast<std::size_t>(width) *
                                       static_cast<std::size_t>(height) * 3);
        for (std::size_t i = 0; i < rgb.size() / 3; ++i) {
          std::memcpy(&rgb[3 * i], &pixels[4 * i], 3);
        }
        stbi_write_jpg_to_func(AppendTo, &image.converted, width, height, 3, rgb.data(), 92);
        image.facts.mimeType = "image/jpeg";
      } else {
        stbi_write_png_to_func(AppendTo, &image.converted, width, height, 4, pixels, width * 4);
        image.facts.mimeType = "image/png";
      }
      isReadable = !image.converted.empty();
    }
    stbi_image_free(pixels);
    std::fseek(file, 0, SEEK_END);
    const long size = std::ftell(file);
    std::fclose(file);
    if (!isReadable || size <= 0 || image.facts.mimeType.empty()) {
      return false;
    }
    image.facts.isReadable = true;
    image.size =
        image.converted.empty() ? static_cast<std::uint64_t>(size) : image.converted.size();
    return true;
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
  std::set<std::string> m_materialNames;
};

// Decides where each primitive's data and each embedded image lies in the buffer, and what each
// accessor needs to say (counts, index type, bounds).
void LayOut(Scene& scene, bool embedsImages) {
  std::uint64_t offset = 0;
  for (Scene::Mesh& mesh : scene.meshes) {
    for (Scene::Primitive& primitive : mesh.primitives) {
      primitive.used = primitive.polygons->GetUsedIndices();
      primitive.isDense =
          primitive.used.empty() ||
          (primitive.used.front() == 0 &&
           primitive.used.back() == static_cast<std::int32_t>(primitive.used.size() - 1));
      primitive.elements = PrimitiveWalk(primitive).CountElements();
      const std::size_t vertices = primitive.used.size();
      primitive.indexType = vertices <= 255     ? kUnsignedByte
                            : vertices <= 65535 ? kUnsignedShort
                                                : kUnsignedInt;
      primitive.min.fill(std::numeric_limits<float>::max());
      primitive.max.fill(std::numeric_limits<float>::lowest());
      for (const std::int32_t index : primitive.used) {
        const CVelmarPoint3 p = primitive.positions->GetPoint(static_cast<unsigned>(index));
        const float values[3] = {static_cast<float>(p.x * scene.unitScale),
                                 static_cast<float>(p.y * scene.unitScale),
                                 static_cast<float>(p.z * scene.unitScale)};
        for (int axis = 0; axis < 3; ++axis) {
          if (!std::isfinite(values[axis])) {
            throw WriteError("a position is not a finite number");
          }
          primitive.min[axis] = std::min(primitive.min[axis], values[axis]);
          primitive.max[axis] = std::max(primitive.max[axis], values[axis]);
        }
      }
      primitive.positionOffset = offset;
      offset = Aligned(offset + vertices * 12);
      if (primitive.normals != nullptr) {
        primitive.normalOffset = offset;
        offset = Aligned(offset + vertices * 12);
      }
      if (primitive.coordinates != nullptr) {
        primitive.coordinateOffset = offset;
        offset = Aligned(offset + vertices * 8);
      }
      const std::uint64_t indexSize = primitive.indexType == kUnsignedByte    ? 1
                                      : primitive.indexType == kUnsignedShort ? 2
                                                                              : 4;
      primitive.indexOffset = offset;
      offset = Aligned(offset + primitive.elements * (primitive.isLines ? 2 : 3) * indexSize);
    }
    // Empty primitives would be invalid: they are dropped here, where the count is known.
    std::erase_if(mesh.primitives,
                  [](const Scene::Primitive& primitive) { return primitive.elements == 0; });
  }
  if (embedsImages) {
    for (Scene::Image& image : scene.images) {
      image.offset = offset;
      offset = Aligned(offset + image.size);
    }
  }
  scene.bufferLength = offset;
}

json MakeDocument(Scene& scene, const CVelmarGltfWriter::Options& options,
                  const std::string& bufferUri) {
  json gltf;
  gltf["asset"] = {{"version", "2.0"}, {"generator", "Velmar SketchUp importer"}};
  json accessors = json::array();
  json views = json::array();
  const auto addView = [&](std::uint64_t offset, std::uint64_t length, int target) {
    json view = {{"buffer", 0}, {"byteOffset", offset}, {"byteLength", length}};
    if (target != 0) {
      view["target"] = target;
    }
    views.push_back(std::move(view));
    return static_cast<int>(views.size() - 1);
  };
  const auto addAccessor = [&](int view, int componentType, std::uint64_t count, const char* type) {
    accessors.push_back(
        {{"bufferView", view}, {"componentType", componentType}, {"count", count}, {"type", type}});
    return static_cast<int>(accessors.size() - 1);
  };

  // Meshes left without primitives get no entry; nodes refer to the renumbered ones.
  std::vector<int> meshNumbers(scene.meshes.size(), -1);
  json meshes = json::array();
  for (std::size_t m = 0; m < scene.meshes.size(); ++m) {
    const Scene::Mesh& mesh = scene.meshes[m];
    if (mesh.primitives.empty()) {
      continue;
    }
    json primitives = json::array();
    for (const Scene::Primitive& primitive : mesh.primitives) {
      const std::uint64_t vertices = primitive.used.size();
      json attributes;
      const int position = addAccessor(
          addView(primitive.positionOffset, vertices * 12, kArrayBuffer), kFloat, vertices, "VEC3");
      accessors[static_cast<std::size_t>(position)]["min"] = {primitive.min[0], primitive.min[1],
                                                              primitive.min[2]};
      accessors[static_cast<std::size_t>(position)]["max"] = {primitive.max[0], primitive.max[1],
                                                              primitive.max[2]};
      attributes["POSITION"] = position;
      if (primitive.normals != nullptr) {
        attributes["NORMAL"] = addAccessor(
            addView(primitive.normalOffset, vertices * 12, kArrayBuffer), kFloat, vertices, "VEC3");
      }
      if (primitive.coordinates != nullptr) {
        attributes["TEXCOORD_0"] =
            addAccessor(addView(primitive.coordinateOffset, vertices * 8, kArrayBuffer), kFloat,
                        vertices, "VEC2");
      }
      const std::uint64_t indexCount = primitive.elements * (primitive.isLines ? 2 : 3);
      const std::uint64_t indexSize = primitive.indexType == kUnsignedByte    ? 1
                                      : primitive.indexType == kUnsignedShort ? 2
                                                                              : 4;
      const int indices =
          addAccessor(addView(primitive.indexOffset, indexCount * indexSize, kElementArrayBuffer),
                      primitive.indexType, indexCount, "SCALAR");
      primitives.push_back({{"attributes", attributes},
                            {"indices", indices},
                            {"material", primitive.material},
                            {"mode", primitive.isLines ? kModeLines : kModeTriangles}});
    }
    meshNumbers[m] = static_cast<int>(meshes.size());
    meshes.push_back({{"name", mesh.name}, {"primitives", primitives}});
  }

  json nodes = json::array();
  for (const Scene::Node& node : scene.nodes) {
    json entry = {{"name", node.name}};
    if (node.matrix) {
      entry["matrix"] = ColumnMajor(*node.matrix);
    }
    if (node.mesh >= 0 && meshNumbers[static_cast<std::size_t>(node.mesh)] >= 0) {
      entry["mesh"] = meshNumbers[static_cast<std::size_t>(node.mesh)];
    }
    if (node.camera >= 0) {
      entry["camera"] = node.camera;
    }
    if (!node.children.empty()) {
      entry["children"] = node.children;
    }
    nodes.push_back(std::move(entry));
  }

  json materials = json::array();
  for (const Scene::Material& material : scene.materials) {
    json pbr = {{"metallicFactor", 0.0}, {"roughnessFactor", kRoughness}};
    json entry = {{"name", material.name}};
    double opacity = 1.0;
    std::array<double, 3> color = {0.0, 0.0, 0.0};
    const CVelmarBasicGeneralMaterial* data =
        material.material != nullptr ? material.material->GetGeneralData() : nullptr;
    if (data != nullptr) {
      opacity = Clamped(data->GetAlpha());
      color = {Linear(data->GetDiffuse().red), Linear(data->GetDiffuse().green),
               Linear(data->GetDiffuse().blue)};
    }
    Transparency transparency = opacity < 1.0 ? Transparency::kBlend : Transparency::kOpaque;
    if (material.image >= 0) {
      // SketchUp shows a texture as it is; the material's colour is only its average.
      color = {1.0, 1.0, 1.0};
      pbr["baseColorTexture"] = {{"index", material.image}};
      const Transparency ofImage =
          scene.images[static_cast<std::size_t>(material.image)].facts.transparency;
      if (transparency == Transparency::kOpaque) {
        transparency = ofImage;
      }
    }
    pbr["baseColorFactor"] = {color[0], color[1], color[2], opacity};
    entry["pbrMetallicRoughness"] = pbr;
    if (transparency == Transparency::kBlend) {
      entry["alphaMode"] = "BLEND";
    } else if (transparency == Transparency::kMask) {
      entry["alphaMode"] = "MASK";
    }
    if (options.sides == CVelmarGltfWriter::Options::Sides::kDoubleSided) {
      entry["doubleSided"] = true;
    }
    materials.push_back(std::move(entry));
  }

  json images = json::array();
  json textures = json::array();
  for (const Scene::Image& image : scene.images) {
    json entry;
    if (image.uri.empty()) {
      entry["bufferView"] = addView(image.offset, image.size, 0);
      entry["mimeType"] = image.facts.mimeType;
    } else {
      entry["uri"] = image.uri;
    }
    images.push_back(std::move(entry));
    textures.push_back({{"sampler", 0}, {"source", static_cast<int>(images.size() - 1)}});
  }

  gltf["scene"] = 0;
  gltf["scenes"] = json::array({{{"name", scene.nodes[0].name}, {"nodes", {0}}}});
  gltf["nodes"] = std::move(nodes);
  if (!meshes.empty()) {
    gltf["meshes"] = std::move(meshes);
  }
  if (!materials.empty()) {
    gltf["materials"] = std::move(materials);
  }
  if (!textures.empty()) {
    gltf["textures"] = std::move(textures);
    gltf["images"] = std::move(images);
    // Texture coordinates of SketchUp run past 0..1: the image repeats.
    gltf["samplers"] = json::array(
        {{{"magFilter", 9729}, {"minFilter", 9987}, {"wrapS", 10497}, {"wrapT", 10497}}});
  }
  if (!scene.cameras.empty()) {
    gltf["cameras"] = scene.cameras;
  }
  if (!accessors.empty()) {
    gltf["accessors"] = std::move(accessors);
    gltf["bufferViews"] = std::move(views);
  }
  if (scene.bufferLength > 0) {
    json buffer = {{"byteLength", scene.bufferLength}};
    if (!bufferUri.empty()) {
      buffer["uri"] = bufferUri;
    }
    gltf["buffers"] = json::array({buffer});
  }
  return gltf;
}

// Streams the buffer's content in the order LayOut placed it.
class BufferWriter {
 public:
  BufferWriter(CVelmarOutputFile& file, const Scene& scene) : m_file(file), m_scene(scene) {}

  void WriteGeometry() {
    for (const Scene::Mesh& mesh : m_scene.meshes) {
      for (const Scene::Primitive& primitive : mesh.primitives) {
        WritePrimitive(primitive);
      }
    }
  }

  void WriteImages() {
    for (const Scene::Image& image : m_scene.images) {
      Expect(image.offset);
      if (!image.converted.empty()) {
        Put(image.converted.data(), image.converted.size());
      } else {
        CopyFile(image);
      }
      Pad();
    }
  }

 private:
  void WritePrimitive(const Scene::Primitive& primitive) {
    const double s = m_scene.unitScale;
    Expect(primitive.positionOffset);
    for (const std::int32_t index : primitive.used) {
      const CVelmarPoint3 p = primitive.positions->GetPoint(static_cast<unsigned>(index));
      const float values[3] = {static_cast<float>(p.x * s), static_cast<float>(p.y * s),
                               static_cast<float>(p.z * s)};
      Put(values, sizeof(values));
    }
    Pad();
    if (primitive.normals != nullptr) {
      Expect(primitive.normalOffset);
      const double sign = primitive.flipsNormals ? -1.0 : 1.0;
      for (const std::int32_t index : primitive.used) {
        const CVelmarPoint3 n = primitive.normals->GetPoint(static_cast<unsigned>(index));
        const double length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        float values[3] = {0.0F, 0.0F, 1.0F};
        if (length > 0.0 && std::isfinite(length)) {
          values[0] = static_cast<float>(sign * n.x / length);
          values[1] = static_cast<float>(sign * n.y / length);
          values[2] = static_cast<float>(sign * n.z / length);
        }
        Put(values, sizeof(values));
      }
      Pad();
    }
    if (primitive.coordinates != nullptr) {
      Expect(primitive.coordinateOffset);
      for (const std::int32_t index : primitive.used) {
        const CVelmarTextureCoordinate* uv =
            primitive.coordinates->Get(static_cast<unsigned>(index));
        // glTF's images start at the top row, SketchUp's texture coordinates at the bottom.
        float values[2] = {static_cast<float>(uv->u), static_cast<float>(1.0 - uv->v)};
        for (float& value : values) {
          value = std::isfinite(value) ? value : 0.0F;
        }
        Put(values, sizeof(values));
      }
      Pad();
    }
    Expect(primitive.indexOffset);
    const int type = primitive.indexType;
    PrimitiveWalk(primitive).ForEachElement([&](const std::uint32_t* corners, int n) {
      for (int k = 0; k < n; ++k) {
        if (type == kUnsignedByte) {
          const auto value = static_cast<std::uint8_t>(corners[k]);
          Put(&value, 1);
        } else if (type == kUnsignedShort) {
          const auto value = static_cast<std::uint16_t>(corners[k]);
          Put(&value, 2);
        } else {
          Put(&corners[k], 4);
        }
      }
    });
    Pad();
  }

  void CopyFile(const Scene::Image& image) {
    std::FILE* file = std::fopen(Utf8(image.source).c_str(), "rb");
    if (file == nullptr) {
      throw WriteError("cannot read the texture \"" + Utf8(image.source) + "\"");
    }
    std::vector<char> chunk(std::size_t{1} << 16);
    std::uint64_t copied = 0;
    while (copied < image.size) {
      const std::size_t wanted =
          static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), image.size - copied));
      const std::size_t got = std::fread(chunk.data(), 1, wanted, file);
      if (got == 0) {
        break;
      }
      Put(chunk.data(), got);
      copied += got;
    }
    std::fclose(file);
    if (copied != image.size) {
      throw WriteError("the texture \"" + Utf8(image.source) + "\" changed while it was written");
    }
  }

  void Expect(std::uint64_t offset) const {
    // The layout and the writing walk the same data; a mismatch would make every later
    // accessor point at the wrong bytes.
    if (offset != m_written) {
      throw WriteError("internal error: buffer layout mismatch");
    }
  }
  void Put(const void* data, std::size_t size) {
    WriteBytes(m_file, data, size);
    m_written += size;
  }
  void Pad() {
    while (m_written % 4 != 0) {
      m_file.Write('\0');
      ++m_written;
    }
  }

  CVelmarOutputFile& m_file;
  const Scene& m_scene;
  std::uint64_t m_written = 0;
};

// The paths of one export: the main file, the buffer of a .gltf, the folder for images it
// copies, and the temporary names written first.
struct GltfPaths {
  fs::path main;
  fs::path buffer;
  fs::path imageFolder;
  std::string imageFolderName;

  static fs::path Temporary(const fs::path& path) {
    fs::path temporary = path;
    temporary += ".part";
    return temporary;
  }
};

GltfPaths MakePaths(const CVelmarString& path, CVelmarGltfWriter::Options::Container container) {
  GltfPaths paths;
  const bool isBinary = container == CVelmarGltfWriter::Options::Container::kBinary;
  std::string text = Utf8(path);
  std::replace(text.begin(), text.end(), '\\', '/');
  paths.main = PathOf(text);
  if (!paths.main.has_extension()) {
    paths.main += isBinary ? ".glb" : ".gltf";
  }
  paths.buffer = paths.main;
  paths.buffer.replace_extension(".bin");
  paths.imageFolderName = Utf8(paths.main.stem()) + "_textures";
  paths.imageFolder = paths.main.parent_path() / PathOf(paths.imageFolderName);
  return paths;
}

// Gives every image of a .gltf its URI: its own relative name when it already lies beside the
// file, else a copy in the images folder. Returns the copies to make (source, target).
std::vector<std::pair<fs::path, fs::path>> PlaceImages(Scene& scene, const GltfPaths& paths) {
  std::vector<std::pair<fs::path, fs::path>> copies;
  std::set<std::string> taken;
  for (Scene::Image& image : scene.images) {
    if (!image.relativeName.empty() && image.converted.empty()) {
      image.uri = UriOf(image.relativeName);
      continue;
    }
    fs::path name = image.source.filename();
    if (!image.converted.empty()) {
      name.replace_extension(image.facts.mimeType == "image/png" ? ".png" : ".jpg");
    }
    const std::string stem = Utf8(name.stem());
    const std::string extension = Utf8(name.extension());
    std::string unique = Utf8(name);
    for (int number = 2; taken.contains(Lower(unique)); ++number) {
      unique = stem + "_" + std::to_string(number) + extension;
    }
    taken.insert(Lower(unique));
    image.uri = UriOf(paths.imageFolderName + "/" + unique);
    copies.emplace_back(image.source, paths.imageFolder / PathOf(unique));
  }
  return copies;
}

void RemoveQuietly(const fs::path& path) {
  std::error_code error;
  fs::remove(path, error);
}

}  // namespace

CVelmarGltfWriter::CVelmarGltfWriter() = default;
CVelmarGltfWriter::~CVelmarGltfWriter() = default;

bool CVelmarGltfWriter::Write(CVelmarDocument* document, CVelmarString path,
                              CVelmarTransform* transform) {
  m_writtenFiles.clear();
  m_warnings.clear();
  m_errorText.clear();
  m_statistics = Statistics();
  if (document == nullptr || path.IsEmpty()) {
    return false;
  }
  const bool isBinary = m_options.container == Options::Container::kBinary;
  const GltfPaths paths = MakePaths(path, m_options.container);
  const fs::path mainTemporary = GltfPaths::Temporary(paths.main);
  const fs::path bufferTemporary = GltfPaths::Temporary(paths.buffer);
  std::vector<fs::path> made;
  try {
    CVelmarMatrix start;
    if (transform != nullptr) {
      start = transform->GetMatrix();
    }
    document->UpdateNormals(false);
    Scene scene;
    scene.outputFolder = paths.main.parent_path();
    SceneCollector(scene, m_options, m_warnings).Collect(document, start);
    std::vector<std::pair<fs::path, fs::path>> copies;
    if (!isBinary) {
      copies = PlaceImages(scene, paths);
    }
    LayOut(scene, isBinary);
    const std::string bufferUri = isBinary ? std::string() : UriOf(Utf8(paths.buffer.filename()));
    // Names come from the model: a byte that is no UTF-8 is replaced rather than refused.
    const std::string text = MakeDocument(scene, m_options, bufferUri)
                                 .dump(-1, ' ', false, json::error_handler_t::replace);

    CVelmarOutputFile main;
    if (!main.Open(Utf8(mainTemporary))) {
      Fail("couldn't open the file " + Utf8(paths.main) + " for writing");
      return false;
    }
    made.push_back(mainTemporary);
    if (isBinary) {
      const std::uint64_t jsonLength = Aligned(text.size());
      const std::uint64_t binLength = scene.bufferLength;
      const std::uint64_t total = 12 + 8 + jsonLength + (binLength > 0 ? 8 + binLength : 0);
      if (total > std::numeric_limits<std::uint32_t>::max()) {
        throw WriteError("the model needs " + std::to_string(total) +
                         " bytes, more than a .glb file can hold (4 GiB); write .gltf instead");
      }
      WriteU32(main, kGlbMagic);
      WriteU32(main, 2);
      WriteU32(main, static_cast<std::uint32_t>(total));
      WriteU32(main, static_cast<std::uint32_t>(jsonLength));
      WriteU32(main, kGlbJsonChunk);
      main.Write(text);
      WritePadding(main, text.size(), ' ');
      if (binLength > 0) {
        WriteU32(main, static_cast<std::uint32_t>(binLength));
        WriteU32(main, kGlbBinChunk);
        BufferWriter buffer(main, scene);
        buffer.WriteGeometry();
        buffer.WriteImages();
      }
    } else {
      main.Write(text);
      if (scene.bufferLength > 0) {
        CVelmarOutputFile bin;
        if (!bin.Open(Utf8(bufferTemporary))) {
          Fail("couldn't open the file " + Utf8(paths.buffer) + " for writing");
          main.Close();
          RemoveQuietly(mainTemporary);
          return false;
        }
        made.push_back(bufferTemporary);
        BufferWriter(bin, scene).WriteGeometry();
        if (!bin.Close()) {
          throw WriteError("couldn't write the file " + Utf8(paths.buffer) + ": " +
                           bin.GetErrorText());
        }
      }
    }
    if (!main.Close()) {
      throw WriteError("couldn't write the file " + Utf8(paths.main) + ": " + main.GetErrorText());
    }
    for (const auto& [source, target] : copies) {
      std::error_code error;
      fs::create_directories(target.parent_path(), error);
      const Scene::Image* converted = nullptr;
      for (const Scene::Image& image : scene.images) {
        if (image.source == source && !image.converted.empty()) {
          converted = &image;
        }
      }
      if (converted != nullptr) {
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(converted->converted.data()),
                  static_cast<std::streamsize>(converted->converted.size()));
        if (!out) {
          throw WriteError("couldn't write the texture " + Utf8(target));
        }
      } else {
        fs::remove(target, error);
        if (!fs::copy_file(source, target, error) || error) {
          throw WriteError("couldn't copy the texture " + Utf8(source) + " to " + Utf8(target));
        }
      }
    }
    std::error_code error;
    if (!isBinary && scene.bufferLength > 0) {
      fs::rename(bufferTemporary, paths.buffer, error);
      if (error) {
        throw WriteError("couldn't write the file " + Utf8(paths.buffer) + ": " + error.message());
      }
    }
    fs::rename(mainTemporary, paths.main, error);
    if (error) {
      throw WriteError("couldn't write the file " + Utf8(paths.main) + ": " + error.message());
    }
    m_writtenFiles.push_back(Utf8(paths.main));
    if (!isBinary && scene.bufferLength > 0) {
      m_writtenFiles.push_back(Utf8(paths.buffer));
    }
    for (const auto& copy : copies) {
      m_writtenFiles.push_back(Utf8(copy.second));
    }

    m_statistics.nodes = scene.nodes.size();
    m_statistics.cameras = scene.cameras.size();
    m_statistics.materials = scene.materials.size();
    m_statistics.textures = scene.images.size();
    for (const Scene::Mesh& mesh : scene.meshes) {
      if (mesh.primitives.empty()) {
        continue;
      }
      ++m_statistics.meshes;
      for (const Scene::Primitive& primitive : mesh.primitives) {
        m_statistics.vertices += primitive.used.size();
        (primitive.isLines ? m_statistics.lines : m_statistics.triangles) += primitive.elements;
      }
    }
    for (const Scene::Node& node : scene.nodes) {
      if (node.mesh >= 0 && !scene.meshes[static_cast<std::size_t>(node.mesh)].primitives.empty()) {
        ++m_statistics.instances;
      }
    }
    return true;
  } catch (const std::exception& error) {
    for (const fs::path& temporary : made) {
      RemoveQuietly(temporary);
    }
    Fail("couldn't write the file " + Utf8(paths.main) + ": " + error.what());
    m_statistics = Statistics();
    return false;
  }
}

void CVelmarGltfWriter::Fail(const std::string& message) {
  m_errorText = message;
}

}  // namespace Velmar
