/*
 * Turns a laid-out Scene into compact glTF JSON text without building a tree of the whole
 * document. MakeDocumentText creates a DocumentText, whose Make first counts the geometry buffer
 * views and checks whether any image is embedded. It then writes the top-level members in name
 * order, through Member and Append or through BeginArray, Element and EndArray. Accessors,
 * BufferViews and Meshes walk the primitives in the same order, so their running counters give
 * matching accessor and view numbers. Embedded image views are numbered after all geometry views,
 * and Nodes renumbers meshes to skip those left without primitives.
 */
#include "export/CVelmarGltfJson.h"

#include "geometry/CVelmarBasicGeneralMaterial.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace Velmar::gltf {

namespace {

// SketchUp shades without highlights: a rough, non-metallic surface comes closest.
constexpr double kRoughness = 0.9;

// The sRGB transfer function undone: glTF colour factors are linear.
double Linear(double value) {
  // A non-finite input becomes 0 before clamping. For example, 0.5 gives ((0.5 + 0.055) /
  // 1.055)^2.4 ≈ 0.214, while 0.04 takes the linear branch and gives 0.04 / 12.92 ≈ 0.0031.
  const double c = std::clamp(std::isfinite(value) ? value : 0.0, 0.0, 1.0);
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double Clamped(double value) {
  // Unlike Linear, a non-finite value becomes 1, so a broken alpha leaves the material fully
  // opaque.
  return std::clamp(std::isfinite(value) ? value : 1.0, 0.0, 1.0);
}

// The matrix as glTF stores it: column by column.
json ColumnMajor(const CVelmarMatrix& m) {
  json values = json::array();
  for (int column = 0; column < 4; ++column) {
    for (int row = 0; row < 4; ++row) {
      // Element (row, column) lands at index column * 4 + row, so the translation in column 3
      // fills entries 12 to 14.
      values.push_back(m.Get(row, column));
    }
  }
  return values;
}

std::uint64_t IndexSize(int indexType) {
  // Any type other than byte or short, kUnsignedInt included, takes 4 bytes.
  return indexType == kUnsignedByte ? 1 : indexType == kUnsignedShort ? 2 : 4;
}

json View(std::uint64_t offset, std::uint64_t length, int target) {
  json view = {{"buffer", 0}, {"byteOffset", offset}, {"byteLength", length}};
  // A target of 0 leaves the member out, as BufferViews does for embedded images, which are
  // neither vertex nor index data.
  if (target != 0) {
    view["target"] = target;
  }
  return view;
}

json Accessor(std::uint64_t view, int componentType, std::uint64_t count, const char* type) {
  return {{"bufferView", view}, {"componentType", componentType}, {"count", count}, {"type", type}};
}

// The JSON is made member by member, each element of the large arrays on its own, so that no tree
// of the whole document is held: for a model of many placements, that tree takes several times
// the memory of its text. The members come in name order, as a tree would write them. Every
// primitive has one accessor per attribute and one for its indices, each with a view of its own
// in the same order; the views of embedded images follow them.
class DocumentText {
 public:
  DocumentText(const Scene& scene, const CVelmarGltfWriter::Options& options)
      : m_scene(scene), m_options(options) {}

  std::string Make(const std::string& bufferUri) {
    std::uint64_t geometryViews = 0;
    for (const Scene::Mesh& mesh : m_scene.meshes) {
      for (const Scene::Primitive& primitive : mesh.primitives) {
        // Each primitive always has a position view and an index view, plus one for each optional
        // attribute. For example, a primitive with normals and no coordinates needs 3 views.
        geometryViews +=
            2 + (primitive.normals != nullptr ? 1 : 0) + (primitive.coordinates != nullptr ? 1 : 0);
      }
    }
    bool embedsImages = false;
    for (const Scene::Image& image : m_scene.images) {
      // An image with an empty uri has its bytes in the buffer and so needs a buffer view of its
      // own.
      embedsImages = embedsImages || image.uri.empty();
    }
    m_text.clear();
    m_text += '{';
    // "accessors" sorts before "asset", so it must be written first to keep name order.
    if (geometryViews > 0) {
      Accessors();
    }
    Member("asset");
    Append({{"version", "2.0"}, {"generator", "Velmar SketchUp importer"}});
    // Embedded images alone still need buffer views, even when no geometry is written.
    if (geometryViews > 0 || embedsImages) {
      BufferViews();
    }
    // A buffer without a uri is the one that follows the JSON in a .glb.
    if (m_scene.bufferLength > 0) {
      json buffer = {{"byteLength", m_scene.bufferLength}};
      if (!bufferUri.empty()) {
        buffer["uri"] = bufferUri;
      }
      Member("buffers");
      Append(json::array({buffer}));
    }
    if (!m_scene.cameras.empty()) {
      Member("cameras");
      Append(m_scene.cameras);
    }
    if (!m_scene.images.empty()) {
      Images(geometryViews);
    }
    if (!m_scene.materials.empty()) {
      Materials();
    }
    if (geometryViews > 0) {
      Meshes();
    }
    Nodes();
    if (!m_scene.images.empty()) {
      // Texture coordinates of SketchUp run past 0..1: the image repeats.
      Member("samplers");
      Append(json::array(
          {{{"magFilter", 9729}, {"minFilter", 9987}, {"wrapS", 10497}, {"wrapT", 10497}}}));
    }
    Member("scene");
    Append(0);
    Member("scenes");
    // The scene lists only nodes[0], the root, so the scene must hold at least one node.
    Append(json::array({{{"name", m_scene.nodes[0].name}, {"nodes", {0}}}}));
    if (!m_scene.images.empty()) {
      BeginArray("textures");
      for (std::size_t i = 0; i < m_scene.images.size(); ++i) {
        // Each texture uses the image at the same index, which lets MaterialEntry use a material's
        // image number directly as its texture index.
        Element({{"sampler", 0}, {"source", static_cast<int>(i)}});
      }
      EndArray();
    }
    m_text += '}';
    return std::move(m_text);
  }

 private:
  void Accessors() {
    BeginArray("accessors");
    std::uint64_t view = 0;
    for (const Scene::Mesh& mesh : m_scene.meshes) {
      for (const Scene::Primitive& primitive : mesh.primitives) {
        const std::uint64_t vertices = primitive.vertices;
        // The view counter must advance exactly as BufferViews emits views: position, then normal,
        // then coordinates, then indices.
        json position = Accessor(view++, kFloat, vertices, "VEC3");
        // glTF requires min and max on a POSITION accessor.
        position["min"] = {primitive.min[0], primitive.min[1], primitive.min[2]};
        position["max"] = {primitive.max[0], primitive.max[1], primitive.max[2]};
        Element(position);
        if (primitive.normals != nullptr) {
          Element(Accessor(view++, kFloat, vertices, "VEC3"));
        }
        if (primitive.coordinates != nullptr) {
          Element(Accessor(view++, kFloat, vertices, "VEC2"));
        }
        Element(Accessor(view++, primitive.indexType, IndexCount(primitive), "SCALAR"));
      }
    }
    EndArray();
  }

  void BufferViews() {
    BeginArray("bufferViews");
    for (const Scene::Mesh& mesh : m_scene.meshes) {
      for (const Scene::Primitive& primitive : mesh.primitives) {
        const std::uint64_t vertices = primitive.vertices;
        // Positions and normals are 3 floats (12 bytes) per vertex, and coordinates are 2 floats
        // (8 bytes).
        Element(View(primitive.positionOffset, vertices * 12, kArrayBuffer));
        if (primitive.normals != nullptr) {
          Element(View(primitive.normalOffset, vertices * 12, kArrayBuffer));
        }
        if (primitive.coordinates != nullptr) {
          Element(View(primitive.coordinateOffset, vertices * 8, kArrayBuffer));
        }
        // For example, 10 triangles with unsigned short indices give 30 * 2 = 60 bytes.
        Element(View(primitive.indexOffset, IndexCount(primitive) * IndexSize(primitive.indexType),
                     kElementArrayBuffer));
      }
    }
    for (const Scene::Image& image : m_scene.images) {
      if (image.uri.empty()) {
        Element(View(image.offset, image.size, 0));
      }
    }
    EndArray();
  }

  void Images(std::uint64_t geometryViews) {
    BeginArray("images");
    // Numbering starts after the geometry views and follows the same image order as the second
    // loop in BufferViews.
    std::uint64_t view = geometryViews;
    for (const Scene::Image& image : m_scene.images) {
      json entry;
      if (image.uri.empty()) {
        entry["bufferView"] = view++;
        entry["mimeType"] = image.facts.mimeType;
      } else {
        entry["uri"] = image.uri;
      }
      Element(entry);
    }
    EndArray();
  }

  void Meshes() {
    BeginArray("meshes");
    // Skipped meshes have no primitives and so own no accessors, which keeps this counter in step
    // with Accessors.
    std::uint64_t accessor = 0;
    for (const Scene::Mesh& mesh : m_scene.meshes) {
      // Meshes left without primitives get no entry; Nodes renumbers the others.
      if (mesh.primitives.empty()) {
        continue;
      }
      json primitives = json::array();
      for (const Scene::Primitive& primitive : mesh.primitives) {
        json attributes;
        attributes["POSITION"] = accessor++;
        if (primitive.normals != nullptr) {
          attributes["NORMAL"] = accessor++;
        }
        if (primitive.coordinates != nullptr) {
          attributes["TEXCOORD_0"] = accessor++;
        }
        primitives.push_back({{"attributes", attributes},
                              {"indices", accessor++},
                              {"material", primitive.material},
                              {"mode", primitive.isLines ? kModeLines : kModeTriangles}});
      }
      Element({{"name", mesh.name}, {"primitives", primitives}});
    }
    EndArray();
  }

  void Nodes() {
    // Maps each scene mesh index to its written index. For example, meshes with primitives [yes,
    // no, yes] give [0, -1, 1].
    std::vector<int> meshNumbers(m_scene.meshes.size(), -1);
    int written = 0;
    for (std::size_t m = 0; m < m_scene.meshes.size(); ++m) {
      if (!m_scene.meshes[m].primitives.empty()) {
        meshNumbers[m] = written++;
      }
    }
    BeginArray("nodes");
    for (const Scene::Node& node : m_scene.nodes) {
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
      Element(entry);
    }
    EndArray();
  }

  void Materials() {
    BeginArray("materials");
    for (const Scene::Material& material : m_scene.materials) {
      Element(MaterialEntry(material));
    }
    EndArray();
  }

  json MaterialEntry(const Scene::Material& material) const {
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
    // An alpha below 1 makes the material blend whatever the texture holds; only an opaque
    // material takes the image's transparency at the check below.
    Transparency transparency = opacity < 1.0 ? Transparency::kBlend : Transparency::kOpaque;
    if (material.image >= 0) {
      // SketchUp shows a texture as it is; the material's colour is only its average.
      color = {1.0, 1.0, 1.0};
      pbr["baseColorTexture"] = {{"index", material.image}};
      const Transparency ofImage =
          m_scene.images[static_cast<std::size_t>(material.image)].facts.transparency;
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
    // Either the writer's option or the material's own flag is enough to make the material
    // double-sided.
    if (m_options.sides == CVelmarGltfWriter::Options::Sides::kDoubleSided ||
        material.isDoubleSided) {
      entry["doubleSided"] = true;
    }
    return entry;
  }

  static std::uint64_t IndexCount(const Scene::Primitive& primitive) {
    // Each segment has 2 indices and each triangle has 3.
    return primitive.elements * (primitive.isLines ? 2 : 3);
  }

  // Opens the top-level member name.
  void Member(std::string_view name) {
    // Every member but the first is preceded by a comma.
    m_text += m_hasMembers ? ",\"" : "\"";
    m_text += name;
    m_text += "\":";
    m_hasMembers = true;
  }
  void Append(const json& value) {
    // The replace handler substitutes invalid UTF-8 bytes instead of throwing during dump.
    m_text += value.dump(-1, ' ', false, json::error_handler_t::replace);
  }
  void BeginArray(std::string_view name) {
    Member(name);
    m_text += '[';
    // The flag is reset for each array so that its first element gets no leading comma.
    m_isFirstElement = true;
  }
  void Element(const json& value) {
    if (!m_isFirstElement) {
      m_text += ',';
    }
    m_isFirstElement = false;
    Append(value);
  }
  void EndArray() { m_text += ']'; }

  const Scene& m_scene;
  const CVelmarGltfWriter::Options& m_options;
  std::string m_text;
  bool m_hasMembers = false;
  bool m_isFirstElement = true;
};

}  // namespace

std::string MakeDocumentText(const Scene& scene, const CVelmarGltfWriter::Options& options,
                             const std::string& bufferUri) {
  // A fresh writer is created for each call, so the member and element flags never carry over from
  // an earlier document.
  return DocumentText(scene, options).Make(bufferUri);
}

}  // namespace Velmar::gltf
