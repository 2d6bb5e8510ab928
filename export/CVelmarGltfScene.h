#pragma once

// The parts of the glTF writer share this: the document as glTF sees it, and the few facts and
// helpers that every part needs. Everything here is internal to CVelmarGltfWriter.
#include "geometry/CVelmarMaterial.h"
#include "geometry/CVelmarPolygonsTable.h"
#include "geometry/CVelmarTextureCoordinatesTable.h"
#include "geometry/CVelmarVerticiesNormalsTable.h"
#include "geometry/CVelmarVerticiesTable.h"
#include "scene/CVelmarMatrix.h"
#include "scene/CVelmarString.h"

#include <nlohmann/json.hpp>

#include <array>
#include <bit>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace Velmar::gltf {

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

// A file that cannot be written or read; caught where CVelmarGltfWriter::Write returns.
class WriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline std::string Utf8(const CVelmarString& text) {
  return text.ToNarrow();
}

inline fs::path PathOf(const std::string& utf8) {
  return fs::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

inline std::string Utf8(const fs::path& path) {
  const std::u8string text = path.generic_u8string();
  return {reinterpret_cast<const char*>(text.data()), text.size()};
}

inline std::uint64_t Aligned(std::uint64_t value) {
  return (value + 3) & ~std::uint64_t{3};
}

enum class Transparency { kOpaque, kMask, kBlend };

// What the texture image holds, as far as the material needs to know.
struct ImageFacts {
  std::string mimeType;  // empty when the file is no image the glTF core takes as it is
  Transparency transparency = Transparency::kOpaque;
  bool isReadable = false;
};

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
    // The polygons of the table this primitive shows, by number; null: all of them.
    std::shared_ptr<const std::vector<std::uint32_t>> chosen;
    // Filled by the layout.
    // The table indices the polygons use, ascending; not kept when they are 0 to vertices - 1,
    // as in most tables, which saves four bytes a vertex while the buffer is written.
    std::vector<std::int32_t> used;
    bool isDense = false;
    std::uint64_t vertices = 0;
    std::uint64_t elements = 0;  // triangles or segments
    int indexType = kUnsignedInt;
    std::array<float, 3> min{};
    std::array<float, 3> max{};
    std::uint64_t positionOffset = 0;
    std::uint64_t normalOffset = 0;
    std::uint64_t coordinateOffset = 0;
    std::uint64_t indexOffset = 0;

    // Calls visit with the number of each polygon the primitive shows, in table order.
    template <typename Visit>
    void ForEachPolygon(Visit visit) const {
      if (chosen != nullptr) {
        for (const std::uint32_t polygon : *chosen) {
          visit(polygon);
        }
        return;
      }
      const auto count = static_cast<std::uint32_t>(polygons->PolygonCount());
      for (std::uint32_t polygon = 0; polygon < count; ++polygon) {
        visit(polygon);
      }
    }

    // Calls visit with each table index the polygons use, ascending.
    template <typename Visit>
    void ForEachUsed(Visit visit) const {
      if (!isDense) {
        for (const std::int32_t index : used) {
          visit(index);
        }
        return;
      }
      for (std::uint64_t index = 0; index < vertices; ++index) {
        visit(static_cast<std::int32_t>(index));
      }
    }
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
    // Seen from both sides whatever the options say: the faces that show it on both.
    bool isDoubleSided = false;
  };

  double unitScale = 1.0;
  std::vector<Node> nodes;
  std::vector<Mesh> meshes;
  std::vector<Material> materials;
  std::vector<Image> images;
  json cameras = json::array();
  std::map<std::pair<const CVelmarMaterial*, bool>, int> materialIndex;  // by isDoubleSided
  std::map<std::string, int> imageIndex;
  std::set<std::string> nodeNames;
  int edgeMaterial = -1;
  std::uint64_t bufferLength = 0;
  // A .glb: the images follow the geometry in the buffer.
  bool embedsImages = false;
  fs::path outputFolder;
};

}  // namespace Velmar::gltf
