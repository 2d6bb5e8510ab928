#include "skpreader/ClassicStream.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace skp {
namespace {

struct ClassName {
  ClassicClass type;
  std::string_view name;
};

constexpr std::array<ClassName, 30> kClassNames{{
    {ClassicClass::kVersionMap, "CVersionMap"},
    {ClassicClass::kArcCurve, "CArcCurve"},
    {ClassicClass::kAttributeContainer, "CAttributeContainer"},
    {ClassicClass::kAttributeNamed, "CAttributeNamed"},
    {ClassicClass::kCamera, "CCamera"},
    {ClassicClass::kComponentDefinition, "CComponentDefinition"},
    {ClassicClass::kComponentInstance, "CComponentInstance"},
    {ClassicClass::kConstructionLine, "CConstructionLine"},
    {ClassicClass::kConstructionPoint, "CConstructionPoint"},
    {ClassicClass::kCurve, "CCurve"},
    {ClassicClass::kCustomLineStyle, "CCustomLineStyle"},
    {ClassicClass::kDib, "CDib"},
    {ClassicClass::kDimensionLinear, "CDimensionLinear"},
    {ClassicClass::kDimensionRadial, "CDimensionRadial"},
    {ClassicClass::kEdge, "CEdge"},
    {ClassicClass::kEdgeUse, "CEdgeUse"},
    {ClassicClass::kFace, "CFace"},
    {ClassicClass::kFaceTextureCoords, "CFaceTextureCoords"},
    {ClassicClass::kGroup, "CGroup"},
    {ClassicClass::kImage, "CImage"},
    {ClassicClass::kLayer, "CLayer"},
    {ClassicClass::kLayerGroup, "CLayerGroup"},
    {ClassicClass::kLoop, "CLoop"},
    {ClassicClass::kMaterial, "CMaterial"},
    {ClassicClass::kRelationship, "CRelationship"},
    {ClassicClass::kSectionPlane, "CSectionPlane"},
    {ClassicClass::kSkFont, "CSkFont"},
    {ClassicClass::kText, "CText"},
    {ClassicClass::kThumbnail, "CThumbnail"},
    {ClassicClass::kVertex, "CVertex"},
}};

// MFC writes class names of at most a few dozen characters; a longer one
// means the stream is out of step.
constexpr std::uint16_t kMaxClassNameLength = 40;
// Tag values: null, the new-class marker, the 32-bit escape and the class
// bit of the 16-bit form.
constexpr std::uint16_t kNullTag = 0x0000;
constexpr std::uint16_t kNewClassTag = 0xFFFF;
constexpr std::uint16_t kBigTag = 0x7FFF;
constexpr std::uint16_t kClassTag = 0x8000;
constexpr std::uint32_t kBigClassTag = 0x80000000U;

}  // namespace

ClassicClass ClassicClassFromName(std::string_view name) {
  for (const ClassName& entry : kClassNames) {
    if (entry.name == name) {
      return entry.type;
    }
  }
  return ClassicClass::kUnknown;
}

std::optional<ClassicClassRecord> FindClassRecord(
    std::span<const std::byte> bytes, std::size_t from, std::size_t to,
    const std::function<bool(std::string_view)>& accept) {
  // FF FF, u16 schema, u16 name length, the name. memchr jumps from one FF
  // byte to the next: the search can run over most of a file.
  to = std::min(to, bytes.size());
  constexpr std::size_t kRecordHead = 6;
  for (std::size_t i = from; i + kRecordHead < to; ++i) {
    const void* found = std::memchr(bytes.data() + i, 0xFF, to - kRecordHead - i);
    if (found == nullptr) {
      break;
    }
    i = static_cast<std::size_t>(static_cast<const std::byte*>(found) - bytes.data());
    const auto length = LoadLittleEndian<std::uint16_t>(bytes.data() + i + 4);
    if (bytes[i + 1] != std::byte{0xFF} || length == 0 || length > kMaxClassNameLength ||
        length > to - i - kRecordHead) {
      continue;
    }
    const std::string_view name(reinterpret_cast<const char*>(bytes.data() + i + kRecordHead),
                                length);
    if (accept(name)) {
      return ClassicClassRecord{i, LoadLittleEndian<std::uint16_t>(bytes.data() + i + 2), name};
    }
  }
  return std::nullopt;
}

std::string_view ClassicClassName(ClassicClass type) {
  if (type == ClassicClass::kUndecoded) {
    return "a class without a known layout";
  }
  for (const ClassName& entry : kClassNames) {
    if (entry.type == type) {
      return entry.name;
    }
  }
  return "an unknown class";
}

ClassicStream::ClassicStream(ByteReader reader) : m_reader(reader) {}

Status ClassicStream::Error(const std::string& message) const {
  return ErrorAt(m_reader.GetOffset(), message);
}

Status ClassicStream::ErrorAt(std::uint64_t offset, const std::string& message) const {
  return Corrupt("classic stream offset " + std::to_string(offset) + ": " + message, offset);
}

std::uint32_t ClassicStream::AddObject(ClassicClass type) {
  m_entries.push_back({false, type});
  return static_cast<std::uint32_t>(m_entries.size() - 1);
}

Result<ClassicTag> ClassicStream::ReadTag(ClassicClass expected) {
  ClassicTag tag;
  tag.offset = m_reader.GetOffset();
  auto word = m_reader.ReadU16();
  SKP_RETURN_IF_ERROR(word);
  if (*word == kNullTag) {
    return tag;
  }
  if (*word == kNewClassTag) {
    auto schema = m_reader.ReadU16();
    SKP_RETURN_IF_ERROR(schema);
    auto length = m_reader.ReadU16();
    SKP_RETURN_IF_ERROR(length);
    if (*length == 0 || *length > kMaxClassNameLength) {
      return ErrorAt(tag.offset, "class name of " + std::to_string(*length) +
                                     " characters (at most " + std::to_string(kMaxClassNameLength) +
                                     " expected)");
    }
    auto nameBytes = m_reader.ReadBytes(*length);
    SKP_RETURN_IF_ERROR(nameBytes);
    std::string name;
    for (std::byte b : *nameBytes) {
      const auto c = std::to_integer<unsigned char>(b);
      name.push_back(c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?');
    }
    const ClassicClass type = ClassicClassFromName(name);
    if (type == ClassicClass::kUnknown) {
      // Its objects cannot be read; the class still takes its slot, so that
      // the walk stays numbered if they are left out.
      m_entries.push_back({true, ClassicClass::kUndecoded});
      const auto classIndex = static_cast<std::uint32_t>(m_entries.size() - 1);
      m_lastUndecoded =
          &(m_undecodedClasses[classIndex] = UndecodedClass{std::move(name), *schema});
      tag.kind = ClassicTag::Kind::kNew;
      tag.type = ClassicClass::kUndecoded;
      tag.walkIndex = AddObject(ClassicClass::kUndecoded);
      return tag;
    }
    if (m_walkedClasses.contains(type) ||
        std::any_of(m_preWalkClasses.begin(), m_preWalkClasses.end(),
                    [type](const auto& entry) { return entry.second == type; })) {
      return ErrorAt(tag.offset, "class " + name + " declared a second time");
    }
    m_entries.push_back({true, type});
    m_walkedClasses[type] = static_cast<std::uint32_t>(m_entries.size() - 1);
    m_walkedOrder.push_back(type);
    tag.kind = ClassicTag::Kind::kNew;
    tag.type = type;
    tag.walkIndex = AddObject(type);
    return tag;
  }
  std::uint32_t value = *word;
  bool isClassReference = false;
  if (*word == kBigTag) {
    auto big = m_reader.ReadU32();
    SKP_RETURN_IF_ERROR(big);
    isClassReference = (*big & kBigClassTag) != 0;
    value = *big & ~kBigClassTag;
  } else if ((*word & kClassTag) != 0) {
    isClassReference = true;
    value = *word & ~static_cast<std::uint32_t>(kClassTag);
  }
  if (isClassReference) {
    auto type = ResolveClassSlot(value, expected, tag.offset);
    SKP_RETURN_IF_ERROR(type);
    if (*type == ClassicClass::kUndecoded) {
      // Only classes the walk declared are undecoded, so the base is known.
      const auto found =
          m_base.has_value() ? m_undecodedClasses.find(value - *m_base) : m_undecodedClasses.end();
      m_lastUndecoded = found != m_undecodedClasses.end() ? &found->second : nullptr;
    }
    tag.kind = ClassicTag::Kind::kNew;
    tag.type = *type;
    tag.walkIndex = AddObject(*type);
    return tag;
  }
  tag.kind = ClassicTag::Kind::kReference;
  tag.fileSlot = value;
  return tag;
}

ClassicClass ClassicStream::PeekNewObjectClass() {
  const std::size_t start = m_reader.GetPosition();
  ClassicClass type = ClassicClass::kUnknown;
  auto word = m_reader.ReadU16();
  if (word.IsOk() && *word == kNewClassTag) {
    auto schema = m_reader.ReadU16();
    auto length = m_reader.ReadU16();
    if (schema.IsOk() && length.IsOk() && *length <= kMaxClassNameLength) {
      auto nameBytes = m_reader.ReadBytes(*length);
      if (nameBytes.IsOk()) {
        std::string name;
        for (std::byte b : *nameBytes) {
          name.push_back(static_cast<char>(std::to_integer<unsigned char>(b)));
        }
        type = ClassicClassFromName(name);
      }
    }
  } else if (word.IsOk() && (*word == kBigTag || (*word & kClassTag) != 0)) {
    std::uint32_t slot = *word & ~static_cast<std::uint32_t>(kClassTag);
    if (*word == kBigTag) {
      auto big = m_reader.ReadU32();
      slot = big.IsOk() && (*big & kBigClassTag) != 0 ? *big & ~kBigClassTag : 0;
    }
    if (slot == 0) {
      // A back-reference (or a cut escape): no new object.
    } else if (m_base.has_value() && slot >= *m_base && slot - *m_base < m_entries.size() &&
               m_entries[slot - *m_base].isClass) {
      type = m_entries[slot - *m_base].type;
    } else if (auto found = m_preWalkClasses.find(slot); found != m_preWalkClasses.end()) {
      type = found->second;
    }
  }
  (void)m_reader.Seek(start);
  return type;
}

Result<ClassicClass> ClassicStream::ResolveClassSlot(std::uint32_t classSlot, ClassicClass expected,
                                                     std::uint64_t offset) {
  if (auto found = m_preWalkClasses.find(classSlot); found != m_preWalkClasses.end()) {
    return found->second;
  }
  if (m_base.has_value()) {
    if (classSlot >= *m_base) {
      const std::uint32_t walkIndex = classSlot - *m_base;
      if (walkIndex < m_entries.size() && m_entries[walkIndex].isClass) {
        return m_entries[walkIndex].type;
      }
      if (walkIndex < m_entries.size() && m_entries[walkIndex].isSkipped &&
          m_entries[walkIndex].type == ClassicClass::kUnknown &&
          expected != ClassicClass::kUnknown && !m_walkedClasses.contains(expected)) {
        m_entries[walkIndex] = {true, expected, true};
        m_walkedClasses[expected] = walkIndex;
        m_walkedOrder.push_back(expected);
        return expected;
      }
      return ErrorAt(offset, "class reference to slot " + std::to_string(classSlot) +
                                 ", which holds no class");
    }
  } else if (expected != ClassicClass::kUnknown) {
    // Each class is declared once per archive, so if the expected class was
    // declared by the walk this reference fixes the base.
    if (auto walked = m_walkedClasses.find(expected); walked != m_walkedClasses.end()) {
      SKP_RETURN_IF_ERROR(Calibrate(classSlot, walked->second));
      return expected;
    }
  }
  if (expected == ClassicClass::kUnknown) {
    return ErrorAt(offset, "class reference to slot " + std::to_string(classSlot) +
                               ", a class this reader has not seen declared");
  }
  if (m_walkedClasses.contains(expected)) {
    return ErrorAt(offset, "class reference to slot " + std::to_string(classSlot) + " where " +
                               std::string(ClassicClassName(expected)) + " was expected");
  }
  if (m_base.has_value() && classSlot >= *m_base) {
    return ErrorAt(offset, "class reference to slot " + std::to_string(classSlot) +
                               " inside the walked part, which holds no class");
  }
  m_preWalkClasses[classSlot] = expected;
  m_preWalkOrder.push_back(classSlot);
  return expected;
}

Result<ClassicTarget> ClassicStream::Resolve(std::uint32_t fileSlot) const {
  ClassicTarget target;
  if (!m_base.has_value()) {
    return target;
  }
  if (fileSlot < *m_base) {
    target.kind = ClassicTarget::Kind::kPreWalk;
    return target;
  }
  const std::uint32_t walkIndex = fileSlot - *m_base;
  if (walkIndex >= m_entries.size()) {
    return Error("reference to slot " + std::to_string(fileSlot) +
                 ", beyond the last object read (slot " +
                 std::to_string(*m_base + m_entries.size() - 1) + ")");
  }
  if (m_entries[walkIndex].isClass) {
    return Error("object reference to slot " + std::to_string(fileSlot) + ", which holds class " +
                 std::string(ClassicClassName(m_entries[walkIndex].type)));
  }
  target.kind = ClassicTarget::Kind::kWalked;
  target.walkIndex = walkIndex;
  target.type = m_entries[walkIndex].type;
  return target;
}

ClassicClass ClassicStream::GetWalkedClass(std::uint32_t walkIndex) const {
  return walkIndex < m_entries.size() ? m_entries[walkIndex].type : ClassicClass::kUnknown;
}

Status ClassicStream::Calibrate(std::uint32_t fileSlot, std::uint32_t walkIndex) {
  if (fileSlot <= walkIndex) {
    return Error("reference to slot " + std::to_string(fileSlot) + " cannot lead to walked entry " +
                 std::to_string(walkIndex));
  }
  const std::uint32_t base = fileSlot - walkIndex;
  if (m_base.has_value()) {
    if (*m_base != base) {
      return Error("reference to slot " + std::to_string(fileSlot) +
                   " contradicts the store-map numbering (walked entry " +
                   std::to_string(walkIndex) + " is slot " + std::to_string(*m_base + walkIndex) +
                   ")");
    }
    return Status::Ok();
  }
  if (!m_preWalkClasses.empty() && m_preWalkClasses.rbegin()->first >= base) {
    return Error("store-map numbering from slot " + std::to_string(base) +
                 " contradicts class slot " + std::to_string(m_preWalkClasses.rbegin()->first) +
                 " learnt before it");
  }
  m_base = base;
  return Status::Ok();
}

void ClassicStream::Rewind(const Mark& mark) {
  while (m_preWalkOrder.size() > mark.preWalkClasses) {
    m_preWalkClasses.erase(m_preWalkOrder.back());
    m_preWalkOrder.pop_back();
  }
  while (m_walkedOrder.size() > mark.walkedClasses) {
    const auto learnt = m_walkedClasses.find(m_walkedOrder.back());
    if (learnt != m_walkedClasses.end()) {
      if (learnt->second < m_entries.size() && m_entries[learnt->second].isSkipped) {
        m_entries[learnt->second] = {false, ClassicClass::kUnknown, true};
      }
      m_walkedClasses.erase(learnt);
    }
    m_walkedOrder.pop_back();
  }
  if (m_entries.size() > mark.entries) {
    m_entries.resize(mark.entries);
    m_lastUndecoded = nullptr;
    m_undecodedClasses.erase(
        m_undecodedClasses.lower_bound(static_cast<std::uint32_t>(mark.entries)),
        m_undecodedClasses.end());
  }
  if (!mark.isCalibrated) {
    m_base.reset();
  }
  (void)m_reader.Seek(mark.position);
}

ClassicClass ClassicStream::GetClassOfSlot(std::uint32_t classSlot) const {
  if (auto found = m_preWalkClasses.find(classSlot); found != m_preWalkClasses.end()) {
    return found->second;
  }
  if (m_base.has_value() && classSlot >= *m_base && classSlot - *m_base < m_entries.size() &&
      m_entries[classSlot - *m_base].isClass) {
    return m_entries[classSlot - *m_base].type;
  }
  return ClassicClass::kUnknown;
}

std::optional<std::uint32_t> ClassicStream::FindFirstObject(ClassicClass type) const {
  for (std::size_t i = 0; i < m_entries.size(); ++i) {
    if (!m_entries[i].isClass && m_entries[i].type == type) {
      return static_cast<std::uint32_t>(i);
    }
  }
  return std::nullopt;
}

std::size_t ClassicStream::GetObjectCount(ClassicClass type) const {
  return static_cast<std::size_t>(
      std::count_if(m_entries.begin(), m_entries.end(),
                    [type](const Entry& entry) { return !entry.isClass && entry.type == type; }));
}

std::map<ClassicClass, std::size_t> ClassicStream::CountObjects() const {
  std::map<ClassicClass, std::size_t> counts;
  for (const Entry& entry : m_entries) {
    if (!entry.isClass) {
      ++counts[entry.type];
    }
  }
  return counts;
}

}  // namespace skp
