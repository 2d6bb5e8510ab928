// Records without geometry (guides, section planes, fonts, dimensions, texts,
// relationships), consumed to stay in step, and the recovery that leaves one
// out when it cannot be read.

#include "skpreader/ClassicParserInternals.h"

namespace skp::classic {

Status ClassicParser::ReadRelationship() {
  SKP_RETURN_IF_ERROR(ReadPreamble());
  // Two entity pointers, which may lead forward; only their bytes matter.
  for (int i = 0; i < 2; ++i) {
    auto tag = m_stream.ReadTag(ClassicClass::kUnknown);
    SKP_RETURN_IF_ERROR(tag);
    if (tag->kind == ClassicTag::Kind::kNew) {
      SKP_RETURN_IF_ERROR(ReadBody(tag->type, tag->walkIndex));
    }
  }
  return Status::Ok();
}

Status ClassicParser::ReadConstructionPoint() {
  SKP_RETURN_IF_ERROR(ReadPreamble());
  SKP_RETURN_IF_ERROR(ReadDrawingElement());
  return Skip(6 * 8 + 1);
}

Status ClassicParser::ReadConstructionLine() {
  SKP_RETURN_IF_ERROR(ReadPreamble());
  SKP_RETURN_IF_ERROR(ReadDrawingElement());
  // Point, direction and two parameters (+-1e30 for infinite ends), then
  // the tail the schema gives (the stipple word).
  SKP_RETURN_IF_ERROR(Skip(8 * 8));
  return Skip(m_layout.constructionLineTail);
}

Status ClassicParser::ReadSectionPlane() {
  SKP_RETURN_IF_ERROR(ReadPreamble());
  SKP_RETURN_IF_ERROR(ReadDrawingElement());
  // An optional object pointer comes first: present when the first double
  // is not a plausible unit-normal component.
  ByteReader& reader = m_stream.GetReader();
  if (reader.GetRemaining() >= 8) {
    double first = 0.0;
    std::memcpy(&first, m_bytes.data() + reader.GetPosition(), sizeof(first));
    if (!std::isfinite(first) || std::fabs(first) > 1.0 + 1e-6) {
      SKP_RETURN_IF_ERROR(ReadObject(ClassicClass::kUnknown));
    }
  }
  SKP_RETURN_IF_ERROR(Skip(4 * 8));
  if (m_layout.hasSectionPlaneNames) {
    SKP_RETURN_IF_ERROR(ReadText());
    SKP_RETURN_IF_ERROR(ReadText());
  }
  return Status::Ok();
}

Status ClassicParser::ReadSkFont() {
  // Preamble, face name, then two flag bytes, a u32, a flag byte and the
  // height as a double.
  SKP_RETURN_IF_ERROR(ReadPreamble());
  SKP_RETURN_IF_ERROR(ReadText());
  return Skip(15);
}

Status ClassicParser::ReadConnectionPoint() {
  // Kind, flags, a point, the entity attached to and a second pointer
  // (null in every file seen), then two instance paths: a count and the
  // instances and groups that lead to the entity. Any of these met here for
  // the first time is written in full (an edge and its vertices, a group
  // and its definition), so it is read as an object.
  SKP_RETURN_IF_ERROR(Skip(8 + 3 * 8));
  SKP_RETURN_IF_ERROR(ReadObject(ClassicClass::kUnknown));
  SKP_RETURN_IF_ERROR(ReadObject(ClassicClass::kUnknown));
  for (int list = 0; list < 2; ++list) {
    auto count = ReadCount(1000, 2, "instance path");
    SKP_RETURN_IF_ERROR(count);
    for (std::uint32_t i = 0; i < *count; ++i) {
      SKP_RETURN_IF_ERROR(ReadObject(ClassicClass::kUnknown));
    }
  }
  return Status::Ok();
}

Status ClassicParser::ReadDimensionLinear() {
  SKP_RETURN_IF_ERROR(ReadPreamble());
  SKP_RETURN_IF_ERROR(ReadDrawingElement());
  if (!m_layout.isDimensionKnown) {
    return m_stream.Error("linear dimensions of schema " +
                          std::to_string(m_schemas["CDimensionLinear"]) + " are not decoded");
  }
  SKP_RETURN_IF_ERROR(ReadText());
  SKP_RETURN_IF_ERROR(ReadObject(ClassicClass::kSkFont));
  // A flag byte and a u32, the start and end connection points, then the
  // offset and direction vectors (six doubles), the text placement (u32),
  // two doubles and a u32.
  SKP_RETURN_IF_ERROR(Skip(1 + 4));
  SKP_RETURN_IF_ERROR(ReadConnectionPoint());
  SKP_RETURN_IF_ERROR(ReadConnectionPoint());
  return Skip(6 * 8 + 4 + 2 * 8 + 4);
}

Status ClassicParser::ReadDimensionRadial() {
  // Schema 2 (SketchUp 5 to 2020; seen in 8 and 2014 saves): preamble,
  // drawing element, the text (empty when the measured value is shown) and
  // the font, a flag byte and a u32 as in a linear dimension, then the arc
  // or circle measured (an entity pointer: the curve), the leader's place
  // (two doubles) and a flag byte. Unlike a linear dimension it has no
  // connection points and so no instance paths.
  SKP_RETURN_IF_ERROR(ReadPreamble());
  SKP_RETURN_IF_ERROR(ReadDrawingElement());
  if (!m_layout.isRadialDimensionKnown) {
    return m_stream.Error("radial dimensions of schema " +
                          std::to_string(m_schemas["CDimensionRadial"]) + " are not decoded");
  }
  SKP_RETURN_IF_ERROR(ReadText());
  SKP_RETURN_IF_ERROR(ReadObject(ClassicClass::kSkFont));
  SKP_RETURN_IF_ERROR(Skip(1 + 4));
  SKP_RETURN_IF_ERROR(ReadObject(ClassicClass::kUnknown));
  return Skip(2 * 8 + 1);
}

Status ClassicParser::ReadTextNote() {
  // Schema 9 (every release from SketchUp 5 to 2020; read in 7, 8, 2015 and
  // 2017 saves): preamble, drawing element, the font, 16 bytes (zero in
  // every file seen), then the leader's attachment as a connection point,
  // laid out as a linear dimension's: a text on a leader names the entity
  // it points at, and an entity first met there (an edge with its
  // vertices) is written in full, taking its slots. Then the text's place
  // and direction (six doubles), 15 bytes of leader and arrow settings, the
  // text itself and 5 bytes.
  SKP_RETURN_IF_ERROR(ReadPreamble());
  SKP_RETURN_IF_ERROR(ReadDrawingElement());
  if (!m_layout.isTextKnown) {
    return m_stream.Error("texts of schema " + std::to_string(m_schemas["CText"]) +
                          " are not decoded");
  }
  SKP_RETURN_IF_ERROR(ReadObject(ClassicClass::kSkFont));
  SKP_RETURN_IF_ERROR(Skip(16));
  SKP_RETURN_IF_ERROR(ReadConnectionPoint());
  SKP_RETURN_IF_ERROR(Skip(6 * 8 + 15));
  SKP_RETURN_IF_ERROR(ReadText());
  return Skip(5);
}

// ---------------------------------------------------------------------------
// Lists and the document

void ClassicParser::RewindWalk(const WalkMark& mark) {
  m_stream.Rewind(mark.stream);
  m_payloads.resize(std::min(m_payloads.size(), mark.stream.entries));
  m_materials.resize(std::min(m_materials.size(), mark.materials));
  m_layers.resize(std::min(m_layers.size(), mark.layers));
  m_layerWalkIndices.resize(m_layers.size());
  m_definitions.resize(std::min(m_definitions.size(), mark.definitions));
  m_warnings.resize(std::min(m_warnings.size(), mark.warnings));
  m_loopStack.resize(std::min(m_loopStack.size(), mark.loopStack));
  m_definitionDepth = mark.definitionDepth;
  m_errorHasContext = false;
  m_failedClass = ClassicClass::kUnknown;
}

Status ClassicParser::RecoverEntity(const WalkMark& before, std::uint32_t remaining,
                                    const Status& failure) {
  if (m_isVerifying || m_recoveries >= kMaxRecoveries || IsGeometryClass(m_failedClass)) {
    return failure;
  }
  RewindWalk(before);
  ByteReader& reader = m_stream.GetReader();
  const std::size_t start = reader.GetPosition();
  // The entity's own tag takes its slots (and declares its class) as when it
  // was read; only a new object of a class without geometry may be left out.
  auto tag = m_stream.ReadTag(ClassicClass::kUnknown);
  if (!tag.IsOk() || tag->kind != ClassicTag::Kind::kNew || !IsRecoverableClass(tag->type)) {
    RewindWalk(before);
    return failure;
  }
  const WalkMark afterTag = GetWalkMark();
  const std::size_t body = reader.GetPosition();
  const std::size_t end = std::min(m_bytes.size(), body + kMaxRecoverySkip);
  int attempts = 0;
  for (std::size_t position = body + 1; position < end && attempts < kMaxRecoveryAttempts;
       ++position) {
    if (!CanContinueAt(position, remaining)) {
      continue;
    }
    if (DeclaresGeometry(body, position)) {
      // Leaving these bytes out would drop the geometry they start.
      break;
    }
    // The skipped bytes may hold objects of their own (a font, a vertex):
    // each takes a slot, and the later references prove how many.
    for (int slots = 0; slots <= kMaxRecoverySlots && attempts < kMaxRecoveryAttempts; ++slots) {
      ++attempts;
      RewindWalk(afterTag);
      for (int i = 0; i < slots; ++i) {
        m_stream.AddSkippedEntry();
      }
      (void)reader.Seek(position);
      if (!IsContinuationVerified(remaining)) {
        continue;
      }
      RewindWalk(afterTag);
      for (int i = 0; i < slots; ++i) {
        m_stream.AddSkippedEntry();
      }
      (void)reader.Seek(position);
      ++m_recoveries;
      m_warnings.push_back("left out a " + std::string(ClassicClassName(tag->type)) +
                           " (SketchUp " + m_header.versionText + ", schema " +
                           std::to_string(m_schemas[std::string(ClassicClassName(tag->type))]) +
                           ") at byte offset " + std::to_string(start) +
                           " that could not be read: " + failure.GetMessage());
      return Status::Ok();
    }
  }
  RewindWalk(before);
  return failure;
}

bool ClassicParser::CanContinueAt(std::size_t position, std::uint32_t remaining) {
  ByteReader& reader = m_stream.GetReader();
  if (!reader.Seek(position).IsOk() || reader.GetRemaining() < 4) {
    return false;
  }
  if (remaining > 0) {
    // The next item: a new entity (a class record or a class reference).
    return IsEntityClass(m_stream.PeekNewObjectClass());
  }
  // The list's end: a plausible relationship count.
  std::uint32_t count = 0;
  std::memcpy(&count, m_bytes.data() + position, sizeof(count));
  return count <= kMaxRelationships;
}

bool ClassicParser::DeclaresGeometry(std::size_t from, std::size_t to) const {
  // A class record (FF FF, schema, name length, name) of a geometry class.
  for (std::size_t i = from; i + 6 <= to; ++i) {
    if (m_bytes[i] != std::byte{0xFF} || m_bytes[i + 1] != std::byte{0xFF} ||
        m_bytes[i + 5] != std::byte{0}) {
      continue;
    }
    const auto length = std::to_integer<std::size_t>(m_bytes[i + 4]);
    if (length == 0 || length > m_bytes.size() - i - 6) {
      continue;
    }
    const std::string_view name(reinterpret_cast<const char*>(m_bytes.data() + i + 6), length);
    if (IsGeometryClass(ClassicClassFromName(name))) {
      return true;
    }
  }
  return false;
}

bool ClassicParser::IsContinuationVerified(std::uint32_t remaining) {
  m_isVerifying = true;
  bool isVerified = true;
  const std::uint32_t items = std::min(remaining, kRecoveryCheckItems);
  for (std::uint32_t i = 0; i < items && isVerified; ++i) {
    const std::uint64_t offset = m_stream.GetOffset();
    auto item = ReadObject(ClassicClass::kUnknown);
    isVerified = item.IsOk() && (item->kind != ObjectRef::Kind::kFile ||
                                 CheckListReference(*item, i, offset).IsOk());
  }
  if (isVerified && items == remaining) {
    // The list ends here: its relationships, and in a definition the name
    // behind a null pointer and the GUID.
    auto count = ReadCount(kMaxRelationships, 2, "relationship");
    isVerified = count.IsOk();
    for (std::uint32_t i = 0; isVerified && i < *count; ++i) {
      isVerified = ReadObject(ClassicClass::kRelationship).IsOk();
    }
    const std::size_t chain = m_stream.GetReader().GetPosition();
    if (isVerified && m_definitionDepth > 0) {
      isVerified = false;
      for (std::size_t shift = 0; shift <= 8 && !isVerified; ++shift) {
        isVerified = IsTextMarkerAt(chain + 2 + 12 + shift);
      }
    } else if (isVerified) {
      // The document's relationships end with a chain pointer (usually
      // null), a few words and a time, then a text: every sample has its
      // marker 8 to 16 bytes on.
      isVerified = false;
      for (std::size_t shift = 8; shift <= 16 && !isVerified; ++shift) {
        isVerified = IsTextMarkerAt(chain + shift);
      }
    }
  }
  m_isVerifying = false;
  return isVerified;
}

}  // namespace skp::classic
