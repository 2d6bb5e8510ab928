// Leaving out an entity list item that draws nothing when it cannot be read
// (a damaged record, or a class whose layout is not known): the walk goes on
// at the next point where the stream verifiably goes on, with as many store-
// map slots taken for the bytes left out as the later references prove.

#include "skpreader/ClassicParserInternals.h"

namespace skp::classic {
namespace {

// A class record is at most this long (FF FF, schema, length, 40 letters):
// the overlap with which the bytes left out are searched piece by piece.
constexpr std::size_t kClassRecordSpan = 6 + 40;
// How far a definition's GUID may stand off its place.
constexpr std::size_t kMaxTailShift = 4;

// A name as MFC class records give them: C, then letters and digits.
bool IsClassName(std::string_view name) {
  return name.size() >= 2 && name[0] == 'C' && std::all_of(name.begin(), name.end(), [](char c) {
           return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
         });
}

}  // namespace

void ClassicParser::RewindWalk(const WalkMark& mark) {
  m_stream.Rewind(mark.stream);
  m_payloads.resize(std::min(m_payloads.size(), mark.stream.entries));
  m_materials.resize(std::min(m_materials.size(), mark.materials));
  m_layers.resize(std::min(m_layers.size(), mark.layers));
  m_layerWalkIndices.resize(m_layers.size());
  m_definitions.resize(std::min(m_definitions.size(), mark.definitions));
  m_warnings.resize(std::min(m_warnings.size(), mark.warnings));
  m_undecoded.resize(std::min(m_undecoded.size(), mark.undecoded));
  m_loopStack.resize(std::min(m_loopStack.size(), mark.loopStack));
  m_definitionDepth = mark.definitionDepth;
  m_relationships.resize(std::min(m_relationships.size(), mark.relationships));
  m_errorHasContext = false;
  m_failedClass = ClassicClass::kUnknown;
}

Status ClassicParser::RecoverEntity(const WalkMark& before, std::uint32_t remaining,
                                    const Status& failure) {
  if (m_isVerifying || m_recoveries >= kMaxRecoveries || IsGeometryClass(m_failedClass) ||
      m_recoveryAttempts >= kMaxRecoveryAttemptsPerFile) {
    return failure;
  }
  RewindWalk(before);
  ByteReader& reader = m_stream.GetReader();
  const std::size_t start = reader.GetPosition();
  // The entity's own tag takes its slots (and declares its class) as when it
  // was read; only a new object of a class without geometry, or of a class
  // whose layout is not known, may be left out.
  auto tag = m_stream.ReadTag(ClassicClass::kUnknown);
  if (!tag.IsOk() || tag->kind != ClassicTag::Kind::kNew ||
      !(IsRecoverableClass(tag->type) || tag->type == ClassicClass::kUndecoded)) {
    RewindWalk(before);
    return failure;
  }
  std::string className(ClassicClassName(tag->type));
  std::uint32_t schema = m_schemas[className];
  if (const UndecodedClass* undecoded = m_stream.GetLastUndecoded();
      tag->type == ClassicClass::kUndecoded && undecoded != nullptr) {
    className = undecoded->name;
    schema = undecoded->schema;
  }
  const WalkMark afterTag = GetWalkMark();
  int attempts = 0;
  const auto found = FindContinuation(afterTag, remaining, 0, attempts);
  if (!found.has_value()) {
    RewindWalk(before);
    return failure;
  }
  RewindWalk(afterTag);
  for (int i = 0; i < found->slots; ++i) {
    m_stream.AddSkippedEntry();
  }
  (void)reader.Seek(found->position);
  ++m_recoveries;
  if (tag->type == ClassicClass::kUndecoded) {
    m_undecoded.push_back({className, schema, start, failure.GetMessage()});
  } else {
    m_warnings.push_back("left out a " + className + " (SketchUp " + m_header.versionText +
                         ", schema " + std::to_string(schema) + ") at byte offset " +
                         std::to_string(start) +
                         " that could not be read: " + failure.GetMessage());
  }
  return Status::Ok();
}

std::optional<ClassicParser::Continuation> ClassicParser::FindContinuation(const WalkMark& afterTag,
                                                                           std::uint32_t remaining,
                                                                           int depth,
                                                                           int& attempts) {
  ByteReader& reader = m_stream.GetReader();
  const std::size_t body = afterTag.stream.position;
  std::size_t end = std::min(m_bytes.size(), body + kMaxRecoverySkip);
  std::optional<Continuation> shifted;
  std::size_t searched = body;  // the bytes left out are searched up to here
  int declaredSlots = 0;        // slots of the classes declared in them
  std::size_t countedUpTo = body;
  for (std::size_t position = body + 1; position < end && attempts < kMaxRecoveryAttempts &&
                                        m_recoveryAttempts < kMaxRecoveryAttemptsPerFile;
       ++position) {
    RewindWalk(afterTag);
    if (!CanContinueAt(position, remaining)) {
      continue;
    }
    const std::size_t from =
        std::max(body, searched > kClassRecordSpan ? searched - kClassRecordSpan : std::size_t{0});
    if (DeclaresGeometry(from, position)) {
      // Leaving these bytes out would drop the geometry they hold.
      break;
    }
    // The skipped bytes may hold objects of their own (a font, a vertex):
    // each takes a slot, and the later references prove how many. A class
    // declared in them took two (the class and its first object) whatever
    // follows, which no later reference may show (a list that ends in more
    // objects of undecoded classes).
    for (std::size_t at = std::max(from, countedUpTo);;) {
      const auto record = FindClassRecord(m_bytes, at, position, IsClassName);
      if (!record.has_value()) {
        break;
      }
      declaredSlots += 2;
      at = record->offset + 1;
      countedUpTo = at;
    }
    searched = position;
    for (int slots = declaredSlots;
         slots <= declaredSlots + kMaxRecoverySlots && attempts < kMaxRecoveryAttempts; ++slots) {
      ++attempts;
      ++m_recoveryAttempts;
      RewindWalk(afterTag);
      for (int i = 0; i < slots; ++i) {
        m_stream.AddSkippedEntry();
      }
      (void)reader.Seek(position);
      bool isExact = true;
      if (IsContinuationVerified(remaining, depth, attempts, isExact)) {
        if (isExact) {
          return Continuation{position, slots, true};
        }
        if (!shifted.has_value()) {
          // The list ends here only if a definition's GUID stands a few
          // bytes off; where it stands right a little further on, that is
          // the end.
          shifted = Continuation{position, slots, false};
          end = std::min(end, position + kMaxTailShift + 1);
        }
        break;
      }
    }
  }
  return shifted;
}

void ClassicParser::WarnUndecoded() {
  std::map<std::string, std::pair<std::size_t, const LeftOut*>> byClass;  // count, first
  std::vector<std::string> order;
  for (const LeftOut& leftOut : m_undecoded) {
    auto [entry, isNew] = byClass.try_emplace(leftOut.className, 0, &leftOut);
    if (isNew) {
      order.push_back(leftOut.className);
    }
    ++entry->second.first;
  }
  for (const std::string& name : order) {
    const auto& [count, first] = byClass[name];
    const std::string what =
        count == 1 ? "a " + name : std::to_string(count) + " objects of class " + name;
    m_warnings.push_back("left out " + what + " (SketchUp " + m_header.versionText + ", schema " +
                         std::to_string(first->schema) + ") at byte offset " +
                         std::to_string(first->offset) + (count == 1 ? "" : " and after") +
                         " that could not be read: " + first->reason);
  }
  m_undecoded.clear();
}

bool ClassicParser::CanContinueAt(std::size_t position, std::uint32_t remaining) {
  ByteReader& reader = m_stream.GetReader();
  if (!reader.Seek(position).IsOk() || reader.GetRemaining() < 4) {
    return false;
  }
  if (remaining > 0) {
    // The next item: a new entity (a class record or a class reference),
    // possibly one more of a class without a known layout.
    const ClassicClass next = m_stream.PeekNewObjectClass();
    return IsEntityClass(next) || next == ClassicClass::kUndecoded;
  }
  // The list's end: a plausible relationship count, and when there are none
  // what follows them.
  const std::uint32_t count = reader.PeekU32().value_or(kMaxRelationships + 1);
  bool isExact = true;
  return count <= kMaxRelationships && (count != 0 || IsListTailAhead(4, isExact));
}

bool ClassicParser::DeclaresGeometry(std::size_t from, std::size_t to) const {
  // A class record of a geometry class starts new geometry.
  if (FindClassRecord(m_bytes, from, to, [](std::string_view name) {
        return IsGeometryClass(ClassicClassFromName(name));
      }).has_value()) {
    return true;
  }
  // So does a reference to a geometry class declared before, short
  // (0x8000 | slot) or escaped (FF 7F, then 0x80000000 | slot). Any two bytes
  // may read as one, so this can refuse bytes that hold none: it errs
  // towards keeping the model whole.
  const ByteReader whole(m_bytes);
  for (std::size_t i = from; i + 2 <= to; ++i) {
    const std::uint16_t word = *whole.PeekU16(i);
    std::uint32_t slot = 0;
    if (word == 0x7FFF && i + 6 <= to) {
      const std::uint32_t big = *whole.PeekU32(i + 2);
      slot = (big & 0x80000000U) != 0 ? big & 0x7FFFFFFFU : 0;
    } else if ((word & 0x8000U) != 0 && word != 0xFFFF) {
      slot = word & 0x7FFFU;
    }
    if (slot != 0 && IsGeometryClass(m_stream.GetClassOfSlot(slot))) {
      return true;
    }
  }
  return false;
}

bool ClassicParser::IsContinuationVerified(std::uint32_t remaining, int depth, int& attempts,
                                           bool& isExact) {
  const bool wasVerifying = m_isVerifying;
  m_isVerifying = true;
  bool isVerified = true;
  std::uint32_t items = std::min(remaining, kRecoveryCheckItems);
  for (std::uint32_t i = 0; i < items && isVerified; ++i) {
    if (m_stream.PeekNewObjectClass() == ClassicClass::kUndecoded) {
      // Another object of a class without a known layout (a run of them is
      // common: dimensions, texts). Its class reference names exactly the
      // slot the declaration took; the records behind it prove the rest,
      // as for the first one, a few levels deep.
      if (depth < kMaxNestedRecoveries && m_stream.ReadTag(ClassicClass::kUnknown).IsOk()) {
        const auto inner = FindContinuation(GetWalkMark(), remaining - i - 1, depth + 1, attempts);
        isVerified = inner.has_value();
        isExact = isVerified && inner->isExact;
      }
      m_isVerifying = wasVerifying;
      return isVerified;
    }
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
    isVerified = isVerified && IsListTailAhead(0, isExact);
  }
  m_isVerifying = wasVerifying;
  return isVerified;
}

bool ClassicParser::IsListTailAhead(std::size_t ahead, bool& isExact) const {
  if (m_definitionDepth > 0) {
    // Chain pointer, GUID, name: a GUID shifted by up to 4 bytes is read
    // too (ReadComponentDefinition), but counts as a lesser proof.
    for (std::size_t shift = 0; shift <= 2 * kMaxTailShift; ++shift) {
      if (IsTextMarkerAhead(ahead + 2 + 16 - kMaxTailShift + shift)) {
        isExact = shift == kMaxTailShift;
        return true;
      }
    }
    return false;
  }
  // The document's relationships end with a chain pointer (usually null), a
  // few words and a time, then a text: every sample has its marker 8 to 16
  // bytes on.
  for (std::size_t shift = 8; shift <= 16; ++shift) {
    if (IsTextMarkerAhead(ahead + shift)) {
      return true;
    }
  }
  return false;
}

}  // namespace skp::classic
