// Component definitions, instances, groups and images (with the thumbnails
// and cameras that definitions carry); the placements and containers built
// from them.

#include "skpreader/ClassicParserInternals.h"

namespace skp::classic {
namespace {

// Behaviour bytes of a definition's tail (after its save time), counted from
// its end: whether instances glue to faces, and whether they cut an opening
// in the face they are glued to (bytes 27 and 28 of 42).
constexpr std::size_t kGluesFromEnd = 15;
constexpr std::size_t kCutsOpeningFromEnd = 14;

}  // namespace

Status ClassicParser::ReadComponentDefinition(std::uint32_t walkIndex) {
  if (++m_definitionDepth > kMaxDefinitionDepth) {
    return m_stream.Error("component definitions nested more than " +
                          std::to_string(kMaxDefinitionDepth) + " deep");
  }
  const std::size_t index = m_definitions.size();
  SetPayload(walkIndex, index);
  m_definitions.emplace_back();
  ByteReader& reader = m_stream.GetReader();
  SKP_RETURN_IF_ERROR(ReadPreamble());
  // A drawing-element block and flags, not needed for the geometry.
  SKP_RETURN_IF_ERROR(Skip(m_layout.definitionHead));
  if (m_layout.hasLayerCounts) {
    // Each definition carries the layers its entities use.
    auto layerCount = ReadCount(kMaxLayers, 2, "definition layer");
    SKP_RETURN_IF_ERROR(layerCount);
    SKP_RETURN_IF_ERROR(ReadLayerList(*layerCount));
    if (m_layout.hasDefinitionLayerListEnd && reader.PeekU16() == 0) {
      SKP_RETURN_IF_ERROR(Skip(2));  // 2019 ends the list with a null pointer
    }
  }
  // The writer's own slot number for the definition (escaped to 32 bits
  // when large); it can be stale and is not needed.
  auto declared = reader.ReadU16();
  SKP_RETURN_IF_ERROR(declared);
  if (*declared == 0x7FFF) {
    SKP_RETURN_IF_ERROR(Skip(4));
  }
  SKP_RETURN_IF_ERROR(ReadLayerFolderTree());
  SKP_RETURN_IF_ERROR(Skip(4));
  PendingDefinition definition;
  std::vector<ObjectRef> items;
  SKP_RETURN_IF_ERROR(ReadEntityList(items));
  auto relationships = ReadCount(kMaxRelationships, 2, "relationship");
  SKP_RETURN_IF_ERROR(relationships);
  for (std::uint32_t i = 0; i < *relationships; ++i) {
    SKP_RETURN_IF_ERROR(ReadObject(ClassicClass::kRelationship));
  }
  SKP_RETURN_IF_ERROR(Skip(2));
  // 16-byte GUID, then the name. Some files shift the GUID by a few bytes;
  // the name's text marker says where it really ends.
  const std::size_t guid = reader.GetPosition();
  std::optional<std::size_t> nameStart;
  for (std::size_t shift = 0; shift <= 4; ++shift) {
    if (IsTextMarkerAhead(16 + shift)) {
      nameStart = guid + 16 + shift;
      break;
    }
    if (shift != 0 && IsTextMarkerAhead(16 - shift)) {
      nameStart = guid + 16 - shift;
      break;
    }
  }
  if (!nameStart.has_value()) {
    return m_stream.Error("definition name not found after its GUID");
  }
  if (*nameStart != guid + 16) {
    m_warnings.push_back(
        "definition GUID at offset " + std::to_string(guid) + " shifted by " +
        std::to_string(static_cast<long long>(*nameStart) - static_cast<long long>(guid + 16)) +
        " bytes");
  }
  SKP_RETURN_IF_ERROR(reader.Seek(*nameStart));
  auto name = ReadText();
  SKP_RETURN_IF_ERROR(name);
  definition.name = *name;
  SKP_RETURN_IF_ERROR(ReadText());  // description
  SKP_RETURN_IF_ERROR(ReadText());  // source path
  SKP_RETURN_IF_ERROR(Skip(4));     // save time
  // Behaviour flags and other fixed fields, then the thumbnail object.
  auto tail = reader.ReadBytes(m_layout.definitionTail);
  SKP_RETURN_IF_ERROR(tail);
  definition.cutsOpening = tail->size() >= kGluesFromEnd &&
                           (*tail)[tail->size() - kGluesFromEnd] == std::byte{1} &&
                           (*tail)[tail->size() - kCutsOpeningFromEnd] == std::byte{1};
  SKP_RETURN_IF_ERROR(ReadObject(ClassicClass::kThumbnail));
  definition.items = std::move(items);
  m_definitions[index] = std::move(definition);
  --m_definitionDepth;
  return Status::Ok();
}

Status ClassicParser::ReadCamera(std::optional<Camera>* camera) {
  ByteReader& reader = m_stream.GetReader();
  // eye, target, up, two constants, perspective flag, field of view,
  // orthographic height, 32 bytes of frustum, a u16, a description, a tail.
  Camera value;
  auto eye = ReadVec3();
  SKP_RETURN_IF_ERROR(eye);
  auto target = ReadVec3();
  SKP_RETURN_IF_ERROR(target);
  auto up = ReadVec3();
  SKP_RETURN_IF_ERROR(up);
  SKP_RETURN_IF_ERROR(Skip(16));
  auto perspective = reader.ReadU8();
  SKP_RETURN_IF_ERROR(perspective);
  auto fieldOfView = ReadF64();
  SKP_RETURN_IF_ERROR(fieldOfView);
  auto height = ReadF64();
  SKP_RETURN_IF_ERROR(height);
  SKP_RETURN_IF_ERROR(Skip(32 + 2));
  SKP_RETURN_IF_ERROR(ReadText());
  SKP_RETURN_IF_ERROR(Skip(m_layout.cameraTail));
  value.eye = *eye;
  value.target = *target;
  value.up = *up;
  value.isPerspective = *perspective != 0;
  value.fieldOfView = *fieldOfView;
  value.orthographicHeight = *height;
  if (camera != nullptr) {
    *camera = value;
  }
  return Status::Ok();
}

Status ClassicParser::ReadThumbnail() {
  SKP_RETURN_IF_ERROR(ReadPreamble());
  if (m_layout.thumbnailCameraBlock != 0) {
    return Skip(m_layout.thumbnailCameraBlock);
  }
  auto tag = m_stream.ReadTag(ClassicClass::kCamera);
  SKP_RETURN_IF_ERROR(tag);
  if (tag->kind == ClassicTag::Kind::kNew) {
    if (tag->type != ClassicClass::kCamera) {
      return m_stream.ErrorAt(tag->offset, "thumbnail without its camera");
    }
    SKP_RETURN_IF_ERROR(ReadCamera(nullptr));
  }
  // The preview image, a null pointer when there is none.
  return ReadObject(ClassicClass::kDib).GetStatus();
}

Status ClassicParser::ReadInstance(ClassicClass type, std::uint32_t walkIndex) {
  const std::size_t index = m_instances.size();
  SetPayload(walkIndex, index);
  m_instances.emplace_back();
  PendingInstance instance;
  instance.type = type;
  SKP_RETURN_IF_ERROR(ReadPreamble());
  auto element = ReadDrawingElement();
  SKP_RETURN_IF_ERROR(element);
  instance.element = *element;
  // The definition: a back-reference, or the definition itself inline.
  auto definition = ReadObject(ClassicClass::kComponentDefinition);
  SKP_RETURN_IF_ERROR(definition);
  instance.definition = *definition;
  for (double& value : instance.placement) {
    auto read = ReadF64();
    SKP_RETURN_IF_ERROR(read);
    value = *read;
  }
  const bool hasName = m_layout.hasInstanceName || IsTextMarkerAhead(0);
  if (hasName) {
    auto name = ReadText();
    SKP_RETURN_IF_ERROR(name);
    instance.name = *name;
  }
  // A GUID, for images as for instances and groups (a SketchUp 8 image ends
  // at its source path).
  if (m_layout.hasInstanceGuid) {
    SKP_RETURN_IF_ERROR(Skip(16));
  }
  m_instances[index] = std::move(instance);
  return Status::Ok();
}

// ---------------------------------------------------------------------------
// Placements and containers as the model holds them

Result<std::optional<Instance>> ClassicParser::BuildInstance(std::size_t instanceIndex) {
  const PendingInstance& pending = m_instances[instanceIndex];
  Instance instance;
  auto definition =
      PayloadOf(pending.definition, ClassicClass::kComponentDefinition, "instance definition");
  SKP_RETURN_IF_ERROR(definition);
  if (*definition == kNone) {
    m_warnings.push_back("an instance without a readable definition was left out");
    return std::optional<Instance>();
  }
  instance.definition = *definition;
  auto material = PayloadOf(pending.element.material, ClassicClass::kMaterial, "instance material");
  SKP_RETURN_IF_ERROR(material);
  instance.material = *material;
  auto layer = PayloadOf(pending.element.layer, ClassicClass::kLayer, "instance layer");
  SKP_RETURN_IF_ERROR(layer);
  instance.layer = *layer;
  instance.isHidden = pending.element.isHidden;
  instance.name = pending.name;
  // 3x3 rows, translation, and a scale term s (the stored 1/w) that
  // multiplies everything: p' = s (R p + t).
  const std::array<double, 13>& m = pending.placement;
  const double s = m[12];
  if (!std::all_of(m.begin(), m.end(), [](double v) { return std::isfinite(v); }) || s == 0.0) {
    m_warnings.push_back("an instance with a non-finite placement was left out");
    return std::optional<Instance>();
  }
  instance.transform = {s * m[0], s * m[3], s * m[6], 0.0, s * m[1], s * m[4],  s * m[7],  0.0,
                        s * m[2], s * m[5], s * m[8], 0.0, s * m[9], s * m[10], s * m[11], 1.0};
  return std::optional<Instance>(std::move(instance));
}

std::optional<std::pair<ClassicClass, std::size_t>> ClassicParser::PayloadAt(
    const ObjectRef& ref) const {
  auto walkIndex = WalkIndexOf(ref);
  if (!walkIndex.IsOk() || !walkIndex->has_value() || **walkIndex >= m_payloads.size() ||
      m_payloads[**walkIndex] < 0) {
    return std::nullopt;
  }
  return std::pair(m_stream.GetWalkedClass(**walkIndex),
                   static_cast<std::size_t>(m_payloads[**walkIndex]));
}

void ClassicParser::FindGluedFaces() {
  m_gluedFaces.clear();
  for (const PendingRelationship& relationship : m_relationships) {
    auto first = PayloadAt(relationship.first);
    auto second = PayloadAt(relationship.second);
    if (!first.has_value() || !second.has_value()) {
      continue;
    }
    if (first->first == ClassicClass::kFace) {
      std::swap(first, second);
    }
    if (first->first == ClassicClass::kComponentInstance && second->first == ClassicClass::kFace) {
      m_gluedFaces.emplace(first->second, second->second);
    }
  }
}

std::vector<std::vector<Vec3>> ClassicParser::OpeningOutlines(
    const std::vector<ObjectRef>& items) const {
  constexpr double kOnPlane = 1e-6;
  std::vector<std::pair<Vec3, Vec3>> segments;
  std::set<std::size_t> seen;
  for (const ObjectRef& item : items) {
    const auto target = PayloadAt(item);
    if (!target.has_value() || target->first != ClassicClass::kEdge ||
        !seen.insert(target->second).second) {
      continue;
    }
    const PendingEdge& edge = m_edges[target->second];
    auto start = VertexOf(edge.start);
    auto end = VertexOf(edge.end);
    if (!start.IsOk() || !end.IsOk()) {
      continue;
    }
    if (std::abs(start->z) <= kOnPlane && std::abs(end->z) <= kOnPlane) {
      segments.emplace_back(*start, *end);
    }
  }
  return ChainOutlines(segments);
}

Status ClassicParser::BuildContainer(const std::vector<ObjectRef>& items, Definition& out) {
  // Faces by payload, and instances glued to a face by its payload, to
  // tie them once the whole list is built.
  std::map<std::size_t, ModelIndex> faceIndices;
  std::vector<std::pair<std::size_t, std::size_t>> glued;
  for (const ObjectRef& item : items) {
    if (m_options.readEdges) {
      auto edge = BuildEdge(item);
      SKP_RETURN_IF_ERROR(edge);
      if (edge->has_value()) {
        out.edges.push_back(**edge);
        continue;
      }
    }
    // Objects written inline in this list belong to it. A back-reference
    // belongs to it too when its object was written in full outside every
    // list: a dimension writes the group its end is attached to inside its
    // instance path when it comes first, and the list then refers to it.
    // Other back-references repeat edges first written in this list's faces.
    std::uint32_t walkIndex = item.value;
    if (item.kind == ObjectRef::Kind::kFile) {
      auto target = WalkIndexOf(item);
      SKP_RETURN_IF_ERROR(target);
      if (!target->has_value() || **target >= m_isListedInline.size() ||
          m_isListedInline[**target]) {
        continue;
      }
      walkIndex = **target;
    } else if (item.kind != ObjectRef::Kind::kWalked) {
      continue;
    }
    const ClassicClass type = m_stream.GetWalkedClass(walkIndex);
    if (walkIndex >= m_payloads.size() || m_payloads[walkIndex] < 0) {
      continue;
    }
    const auto payload = static_cast<std::size_t>(m_payloads[walkIndex]);
    if (type == ClassicClass::kFace) {
      const std::size_t before = out.faces.size();
      SKP_RETURN_IF_ERROR(BuildFace(payload, out));
      if (out.faces.size() > before) {
        faceIndices.emplace(payload, static_cast<ModelIndex>(before));
      }
    } else if (type == ClassicClass::kComponentInstance || type == ClassicClass::kGroup ||
               type == ClassicClass::kImage) {
      auto instance = BuildInstance(payload);
      SKP_RETURN_IF_ERROR(instance);
      if (!instance->has_value()) {
        continue;
      }
      if (type == ClassicClass::kGroup) {
        out.groups.push_back(std::move(**instance));
      } else if (type == ClassicClass::kImage) {
        out.images.push_back(std::move(**instance));
      } else {
        if (const auto face = m_gluedFaces.find(payload); face != m_gluedFaces.end()) {
          glued.emplace_back(out.instances.size(), face->second);
        }
        out.instances.push_back(std::move(**instance));
      }
    }
  }
  for (const auto& [instance, face] : glued) {
    if (const auto found = faceIndices.find(face); found != faceIndices.end()) {
      out.instances[instance].gluedFace = found->second;
    }
  }
  return Status::Ok();
}

Status ClassicParser::CheckDefinitionCycles(const Model& model) const {
  // A definition normally holds only definitions written before it or
  // inline in it, but a damaged stream can close a loop; the meshing walk
  // must never meet one. Iterative depth-first search with three colours.
  enum class Mark : std::uint8_t { kUnvisited, kActive, kDone };
  std::vector<Mark> marks(model.definitions.size(), Mark::kUnvisited);
  const auto children = [&model](std::size_t index) {
    std::vector<std::size_t> out;
    const Definition& definition = model.definitions[index];
    for (const auto* list : {&definition.instances, &definition.groups, &definition.images}) {
      for (const Instance& instance : *list) {
        out.push_back(static_cast<std::size_t>(instance.definition));
      }
    }
    return out;
  };
  for (std::size_t start = 0; start < marks.size(); ++start) {
    if (marks[start] != Mark::kUnvisited) {
      continue;
    }
    std::vector<std::pair<std::size_t, std::vector<std::size_t>>> stack;
    stack.emplace_back(start, children(start));
    marks[start] = Mark::kActive;
    while (!stack.empty()) {
      auto& [node, pending] = stack.back();
      if (pending.empty()) {
        marks[node] = Mark::kDone;
        stack.pop_back();
        continue;
      }
      const std::size_t next = pending.back();
      pending.pop_back();
      if (marks[next] == Mark::kActive) {
        return Corrupt("definition \"" + model.definitions[next].name + "\" contains itself");
      }
      if (marks[next] == Mark::kUnvisited) {
        marks[next] = Mark::kActive;
        stack.emplace_back(next, children(next));
      }
    }
  }
  return Status::Ok();
}

}  // namespace skp::classic
