#include "tools/skpsample/SampleWriter.h"

#include <zip.h>

#include <bit>
#include <cstring>
#include <map>
#include <set>
#include <string_view>

namespace skpsample {
namespace {

// Builds tag-length-value records: u16 tag, u32 length, payload.
class RecordWriter {
 public:
  void Begin(std::uint16_t tag) {
    PutInteger(tag, 2);
    m_open.push_back(m_bytes.size());
    PutInteger(0, 4);
  }
  void End() {
    const std::size_t at = m_open.back();
    m_open.pop_back();
    const std::uint64_t length = m_bytes.size() - at - 4;
    for (std::size_t i = 0; i < 4; ++i) {
      m_bytes[at + i] = static_cast<std::byte>((length >> (8 * i)) & 0xFF);
    }
  }
  void Bytes(std::uint16_t tag, const void* data, std::size_t size) {
    Begin(tag);
    const auto* begin = static_cast<const std::byte*>(data);
    m_bytes.insert(m_bytes.end(), begin, begin + size);
    End();
  }
  void Empty(std::uint16_t tag) { Bytes(tag, nullptr, 0); }
  void Text(std::uint16_t tag, std::string_view text) { Bytes(tag, text.data(), text.size()); }
  void Integer(std::uint16_t tag, std::uint64_t value, std::size_t width) {
    Begin(tag);
    PutInteger(value, width);
    End();
  }
  // Ids are as wide as they need to be, as SketchUp writes them.
  void Id(std::uint16_t tag, std::uint64_t id) {
    std::size_t width = 1;
    while (width < 8 && (id >> (8 * width)) != 0) {
      ++width;
    }
    Integer(tag, id, width);
  }
  // Each id after a byte giving its width.
  void IdList(std::uint16_t tag, const std::vector<std::uint64_t>& ids) {
    Begin(tag);
    for (std::uint64_t id : ids) {
      std::size_t width = 1;
      while (width < 8 && (id >> (8 * width)) != 0) {
        ++width;
      }
      PutInteger(width, 1);
      PutInteger(id, width);
    }
    End();
  }
  void Doubles(std::uint16_t tag, std::initializer_list<double> values) {
    Begin(tag);
    for (double value : values) {
      PutInteger(std::bit_cast<std::uint64_t>(value), 8);
    }
    End();
  }
  template <std::size_t N>
  void Doubles(std::uint16_t tag, const std::array<double, N>& values) {
    Begin(tag);
    for (double value : values) {
      PutInteger(std::bit_cast<std::uint64_t>(value), 8);
    }
    End();
  }
  std::vector<std::byte>& GetBytes() { return m_bytes; }

 private:
  void PutInteger(std::uint64_t value, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) {
      m_bytes.push_back(static_cast<std::byte>((value >> (8 * i)) & 0xFF));
    }
  }

  std::vector<std::byte> m_bytes;
  std::vector<std::size_t> m_open;
};

std::string EscapeXml(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

std::string Basename(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

class ModelWriter {
 public:
  explicit ModelWriter(const skp::Model& model) : m_model(model) {}

  void Run() {
    m_out.Begin(0x01F4);
    WriteCamera();
    WriteMaterials();
    WriteLayers();
    for (std::size_t i = 0; i < m_model.definitions.size(); ++i) {
      m_definitionIds.push_back(NextId());
    }
    m_out.Begin(0x01F9);
    m_out.Begin(0x1770);
    m_out.Begin(0x1771);
    for (std::size_t i = 0; i < m_model.definitions.size(); ++i) {
      const skp::Definition& definition = m_model.definitions[i];
      m_out.Begin(0x157C);
      WriteContainer(definition, m_definitionIds[i]);
      const std::byte guid[16] = {};
      m_out.Bytes(0x157D, guid, sizeof guid);
      m_out.Text(0x157E, definition.name);
      m_out.Integer(0x1583, static_cast<std::uint64_t>(definition.kind), 4);
      m_out.End();
    }
    m_out.End();
    m_out.End();
    m_out.End();
    m_out.Begin(0x01F6);
    WriteContainer(m_model.root, NextId());
    m_out.End();
    m_out.End();
  }

  std::vector<std::byte>& GetModelDat() { return m_out.GetBytes(); }
  std::map<std::string, std::vector<std::byte>>& GetFiles() { return m_files; }

 private:
  std::uint64_t NextId() { return m_nextId++; }

  void WriteCamera() {
    if (!m_model.camera) {
      return;
    }
    const skp::Camera& camera = *m_model.camera;
    m_out.Begin(0x01FA);
    m_out.Begin(0x34BC);
    m_out.Doubles(0x34BD, {camera.eye.x, camera.eye.y, camera.eye.z});
    m_out.Doubles(0x34BE, {camera.target.x, camera.target.y, camera.target.z});
    m_out.Doubles(0x34BF, {camera.up.x, camera.up.y, camera.up.z});
    m_out.Integer(0x34C2, camera.isPerspective ? 1 : 0, 1);
    m_out.Doubles(0x34C4, {camera.fieldOfView});
    m_out.Doubles(0x34C3, {camera.orthographicHeight});
    m_out.End();
    m_out.End();
  }

  void WriteMaterials() {
    m_out.Begin(0x01F7);
    m_out.Begin(0x30D4);
    m_out.Begin(0x30D5);
    std::set<std::string> folders;
    for (const skp::Material& material : m_model.materials) {
      // The archive folder: the name with characters file systems reject
      // replaced, made unique.
      std::string folder;
      for (char c : material.name) {
        folder.push_back(std::string_view("<>:\"/\\|?*").find(c) == std::string_view::npos ? c
                                                                                           : '_');
      }
      if (folder.empty()) {
        folder = "_";
      }
      for (int n = 2; folders.count(folder) != 0; ++n) {
        folder += std::to_string(n);
      }
      folders.insert(folder);
      const std::uint64_t id = NextId();
      m_materialIds.push_back(id);
      m_out.Begin(0x32C8);
      m_out.Begin(0x05DC);
      m_out.Id(0x05DE, id);
      m_out.End();
      m_out.Text(0x32CC, folder);
      m_out.Integer(0x32CA, 0, 1);
      m_out.Empty(0x32CB);
      m_out.End();
      WriteMaterialXml(material, folder);
    }
    m_out.End();
    m_out.End();
    m_out.End();
  }

  void WriteMaterialXml(const skp::Material& material, const std::string& folder) {
    const int type = material.kind == skp::MaterialKind::kColorized
                         ? 2
                         : (material.kind == skp::MaterialKind::kTextured ? 1 : 0);
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\" ?>\n"
        "<materialDocument "
        "xmlns=\"http://sketchup.google.com/schemas/sketchup/1.0/material\" "
        "xmlns:mat=\"http://sketchup.google.com/schemas/sketchup/1.0/material\">\n"
        "  <mat:material name=\"" +
        EscapeXml(material.name) + "\" type=\"" + std::to_string(type) + "\" colorRed=\"" +
        std::to_string(material.red) + "\" colorGreen=\"" + std::to_string(material.green) +
        "\" colorBlue=\"" + std::to_string(material.blue) + "\" colorizeType=\"" +
        (material.colorizeKind == skp::ColorizeKind::kTint ? "1" : "0") + "\" trans=\"" +
        std::to_string(1.0 - material.opacity) + "\" useTrans=\"" +
        (material.usesTransparency ? "1" : "0") + "\" hasTexture=\"" +
        (material.texture ? "1" : "0") + "\"";
    if (!material.texture) {
      xml += " />\n";
    } else {
      const skp::Texture& texture = *material.texture;
      const std::string file = Basename(texture.fileName);
      xml += ">\n    <mat:texture textureFilename=\"" + EscapeXml(texture.fileName) +
             "\" xScale=\"" + std::to_string(texture.width) + "\" yScale=\"" +
             std::to_string(texture.height) +
             "\">\n      <mat:images>\n        <mat:image id=\"1\" path=\"./" + EscapeXml(file) +
             "\" />\n      </mat:images>\n    </mat:texture>\n  </mat:material>\n";
      m_files["materials/" + folder + "/" + file] = texture.imageBytes;
    }
    xml += "</materialDocument>\n";
    std::vector<std::byte> bytes(xml.size());
    std::memcpy(bytes.data(), xml.data(), xml.size());
    m_files["materials/" + folder + "/material.xml"] = std::move(bytes);
  }

  void WriteLayers() {
    m_out.Begin(0x01F8);
    m_out.Begin(0x3A98);
    m_out.Begin(0x3A99);
    for (const skp::Layer& layer : m_model.layers) {
      const std::uint64_t id = NextId();
      m_layerIds.push_back(id);
      m_out.Begin(0x3C8C);
      m_out.Begin(0x05DC);
      m_out.Id(0x05DE, id);
      m_out.End();
      m_out.Text(0x3C8D, layer.name);
      m_out.Integer(0x3C8E, layer.isVisible ? 0 : 1, 1);
      m_out.End();
    }
    m_out.End();
    // The folder tree under a root record that is no folder itself.
    m_out.Begin(0x3A9B);
    WriteLayerFolder(skp::kNone);
    m_out.End();
    m_out.End();
    m_out.End();
  }

  void WriteLayerFolder(skp::ModelIndex folder) {
    m_out.Begin(0x3E80);
    if (folder != skp::kNone) {
      m_out.Begin(0x05DC);
      m_out.Id(0x05DE, NextId());
      m_out.End();
    }
    const skp::LayerFolder* current =
        folder == skp::kNone ? nullptr : &m_model.layerFolders[static_cast<std::size_t>(folder)];
    m_out.Text(0x3E81, current != nullptr ? current->name : "");
    m_out.Begin(0x3E83);
    for (std::size_t i = 0; i < m_model.layerFolders.size(); ++i) {
      if (m_model.layerFolders[i].parent == folder && static_cast<skp::ModelIndex>(i) != folder) {
        WriteLayerFolder(static_cast<skp::ModelIndex>(i));
      }
    }
    m_out.End();
    // Tags at the top level are not listed.
    std::vector<std::uint64_t> members;
    for (std::size_t i = 0; folder != skp::kNone && i < m_model.layers.size(); ++i) {
      if (m_model.layers[i].folder == folder) {
        members.push_back(m_layerIds[i]);
      }
    }
    m_out.IdList(0x3E84, members);
    m_out.Integer(0x3E82, current != nullptr && !current->isVisible ? 1 : 0, 1);
    m_out.Integer(0x3E85, 0, 1);
    m_out.End();
  }

  void WritePlacementSide(std::uint16_t tag, const skp::TexturePlacement& placement) {
    m_out.Begin(tag);
    m_out.Begin(0x2713);
    m_out.Integer(0x2714, (placement.isPositioned ? 1u : 0u) | (placement.isProjected ? 2u : 0u),
                  4);
    m_out.Doubles(0x2715, placement.matrix);
    m_out.Doubles(0x2716, {0.0, 0.0, 0.0});
    m_out.Empty(0x2717);
    m_out.End();
    m_out.End();
  }

  void WriteElement(std::uint64_t id, skp::ModelIndex material, skp::ModelIndex layer,
                    bool isHidden, const skp::Face* face = nullptr) {
    m_out.Begin(0x07D0);
    m_out.Begin(0x05DC);
    m_out.Id(0x05DE, id);
    if (face != nullptr &&
        (face->frontPlacement != skp::kNone || face->backPlacement != skp::kNone)) {
      m_out.Begin(0x05DD);
      m_out.Begin(0x36B1);
      m_out.Begin(0x36B2);
      m_out.Begin(0x2710);
      m_out.Empty(0x36B0);
      for (const auto& [tag, index] :
           {std::pair{0x2711, face->frontPlacement}, std::pair{0x2712, face->backPlacement}}) {
        const skp::TexturePlacement* placement = skp::GetPlacement(m_model, index);
        WritePlacementSide(static_cast<std::uint16_t>(tag),
                           placement != nullptr ? *placement : skp::TexturePlacement{});
      }
      m_out.End();
      m_out.End();
      m_out.End();
      m_out.End();
    }
    m_out.End();
    if (material != skp::kNone) {
      m_out.Id(0x07D1, m_materialIds[static_cast<std::size_t>(material)]);
    }
    if (layer != skp::kNone) {
      m_out.Id(0x07D2, m_layerIds[static_cast<std::size_t>(layer)]);
    }
    m_out.Integer(0x07D3, isHidden ? 0x07 : 0x06, 1);
    m_out.End();
  }

  void WriteInstance(const skp::Instance& instance) {
    m_out.Begin(0x1964);
    WriteElement(NextId(), instance.material, instance.layer, instance.isHidden);
    m_out.Text(0x1965, instance.name);
    const auto& t = instance.transform;
    m_out.Doubles(
        0x1966, {t[0], t[4], t[8], t[1], t[5], t[9], t[2], t[6], t[10], t[12], t[13], t[14], 1.0});
    m_out.Id(0x1967, m_definitionIds[static_cast<std::size_t>(instance.definition)]);
    m_out.End();
  }

  void WriteContainer(const skp::Definition& definition, std::uint64_t containerId) {
    // Every ring gets its own vertices and edges, in order, so each coedge
    // runs its edge forwards.
    struct RingIds {
      std::vector<std::uint64_t> edges;
    };
    std::vector<std::vector<RingIds>> faceRings;
    RecordWriter vertices;
    RecordWriter edges;
    const auto writeVertex = [&](const skp::Vec3& p) {
      const std::uint64_t id = NextId();
      vertices.Begin(0x09C4);
      vertices.Begin(0x05DC);
      vertices.Id(0x05DE, id);
      vertices.End();
      vertices.Doubles(0x09C5, {p.x, p.y, p.z});
      vertices.End();
      return id;
    };
    const auto writeEdge = [&](std::uint64_t start, std::uint64_t end, std::uint64_t flags,
                               skp::ModelIndex layer) {
      const std::uint64_t id = NextId();
      edges.Begin(0x0BB8);
      edges.Begin(0x07D0);
      edges.Begin(0x05DC);
      edges.Id(0x05DE, id);
      edges.End();
      if (layer != skp::kNone) {
        edges.Id(0x07D2, m_layerIds[static_cast<std::size_t>(layer)]);
      }
      edges.Integer(0x07D3, flags, 1);
      edges.End();
      edges.Id(0x0BB9, start);
      edges.Id(0x0BBA, end);
      edges.End();
      return id;
    };
    for (const skp::Face& face : definition.faces) {
      std::vector<RingIds> rings;
      for (const skp::Ring& ring : skp::GetRings(definition, face)) {
        std::vector<std::uint64_t> vertexIds;
        for (const skp::Vec3& p : skp::GetPoints(definition, ring)) {
          vertexIds.push_back(writeVertex(p));
        }
        RingIds ids;
        for (std::size_t i = 0; i < vertexIds.size(); ++i) {
          ids.edges.push_back(
              writeEdge(vertexIds[i], vertexIds[(i + 1) % vertexIds.size()], 0x06, skp::kNone));
        }
        rings.push_back(std::move(ids));
      }
      faceRings.push_back(std::move(rings));
    }
    // The rings above give the edges of faces; the rest are written as they are.
    for (const skp::Edge& edge : definition.edges) {
      if (edge.boundsFace) {
        continue;
      }
      const std::uint64_t start = writeVertex(edge.start);
      const std::uint64_t end = writeVertex(edge.end);
      const std::uint64_t flags =
          0x06 | (edge.isHidden ? 0x01 : 0) | (edge.isSoft ? 0x08 : 0) | (edge.isSmooth ? 0x10 : 0);
      writeEdge(start, end, flags, edge.layer);
    }
    m_out.Begin(0x1388);
    m_out.Begin(0x07D0);
    m_out.Begin(0x05DC);
    m_out.Id(0x05DE, containerId);
    m_out.End();
    m_out.Integer(0x07D3, 0x06, 1);
    m_out.End();
    m_out.Bytes(0x1389, vertices.GetBytes().data(), vertices.GetBytes().size());
    m_out.Bytes(0x138A, edges.GetBytes().data(), edges.GetBytes().size());
    m_out.Begin(0x138B);
    for (std::size_t f = 0; f < definition.faces.size(); ++f) {
      const skp::Face& face = definition.faces[f];
      m_out.Begin(0x0DAC);
      WriteElement(NextId(), face.frontMaterial, face.layer, face.isHidden, &face);
      if (face.backMaterial != skp::kNone) {
        m_out.Id(0x0DAF, m_materialIds[static_cast<std::size_t>(face.backMaterial)]);
      }
      const skp::Vec3& n = face.normal;
      const skp::Vec3& p = skp::GetOuterLoop(definition, face).front();
      m_out.Doubles(0x0DAD, {n.x, n.y, n.z, -(n.x * p.x + n.y * p.y + n.z * p.z)});
      m_out.Begin(0x0DAE);
      for (const RingIds& ring : faceRings[f]) {
        m_out.Begin(0x1194);
        m_out.Begin(0x1195);
        for (std::uint64_t edge : ring.edges) {
          m_out.Begin(0x0FA0);
          m_out.Id(0x0FA1, edge);
          m_out.Integer(0x0FA2, 0, 1);
          m_out.End();
        }
        m_out.End();
        m_out.End();
      }
      m_out.End();
      m_out.End();
    }
    m_out.End();
    m_out.Begin(0x138C);
    for (const skp::Instance& instance : definition.instances) {
      WriteInstance(instance);
    }
    m_out.End();
    m_out.Begin(0x138D);
    for (const skp::Instance& group : definition.groups) {
      m_out.Begin(0x1D4C);
      WriteInstance(group);
      m_out.End();
    }
    m_out.End();
    m_out.Begin(0x1390);
    for (const skp::Instance& image : definition.images) {
      m_out.Begin(0x1F40);
      WriteInstance(image);
      m_out.End();
    }
    m_out.End();
    m_out.End();
  }

  const skp::Model& m_model;
  RecordWriter m_out;
  std::uint64_t m_nextId = 1;
  std::vector<std::uint64_t> m_materialIds;
  std::vector<std::uint64_t> m_layerIds;
  std::vector<std::uint64_t> m_definitionIds;
  std::map<std::string, std::vector<std::byte>> m_files;
};

void PutCString(std::vector<std::byte>& out, std::u16string_view text) {
  for (int marker : {0xFF, 0xFE, 0xFF}) {
    out.push_back(static_cast<std::byte>(marker));
  }
  out.push_back(static_cast<std::byte>(text.size()));
  for (char16_t unit : text) {
    out.push_back(static_cast<std::byte>(unit & 0xFF));
    out.push_back(static_cast<std::byte>(unit >> 8));
  }
}

std::vector<std::byte> BuildZip(const std::map<std::string, std::vector<std::byte>>& files) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (source == nullptr) {
    return {};
  }
  zip_t* archive = zip_open_from_source(source, ZIP_TRUNCATE, &error);
  if (archive == nullptr) {
    zip_source_free(source);
    return {};
  }
  zip_source_keep(source);
  bool isOk = true;
  for (const auto& [name, bytes] : files) {
    zip_source_t* entry = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
    if (entry == nullptr || zip_file_add(archive, name.c_str(), entry, ZIP_FL_ENC_UTF_8) < 0) {
      zip_source_free(entry);
      isOk = false;
    }
  }
  if (zip_close(archive) != 0) {
    zip_discard(archive);
    isOk = false;
  }
  std::vector<std::byte> out;
  zip_stat_t stat;
  if (isOk && zip_source_stat(source, &stat) == 0 && zip_source_open(source) == 0) {
    out.resize(static_cast<std::size_t>(stat.size));
    const zip_int64_t got = zip_source_read(source, out.data(), stat.size);
    if (got < 0 || static_cast<zip_uint64_t>(got) != stat.size) {
      out.clear();
    }
    zip_source_close(source);
  }
  zip_source_free(source);
  zip_error_fini(&error);
  return out;
}

}  // namespace

std::vector<std::byte> WriteModelDat(const skp::Model& model) {
  ModelWriter writer(model);
  writer.Run();
  return std::move(writer.GetModelDat());
}

std::vector<std::byte> WriteModel(const skp::Model& model, const std::string& versionText) {
  ModelWriter writer(model);
  writer.Run();
  auto files = std::move(writer.GetFiles());
  files["model.dat"] = std::move(writer.GetModelDat());
  const std::vector<std::byte> zip = BuildZip(files);
  if (zip.empty()) {
    return {};
  }
  std::vector<std::byte> out;
  PutCString(out, u"SketchUp Model");
  std::u16string version(versionText.begin(), versionText.end());
  PutCString(out, version);
  // "VFF", three u16 (8, 1, 17) and the integrity word, which readers ignore.
  for (int byte : {0x56, 0x46, 0x46, 8, 0, 1, 0, 17, 0, 0, 0, 0, 0}) {
    out.push_back(static_cast<std::byte>(byte));
  }
  out.insert(out.end(), zip.begin(), zip.end());
  return out;
}

}  // namespace skpsample
