#include "skpreader/ClassicParser.h"

#include "skpreader/ClassicParserInternals.h"

#include <limits>

namespace skp {
namespace classic {

std::optional<std::size_t> ClassicParser::FindClassDeclaration(std::string_view name,
                                                               std::size_t from) const {
  const auto record = FindClassRecord(m_bytes, from, m_bytes.size(),
                                      [name](std::string_view found) { return found == name; });
  return record.has_value() ? std::optional<std::size_t>(record->offset) : std::nullopt;
}

std::optional<std::uint32_t> ClassicParser::U32At(std::size_t position) const {
  ByteReader reader(m_bytes);
  return reader.Seek(position).IsOk() ? reader.PeekU32() : std::nullopt;
}

bool ClassicParser::IsNullPreambleAt(std::size_t position) const {
  // A null attribute pointer and, with persistent ids, a plausible mask.
  const auto word = U32At(position);
  return word.has_value() && (*word & 0xFFFFU) == 0 &&
         (!m_layout.hasPersistentIds || ((*word >> 16) & 0xFFU) <= 0x0F);
}

std::size_t ClassicParser::GetPreambleSize() const {
  return m_layout.hasPersistentIds ? 3 : 2;
}

bool ClassicParser::IsMaterialManagerAt(std::size_t declaration, std::size_t streamStart) const {
  // A null attribute pointer, then a count of at least 1 right before the
  // first material's class record.
  const std::size_t preamble = GetPreambleSize();
  if (declaration < streamStart + 4 + preamble) {
    return false;
  }
  const auto count = U32At(declaration - 4);
  return count.has_value() && *count >= 1 && *count <= kMaxMaterials &&
         IsNullPreambleAt(declaration - 4 - preamble);
}

bool ClassicParser::IsLayerManagerAt(std::size_t declaration, std::size_t back,
                                     std::size_t streamStart) const {
  // A material count of 0, a null active material, the manager's null
  // preamble and (SketchUp 4 on) a layer count of at least 1.
  const std::size_t preamble = GetPreambleSize();
  if (declaration < streamStart + back + 4 + preamble) {
    return false;
  }
  const std::size_t activeMaterial = declaration - back;
  const auto materialCount = U32At(activeMaterial - 4);
  const auto active = U32At(activeMaterial);
  if (!materialCount.has_value() || *materialCount != 0 || !active.has_value() ||
      (*active & 0xFFFFU) != 0 || !IsNullPreambleAt(activeMaterial + 2)) {
    return false;
  }
  if (!m_layout.hasLayerCounts) {
    return true;
  }
  const auto layerCount = U32At(declaration - 4);
  return layerCount.has_value() && *layerCount >= 1 && *layerCount <= kMaxLayers;
}

bool ClassicParser::ReadEarlyLayer(std::size_t layer, std::size_t materialDeclaration) {
  // A layer written in full in the object pointer right before the
  // material manager is read with the walk, so that the references to it
  // from faces and instances resolve. It must end where the manager's
  // preamble begins; otherwise the walk starts at the manager without it.
  const WalkMark before = GetWalkMark();
  ByteReader& reader = m_stream.GetReader();
  if (reader.Seek(layer).IsOk() && ReadObject(ClassicClass::kLayer).IsOk() &&
      reader.GetPosition() + GetPreambleSize() + 4 == materialDeclaration &&
      ReadPreamble().IsOk()) {
    return true;
  }
  RewindWalk(before);
  return false;
}

Status ClassicParser::ReadVersionMap() {
  // GUID, a text (usually empty, sometimes the save path), a u32, then the
  // stream starts with the CVersionMap class record.
  ByteReader& reader = m_stream.GetReader();
  SKP_RETURN_IF_ERROR(reader.Seek(m_header.bodyOffset));
  SKP_RETURN_IF_ERROR(Skip(16));
  SKP_RETURN_IF_ERROR(ReadText());
  SKP_RETURN_IF_ERROR(Skip(4));
  const std::uint64_t offset = reader.GetOffset();
  auto marker = reader.ReadU16();
  SKP_RETURN_IF_ERROR(marker);
  SKP_RETURN_IF_ERROR(Skip(2));
  auto length = reader.ReadU16();
  SKP_RETURN_IF_ERROR(length);
  auto name = reader.ReadBytes(*length);
  SKP_RETURN_IF_ERROR(name);
  if (*marker != 0xFFFF || std::string_view(reinterpret_cast<const char*>(name->data()),
                                            name->size()) != "CVersionMap") {
    return m_stream.ErrorAt(offset, "the object stream does not start with CVersionMap");
  }
  // (class name, schema) pairs up to "End-Of-Version-Map".
  for (std::size_t i = 0;; ++i) {
    if (i > 4096) {
      return m_stream.Error("version map without its end");
    }
    auto className = ReadText();
    SKP_RETURN_IF_ERROR(className);
    auto schema = reader.ReadU32();
    SKP_RETURN_IF_ERROR(schema);
    if (*className == "End-Of-Version-Map") {
      break;
    }
    m_schemas[*className] = *schema;
  }
  return Status::Ok();
}

void ClassicParser::ReadModelCamera(std::size_t declaration) {
  // The first CCamera record of the stream is the current view; later ones
  // belong to thumbnails and scenes. A camera that does not parse is left
  // out rather than failing the model.
  ByteReader& reader = m_stream.GetReader();
  const std::size_t saved = reader.GetPosition();
  if (reader.Seek(declaration + 13).IsOk()) {
    std::optional<Camera> camera;
    if (ReadCamera(&camera).IsOk() && camera.has_value() && IsFinite(camera->eye) &&
        IsFinite(camera->target) && IsFinite(camera->up) && std::isfinite(camera->fieldOfView)) {
      m_camera = camera;
    }
  }
  if (!m_camera.has_value()) {
    m_warnings.push_back("the model camera could not be read");
  }
  (void)reader.Seek(saved);
}

Result<Model> ClassicParser::Parse() {
  m_major = m_header.majorVersion;
  if (m_major < kFirstMajor || m_major > kLastMajor || (m_major > 8 && m_major < 13)) {
    return Status(StatusCode::kUnsupported,
                  "version " + std::to_string(m_major) +
                      " of the classic format is not known to this reader (it reads versions 3 "
                      "to 8 and 2013 to 2020), so its classes cannot be read safely",
                  0);
  }
  SKP_RETURN_IF_ERROR(ReadVersionMap());
  m_layout = DecideClassicLayout(m_major, m_schemas);
  const std::size_t streamStart = m_stream.GetReader().GetPosition();
  SKP_RETURN_IF_ERROR(ReadMaterialManager(streamStart));
  SKP_RETURN_IF_ERROR(ReadLayerManager());
  SKP_RETURN_IF_ERROR(ReadDefinitionList());
  SKP_RETURN_IF_ERROR(ReadEntityList(m_rootItems));
  // The document tail starts with the root relationships; reading them
  // checks that the root list ended where it should.
  auto relationships = ReadCount(kMaxRelationships, 2, "root relationship");
  SKP_RETURN_IF_ERROR(relationships);
  for (std::uint32_t i = 0; i < *relationships; ++i) {
    SKP_RETURN_IF_ERROR(ReadObject(ClassicClass::kRelationship));
  }
  if (!m_stream.IsCalibrated()) {
    return m_stream.Error("the store-map numbering could not be settled");
  }
  return Assemble();
}

// Reads from the material manager (or, without materials, the layer manager)
// on, with the camera found before it. streamStart: where the stream begins
// after the version map.
Status ClassicParser::ReadMaterialManager(std::size_t streamStart) {
  // The region between the version map and the material manager is not
  // walked (its layout varies and holds nothing the model needs but the
  // camera). The walk starts at the material manager: a null attribute
  // pointer, the material count and the materials, the first of them a
  // CMaterial class record. Without materials it starts at the layer
  // manager, whose first layer is the first CLayer class record. Each is
  // recognised by its own fields, not by which class comes first: a layer
  // referred to from the header region is written in full there, before
  // the material manager.
  const auto layerDeclaration = FindClassDeclaration("CLayer", streamStart);
  if (!layerDeclaration.has_value()) {
    return m_stream.ErrorAt(streamStart, "no layer record found (every model has Layer0)");
  }
  const auto materialDeclaration = FindClassDeclaration("CMaterial", streamStart);
  const std::size_t layerManagerBack =
      std::size_t{2} + GetPreambleSize() + std::size_t{m_layout.hasLayerCounts ? 4U : 0U};
  const bool hasMaterials = materialDeclaration.has_value() &&
                            (*materialDeclaration < *layerDeclaration ||
                             (IsMaterialManagerAt(*materialDeclaration, streamStart) &&
                              !IsLayerManagerAt(*layerDeclaration, layerManagerBack, streamStart)));
  const bool hasEarlyLayer = hasMaterials && *layerDeclaration < *materialDeclaration;
  const std::size_t anchorEnd =
      hasMaterials && !hasEarlyLayer ? *materialDeclaration : *layerDeclaration;
  if (const auto camera = FindClassDeclaration("CCamera", streamStart);
      camera.has_value() && *camera < anchorEnd) {
    ReadModelCamera(*camera);
  } else {
    m_warnings.push_back("no model camera record");
  }

  ByteReader& reader = m_stream.GetReader();
  if (hasMaterials) {
    if (*materialDeclaration < streamStart + 4) {
      return m_stream.ErrorAt(*materialDeclaration, "material manager without its count");
    }
    if (!hasEarlyLayer || !ReadEarlyLayer(*layerDeclaration, *materialDeclaration)) {
      SKP_RETURN_IF_ERROR(reader.Seek(*materialDeclaration - 4));
    }
    auto count = ReadCount(kMaxMaterials, 2, "material");
    SKP_RETURN_IF_ERROR(count);
    if (*count == 0) {
      return m_stream.ErrorAt(*materialDeclaration - 4,
                              "a material record follows a material count of 0");
    }
    for (std::uint32_t i = 0; i < *count; ++i) {
      auto material = ReadObject(ClassicClass::kMaterial);
      SKP_RETURN_IF_ERROR(material);
      if (material->kind != ObjectRef::Kind::kWalked) {
        return m_stream.Error("material manager entry " + std::to_string(i) +
                              " is not a new material");
      }
    }
  } else {
    // Active material u16, layer manager preamble, layer count.
    if (*layerDeclaration < streamStart + layerManagerBack) {
      return m_stream.ErrorAt(*layerDeclaration, "layer manager without its preamble");
    }
    SKP_RETURN_IF_ERROR(reader.Seek(*layerDeclaration - layerManagerBack));
  }
  return Status::Ok();
}

Status ClassicParser::ReadLayerManager() {
  // The active paint material.
  SKP_RETURN_IF_ERROR(ReadObject(ClassicClass::kMaterial));
  // The layer manager: a preamble, the layer count (absent in SketchUp 3,
  // whose layers run up to the active-layer pointer) and the layers.
  SKP_RETURN_IF_ERROR(ReadPreamble());
  if (m_layout.hasLayerCounts) {
    auto layerCount = ReadCount(kMaxLayers, 2, "layer");
    SKP_RETURN_IF_ERROR(layerCount);
    SKP_RETURN_IF_ERROR(ReadLayerList(*layerCount));
  } else {
    while (m_stream.PeekNewObjectClass() == ClassicClass::kLayer) {
      SKP_RETURN_IF_ERROR(ReadObject(ClassicClass::kLayer));
    }
  }
  // The active layer: with a single layer and nothing else to go by, this
  // reference fixes the store-map numbering.
  auto activeLayer = m_stream.ReadTag(ClassicClass::kLayer);
  SKP_RETURN_IF_ERROR(activeLayer);
  if (activeLayer->kind == ClassicTag::Kind::kReference && !m_stream.IsCalibrated() &&
      m_stream.GetObjectCount(ClassicClass::kLayer) == 1) {
    SKP_RETURN_IF_ERROR(
        m_stream.Calibrate(activeLayer->fileSlot, *m_stream.FindFirstObject(ClassicClass::kLayer)));
  } else if (activeLayer->kind == ClassicTag::Kind::kNew) {
    SKP_RETURN_IF_ERROR(ReadBody(activeLayer->type, activeLayer->walkIndex));
  }
  if (m_stream.IsCalibrated()) {
    // The active layer must be one of the layers just read.
    if (activeLayer->kind == ClassicTag::Kind::kReference) {
      auto target = m_stream.Resolve(activeLayer->fileSlot);
      SKP_RETURN_IF_ERROR(target);
      if (target->kind != ClassicTarget::Kind::kWalked || target->type != ClassicClass::kLayer) {
        return m_stream.ErrorAt(activeLayer->offset,
                                "the active layer reference does not lead to a layer");
      }
    }
  }
  return Status::Ok();
}

Status ClassicParser::ReadDefinitionList() {
  // The definition list: every definition of the model, purged ones as null
  // pointers and those already written inline (placed inside an earlier
  // definition) as references.
  SKP_RETURN_IF_ERROR(ReadLayerFolderTree());
  auto definitionCount = ReadCount(kMaxDefinitions, 2, "definition");
  SKP_RETURN_IF_ERROR(definitionCount);
  for (std::uint32_t i = 0; i < *definitionCount; ++i) {
    const std::uint64_t offset = m_stream.GetOffset();
    auto definition = ReadObject(ClassicClass::kComponentDefinition);
    SKP_RETURN_IF_ERROR(definition);
    if (definition->kind == ObjectRef::Kind::kFile && m_stream.IsCalibrated()) {
      auto target = m_stream.Resolve(definition->value);
      SKP_RETURN_IF_ERROR(target);
      if (target->kind != ClassicTarget::Kind::kWalked ||
          target->type != ClassicClass::kComponentDefinition) {
        return m_stream.ErrorAt(offset, "definition list entry " + std::to_string(i) +
                                            " refers to slot " + std::to_string(definition->value) +
                                            ", which holds no definition read before");
      }
    }
  }
  return Status::Ok();
}

// ---------------------------------------------------------------------------
// Assembly

Result<Model> ClassicParser::Assemble() {
  Model model;
  model.versionText = m_header.versionText;
  model.majorVersion = m_header.majorVersion;
  model.camera = m_camera;
  for (PendingMaterial& pending : m_materials) {
    Material material = pending.material;
    if (material.texture.has_value()) {
      std::span<const std::byte> image = pending.inlineImage;
      if (!pending.dib.IsNull()) {
        auto dib = PayloadOf(pending.dib, ClassicClass::kDib, "texture image");
        SKP_RETURN_IF_ERROR(dib);
        if (*dib != kNone) {
          image = m_dibs[static_cast<std::size_t>(*dib)];
        }
      }
      if (image.empty()) {
        m_warnings.push_back("material \"" + material.name + "\" has no texture image");
      }
      material.texture->imageBytes.assign(image.begin(), image.end());
    }
    model.materials.push_back(std::move(material));
  }
  // A model has one layer per name. Each definition lists the layers its
  // entities use, and one brought in from another model writes its own copy
  // of them there (typically another Layer0); a copy is the layer read first
  // under its name, the layer manager's, and references to it lead there.
  std::map<std::string_view, ModelIndex> layersByName;
  for (std::size_t i = 0; i < m_layers.size(); ++i) {
    const auto [found, isNew] =
        layersByName.emplace(m_layers[i].name, static_cast<ModelIndex>(model.layers.size()));
    if (isNew) {
      model.layers.push_back(m_layers[i]);
    }
    m_payloads[m_layerWalkIndices[i]] = found->second;
  }
  model.layerFolders = m_layerFolders;
  for (const auto& [ref, folder] : m_folderMembers) {
    auto layer = PayloadOf(ref, ClassicClass::kLayer, "tag folder member");
    SKP_RETURN_IF_ERROR(layer);
    if (*layer != kNone) {
      model.layers[static_cast<std::size_t>(*layer)].folder = static_cast<ModelIndex>(folder);
    }
  }
  // Faces name their sides' placements as 2 * i and 2 * i + 1.
  if (m_placements.size() > static_cast<std::size_t>(std::numeric_limits<ModelIndex>::max() / 2)) {
    return Corrupt("the model holds more texture placements than can be indexed");
  }
  model.placements.reserve(2 * m_placements.size());
  for (const FacePlacements& placements : m_placements) {
    model.placements.push_back(placements.front);
    model.placements.push_back(placements.back);
  }
  if (m_options.readEdges) {
    SKP_RETURN_IF_ERROR(MarkFaceEdges());
  }
  m_isListedInline.assign(m_payloads.size(), false);
  const auto markInline = [this](const std::vector<ObjectRef>& items) {
    for (const ObjectRef& item : items) {
      if (item.kind == ObjectRef::Kind::kWalked && item.value < m_isListedInline.size()) {
        m_isListedInline[item.value] = true;
      }
    }
  };
  markInline(m_rootItems);
  for (const PendingDefinition& definition : m_definitions) {
    markInline(definition.items);
  }
  FindGluedFaces();
  model.definitions.resize(m_definitions.size());
  for (std::size_t i = 0; i < m_definitions.size(); ++i) {
    model.definitions[i].name = m_definitions[i].name;
    SKP_RETURN_IF_ERROR(BuildContainer(m_definitions[i].items, model.definitions[i]));
    if (m_definitions[i].cutsOpening) {
      model.definitions[i].openings = OpeningOutlines(m_definitions[i].items);
    }
  }
  SKP_RETURN_IF_ERROR(BuildContainer(m_rootItems, model.root));
  // A definition placed by a group or an image is that kind of definition.
  const auto markKinds = [&model](const Definition& container) {
    for (const Instance& group : container.groups) {
      model.definitions[static_cast<std::size_t>(group.definition)].kind = DefinitionKind::kGroup;
    }
    for (const Instance& image : container.images) {
      model.definitions[static_cast<std::size_t>(image.definition)].kind = DefinitionKind::kImage;
    }
  };
  markKinds(model.root);
  for (const Definition& definition : model.definitions) {
    markKinds(definition);
  }
  SKP_RETURN_IF_ERROR(CheckDefinitionCycles(model));
  CutOpenings(model);
  WarnUndecoded();
  model.warnings = std::move(m_warnings);
  return model;
}

void ClassicParser::Report(ReadDiagnostics& diagnostics) const {
  diagnostics.schemas = m_schemas;
  for (const auto& [type, count] : m_stream.CountObjects()) {
    diagnostics
        .objects[type == ClassicClass::kUnknown ? "-" : std::string(ClassicClassName(type))] =
        count;
  }
  diagnostics.warnings = m_warnings;
}

}  // namespace classic

Result<Model> ParseClassic(std::span<const std::byte> bytes, const FileHeader& header,
                           const ReadOptions& options) {
  classic::ClassicParser parser(bytes, header, options);
  auto model = parser.Parse();
  if (options.diagnostics != nullptr) {
    parser.Report(*options.diagnostics);
  }
  return model;
}

}  // namespace skp
