#include "skpreader/ModernParser.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "skpreader/ByteReader.h"
#include "skpreader/Text.h"
#include "skpreader/ZipArchive.h"

namespace skp {
namespace {

// Record tags of model.dat (u16 values; see the format notes for the tree).
enum Tag : std::uint16_t {
  kRoot = 0x01F4,
  kModelEntities = 0x01F6,
  kMaterialsSection = 0x01F7,
  kLayersSection = 0x01F8,
  kDefinitionsSection = 0x01F9,
  kCameraSection = 0x01FA,
  kScenesSection = 0x0207,
  kEntityBase = 0x05DC,
  kAttributeBlock = 0x05DD,
  kPersistentId = 0x05DE,
  kDrawingElement = 0x07D0,
  kElementMaterial = 0x07D1,
  kElementLayer = 0x07D2,
  kElementFlags = 0x07D3,
  kVertex = 0x09C4,
  kVertexPoint = 0x09C5,
  kEdge = 0x0BB8,
  kEdgeStart = 0x0BB9,
  kEdgeEnd = 0x0BBA,
  kFace = 0x0DAC,
  kFacePlane = 0x0DAD,
  kFaceLoops = 0x0DAE,
  kFaceBackMaterial = 0x0DAF,
  kCoedge = 0x0FA0,
  kCoedgeEdge = 0x0FA1,
  kCoedgeReversed = 0x0FA2,
  kLoop = 0x1194,
  kLoopCoedges = 0x1195,
  kEntityContainer = 0x1388,
  kVertexPool = 0x1389,
  kEdgePool = 0x138A,
  kFacePool = 0x138B,
  kInstancePool = 0x138C,
  kGroupPool = 0x138D,
  kImagePool = 0x1390,
  kDefinition = 0x157C,
  kDefinitionName = 0x157E,
  kDefinitionKind = 0x1583,
  kDefinitionList = 0x1770,
  kDefinitionListInner = 0x1771,
  kInstance = 0x1964,
  kInstanceName = 0x1965,
  kInstanceTransform = 0x1966,
  kInstanceDefinition = 0x1967,
  kGroupWrapper = 0x1D4C,
  kImageWrapper = 0x1F40,
  kPlacement = 0x2710,
  kPlacementFront = 0x2711,
  kPlacementBack = 0x2712,
  kPlacementSide = 0x2713,
  kPlacementFlags = 0x2714,
  kPlacementMatrix = 0x2715,
  kPlacementProjection = 0x2716,
  kMaterialList = 0x30D4,
  kMaterialListInner = 0x30D5,
  kMaterialRecord = 0x32C8,
  kMaterialFolder = 0x32CC,
  kCamera = 0x34BC,
  kCameraEye = 0x34BD,
  kCameraTarget = 0x34BE,
  kCameraUp = 0x34BF,
  kCameraPerspective = 0x34C2,
  kCameraOrthographicHeight = 0x34C3,
  kCameraFieldOfView = 0x34C4,
  kAttributeSets = 0x36B1,
  kAttributeSetList = 0x36B2,
  kLayerList = 0x3A98,
  kLayerListInner = 0x3A99,
  kLayerFolders = 0x3A9B,
  kLayerRecord = 0x3C8C,
  kLayerName = 0x3C8D,
  kLayerHidden = 0x3C8E,
  kLayerFolder = 0x3E80,
  kLayerFolderName = 0x3E81,
  kLayerFolderHidden = 0x3E82,
  kLayerFolderChildren = 0x3E83,
  kLayerFolderLayers = 0x3E84,
  kSceneManager = 0x6D60,
  kSceneList = 0x6D61,
  kScene = 0x7148,
};

constexpr int kMaxDepth = 64;
constexpr std::size_t kRecordHeaderSize = 6;
constexpr std::size_t kMaxWarnings = 200;

// Bits of a drawing element's flags byte.
constexpr std::uint8_t kFlagHidden = 0x01;
constexpr std::uint8_t kFlagSoft = 0x08;
constexpr std::uint8_t kFlagSmooth = 0x10;

std::string Hex(std::uint16_t tag) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text = "0x0000";
  for (int i = 0; i < 4; ++i) {
    text[static_cast<std::size_t>(5 - i)] = kDigits[(tag >> (4 * i)) & 0xF];
  }
  return text;
}

// The scenes of a scene section, counted for the diagnostics only (the
// model holds no scenes). A damaged record ends its container quietly.
std::size_t CountScenes(ByteReader section) {
  std::size_t count = 0;
  const auto children = [](ByteReader reader, std::uint16_t wanted, const auto& visit) {
    while (reader.GetRemaining() >= kRecordHeaderSize) {
      const std::uint16_t tag = *reader.ReadU16();
      auto payload = reader.ReadSubReader(*reader.ReadU32());
      if (!payload.IsOk()) {
        return;
      }
      if (tag == wanted) {
        visit(*payload);
      }
    }
  };
  children(section, kSceneManager, [&](ByteReader manager) {
    children(manager, kSceneList,
             [&](ByteReader list) { children(list, kScene, [&](const ByteReader&) { ++count; }); });
  });
  return count;
}

struct Element {
  std::uint64_t id = 0;
  std::optional<std::uint64_t> material;
  std::optional<std::uint64_t> layer;
  std::uint8_t flags = 0;
  std::optional<TexturePlacement> frontPlacement;
  std::optional<TexturePlacement> backPlacement;
};

struct Coedge {
  std::uint64_t edge = 0;
  bool isReversed = false;
};

// The ids of one container's vertices or edges with their values. Files
// list them in increasing id order, so flat arrays searched by halving hold
// them in a third of a hash map's memory; entries out of order are sorted
// once before the first look-up. A repeated id keeps its last value. Ids and
// values are kept apart, so that the ids can go once only indices are used.
template <typename T>
class IdTable {
 public:
  void Reserve(std::size_t count) {
    m_ids.reserve(count);
    m_values.reserve(count);
  }
  void Add(std::uint64_t id, const T& value) {
    if (!m_ids.empty() && id <= m_ids.back()) {
      m_isSorted = false;
    }
    m_ids.push_back(id);
    m_values.push_back(value);
  }
  // Must be called after the last Add and before the first look-up.
  void Finish() {
    if (m_isSorted) {
      return;
    }
    std::vector<std::size_t> order(m_ids.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return m_ids[a] < m_ids[b]; });
    LargeVector<std::uint64_t> ids;
    LargeVector<T> values;
    for (std::size_t k = 0; k < order.size(); ++k) {
      if (k + 1 < order.size() && m_ids[order[k + 1]] == m_ids[order[k]]) {
        continue;
      }
      ids.push_back(m_ids[order[k]]);
      values.push_back(m_values[order[k]]);
    }
    m_ids = std::move(ids);
    m_values = std::move(values);
    m_isSorted = true;
  }
  // For tables looked up in no particular order: when the ids are dense
  // enough, a slot per id in their range, so that a look-up reads one entry
  // instead of halving its way through millions. The table must be
  // finished.
  void IndexDensely() {
    if (m_ids.size() < kDenseMinimum ||
        m_ids.back() - m_ids.front() >= kDenseSpread * m_ids.size()) {
      return;
    }
    m_slots.assign(static_cast<std::size_t>(m_ids.back() - m_ids.front() + 1), kNoSlot);
    for (std::size_t i = 0; i < m_ids.size(); ++i) {
      m_slots[static_cast<std::size_t>(m_ids[i] - m_ids.front())] = static_cast<std::uint32_t>(i);
    }
  }
  // The index of the id's value, or nothing. hint: where the id is likely
  // to be (files name neighbouring entries one after another); checked
  // with the entry after it before the search.
  std::optional<std::size_t> IndexOf(std::uint64_t id, std::size_t hint = 0) const {
    if (!m_slots.empty()) {
      const std::uint64_t slot = id - m_ids.front();
      if (id < m_ids.front() || slot >= m_slots.size() || m_slots[slot] == kNoSlot) {
        return std::nullopt;
      }
      return m_slots[slot];
    }
    for (std::size_t i = hint; i < m_ids.size() && i < hint + 2; ++i) {
      if (m_ids[i] == id) {
        return i;
      }
    }
    const auto found = std::lower_bound(m_ids.begin(), m_ids.end(), id);
    if (found == m_ids.end() || *found != id) {
      return std::nullopt;
    }
    return static_cast<std::size_t>(found - m_ids.begin());
  }
  // The value of the id, or null.
  const T* Find(std::uint64_t id) const {
    const auto index = IndexOf(id);
    return index ? &m_values[*index] : nullptr;
  }
  // index < GetCount().
  const T& At(std::size_t index) const { return m_values[index]; }
  std::size_t GetCount() const { return m_values.size(); }
  // Frees the ids: afterwards only At and GetCount may be used.
  void ReleaseIds() {
    LargeVector<std::uint64_t>().swap(m_ids);
    LargeVector<std::uint32_t>().swap(m_slots);
  }
  // Moves the ids into a table whose values are convert(value), in order,
  // and leaves this table empty. The table must be finished.
  template <typename Convert>
  auto Take(Convert&& convert) {
    IdTable<decltype(convert(std::declval<const T&>()))> out;
    out.m_ids = std::move(m_ids);
    out.m_values.reserve(m_values.size());
    for (const T& value : m_values) {
      out.m_values.push_back(convert(value));
    }
    *this = IdTable();
    return out;
  }

 private:
  template <typename>
  friend class IdTable;

  // Dense indexing pays from a few hundred entries on, and when the ids'
  // range is at most four times their count: a slot then costs at most 16
  // bytes an entry, about what the entry itself takes. Real files number
  // vertices, edges and faces from one counter, so a container's edge ids
  // fill about a third of their range.
  static constexpr std::size_t kDenseMinimum = 256;
  static constexpr std::uint64_t kDenseSpread = 4;
  static constexpr std::uint32_t kNoSlot = std::numeric_limits<std::uint32_t>::max();

  LargeVector<std::uint64_t> m_ids;
  LargeVector<T> m_values;
  LargeVector<std::uint32_t> m_slots;  // see IndexDensely
  bool m_isSorted = true;
};

// An edge's vertex ids, as its record names them.
using EdgeIds = std::pair<std::uint64_t, std::uint64_t>;

// What faces look up in one container: once the vertex and edge pools are
// read, each edge names the index of its vertices' positions instead of
// their ids (16 bytes an edge instead of 24), and the vertex ids can go.
struct ContainerTables {
  static constexpr std::uint32_t kUnknown = std::numeric_limits<std::uint32_t>::max();
  struct EdgeEnds {
    std::uint32_t start = kUnknown;
    std::uint32_t end = kUnknown;
  };
  IdTable<Vec3> vertices;
  IdTable<EdgeIds> edgeIds;  // while the pools are read
  IdTable<EdgeEnds> edges;   // from then on
  // The edges with an unknown vertex id, by index in edges, for warnings.
  std::vector<std::pair<std::uint64_t, EdgeIds>> unknownEnds;
  bool isResolved = false;

  // Turns edge ids into vertex indices; keepVertexIds: whether vertex ids
  // are looked up afterwards.
  void Resolve(bool keepVertexIds);
};

void ContainerTables::Resolve(bool keepVertexIds) {
  vertices.Finish();
  vertices.IndexDensely();
  edgeIds.Finish();
  // Vertex tables hold far fewer than 2^32 entries: each vertex takes more
  // than 30 bytes of a model.dat of at most 4 GiB.
  std::size_t hint = 0;
  const auto indexOf = [&](std::uint64_t id) {
    const auto index = vertices.IndexOf(id, hint);
    hint = index.value_or(hint);
    return index ? static_cast<std::uint32_t>(*index) : kUnknown;
  };
  std::size_t edge = 0;
  edges = edgeIds.Take([&](const EdgeIds& ends) {
    const EdgeEnds resolved{indexOf(ends.first), indexOf(ends.second)};
    if (resolved.start == kUnknown || resolved.end == kUnknown) {
      unknownEnds.emplace_back(edge, ends);
    }
    ++edge;
    return resolved;
  });
  if (!keepVertexIds) {
    vertices.ReleaseIds();
  }
  // Faces name their edges in no order the table could follow.
  edges.IndexDensely();
  isResolved = true;
}

// Records whose children the parse walks one by one. Their payloads are
// inflated as the walk reaches each child; every other record is inflated
// whole before it is read, so that reads of its leaves never need care.
bool IsWalkedContainer(std::uint16_t tag) {
  switch (tag) {
    case kModelEntities:
    case kDefinitionsSection:
    case kDefinitionList:
    case kDefinitionListInner:
    case kDefinition:
    case kEntityContainer:
    case kVertexPool:
    case kEdgePool:
    case kFacePool:
    case kInstancePool:
    case kGroupPool:
    case kImagePool:
      return true;
    default:
      return false;
  }
}

// The fewest bytes a vertex (a header and its point) and an edge (a header
// and two one-byte ids) take: pool sizes over these bound the entries, to
// size the tables before the pool is read. Pages of the bound that no entry
// reaches are never touched.
constexpr std::size_t kMinVertexBytes = kRecordHeaderSize + kRecordHeaderSize + 24;
constexpr std::size_t kMinEdgeBytes = kRecordHeaderSize + 2 * (kRecordHeaderSize + 1);

struct PendingInstance {
  std::uint64_t definitionId = 0;
  Instance instance;
};

// What a container holds before its references are resolved.
struct PendingContainer {
  std::uint64_t id = 0;
  std::vector<PendingInstance> instances;
  std::vector<PendingInstance> groups;
  std::vector<PendingInstance> images;
};

class Parser {
 public:
  Parser(const ZipArchive* archive, Model& model, const ReadOptions& options)
      : m_archive(archive), m_model(model), m_options(options) {}

  // Lets the parse inflate model.dat as it reads it and hand the bytes it
  // has read for the last time back to the system. source: what Run
  // parses (its GetSpan()); outlives the parser.
  void ReadAsInflated(InflatingEntry* source) { m_source = source; }

  Status Run(std::span<const std::byte> modelDat);

 private:
  template <typename Visit>
  Status ForEachChild(ByteReader reader, Visit&& visit);
  // The child records of a record inflated whole, one at a time, for the
  // records read millions of times (vertices, edges, faces and what they
  // hold): a loop in the reading code instead of a call per record, and no
  // check for bytes still to come. Their nesting is fixed by the code that
  // reads them, so no depth count either. A child overrunning its parent
  // ends the walk with the warning ForEachChild gives.
  class Fields {
   public:
    Fields(Parser& parser, const ByteReader& record)
        : m_parser(parser), m_rest(record.PeekRemaining()), m_offset(record.GetOffset()) {}
    // Moves to the next child; false after the last.
    bool Next() {
      if (m_rest.size() < kRecordHeaderSize) {
        return false;
      }
      m_tag = LoadLittleEndian<std::uint16_t>(m_rest.data());
      const std::size_t length = LoadLittleEndian<std::uint32_t>(m_rest.data() + 2);
      if (length > m_rest.size() - kRecordHeaderSize) {
        m_parser.WarnOverrun(m_tag, m_offset, length, m_rest.size() - kRecordHeaderSize);
        m_rest = {};
        return false;
      }
      m_payload =
          ByteReader(m_rest.subspan(kRecordHeaderSize, length), m_offset + kRecordHeaderSize);
      m_rest = m_rest.subspan(kRecordHeaderSize + length);
      m_offset += kRecordHeaderSize + length;
      return true;
    }
    std::uint16_t GetTag() const { return m_tag; }
    ByteReader& GetPayload() { return m_payload; }

   private:
    Parser& m_parser;
    std::span<const std::byte> m_rest;  // the children not yet visited
    std::uint64_t m_offset;             // of m_rest in model.dat
    std::uint16_t m_tag = 0;
    ByteReader m_payload{{}};
  };

  void Warn(std::string message);
  void WarnOverrun(std::uint16_t tag, std::uint64_t offset, std::size_t length,
                   std::size_t remaining);
  Result<std::uint64_t> ReadId(ByteReader& payload);
  static Status BadId(const ByteReader& payload);

  Status ParseMaterials(ByteReader section);
  Status ParseMaterial(ByteReader record);
  void ApplyMaterialXml(const std::string& folder, Material& material);
  Status ParseLayers(ByteReader section);
  Status ParseLayerFolder(ByteReader record, ModelIndex folder,
                          std::vector<std::pair<std::uint64_t, ModelIndex>>& members);
  Status ParseDefinitions(ByteReader section);
  Status ParseDefinition(ByteReader record);
  Status ParseEntities(ByteReader section);
  Status ParseContainer(ByteReader record, Definition& definition, PendingContainer& pending);
  // Releases the bytes from begin to end (offsets in model.dat), see
  // ReadAsInflated.
  void Release(std::uint64_t begin, std::uint64_t end);
  void Release(const ByteReader& record) {
    Release(record.GetOffset(), record.GetOffset() + record.GetRemaining());
  }
  // Makes the next count bytes of reader (at most its remaining ones)
  // available, see ReadAsInflated.
  Status Require(const ByteReader& reader, std::size_t count);
  // Whether they are, checked without a status for the walk's every record.
  bool IsFilled(const ByteReader& reader, std::size_t count) const {
    return m_source == nullptr ||
           reader.GetOffset() + std::min(count, reader.GetRemaining()) <= m_source->GetFilled();
  }
  Status ParseElement(ByteReader record, Element& element);
  Status ParseEntityBase(ByteReader record, Element& element);
  Status ParsePlacement(ByteReader record, Element& element);
  Status ParsePlacementSide(ByteReader record, TexturePlacement& placement);
  Status ParseFace(ByteReader record, const ContainerTables& tables, Definition& definition);
  // A face's loops, into m_faceCoedges and m_faceLoopEnds.
  Status ParseLoops(ByteReader record);
  Status ParseInstance(ByteReader record, std::vector<PendingInstance>& into);
  ModelIndex AddPlacement(const std::optional<TexturePlacement>& placement);
  Status ParseCamera(ByteReader section);
  void ResolveInstances();

  ModelIndex LookUp(const std::unordered_map<std::uint64_t, ModelIndex>& ids,
                    const std::optional<std::uint64_t>& id, const char* what);

  const ZipArchive* m_archive;
  Model& m_model;
  ReadOptions m_options;
  // The edges of the container being read, when edges are asked for, and the
  // ids of those that the faces' loops use.
  struct PendingEdge {
    std::uint64_t id = 0;
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    std::optional<std::uint64_t> layer;
    std::uint8_t flags = 0;
  };
  std::vector<PendingEdge> m_pendingEdges;
  std::vector<std::uint64_t> m_faceEdges;
  // The coedges of the face being read, loop after loop, and where each loop
  // ends; kept from face to face for their memory.
  std::vector<Coedge> m_faceCoedges;
  std::vector<std::size_t> m_faceLoopEnds;
  void BuildEdges(const IdTable<Vec3>& vertices, Definition& definition);
  int m_depth = 0;
  std::size_t m_droppedWarnings = 0;
  InflatingEntry* m_source = nullptr;
  std::unordered_map<std::uint64_t, ModelIndex> m_materialIds;
  std::unordered_map<std::uint64_t, ModelIndex> m_layerIds;
  std::unordered_map<std::uint64_t, ModelIndex> m_definitionIds;
  std::vector<PendingContainer> m_pendingDefinitions;
  PendingContainer m_pendingRoot;
};

void Parser::Warn(std::string message) {
  if (m_model.warnings.size() < kMaxWarnings) {
    m_model.warnings.push_back(std::move(message));
  } else {
    ++m_droppedWarnings;
  }
}

// Walks the child records of a container payload. Real files sometimes end
// a container with a few bytes that are not records, and a damaged child
// must not cost its siblings: a tail shorter than a record header, or a
// child overrunning its parent, ends the container with a warning.
template <typename Visit>
Status Parser::ForEachChild(ByteReader reader, Visit&& visit) {
  if (m_depth >= kMaxDepth) {
    return reader.Error("records nest deeper than " + std::to_string(kMaxDepth) + " levels");
  }
  ++m_depth;
  // Most containers are inflated whole before they are walked: then their
  // records need no check of their own.
  const bool isFilled = IsFilled(reader, reader.GetRemaining());
  Status status;
  while (reader.GetRemaining() >= kRecordHeaderSize) {
    if (!isFilled && !IsFilled(reader, kRecordHeaderSize)) {
      status = Require(reader, kRecordHeaderSize);
      if (!status.IsOk()) {
        break;
      }
    }
    const std::uint64_t offset = reader.GetOffset();
    const std::uint16_t tag = *reader.ReadU16();
    const std::uint32_t length = *reader.ReadU32();
    if (m_options.diagnostics != nullptr) {
      ++m_options.diagnostics->objects[Hex(tag)];
    }
    if (length > reader.GetRemaining()) {
      WarnOverrun(tag, offset, length, reader.GetRemaining());
      break;
    }
    if (!isFilled && !IsWalkedContainer(tag) && !IsFilled(reader, length)) {
      status = Require(reader, length);
      if (!status.IsOk()) {
        break;
      }
    }
    ByteReader payload = *reader.ReadSubReader(length);
    status = visit(tag, payload);
    if (!status.IsOk()) {
      break;
    }
  }
  --m_depth;
  return status;
}

void Parser::WarnOverrun(std::uint16_t tag, std::uint64_t offset, std::size_t length,
                         std::size_t remaining) {
  Warn("record " + Hex(tag) + " at offset " + std::to_string(offset) + " claims " +
       std::to_string(length) + " bytes but only " + std::to_string(remaining) +
       " remain in its container; the rest of the container is skipped");
}

// Ids are unsigned integers exactly as wide as their payload (1 to 8 bytes).
inline Result<std::uint64_t> Parser::ReadId(ByteReader& payload) {
  const std::size_t width = payload.GetRemaining();
  if (width < 1 || width > 8) [[unlikely]] {
    return BadId(payload);
  }
  return payload.ReadUnsigned(width);
}

Status Parser::BadId(const ByteReader& payload) {
  return payload.Error("an id of " + std::to_string(payload.GetRemaining()) +
                       " bytes (1 to 8 expected)");
}

ModelIndex Parser::LookUp(const std::unordered_map<std::uint64_t, ModelIndex>& ids,
                          const std::optional<std::uint64_t>& id, const char* what) {
  if (!id.has_value()) {
    return kNone;
  }
  const auto found = ids.find(*id);
  if (found == ids.end()) {
    Warn(std::string("unknown ") + what + " id " + std::to_string(*id) + "; the default is used");
    return kNone;
  }
  return found->second;
}

Result<Vec3> ReadVec3(ByteReader& payload) {
  Vec3 value;
  for (double* component : {&value.x, &value.y, &value.z}) {
    auto number = payload.ReadF64();
    SKP_RETURN_IF_ERROR(number);
    *component = *number;
  }
  return value;
}

Status Parser::Require(const ByteReader& reader, std::size_t count) {
  if (m_source == nullptr) {
    return Status::Ok();
  }
  const std::size_t end =
      static_cast<std::size_t>(reader.GetOffset()) + std::min(count, reader.GetRemaining());
  return m_source->FillTo(end);
}

std::string ReadText(ByteReader& payload) {
  const std::span<const std::byte> bytes = payload.PeekRemaining();
  return SanitizeUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

Status Parser::Run(std::span<const std::byte> modelDat) {
  ByteReader reader(modelDat);
  SKP_RETURN_IF_ERROR(Require(reader, kRecordHeaderSize));
  auto tag = reader.ReadU16();
  SKP_RETURN_IF_ERROR(tag);
  auto length = reader.ReadU32();
  SKP_RETURN_IF_ERROR(length);
  if (*tag != kRoot) {
    return Corrupt("model.dat starts with record " + Hex(*tag) + " instead of " + Hex(kRoot), 0);
  }
  // A top-level record that overruns the data is a truncated file, not
  // something to read leniently.
  auto root = reader.ReadSubReader(*length);
  if (!root.IsOk()) {
    return Corrupt("model.dat is truncated: its root record claims " + std::to_string(*length) +
                       " bytes, " + std::to_string(modelDat.size() - kRecordHeaderSize) +
                       " are present",
                   0);
  }
  // Sections are parsed as the walk reaches them and then released, so
  // model.dat is never held whole. References point from definitions and
  // entities to materials and layers: sections met before both of those
  // wait until the walk is done (every file seen puts them after). The
  // first section of each kind counts.
  std::optional<ByteReader> definitions;
  std::optional<ByteReader> entities;
  std::optional<ByteReader> camera;
  bool hasMaterials = false;
  bool hasLayers = false;
  bool hasDefinitions = false;
  bool isEntitiesWaiting = false;
  const auto isFirst = [&](bool& seen, std::uint16_t child) {
    if (seen) {
      Warn("model.dat repeats section " + Hex(child) + "; the repeat is skipped");
      return false;
    }
    seen = true;
    return true;
  };
  SKP_RETURN_IF_ERROR(ForEachChild(*root, [&](std::uint16_t child, ByteReader payload) {
    switch (child) {
      case kMaterialsSection:
        if (isFirst(hasMaterials, child)) {
          SKP_RETURN_IF_ERROR(ParseMaterials(payload));
        }
        break;
      case kLayersSection:
        if (isFirst(hasLayers, child)) {
          SKP_RETURN_IF_ERROR(ParseLayers(payload));
        }
        break;
      case kDefinitionsSection:
        if (isFirst(hasDefinitions, child)) {
          if (!hasMaterials || !hasLayers) {
            definitions = payload;
            return Status::Ok();
          }
          SKP_RETURN_IF_ERROR(ParseDefinitions(payload));
        }
        break;
      case kModelEntities:
        if (entities) {
          Warn("model.dat repeats section " + Hex(child) + "; the repeat is skipped");
          break;
        }
        entities = payload;
        if (!hasMaterials || !hasLayers || definitions) {
          isEntitiesWaiting = true;
          return Status::Ok();
        }
        SKP_RETURN_IF_ERROR(ParseEntities(payload));
        break;
      case kCameraSection:
        if (!camera) {
          camera = payload;
        }
        return Status::Ok();
      case kScenesSection:
        if (m_options.diagnostics != nullptr) {
          m_options.diagnostics->scenes = CountScenes(payload);
        }
        break;
      default:
        break;
    }
    Release(payload);
    return Status::Ok();
  }));
  if (!entities) {
    return Corrupt("model.dat has no model entities record (" + Hex(kModelEntities) + ")", 0);
  }
  if (definitions) {
    SKP_RETURN_IF_ERROR(ParseDefinitions(*definitions));
  }
  if (isEntitiesWaiting) {
    SKP_RETURN_IF_ERROR(ParseEntities(*entities));
  }
  if (camera) {
    SKP_RETURN_IF_ERROR(ParseCamera(*camera));
  }
  ResolveInstances();
  if (m_droppedWarnings > 0) {
    m_model.warnings.push_back(std::to_string(m_droppedWarnings) + " further warnings");
  }
  return Status::Ok();
}

Status Parser::ParseEntities(ByteReader section) {
  return ForEachChild(section, [&](std::uint16_t child, ByteReader payload) {
    if (child == kEntityContainer) {
      return ParseContainer(payload, m_model.root, m_pendingRoot);
    }
    return Status::Ok();
  });
}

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
  if (!m_materialIds.emplace(element.id, index).second) {
    Warn("material \"" + material.name + "\" repeats id " + std::to_string(element.id));
  }
  m_model.materials.push_back(std::move(material));
  return Status::Ok();
}

std::string LocalName(const char* name) {
  const std::string_view text(name);
  const std::size_t colon = text.rfind(':');
  return std::string(colon == std::string_view::npos ? text : text.substr(colon + 1));
}

pugi::xml_node FindElement(pugi::xml_node parent, const char* localName) {
  for (pugi::xml_node child : parent.children()) {
    if (child.type() == pugi::node_element && LocalName(child.name()) == localName) {
      return child;
    }
  }
  return {};
}

std::uint8_t ColorComponent(const pugi::xml_node& node, const char* name) {
  const int value = node.attribute(name).as_int(255);
  return static_cast<std::uint8_t>(std::clamp(value, 0, 255));
}

std::string Basename(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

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
  material.opacity = std::isfinite(transparency) ? std::clamp(1.0 - transparency, 0.0, 1.0) : 1.0;

  const pugi::xml_node textureNode = FindElement(node, "texture");
  if (!textureNode) {
    return;
  }
  Texture texture;
  texture.fileName = SanitizeUtf8(textureNode.attribute("textureFilename").as_string(""));
  const double width = textureNode.attribute("xScale").as_double(0.0);
  const double height = textureNode.attribute("yScale").as_double(0.0);
  texture.width = std::isfinite(width) && width > 0.0 ? width : 0.0;
  texture.height = std::isfinite(height) && height > 0.0 ? height : 0.0;
  // The bytes: the image element's path ("./file" in this folder, or rooted
  // at the archive when another material owns them), else the recorded
  // file name in this folder, else any other file of the folder that is
  // not its thumbnail.
  std::vector<std::string> candidates;
  const pugi::xml_node image = FindElement(FindElement(textureNode, "images"), "image");
  if (const std::string path = image.attribute("path").as_string(""); !path.empty()) {
    candidates.push_back(path.starts_with("./") ? prefix + path.substr(2) : path);
  }
  if (!texture.fileName.empty()) {
    candidates.push_back(prefix + Basename(texture.fileName));
  }
  for (const std::string& name : m_archive->GetNames()) {
    if (name.starts_with(prefix) && name.find('/', prefix.size()) == std::string::npos &&
        name != prefix + "material.xml" && !Basename(name).starts_with("thumbnail.")) {
      candidates.push_back(name);
    }
  }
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
  if (texture.imageBytes.empty()) {
    Warn("material \"" + material.name + "\": the texture image is missing");
  }
  material.texture = std::move(texture);
}

Status Parser::ParseLayers(ByteReader section) {
  std::vector<std::pair<std::uint64_t, ModelIndex>> members;
  SKP_RETURN_IF_ERROR(ForEachChild(section, [&](std::uint16_t tag, ByteReader list) {
    if (tag != kLayerList) {
      return Status::Ok();
    }
    return ForEachChild(list, [&](std::uint16_t innerTag, ByteReader inner) {
      if (innerTag == kLayerFolders) {
        return ForEachChild(inner, [&](std::uint16_t rootTag, ByteReader root) {
          return rootTag == kLayerFolder ? ParseLayerFolder(root, kNone, members) : Status::Ok();
        });
      }
      if (innerTag != kLayerListInner) {
        return Status::Ok();
      }
      return ForEachChild(inner, [&](std::uint16_t recordTag, ByteReader record) {
        if (recordTag != kLayerRecord) {
          return Status::Ok();
        }
        Element element;
        Layer layer;
        SKP_RETURN_IF_ERROR(ForEachChild(record, [&](std::uint16_t field, ByteReader payload) {
          if (field == kEntityBase) {
            return ParseEntityBase(payload, element);
          }
          if (field == kLayerName) {
            layer.name = ReadText(payload);
          } else if (field == kLayerHidden && payload.GetRemaining() >= 1) {
            layer.isVisible = *payload.ReadU8() == 0;
          }
          return Status::Ok();
        }));
        const auto index = static_cast<ModelIndex>(m_model.layers.size());
        if (!m_layerIds.emplace(element.id, index).second) {
          Warn("layer \"" + layer.name + "\" repeats id " + std::to_string(element.id));
        }
        m_model.layers.push_back(std::move(layer));
        return Status::Ok();
      });
    });
  }));
  // Folders name their tags by id; the tags are all known now.
  for (const auto& [id, folder] : members) {
    const ModelIndex layer = LookUp(m_layerIds, id, "tag-folder member");
    if (layer != kNone) {
      m_model.layers[static_cast<std::size_t>(layer)].folder = folder;
    }
  }
  return Status::Ok();
}

// A folder record: its entity base, name, hidden flag, the folders inside it
// and the ids of its tags. The root record that holds the top-level folders
// and tags is no folder itself (folder is kNone for it).
Status Parser::ParseLayerFolder(ByteReader record, ModelIndex folder,
                                std::vector<std::pair<std::uint64_t, ModelIndex>>& members) {
  return ForEachChild(record, [&](std::uint16_t field, ByteReader payload) {
    if (folder != kNone) {
      LayerFolder& current = m_model.layerFolders[static_cast<std::size_t>(folder)];
      if (field == kLayerFolderName) {
        current.name = ReadText(payload);
      } else if (field == kLayerFolderHidden && payload.GetRemaining() >= 1) {
        current.isVisible = *payload.ReadU8() == 0;
      }
    }
    if (field == kLayerFolderLayers) {
      // Ids, each after a byte giving its width.
      while (payload.GetRemaining() > 0) {
        const std::size_t width = *payload.ReadU8();
        if (width < 1 || width > 8 || width > payload.GetRemaining()) {
          Warn("tag folder member list ends in a malformed id");
          break;
        }
        members.emplace_back(*payload.ReadUnsigned(width), folder);
      }
    } else if (field == kLayerFolderChildren) {
      return ForEachChild(payload, [&](std::uint16_t tag, ByteReader child) {
        if (tag != kLayerFolder) {
          return Status::Ok();
        }
        const auto index = static_cast<ModelIndex>(m_model.layerFolders.size());
        m_model.layerFolders.push_back({"", true, folder});
        return ParseLayerFolder(child, index, members);
      });
    }
    return Status::Ok();
  });
}

Status Parser::ParseDefinitions(ByteReader section) {
  return ForEachChild(section, [&](std::uint16_t tag, ByteReader list) {
    if (tag != kDefinitionList) {
      return Status::Ok();
    }
    return ForEachChild(list, [&](std::uint16_t innerTag, ByteReader inner) {
      if (innerTag != kDefinitionListInner) {
        return Status::Ok();
      }
      // A definition's bytes can go once it is read, together with its record header and
      // anything between definitions: memory goes back in large pages, which the few bytes
      // between two containers would otherwise keep.
      std::uint64_t readUpTo = inner.GetOffset();
      return ForEachChild(inner, [&](std::uint16_t recordTag, ByteReader record) {
        if (recordTag == kDefinition) {
          SKP_RETURN_IF_ERROR(ParseDefinition(record));
        }
        const std::uint64_t end = record.GetOffset() + record.GetRemaining();
        Release(readUpTo, end);
        readUpTo = end;
        return Status::Ok();
      });
    });
  });
}

Status Parser::ParseDefinition(ByteReader record) {
  Definition definition;
  PendingContainer pending;
  bool hasContainer = false;
  SKP_RETURN_IF_ERROR(ForEachChild(record, [&](std::uint16_t tag, ByteReader payload) {
    switch (tag) {
      case kEntityContainer:
        hasContainer = true;
        return ParseContainer(payload, definition, pending);
      case kDefinitionName:
        definition.name = ReadText(payload);
        break;
      case kDefinitionKind:
        // u32 in the files seen; read whatever width is there.
        if (payload.GetRemaining() >= 1) {
          const std::uint64_t kind =
              *payload.ReadUnsigned(std::min<std::size_t>(payload.GetRemaining(), 8));
          definition.kind = kind == 1
                                ? DefinitionKind::kGroup
                                : (kind == 2 ? DefinitionKind::kImage : DefinitionKind::kComponent);
        }
        break;
      default:
        break;
    }
    return Status::Ok();
  }));
  if (!hasContainer) {
    Warn("definition \"" + definition.name + "\" has no entity container; it is skipped");
    return Status::Ok();
  }
  const auto index = static_cast<ModelIndex>(m_model.definitions.size());
  if (!m_definitionIds.emplace(pending.id, index).second) {
    Warn("definition \"" + definition.name + "\" repeats id " + std::to_string(pending.id));
  }
  m_model.definitions.push_back(std::move(definition));
  m_pendingDefinitions.push_back(std::move(pending));
  return Status::Ok();
}

Status Parser::ParseContainer(ByteReader record, Definition& definition,
                              PendingContainer& pending) {
  ContainerTables tables;
  IdTable<Vec3>& vertices = tables.vertices;
  m_pendingEdges.clear();
  m_faceEdges.clear();
  // Faces refer to edges and edges to vertices; the pools come in that order
  // in every file seen, and then each face is parsed as the walk reaches it.
  // Faces met before both other pools wait until the walk is done.
  bool hasVertexPool = false;
  bool hasEdgePool = false;
  std::vector<ByteReader> waitingFaces;
  // The bytes up to the end of each pool item read can go, unless faces
  // wait to be read at the end. A release every megabyte keeps the calls
  // few.
  constexpr std::uint64_t kReleaseStep = std::uint64_t{1} << 20;
  std::optional<std::uint64_t> released;
  const auto releaseThrough = [&](const ByteReader& item) {
    const std::uint64_t end = item.GetOffset() + item.GetRemaining();
    if (!released) {
      released = item.GetOffset();
    }
    if (waitingFaces.empty() && end >= *released + kReleaseStep) {
      Release(*released, end);
      released = end;
    }
  };
  const auto parseFace = [&](const ByteReader& face) {
    SKP_RETURN_IF_ERROR(ParseFace(face, tables, definition));
    releaseThrough(face);
    return Status::Ok();
  };
  SKP_RETURN_IF_ERROR(ForEachChild(record, [&](std::uint16_t tag, ByteReader pool) {
    switch (tag) {
      case kDrawingElement: {
        Element element;
        SKP_RETURN_IF_ERROR(ParseElement(pool, element));
        pending.id = element.id;
        return Status::Ok();
      }
      case kVertexPool: {
        if (tables.isResolved) {
          Warn("a vertex pool after the faces of its container is skipped");
          return Status::Ok();
        }
        hasVertexPool = true;
        vertices.Reserve(pool.GetRemaining() / kMinVertexBytes);
        return ForEachChild(pool, [&](std::uint16_t itemTag, ByteReader item) {
          if (itemTag != kVertex) {
            return Status::Ok();
          }
          Element element;
          std::optional<Vec3> point;
          for (Fields fields(*this, item); fields.Next();) {
            if (fields.GetTag() == kEntityBase) {
              SKP_RETURN_IF_ERROR(ParseEntityBase(fields.GetPayload(), element));
            } else if (fields.GetTag() == kVertexPoint) {
              auto value = ReadVec3(fields.GetPayload());
              SKP_RETURN_IF_ERROR(value);
              point = *value;
            }
          }
          if (point) {
            vertices.Add(element.id, *point);
          } else {
            Warn("vertex " + std::to_string(element.id) + " has no position");
          }
          releaseThrough(item);
          return Status::Ok();
        });
      }
      case kEdgePool: {
        if (tables.isResolved) {
          Warn("an edge pool after the faces of its container is skipped");
          return Status::Ok();
        }
        hasEdgePool = true;
        tables.edgeIds.Reserve(pool.GetRemaining() / kMinEdgeBytes);
        return ForEachChild(pool, [&](std::uint16_t itemTag, ByteReader item) {
          if (itemTag != kEdge) {
            return Status::Ok();
          }
          Element element;
          std::optional<std::uint64_t> start;
          std::optional<std::uint64_t> end;
          for (Fields fields(*this, item); fields.Next();) {
            const std::uint16_t field = fields.GetTag();
            if (field == kDrawingElement) {
              SKP_RETURN_IF_ERROR(ParseElement(fields.GetPayload(), element));
            } else if (field == kEdgeStart || field == kEdgeEnd) {
              auto id = ReadId(fields.GetPayload());
              SKP_RETURN_IF_ERROR(id);
              (field == kEdgeStart ? start : end) = *id;
            }
          }
          if (start && end) {
            tables.edgeIds.Add(element.id, {*start, *end});
            if (m_options.readEdges) {
              m_pendingEdges.push_back({element.id, *start, *end, element.layer, element.flags});
            }
          }
          releaseThrough(item);
          return Status::Ok();
        });
      }
      case kFacePool: {
        const bool isReady = hasVertexPool && hasEdgePool;
        if (isReady && !tables.isResolved) {
          tables.Resolve(m_options.readEdges);
        }
        // Each corner of a face is one use of an edge, and an edge of a
        // surface bounds two faces at most: twice the edges is what the
        // corners come to, and a face has three at least. Room for that
        // saves copying arrays of millions of elements as they grow; a
        // container beyond it grows them as usual.
        const std::size_t edgeCount =
            tables.isResolved ? tables.edges.GetCount() : tables.edgeIds.GetCount();
        definition.points.reserve(definition.points.size() + 2 * edgeCount);
        definition.faces.reserve(definition.faces.size() + 2 * edgeCount / 3);
        definition.rings.reserve(definition.rings.size() + 2 * edgeCount / 3);
        return ForEachChild(pool, [&](std::uint16_t itemTag, ByteReader item) {
          if (itemTag != kFace) {
            return Status::Ok();
          }
          if (isReady) {
            return parseFace(item);
          }
          waitingFaces.push_back(item);
          return Status::Ok();
        });
      }
      case kInstancePool:
        return ForEachChild(pool, [&](std::uint16_t itemTag, ByteReader item) {
          return itemTag == kInstance ? ParseInstance(item, pending.instances) : Status::Ok();
        });
      case kGroupPool:
      case kImagePool: {
        const std::uint16_t wrapper = tag == kGroupPool ? kGroupWrapper : kImageWrapper;
        auto& into = tag == kGroupPool ? pending.groups : pending.images;
        return ForEachChild(pool, [&](std::uint16_t itemTag, ByteReader item) {
          if (itemTag != wrapper) {
            return Status::Ok();
          }
          return ForEachChild(item, [&](std::uint16_t innerTag, ByteReader inner) {
            return innerTag == kInstance ? ParseInstance(inner, into) : Status::Ok();
          });
        });
      }
      default:
        return Status::Ok();
    }
  }));
  if (!tables.isResolved) {
    tables.Resolve(m_options.readEdges);
  }
  for (const ByteReader& face : waitingFaces) {
    SKP_RETURN_IF_ERROR(parseFace(face));
  }
  Release(record);
  if (m_options.readEdges) {
    BuildEdges(vertices, definition);
  }
  return Status::Ok();
}

void Parser::BuildEdges(const IdTable<Vec3>& vertices, Definition& definition) {
  std::sort(m_faceEdges.begin(), m_faceEdges.end());
  definition.edges.reserve(definition.edges.size() + m_pendingEdges.size());
  for (const PendingEdge& pending : m_pendingEdges) {
    const Vec3* start = vertices.Find(pending.start);
    const Vec3* end = vertices.Find(pending.end);
    if (start == nullptr || end == nullptr) {
      Warn("edge " + std::to_string(pending.id) + " uses an unknown vertex; it is skipped");
      continue;
    }
    Edge edge;
    edge.start = *start;
    edge.end = *end;
    edge.layer = LookUp(m_layerIds, pending.layer, "layer");
    edge.isHidden = (pending.flags & kFlagHidden) != 0;
    edge.isSoft = (pending.flags & kFlagSoft) != 0;
    edge.isSmooth = (pending.flags & kFlagSmooth) != 0;
    edge.boundsFace = std::binary_search(m_faceEdges.begin(), m_faceEdges.end(), pending.id);
    definition.edges.push_back(edge);
  }
  m_pendingEdges.clear();
  m_faceEdges.clear();
}

void Parser::Release(std::uint64_t begin, std::uint64_t end) {
  if (m_source != nullptr && begin < end) {
    m_source->Release(static_cast<std::size_t>(begin), static_cast<std::size_t>(end));
  }
}

Status Parser::ParseEntityBase(ByteReader record, Element& element) {
  for (Fields fields(*this, record); fields.Next();) {
    if (fields.GetTag() == kPersistentId) {
      auto id = ReadId(fields.GetPayload());
      SKP_RETURN_IF_ERROR(id);
      element.id = *id;
    } else if (fields.GetTag() == kAttributeBlock) {
      // The texture placement sits beside the attribute dictionaries:
      // 0x05DD > 0x36B1 > 0x36B2 > 0x2710.
      SKP_RETURN_IF_ERROR(
          ForEachChild(fields.GetPayload(), [&](std::uint16_t setsTag, ByteReader sets) {
            if (setsTag != kAttributeSets) {
              return Status::Ok();
            }
            return ForEachChild(sets, [&](std::uint16_t listTag, ByteReader list) {
              if (listTag != kAttributeSetList) {
                return Status::Ok();
              }
              return ForEachChild(list, [&](std::uint16_t itemTag, ByteReader item) {
                return itemTag == kPlacement ? ParsePlacement(item, element) : Status::Ok();
              });
            });
          }));
    }
  }
  return Status::Ok();
}

Status Parser::ParsePlacement(ByteReader record, Element& element) {
  return ForEachChild(record, [&](std::uint16_t tag, ByteReader side) {
    if (tag != kPlacementFront && tag != kPlacementBack) {
      return Status::Ok();
    }
    auto& target = tag == kPlacementFront ? element.frontPlacement : element.backPlacement;
    return ForEachChild(side, [&](std::uint16_t sideTag, ByteReader payload) {
      if (sideTag != kPlacementSide) {
        return Status::Ok();
      }
      TexturePlacement placement;
      SKP_RETURN_IF_ERROR(ParsePlacementSide(payload, placement));
      target = placement;
      return Status::Ok();
    });
  });
}

Status Parser::ParsePlacementSide(ByteReader record, TexturePlacement& placement) {
  return ForEachChild(record, [&](std::uint16_t tag, ByteReader payload) {
    if (tag == kPlacementFlags && payload.GetRemaining() >= 1) {
      const std::uint8_t flags = *payload.ReadU8();
      placement.isPositioned = (flags & 1) != 0;
      placement.isProjected = (flags & 2) != 0;
    } else if (tag == kPlacementMatrix) {
      std::array<double, 9> matrix{};
      for (double& value : matrix) {
        auto number = payload.ReadF64();
        SKP_RETURN_IF_ERROR(number);
        value = *number;
      }
      if (std::all_of(matrix.begin(), matrix.end(), [](double v) { return std::isfinite(v); })) {
        placement.matrix = matrix;
      } else {
        Warn("a texture placement with non-finite values is ignored");
        placement.isPositioned = false;
      }
    } else if (tag == kPlacementProjection && payload.GetRemaining() >= 24) {
      // The direction a projected texture was projected along (the normal of the face it was
      // placed on); zero for other sides.
      std::array<double, 3> direction{};
      for (double& value : direction) {
        value = *payload.ReadF64();
      }
      if (std::all_of(direction.begin(), direction.end(),
                      [](double v) { return std::isfinite(v); })) {
        placement.projection = {direction[0], direction[1], direction[2]};
      }
    }
    return Status::Ok();
  });
}

Status Parser::ParseElement(ByteReader record, Element& element) {
  for (Fields fields(*this, record); fields.Next();) {
    const std::uint16_t tag = fields.GetTag();
    ByteReader& payload = fields.GetPayload();
    switch (tag) {
      case kEntityBase:
        SKP_RETURN_IF_ERROR(ParseEntityBase(payload, element));
        break;
      case kElementMaterial:
      case kElementLayer: {
        auto id = ReadId(payload);
        SKP_RETURN_IF_ERROR(id);
        (tag == kElementMaterial ? element.material : element.layer) = *id;
        break;
      }
      case kElementFlags:
        if (payload.GetRemaining() >= 1) {
          element.flags = *payload.ReadU8();
        }
        break;
      default:
        break;
    }
  }
  return Status::Ok();
}

Status Parser::ParseFace(ByteReader record, const ContainerTables& tables, Definition& definition) {
  Element element;
  std::optional<std::uint64_t> backMaterial;
  std::optional<Vec3> normal;
  m_faceCoedges.clear();
  m_faceLoopEnds.clear();
  const std::uint64_t faceOffset = record.GetOffset();
  for (Fields fields(*this, record); fields.Next();) {
    ByteReader& payload = fields.GetPayload();
    switch (fields.GetTag()) {
      case kDrawingElement:
        SKP_RETURN_IF_ERROR(ParseElement(payload, element));
        break;
      case kFaceBackMaterial: {
        auto id = ReadId(payload);
        SKP_RETURN_IF_ERROR(id);
        backMaterial = *id;
        break;
      }
      case kFacePlane: {
        // 32 bytes (normal, then d) normally; 24 bytes (normal only) seen too.
        auto value = ReadVec3(payload);
        SKP_RETURN_IF_ERROR(value);
        normal = *value;
        break;
      }
      case kFaceLoops:
        SKP_RETURN_IF_ERROR(ParseLoops(payload));
        break;
      default:
        break;
    }
  }
  // Made only for a warning: most faces need none.
  const auto where = [&] {
    return "face " + std::to_string(element.id) + " at model.dat offset " +
           std::to_string(faceOffset);
  };
  if (!normal || m_faceLoopEnds.empty()) {
    Warn(where() + " has no plane or no loops; it is skipped");
    return Status::Ok();
  }
  Face face;
  face.normal = *normal;
  face.firstRing = static_cast<std::uint32_t>(definition.rings.size());
  const std::size_t firstPoint = definition.points.size();
  const auto skip = [&](const std::string& why) {
    definition.points.resize(firstPoint);
    definition.rings.resize(face.firstRing);
    Warn(where() + why + "; it is skipped");
    return Status::Ok();
  };
  std::size_t loopBegin = 0;
  for (const std::size_t loopEnd : m_faceLoopEnds) {
    const std::size_t first = definition.points.size();
    // Each coedge contributes its edge's start vertex, or its end vertex
    // when it runs the edge backwards.
    const std::span<const Coedge> loop(m_faceCoedges.data() + loopBegin, loopEnd - loopBegin);
    loopBegin = loopEnd;
    for (const Coedge& coedge : loop) {
      const auto edge = tables.edges.IndexOf(coedge.edge);
      if (!edge) {
        return skip(" uses unknown edge " + std::to_string(coedge.edge));
      }
      const ContainerTables::EdgeEnds& ends = tables.edges.At(*edge);
      const std::uint32_t vertex = coedge.isReversed ? ends.end : ends.start;
      if (vertex == ContainerTables::kUnknown) {
        const auto unknown = std::lower_bound(
            tables.unknownEnds.begin(), tables.unknownEnds.end(), *edge,
            [](const auto& entry, std::size_t index) { return entry.first < index; });
        const std::uint64_t vertexId =
            coedge.isReversed ? unknown->second.second : unknown->second.first;
        return skip(" uses unknown vertex " + std::to_string(vertexId));
      }
      definition.points.push_back(tables.vertices.At(vertex));
    }
    if (!EndRing(definition, first)) {
      return Corrupt(where() + " does not fit: the container holds more than 2^32 ring points",
                     faceOffset);
    }
  }
  face.ringCount = static_cast<std::uint32_t>(definition.rings.size() - face.firstRing);
  face.frontMaterial = LookUp(m_materialIds, element.material, "material");
  face.backMaterial = LookUp(m_materialIds, backMaterial, "material");
  face.layer = LookUp(m_layerIds, element.layer, "layer");
  face.isHidden = (element.flags & kFlagHidden) != 0;
  face.frontPlacement = AddPlacement(element.frontPlacement);
  face.backPlacement = AddPlacement(element.backPlacement);
  definition.faces.push_back(face);
  return Status::Ok();
}

Status Parser::ParseLoops(ByteReader record) {
  for (Fields loops(*this, record); loops.Next();) {
    if (loops.GetTag() != kLoop) {
      continue;
    }
    for (Fields lists(*this, loops.GetPayload()); lists.Next();) {
      if (lists.GetTag() != kLoopCoedges) {
        continue;
      }
      for (Fields coedges(*this, lists.GetPayload()); coedges.Next();) {
        if (coedges.GetTag() != kCoedge) {
          continue;
        }
        Coedge coedge;
        bool hasEdge = false;
        for (Fields fields(*this, coedges.GetPayload()); fields.Next();) {
          ByteReader& value = fields.GetPayload();
          if (fields.GetTag() == kCoedgeEdge) {
            auto id = ReadId(value);
            SKP_RETURN_IF_ERROR(id);
            coedge.edge = *id;
            hasEdge = true;
          } else if (fields.GetTag() == kCoedgeReversed && value.GetRemaining() >= 1) {
            coedge.isReversed = *value.ReadU8() != 0;
          }
        }
        if (hasEdge) {
          m_faceCoedges.push_back(coedge);
          if (m_options.readEdges) {
            m_faceEdges.push_back(coedge.edge);
          }
        }
      }
    }
    m_faceLoopEnds.push_back(m_faceCoedges.size());
  }
  return Status::Ok();
}

ModelIndex Parser::AddPlacement(const std::optional<TexturePlacement>& placement) {
  if (!placement) {
    return kNone;
  }
  // model.dat is at most 4 GiB and a placement takes over 72 bytes of it,
  // so the index fits.
  m_model.placements.push_back(*placement);
  return static_cast<ModelIndex>(m_model.placements.size() - 1);
}

Status Parser::ParseInstance(ByteReader record, std::vector<PendingInstance>& into) {
  Element element;
  PendingInstance pending;
  bool hasDefinition = false;
  bool hasTransform = false;
  std::array<double, 13> values{};
  SKP_RETURN_IF_ERROR(ForEachChild(record, [&](std::uint16_t tag, ByteReader payload) {
    switch (tag) {
      case kDrawingElement:
        return ParseElement(payload, element);
      case kInstanceName:
        pending.instance.name = ReadText(payload);
        return Status::Ok();
      case kInstanceTransform:
        for (double& value : values) {
          auto number = payload.ReadF64();
          SKP_RETURN_IF_ERROR(number);
          value = *number;
        }
        hasTransform = true;
        return Status::Ok();
      case kInstanceDefinition: {
        auto id = ReadId(payload);
        SKP_RETURN_IF_ERROR(id);
        pending.definitionId = *id;
        hasDefinition = true;
        return Status::Ok();
      }
      default:
        return Status::Ok();
    }
  }));
  if (!hasDefinition) {
    Warn("instance " + std::to_string(element.id) + " names no definition; it is skipped");
    return Status::Ok();
  }
  if (hasTransform) {
    // Rows of R in m0..m8, translation in m9..m11, and m12 = 1/w of
    // SketchUp's homogeneous matrix: folding it in gives an affine matrix.
    const double scale = values[12];
    if (!std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); }) ||
        scale == 0.0) {
      Warn("instance " + std::to_string(element.id) + " has a broken transform; it is skipped");
      return Status::Ok();
    }
    auto& matrix = pending.instance.transform;
    for (std::size_t row = 0; row < 3; ++row) {
      for (std::size_t column = 0; column < 3; ++column) {
        matrix[4 * column + row] = values[3 * row + column] * scale;
      }
      matrix[12 + row] = values[9 + row] * scale;
    }
  }
  pending.instance.material = LookUp(m_materialIds, element.material, "material");
  pending.instance.layer = LookUp(m_layerIds, element.layer, "layer");
  pending.instance.isHidden = (element.flags & 1) != 0;
  into.push_back(std::move(pending));
  return Status::Ok();
}

Status Parser::ParseCamera(ByteReader section) {
  return ForEachChild(section, [&](std::uint16_t tag, ByteReader record) {
    if (tag != kCamera) {
      return Status::Ok();
    }
    Camera camera;
    bool hasEye = false;
    bool hasTarget = false;
    SKP_RETURN_IF_ERROR(ForEachChild(record, [&](std::uint16_t field, ByteReader payload) {
      switch (field) {
        case kCameraEye:
        case kCameraTarget:
        case kCameraUp: {
          auto value = ReadVec3(payload);
          SKP_RETURN_IF_ERROR(value);
          (field == kCameraEye ? camera.eye
                               : (field == kCameraTarget ? camera.target : camera.up)) = *value;
          hasEye = hasEye || field == kCameraEye;
          hasTarget = hasTarget || field == kCameraTarget;
          return Status::Ok();
        }
        case kCameraPerspective:
          if (payload.GetRemaining() >= 1) {
            camera.isPerspective = *payload.ReadU8() != 0;
          }
          return Status::Ok();
        case kCameraFieldOfView:
        case kCameraOrthographicHeight: {
          auto value = payload.ReadF64();
          SKP_RETURN_IF_ERROR(value);
          (field == kCameraFieldOfView ? camera.fieldOfView : camera.orthographicHeight) = *value;
          return Status::Ok();
        }
        default:
          return Status::Ok();
      }
    }));
    if (hasEye && hasTarget) {
      m_model.camera = camera;
    }
    return Status::Ok();
  });
}

void Parser::ResolveInstances() {
  auto resolve = [&](std::vector<PendingInstance>& pending, std::vector<Instance>& into) {
    into.reserve(pending.size());
    for (PendingInstance& item : pending) {
      const auto found = m_definitionIds.find(item.definitionId);
      if (found == m_definitionIds.end()) {
        Warn("an instance places unknown definition " + std::to_string(item.definitionId) +
             "; it is skipped");
        continue;
      }
      item.instance.definition = found->second;
      into.push_back(std::move(item.instance));
    }
  };
  auto resolveContainer = [&](PendingContainer& pending, Definition& definition) {
    resolve(pending.instances, definition.instances);
    resolve(pending.groups, definition.groups);
    resolve(pending.images, definition.images);
  };
  for (std::size_t i = 0; i < m_pendingDefinitions.size(); ++i) {
    resolveContainer(m_pendingDefinitions[i], m_model.definitions[i]);
  }
  resolveContainer(m_pendingRoot, m_model.root);
}

}  // namespace

Status ParseModelRecords(std::span<const std::byte> modelDat, const ZipArchive* archive,
                         Model& model, const ReadOptions& options) {
  Parser parser(archive, model, options);
  return parser.Run(modelDat);
}

Result<Model> ParseModern(std::span<const std::byte> bytes, const FileHeader& header,
                          const ReadOptions& options) {
  // The archive begins at the first local header after the version record
  // (right after the 13-byte "VFF" block in every file seen); its directory
  // offsets count from there.
  static constexpr std::byte kLocalHeader[] = {std::byte{'P'}, std::byte{'K'}, std::byte{3},
                                               std::byte{4}};
  if (header.bodyOffset > bytes.size()) {
    return Corrupt("the header runs past the end of the file", bytes.size());
  }
  const auto body = bytes.subspan(header.bodyOffset);
  const auto found =
      std::search(body.begin(), body.end(), std::begin(kLocalHeader), std::end(kLocalHeader));
  if (found == body.end()) {
    return Corrupt("no ZIP archive follows the header", header.bodyOffset);
  }
  const auto zipOffset = header.bodyOffset + static_cast<std::size_t>(found - body.begin());
  auto archive = ZipArchive::Open(bytes.subspan(zipOffset), zipOffset);
  SKP_RETURN_IF_ERROR(archive);
  if (options.diagnostics != nullptr) {
    options.diagnostics->entries = archive->GetNames();
  }
  auto modelDat = archive->OpenLarge("model.dat");
  if (!modelDat.IsOk()) {
    const Status& status = modelDat.GetStatus();
    return Status(status.GetCode() == StatusCode::kNoData ? StatusCode::kCorrupt : status.GetCode(),
                  "reading model.dat: " + status.GetMessage(), status.GetOffset());
  }
  Model model;
  model.versionText = header.versionText;
  model.majorVersion = header.majorVersion;
  Parser parser(&*archive, model, options);
  parser.ReadAsInflated(modelDat->get());
  const Status status = parser.Run((*modelDat)->GetSpan());
  if (!status.IsOk()) {
    if (options.diagnostics != nullptr) {
      options.diagnostics->warnings = model.warnings;
    }
    return Status(status.GetCode(), "model.dat: " + status.GetMessage(), status.GetOffset());
  }
  // A walk cut short by damaged records stops inflating early; the rest is
  // inflated for the archive's own checks (size and checksum), which fail
  // the read as they did when the entry was inflated whole.
  const Status rest = (*modelDat)->FillTo((*modelDat)->GetSpan().size());
  if (!rest.IsOk()) {
    return Status(rest.GetCode(), "reading model.dat: " + rest.GetMessage(), rest.GetOffset());
  }
  // Material images that failed to inflate are only warnings, but one
  // refused for the archive's total limit means the file claims far more
  // than it holds.
  if (archive->IsExhausted()) {
    return Corrupt("the archive's entries would inflate beyond " +
                       std::to_string(archive->GetTotalLimit()) +
                       " bytes in total (entries read again by several materials count each time)",
                   zipOffset);
  }
  return model;
}

}  // namespace skp
