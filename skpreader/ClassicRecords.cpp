// The object stream as records: primitive reads, object tags and the dispatch
// to each class, entity preambles and drawing elements, counts, entity lists,
// and where a reference leads once the walk is complete.

#include "skpreader/ClassicParserInternals.h"

namespace skp::classic {

Result<double> ClassicParser::ReadF64() {
  return m_stream.GetReader().ReadF64();
}

Result<Vec3> ClassicParser::ReadVec3() {
  Vec3 v;
  auto x = ReadF64();
  SKP_RETURN_IF_ERROR(x);
  auto y = ReadF64();
  SKP_RETURN_IF_ERROR(y);
  auto z = ReadF64();
  SKP_RETURN_IF_ERROR(z);
  v.x = *x;
  v.y = *y;
  v.z = *z;
  return v;
}

Result<bool> ClassicParser::ReadFlag(std::string_view what) {
  // Read as a one-byte span: another inlined byte read here would push the
  // hot ones of the geometry records out of line.
  const std::uint64_t offset = m_stream.GetOffset();
  auto bytes = m_stream.GetReader().ReadBytes(1);
  SKP_RETURN_IF_ERROR(bytes);
  const auto value = std::to_integer<unsigned>((*bytes)[0]);
  if (value > 1) {
    return m_stream.ErrorAt(
        offset, std::string(what) + " flag " + std::to_string(value) + " (0 or 1 expected)");
  }
  return value != 0;
}

Status ClassicParser::Skip(std::size_t count) {
  return m_stream.GetReader().Skip(count);
}

Result<std::string> ClassicParser::ReadText() {
  auto text = ReadCString(m_stream.GetReader());
  SKP_RETURN_IF_ERROR(text);
  return ToUtf8(*text);
}

bool ClassicParser::IsTextMarkerAhead(std::size_t ahead) const {
  return m_stream.GetReader().IsAhead(kTextMarker, ahead);
}

void ClassicParser::SetPayload(std::uint32_t walkIndex, std::size_t payload) {
  if (m_payloads.size() <= walkIndex) {
    m_payloads.resize(static_cast<std::size_t>(walkIndex) + 1, -1);
  }
  m_payloads[walkIndex] = static_cast<std::int64_t>(payload);
}

Status ClassicParser::SkipPersistentId() {
  // From SketchUp 2017 every entity carries a persistent id: a mask byte
  // whose set bits say which id bytes follow, low byte first.
  auto mask = m_stream.GetReader().ReadU8();
  SKP_RETURN_IF_ERROR(mask);
  if (*mask > 0x0F) {
    return m_stream.ErrorAt(m_stream.GetOffset() - 1,
                            "persistent-id mask " + std::to_string(*mask) +
                                " (at most 15 expected): the stream is out of step");
  }
  return Skip(static_cast<std::size_t>(std::popcount(*mask)));
}

Result<ObjectRef> ClassicParser::ReadPreamble() {
  auto attributes = ReadObject(ClassicClass::kAttributeContainer);
  SKP_RETURN_IF_ERROR(attributes);
  if (m_layout.hasPersistentIds) {
    SKP_RETURN_IF_ERROR(SkipPersistentId());
  }
  return *attributes;
}

Status ClassicParser::ReadSmallPreamble() {
  // Vertices, loops and edge uses are most of the stream: one call, not two.
  if (m_layout.hasSmallAttributePointers) {
    SKP_RETURN_IF_ERROR(ReadObject(ClassicClass::kAttributeContainer));
  }
  return m_layout.hasPersistentIds ? SkipPersistentId() : Status::Ok();
}

Result<DrawingElement> ClassicParser::ReadDrawingElement() {
  // Material pointer, hidden flag, four flag bytes (01 01, soft, smooth) and
  // a zero, then the layer pointer. Both pointers are read as general
  // object pointers: big files write the layer as an escaped slot.
  DrawingElement element;
  if (m_layout.hasElementMaterial) {
    auto material = ReadObject(ClassicClass::kMaterial);
    SKP_RETURN_IF_ERROR(material);
    element.material = *material;
  }
  auto flags = m_stream.GetReader().ReadBytes(m_layout.elementFlagBytes);
  SKP_RETURN_IF_ERROR(flags);
  element.isHidden = m_layout.hasElementMaterial && (*flags)[0] != std::byte{0};
  // Soft and smooth follow the two 01 bytes; the shorter SketchUp 4 block
  // is not known to hold them.
  if (m_layout.hasElementMaterial && flags->size() >= 6) {
    element.isSoft = (*flags)[3] != std::byte{0};
    element.isSmooth = (*flags)[4] != std::byte{0};
  }
  auto layer = ReadObject(ClassicClass::kLayer);
  SKP_RETURN_IF_ERROR(layer);
  element.layer = *layer;
  return element;
}

Result<std::uint32_t> ClassicParser::ReadCount(std::uint32_t cap, std::size_t minimumItemSize,
                                               std::string_view what) {
  const std::uint64_t offset = m_stream.GetOffset();
  auto count = m_stream.GetReader().ReadU32();
  SKP_RETURN_IF_ERROR(count);
  const std::size_t remaining = m_stream.GetReader().GetRemaining();
  if (*count > cap || *count > remaining / minimumItemSize) {
    return m_stream.ErrorAt(offset, std::string(what) + " count " + std::to_string(*count) +
                                        " is implausible (at most " + std::to_string(cap) +
                                        ", and " + std::to_string(remaining) + " bytes remain)");
  }
  return *count;
}

// ---------------------------------------------------------------------------
// Object dispatch

Result<ObjectRef> ClassicParser::ReadObject(ClassicClass expected) {
  auto tag = m_stream.ReadTag(expected);
  SKP_RETURN_IF_ERROR(tag);
  if (tag->kind == ClassicTag::Kind::kNull) {
    return ObjectRef{};
  }
  if (tag->kind == ClassicTag::Kind::kReference) {
    return ObjectRef{ObjectRef::Kind::kFile, tag->fileSlot};
  }
  if (tag->type == ClassicClass::kUndecoded) {
    m_errorHasContext = true;
    m_failedClass = ClassicClass::kUndecoded;
    return UndecodedError(*tag);
  }
  const bool isCompatible =
      expected == ClassicClass::kUnknown || expected == tag->type ||
      (expected == ClassicClass::kAttributeNamed &&
       tag->type == ClassicClass::kFaceTextureCoords) ||
      (expected == ClassicClass::kCurve && tag->type == ClassicClass::kArcCurve);
  if (!isCompatible) {
    return m_stream.ErrorAt(
        tag->offset, "found a " + std::string(ClassicClassName(tag->type)) + " object where a " +
                         std::string(ClassicClassName(expected)) + " was expected");
  }
  if (++m_depth > kMaxObjectDepth) {
    return m_stream.ErrorAt(
        tag->offset, "objects nested more than " + std::to_string(kMaxObjectDepth) + " deep");
  }
  Status status = ReadBody(tag->type, tag->walkIndex);
  --m_depth;
  if (!status.IsOk()) {
    if (m_errorHasContext) {
      return status;
    }
    m_errorHasContext = true;
    m_failedClass = tag->type;
    return Status(status.GetCode(),
                  status.GetMessage() + " (while reading the " +
                      std::string(ClassicClassName(tag->type)) + " object that starts at offset " +
                      std::to_string(tag->offset) + ")",
                  status.GetOffset());
  }
  return ObjectRef{ObjectRef::Kind::kWalked, tag->walkIndex};
}

Status ClassicParser::UndecodedError(const ClassicTag& tag) const {
  const UndecodedClass* undecoded = m_stream.GetLastUndecoded();
  const std::string name = undecoded != nullptr ? undecoded->name : "?";
  const int schema = undecoded != nullptr ? undecoded->schema : 0;
  return m_stream.ErrorAt(tag.offset, "unknown class " + name + " (schema " +
                                          std::to_string(schema) +
                                          "); its layout is not known, so the stream cannot be "
                                          "read on");
}

Status ClassicParser::ReadBody(ClassicClass type, std::uint32_t walkIndex) {
  switch (type) {
    case ClassicClass::kVertex:
      return ReadVertex(walkIndex);
    case ClassicClass::kEdge:
      return ReadEdge(walkIndex);
    case ClassicClass::kCurve:
      return ReadCurve();
    case ClassicClass::kArcCurve:
      return ReadArcCurve();
    case ClassicClass::kLoop:
      return ReadLoop(walkIndex);
    case ClassicClass::kEdgeUse:
      return ReadEdgeUse(walkIndex);
    case ClassicClass::kFace:
      return ReadFace(walkIndex);
    case ClassicClass::kAttributeContainer:
      return ReadAttributeContainer(walkIndex);
    case ClassicClass::kAttributeNamed:
      return ReadAttributeNamed();
    case ClassicClass::kFaceTextureCoords:
      return ReadFaceTextureCoords(walkIndex);
    case ClassicClass::kDib:
      return ReadDib(walkIndex);
    case ClassicClass::kMaterial:
      return ReadMaterial(walkIndex);
    case ClassicClass::kLayer:
      return ReadLayer(walkIndex);
    case ClassicClass::kLayerGroup:
      return ReadLayerFolder();
    case ClassicClass::kComponentDefinition:
      return ReadComponentDefinition(walkIndex);
    case ClassicClass::kThumbnail:
      return ReadThumbnail();
    case ClassicClass::kCamera:
      return ReadCamera(nullptr);
    case ClassicClass::kComponentInstance:
    case ClassicClass::kGroup:
    case ClassicClass::kImage:
      return ReadInstance(type, walkIndex);
    case ClassicClass::kRelationship:
      return ReadRelationship();
    case ClassicClass::kConstructionPoint:
      return ReadConstructionPoint();
    case ClassicClass::kConstructionLine:
      return ReadConstructionLine();
    case ClassicClass::kSectionPlane:
      return ReadSectionPlane();
    case ClassicClass::kSkFont:
      return ReadSkFont();
    case ClassicClass::kCustomLineStyle:
      return ReadCustomLineStyle();
    case ClassicClass::kDimensionLinear:
      return ReadDimensionLinear();
    case ClassicClass::kDimensionRadial:
      return ReadDimensionRadial();
    case ClassicClass::kText:
      return ReadTextNote();
    case ClassicClass::kUndecoded:
    case ClassicClass::kUnknown:
    case ClassicClass::kVersionMap:
      break;
  }
  return m_stream.Error("objects of class " + std::string(ClassicClassName(type)) +
                        " cannot appear here");
}

// ---------------------------------------------------------------------------
// Entity lists

Status ClassicParser::CheckListReference(const ObjectRef& item, std::uint32_t index,
                                         std::uint64_t offset) const {
  // Items written earlier (edges first met inside this list's faces) repeat
  // as references. Anything else means the walk is out of step.
  auto target = m_stream.Resolve(item.value);
  SKP_RETURN_IF_ERROR(target);
  if (target->kind != ClassicTarget::Kind::kWalked || !IsEntityClass(target->type)) {
    return m_stream.ErrorAt(offset, "entity list item " + std::to_string(index) +
                                        " refers to slot " + std::to_string(item.value) +
                                        ", which holds no entity read before");
  }
  return Status::Ok();
}

Status ClassicParser::ReadEntityList(std::vector<ObjectRef>& items) {
  auto count = ReadCount(kMaxEntities, 2, "entity");
  SKP_RETURN_IF_ERROR(count);
  for (std::uint32_t i = 0; i < *count; ++i) {
    const WalkMark before = GetWalkMark();
    auto item = ReadObject(ClassicClass::kUnknown);
    if (item.IsOk() && item->kind == ObjectRef::Kind::kFile) {
      if (Status checked = CheckListReference(*item, i, before.stream.position); !checked.IsOk()) {
        item = std::move(checked);
      }
    }
    if (!item.IsOk()) {
      // An entity without geometry that cannot be read is left out when the
      // stream verifiably goes on behind it.
      SKP_RETURN_IF_ERROR(RecoverEntity(before, *count - i - 1, item.GetStatus()));
      continue;
    }
    items.push_back(*item);
  }
  return Status::Ok();
}

// ---------------------------------------------------------------------------
// Where references lead, once the walk is complete

Result<std::optional<std::uint32_t>> ClassicParser::WalkIndexOf(const ObjectRef& ref) const {
  switch (ref.kind) {
    case ObjectRef::Kind::kNull:
      return std::optional<std::uint32_t>();
    case ObjectRef::Kind::kWalked:
      return std::optional<std::uint32_t>(ref.value);
    case ObjectRef::Kind::kFile:
      break;
  }
  auto target = m_stream.Resolve(ref.value);
  SKP_RETURN_IF_ERROR(target);
  if (target->kind != ClassicTarget::Kind::kWalked) {
    return std::optional<std::uint32_t>();
  }
  return std::optional<std::uint32_t>(target->walkIndex);
}

Result<ModelIndex> ClassicParser::PayloadOf(const ObjectRef& ref, ClassicClass type,
                                            std::string_view what) const {
  auto walkIndex = WalkIndexOf(ref);
  SKP_RETURN_IF_ERROR(walkIndex);
  if (!walkIndex->has_value()) {
    // Materials, layers, geometry and definitions all live in the walked
    // part; a reference before it means the numbering is off. Only
    // attribute dictionaries may be shared with the document header.
    if (!ref.IsNull() && type != ClassicClass::kAttributeContainer) {
      return Corrupt(std::string(what) + " reference to slot " + std::to_string(ref.value) +
                     " leads before the walked part of the stream");
    }
    return kNone;
  }
  const ClassicClass found = m_stream.GetWalkedClass(**walkIndex);
  if (found != type) {
    return Corrupt(std::string(what) + " reference to slot " + std::to_string(ref.value) +
                   " leads to a " + std::string(ClassicClassName(found)) + ", not a " +
                   std::string(ClassicClassName(type)));
  }
  if (**walkIndex >= m_payloads.size() || m_payloads[**walkIndex] < 0) {
    return Corrupt(std::string(what) + " reference to an object that was not read in full");
  }
  return static_cast<ModelIndex>(m_payloads[**walkIndex]);
}

Result<Vec3> ClassicParser::VertexOf(const ObjectRef& ref) const {
  auto vertex = PayloadOf(ref, ClassicClass::kVertex, "vertex");
  SKP_RETURN_IF_ERROR(vertex);
  if (*vertex == kNone) {
    return Corrupt("an edge without a vertex");
  }
  return m_vertices[static_cast<std::size_t>(*vertex)];
}

}  // namespace skp::classic
