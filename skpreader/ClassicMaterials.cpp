// Materials, their textures and images, layers with their colours and line
// styles, and tag folders.

#include "skpreader/ClassicParserInternals.h"

namespace skp::classic {
namespace {

constexpr std::uint32_t kJpegImage = 1;

}  // namespace

Status ClassicParser::ReadDib(std::uint32_t walkIndex) {
  // u32 image kind (1 JPEG, 4 PNG), u32 length, the image file's bytes and,
  // for a JPEG only, the u32 quality it was saved with (30 to 99 seen; from
  // CDib schema 3). The same body stands wherever the object does: texture
  // images, definition thumbnails and the document preview.
  ByteReader& reader = m_stream.GetReader();
  auto kind = reader.ReadU32();
  SKP_RETURN_IF_ERROR(kind);
  const std::uint64_t offset = reader.GetOffset();
  auto length = reader.ReadU32();
  SKP_RETURN_IF_ERROR(length);
  if (*length > reader.GetRemaining()) {
    return m_stream.ErrorAt(offset, "image of " + std::to_string(*length) + " bytes, but only " +
                                        std::to_string(reader.GetRemaining()) + " remain");
  }
  auto bytes = reader.ReadBytes(*length);
  SKP_RETURN_IF_ERROR(bytes);
  if (*kind == kJpegImage && m_layout.hasImageQuality) {
    SKP_RETURN_IF_ERROR(reader.ReadU32());
  }
  SetPayload(walkIndex, m_dibs.size());
  m_dibs.push_back(*bytes);
  return Status::Ok();
}

Status ClassicParser::ReadTextureBlock(PendingMaterial& pending) {
  ByteReader& reader = m_stream.GetReader();
  if (m_layout.textureLayout == TextureLayout::kImageObject) {
    // The texture's own entity preamble, then its image object, shared
    // between materials by back-references.
    SKP_RETURN_IF_ERROR(ReadPreamble());
    auto dib = ReadObject(ClassicClass::kDib);
    SKP_RETURN_IF_ERROR(dib);
    pending.dib = *dib;
  } else {
    // The image inline, without a tag or a slot: kind, length, bytes.
    bool hasImage = true;
    if (m_layout.textureLayout == TextureLayout::kFlaggedImage) {
      auto flag = ReadFlag("texture image");
      SKP_RETURN_IF_ERROR(flag);
      hasImage = *flag;
    }
    if (hasImage) {
      SKP_RETURN_IF_ERROR(reader.ReadU32());
      const std::uint64_t offset = reader.GetOffset();
      auto length = reader.ReadU32();
      SKP_RETURN_IF_ERROR(length);
      if (*length > reader.GetRemaining()) {
        return m_stream.ErrorAt(offset, "texture image of " + std::to_string(*length) +
                                            " bytes, but only " +
                                            std::to_string(reader.GetRemaining()) + " remain");
      }
      auto bytes = reader.ReadBytes(*length);
      SKP_RETURN_IF_ERROR(bytes);
      pending.inlineImage = *bytes;
    }
  }
  // The applied size in inches, the file name, the colour. (An inline image
  // has no quality word, whatever its kind; an image object reads its own.)
  auto width = ReadF64();
  SKP_RETURN_IF_ERROR(width);
  auto height = ReadF64();
  SKP_RETURN_IF_ERROR(height);
  auto fileName = ReadText();
  SKP_RETURN_IF_ERROR(fileName);
  auto color = reader.ReadBytes(4);
  SKP_RETURN_IF_ERROR(color);
  Texture texture;
  texture.fileName = *fileName;
  texture.width = std::isfinite(*width) && *width > 0.0 ? *width : 0.0;
  texture.height = std::isfinite(*height) && *height > 0.0 ? *height : 0.0;
  pending.material.texture = std::move(texture);
  // The colour in front of the texture name is the material's own; the one
  // after the block repeats it or holds the image's average.
  pending.material.red = std::to_integer<std::uint8_t>((*color)[0]);
  pending.material.green = std::to_integer<std::uint8_t>((*color)[1]);
  pending.material.blue = std::to_integer<std::uint8_t>((*color)[2]);
  return Status::Ok();
}

Status ClassicParser::ReadMaterialBody(PendingMaterial& pending) {
  ByteReader& reader = m_stream.GetReader();
  auto name = ReadText();
  SKP_RETURN_IF_ERROR(name);
  pending.material.name = *name;
  auto hasTexture = reader.ReadU8();
  SKP_RETURN_IF_ERROR(hasTexture);
  if (*hasTexture != 0) {
    SKP_RETURN_IF_ERROR(ReadTextureBlock(pending));
  }
  SKP_RETURN_IF_ERROR(Skip(1));
  auto color = reader.ReadBytes(4);
  SKP_RETURN_IF_ERROR(color);
  if (!pending.material.texture.has_value()) {
    pending.material.red = std::to_integer<std::uint8_t>((*color)[0]);
    pending.material.green = std::to_integer<std::uint8_t>((*color)[1]);
    pending.material.blue = std::to_integer<std::uint8_t>((*color)[2]);
  }
  SKP_RETURN_IF_ERROR(ReadText());
  auto type = reader.ReadU32();
  SKP_RETURN_IF_ERROR(type);
  auto colorize = reader.ReadU32();
  SKP_RETURN_IF_ERROR(colorize);
  auto transparency = ReadF64();
  SKP_RETURN_IF_ERROR(transparency);
  auto usesTransparency = reader.ReadU8();
  SKP_RETURN_IF_ERROR(usesTransparency);
  Material& material = pending.material;
  material.kind = !material.texture.has_value() ? MaterialKind::kSolid
                  : *type == 2                  ? MaterialKind::kColorized
                                                : MaterialKind::kTextured;
  material.colorizeKind = *colorize == 1 ? ColorizeKind::kTint : ColorizeKind::kShift;
  // The stored number is the transparency; it only counts when the flag is
  // set, otherwise it is a stale slider value.
  material.usesTransparency = *usesTransparency != 0 && std::isfinite(*transparency);
  material.opacity = material.usesTransparency ? std::clamp(1.0 - *transparency, 0.0, 1.0) : 1.0;
  return Status::Ok();
}

Status ClassicParser::ReadMaterial(std::uint32_t walkIndex) {
  SKP_RETURN_IF_ERROR(ReadSmallPreamble());
  const std::size_t index = m_materials.size();
  SetPayload(walkIndex, index);
  m_materials.emplace_back();
  PendingMaterial pending;
  SKP_RETURN_IF_ERROR(ReadMaterialBody(pending));
  m_materials[index] = std::move(pending);
  return Status::Ok();
}

Status ClassicParser::ReadLayer(std::uint32_t walkIndex) {
  SKP_RETURN_IF_ERROR(ReadSmallPreamble());
  const std::size_t index = m_layers.size();
  SetPayload(walkIndex, index);
  m_layers.emplace_back();
  m_layerWalkIndices.push_back(walkIndex);
  Layer layer;
  auto name = ReadText();
  SKP_RETURN_IF_ERROR(name);
  layer.name = *name;
  auto hidden = m_stream.GetReader().ReadU8();
  SKP_RETURN_IF_ERROR(hidden);
  layer.isVisible = *hidden == 0;
  // The layer's colour is an embedded material without a tag: its own
  // preamble and a material body named "Layer_<name>", then one more word.
  SKP_RETURN_IF_ERROR(ReadSmallPreamble());
  PendingMaterial colour;
  SKP_RETURN_IF_ERROR(ReadMaterialBody(colour));
  SKP_RETURN_IF_ERROR(Skip(m_layout.layerTail));
  m_layers[index] = std::move(layer);
  if (m_layout.hasLayerLineStyle) {
    // Layers of 2019 and later may point to a line style: a new object, a
    // reference to one read before, or a null pointer. Some writers write
    // nothing at all, so only a pointer that leads to a line style is taken.
    const std::size_t position = m_stream.GetReader().GetPosition();
    const ClassicClass next = m_stream.PeekNewObjectClass();
    if (next == ClassicClass::kCustomLineStyle) {
      SKP_RETURN_IF_ERROR(ReadObject(ClassicClass::kCustomLineStyle));
    } else if (next == ClassicClass::kUnknown) {
      auto word = m_stream.GetReader().ReadU16();
      SKP_RETURN_IF_ERROR(word);
      bool isLineStyle = *word == 0;
      if (!isLineStyle && *word < 0x7FFF && m_stream.IsCalibrated()) {
        auto target = m_stream.Resolve(*word);
        isLineStyle = target.IsOk() && target->kind == ClassicTarget::Kind::kWalked &&
                      target->type == ClassicClass::kCustomLineStyle;
      }
      if (!isLineStyle) {
        SKP_RETURN_IF_ERROR(m_stream.GetReader().Seek(position));
      }
    }
  }
  return Status::Ok();
}

Status ClassicParser::ReadCustomLineStyle() {
  SKP_RETURN_IF_ERROR(ReadPreamble());
  SKP_RETURN_IF_ERROR(ReadText());  // name
  SKP_RETURN_IF_ERROR(ReadText());  // dash pattern
  return Skip(3 * 8);
}

Status ClassicParser::ReadLayerList(std::uint32_t count) {
  // 2020 writes null pointers between the layers; they are not counted.
  std::uint32_t read = 0;
  std::uint32_t nulls = 0;
  while (read < count) {
    auto layer = ReadObject(ClassicClass::kLayer);
    SKP_RETURN_IF_ERROR(layer);
    if (layer->IsNull()) {
      if (++nulls > count) {
        return m_stream.Error("more null pointers than layers in a layer list");
      }
      continue;
    }
    ++read;
  }
  return Status::Ok();
}

// ---------------------------------------------------------------------------
// Tag folders

Status ClassicParser::ReadLayerFolderBody(std::optional<std::size_t> folder) {
  // Preamble, name, the folders inside (CLayerGroup objects, whose bodies
  // are this one again), the member tags, a hidden flag and, from schema 3,
  // one more flag byte: the record of the 2021+ container in the same order.
  SKP_RETURN_IF_ERROR(ReadPreamble());
  auto name = ReadText();
  SKP_RETURN_IF_ERROR(name);
  auto children = ReadCount(kMaxLayers, 2, "tag folder");
  SKP_RETURN_IF_ERROR(children);
  m_folderStack.push_back(folder);
  for (std::uint32_t i = 0; i < *children; ++i) {
    const std::uint64_t offset = m_stream.GetOffset();
    auto child = ReadObject(ClassicClass::kLayerGroup);
    if (child.IsOk() && child->IsNull()) {
      child = m_stream.ErrorAt(offset, "a null pointer in a tag folder's folder list");
    }
    if (!child.IsOk()) {
      m_folderStack.pop_back();
      return child.GetStatus();
    }
  }
  m_folderStack.pop_back();
  auto members = ReadCount(kMaxLayers, 2, "tag folder member");
  SKP_RETURN_IF_ERROR(members);
  for (std::uint32_t i = 0; i < *members; ++i) {
    const std::uint64_t offset = m_stream.GetOffset();
    auto layer = ReadObject(ClassicClass::kLayer);
    SKP_RETURN_IF_ERROR(layer);
    if (layer->IsNull()) {
      return m_stream.ErrorAt(offset, "a null pointer in a tag folder's tag list");
    }
    if (folder.has_value()) {
      m_folderMembers.emplace_back(*layer, *folder);
    }
  }
  auto hidden = ReadFlag("tag folder hidden");
  SKP_RETURN_IF_ERROR(hidden);
  if (folder.has_value()) {
    m_layerFolders[*folder].name = *name;
    m_layerFolders[*folder].isVisible = !*hidden;
  }
  return Skip(m_layout.layerFolderTail);
}

Status ClassicParser::ReadLayerFolder() {
  const std::size_t index = m_layerFolders.size();
  LayerFolder folder;
  if (!m_folderStack.empty() && m_folderStack.back().has_value()) {
    folder.parent = static_cast<ModelIndex>(*m_folderStack.back());
  }
  m_layerFolders.push_back(std::move(folder));
  return ReadLayerFolderBody(index);
}

Status ClassicParser::ReadLayerFolderTree() {
  // Files whose version map lists CLayerGroup (2020) write a folder tree
  // before the definition count and inside each definition: a root record
  // without a tag that holds the top-level folders and is no folder itself.
  if (!m_layout.hasLayerFolders) {
    return Status::Ok();
  }
  return ReadLayerFolderBody(std::nullopt);
}

}  // namespace skp::classic
