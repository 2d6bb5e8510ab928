/*
 * Reads the materials section: each material record gives an id and a folder name. The folder's
 * material.xml in the archive, parsed with pugixml, supplies the display name, kind, colour,
 * opacity and texture. Materials are indexed by position in m_model.materials, with ids mapped in
 * m_materialIds for faces to look up. Texture image bytes come from the first readable, non-empty
 * archive entry among candidate paths.
 */
#include "skpreader/ModernParserInternals.h"

#include <pugixml.hpp>

namespace skp::modern {

Status Parser::ParseMaterials(ByteReader section) {
  return ForEachChild(section, [&](std::uint16_t tag, ByteReader list) {
    if (tag != kMaterialList) {
      return Status::Ok();
    }
    return ForEachChild(list, [&](std::uint16_t innerTag, ByteReader inner) {
      if (innerTag != kMaterialListInner) {
        return Status::Ok();
      }
      return ForEachChild(inner, [&](std::uint16_t recordTag, ByteReader record) {
        return recordTag == kMaterialRecord ? ParseMaterial(record) : Status::Ok();
      });
    });
  });
}

// The folder name doubles as the material name until material.xml gives one.
Status Parser::ParseMaterial(ByteReader record) {
  Element element;
  std::string folder;
  SKP_RETURN_IF_ERROR(ForEachChild(record, [&](std::uint16_t tag, ByteReader payload) {
    if (tag == kEntityBase) {
      return ParseEntityBase(payload, element);
    }
    if (tag == kMaterialFolder) {
      folder = ReadText(payload);
    }
    return Status::Ok();
  }));
  Material material;
  material.name = folder;
  ApplyMaterialXml(folder, material);
  const auto index = static_cast<ModelIndex>(m_model.materials.size());
  // A repeated id is warned about and keeps its first index, but the material is still appended.
  if (!m_materialIds.emplace(element.id, index).second) {
    Warn("material \"" + material.name + "\" repeats id " + std::to_string(element.id));
  }
  m_model.materials.push_back(std::move(material));
  return Status::Ok();
}

namespace {

// Drops any namespace prefix: "x:material" gives "material".
std::string LocalName(const char* name) {
  const std::string_view text(name);
  const std::size_t colon = text.rfind(':');
  return std::string(colon == std::string_view::npos ? text : text.substr(colon + 1));
}

// Returns the first child element with that local name, or an empty node; an empty node has no
// children, so lookups can be chained.
pugi::xml_node FindElement(pugi::xml_node parent, const char* localName) {
  for (pugi::xml_node child : parent.children()) {
    if (child.type() == pugi::node_element && LocalName(child.name()) == localName) {
      return child;
    }
  }
  return {};
}

std::uint8_t ColorComponent(const pugi::xml_node& node, const char* name) {
  // A missing attribute gives 255, and values are clamped, so 300 becomes 255 and -5 becomes 0.
  const int value = node.attribute(name).as_int(255);
  return static_cast<std::uint8_t>(std::clamp(value, 0, 255));
}

// Both separators count: "a/b\c.png" gives "c.png".
std::string Basename(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace

// Without an archive or a folder name, or when material.xml cannot be read or holds no material
// element, the material keeps what it had; the last two cases warn.
void Parser::ApplyMaterialXml(const std::string& folder, Material& material) {
  if (m_archive == nullptr || folder.empty()) {
    return;
  }
  const std::string prefix = "materials/" + folder + "/";
  auto xmlBytes = m_archive->Read(prefix + "material.xml");
  if (!xmlBytes.IsOk()) {
    Warn("material \"" + folder + "\" has no readable material.xml");
    return;
  }
  // pugixml expands no entities beyond the predefined and numeric ones, so
  // hostile XML cannot blow up.
  pugi::xml_document document;
  const pugi::xml_parse_result parsed = document.load_buffer(
      xmlBytes->data(), xmlBytes->size(), pugi::parse_default, pugi::encoding_utf8);
  pugi::xml_node node;
  if (parsed) {
    // The material element may be a top element or a direct child of one.
    for (pugi::xml_node top : document.children()) {
      node = top.type() == pugi::node_element && LocalName(top.name()) == "material"
                 ? top
                 : FindElement(top, "material");
      if (node) {
        break;
      }
    }
  }
  if (!node) {
    Warn("material \"" + folder + "\": material.xml has no material element");
    return;
  }
  if (const char* name = node.attribute("name").as_string(nullptr); name != nullptr && *name) {
    material.name = SanitizeUtf8(name);
  }
  const int type = node.attribute("type").as_int(0);
  // type 2 is colorized, 1 textured and anything else solid; colorizeType 1 is tint and anything
  // else shift.
  material.kind = type == 2 ? MaterialKind::kColorized
                            : (type == 1 ? MaterialKind::kTextured : MaterialKind::kSolid);
  material.colorizeKind =
      node.attribute("colorizeType").as_int(0) == 1 ? ColorizeKind::kTint : ColorizeKind::kShift;
  material.red = ColorComponent(node, "colorRed");
  material.green = ColorComponent(node, "colorGreen");
  material.blue = ColorComponent(node, "colorBlue");
  // "trans" is a transparency: SketchUp's own COLLADA export of a glass
  // material stored as 0.52 gives an opacity of 0.48.
  material.usesTransparency = node.attribute("useTrans").as_int(0) == 1;
  const double transparency = node.attribute("trans").as_double(0.0);
  // A missing or non-finite trans gives full opacity.
  material.opacity = std::isfinite(transparency) ? std::clamp(1.0 - transparency, 0.0, 1.0) : 1.0;

  const pugi::xml_node textureNode = FindElement(node, "texture");
  if (!textureNode) {
    return;
  }
  Texture texture;
  texture.fileName = SanitizeUtf8(textureNode.attribute("textureFilename").as_string(""));
  const double width = textureNode.attribute("xScale").as_double(0.0);
  const double height = textureNode.attribute("yScale").as_double(0.0);
  // Non-positive or non-finite scales become 0.
  texture.width = std::isfinite(width) && width > 0.0 ? width : 0.0;
  texture.height = std::isfinite(height) && height > 0.0 ? height : 0.0;
  // The bytes: the image element's path ("./file" in this folder, or rooted
  // at the archive when another material owns them), else the recorded
  // file name in this folder, else any other file of the folder that is
  // not its thumbnail.
  std::vector<std::string> candidates;
  const pugi::xml_node image = FindElement(FindElement(textureNode, "images"), "image");
  if (const std::string path = image.attribute("path").as_string(""); !path.empty()) {
    // "./a.png" becomes materials/<folder>/a.png; any other path is used as given.
    candidates.push_back(path.starts_with("./") ? prefix + path.substr(2) : path);
  }
  if (!texture.fileName.empty()) {
    candidates.push_back(prefix + Basename(texture.fileName));
  }
  for (const std::string& name : m_archive->GetNames()) {
    // Only files directly in the folder count, so materials/A/x/b.png and
    // materials/A/thumbnail.png are left out.
    if (name.starts_with(prefix) && name.find('/', prefix.size()) == std::string::npos &&
        name != prefix + "material.xml" && !Basename(name).starts_with("thumbnail.")) {
      candidates.push_back(name);
    }
  }
  // The first candidate that exists and reads non-empty wins, and the loop stops there.
  for (const std::string& candidate : candidates) {
    if (!m_archive->HasEntry(candidate)) {
      continue;
    }
    auto bytes = m_archive->Read(candidate);
    if (bytes.IsOk() && !bytes->empty()) {
      texture.imageBytes = std::move(*bytes);
      if (texture.fileName.empty()) {
        texture.fileName = Basename(candidate);
      }
      break;
    }
  }
  // The texture is kept even without image bytes, so its name and scale survive.
  if (texture.imageBytes.empty()) {
    Warn("material \"" + material.name + "\": the texture image is missing");
  }
  material.texture = std::move(texture);
}

}  // namespace skp::modern
