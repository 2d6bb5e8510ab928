#pragma once

// The modern parser's insides, shared by the files that read each family of
// model.dat's records:
//   ModernRecords.cpp     the record walk: warnings, ids, texts, and the
//                         bytes inflated and released as the walk goes
//   ModernGeometry.cpp    a container's vertex, edge and face pools, the
//                         drawing elements and texture placements they hold
//   ModernComponents.cpp  definitions, instances, groups and images
//   ModernMaterials.cpp   materials, their XML and texture bytes
//   ModernLayers.cpp      tags and tag folders
//   ModernParser.cpp      the document: the root's sections, the camera,
//                         and the archive model.dat is read from
// Nothing here is part of the library's surface; ParseModern is.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "skpreader/ByteReader.h"
#include "skpreader/Model.h"
#include "skpreader/ModernParser.h"
#include "skpreader/Status.h"
#include "skpreader/Text.h"
#include "skpreader/ZipArchive.h"

namespace skp::modern {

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

// A tag as four hexadecimal digits, for messages.
std::string Hex(std::uint16_t tag);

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
  // instead of halving its way through millions. The slots then answer every
  // look-up and the ids go. The table must be finished.
  void IndexDensely() {
    if (m_ids.size() < kDenseMinimum ||
        m_ids.back() - m_ids.front() >= kDenseSpread * m_ids.size()) {
      return;
    }
    m_firstId = m_ids.front();
    m_slots.assign(static_cast<std::size_t>(m_ids.back() - m_firstId + 1), kNoSlot);
    for (std::size_t i = 0; i < m_ids.size(); ++i) {
      m_slots[static_cast<std::size_t>(m_ids[i] - m_firstId)] = static_cast<std::uint32_t>(i);
    }
    LargeVector<std::uint64_t>().swap(m_ids);
  }
  // The index of the id's value, or nothing. hint: where the id is likely
  // to be (files name neighbouring entries one after another); checked
  // with the entry after it before the search.
  std::optional<std::size_t> IndexOf(std::uint64_t id, std::size_t hint = 0) const {
    if (!m_slots.empty()) {
      const std::uint64_t slot = id - m_firstId;
      if (id < m_firstId || slot >= m_slots.size() || m_slots[slot] == kNoSlot) {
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
  // The id at index, before the table is densely indexed.
  std::uint64_t IdAt(std::size_t index) const { return m_ids[index]; }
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
    out.m_slots = std::move(m_slots);
    out.m_firstId = m_firstId;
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
  std::uint64_t m_firstId = 0;         // the id of the first slot
  bool m_isSorted = true;
};

// An edge's vertex ids, as its record names them.
using EdgeIds = std::pair<std::uint64_t, std::uint64_t>;

// What faces look up in one container: once the vertex and edge pools are
// read, each edge names the index of its vertices' positions instead of
// their ids (16 bytes an edge instead of 24), and the vertex ids can go.
// When the vertex pool comes first, as in every file seen, each edge is
// resolved as it is read and its vertex ids are never kept.
struct ContainerTables {
  static constexpr std::uint32_t kUnknown = std::numeric_limits<std::uint32_t>::max();
  struct EdgeEnds {
    std::uint32_t start = kUnknown;
    std::uint32_t end = kUnknown;
  };
  IdTable<Vec3> vertices;
  IdTable<EdgeIds> edgeIds;  // while the pools are read
  IdTable<EdgeEnds> edges;   // from then on, or as read (see AddResolvedEdge)
  // The edges with an unknown vertex id by edge id, in the order read, for
  // warnings; sorted by Resolve.
  std::vector<std::pair<std::uint64_t, EdgeIds>> unknownEnds;
  bool isResolved = false;
  // Whether edges go straight into edges: the vertices were complete when
  // the first edge came.
  bool resolvesEdgesAsRead = false;

  // Whether the next edge can be resolved as it is read; if so, the vertex
  // table is finished for the look-ups.
  bool BeginResolvedEdges();
  // An edge read while the vertices are complete.
  void AddResolvedEdge(std::uint64_t id, const EdgeIds& ends);
  // Turns edge ids into vertex indices; keepVertexIds: whether vertex ids
  // are looked up afterwards.
  void Resolve(bool keepVertexIds);
  // The vertex ids of an edge with an unknown vertex.
  const EdgeIds& GetUnknownEnds(std::uint64_t edgeId) const;

 private:
  std::uint32_t IndexOfVertex(std::uint64_t id);
  std::size_t m_vertexHint = 0;
};

// Records whose children the parse walks one by one. Their payloads are
// inflated as the walk reaches each child; every other record is inflated
// whole before it is read, so that reads of its leaves never need care.
inline bool IsWalkedContainer(std::uint16_t tag) {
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

// One container's walk through its pools. Faces refer to edges and edges to
// vertices; the pools come in that order in every file seen, and then each
// face is parsed as the walk reaches it. Faces met before both other pools
// wait until the walk is done.
struct ContainerWalk {
  ContainerTables tables;
  bool hasVertexPool = false;
  bool hasEdgePool = false;
  std::vector<ByteReader> waitingFaces;
  // Where the bytes not yet released begin.
  std::optional<std::uint64_t> released;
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
  // The geometry pools of a container, in ModernGeometry.cpp.
  Status ParseVertexPool(ByteReader pool, ContainerWalk& walk);
  Status ParseEdgePool(ByteReader pool, ContainerWalk& walk);
  Status ParseFacePool(ByteReader pool, ContainerWalk& walk, Definition& definition);
  Status ParseWalkedFace(const ByteReader& face, ContainerWalk& walk, Definition& definition);
  // Releases the bytes of the container read up to the end of item, a
  // megabyte at a time, unless faces wait.
  void ReleaseThrough(ContainerWalk& walk, const ByteReader& item);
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
  // The corners of the container's faces, ring after ring, as indices of
  // their vertices: the points they stand for (six times the size) are made
  // once the faces are read and the edges have gone. The first corner
  // becomes the definition's point m_firstCornerPoint.
  LargeVector<std::uint32_t> m_corners;
  std::size_t m_firstCornerPoint = 0;
  // Appends the corners' points to the definition's and frees the corners.
  void MakePoints(const IdTable<Vec3>& vertices, Definition& definition);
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

// Ids are unsigned integers exactly as wide as their payload (1 to 8 bytes).
inline Result<std::uint64_t> Parser::ReadId(ByteReader& payload) {
  const std::size_t width = payload.GetRemaining();
  if (width < 1 || width > 8) [[unlikely]] {
    return BadId(payload);
  }
  return payload.ReadUnsigned(width);
}

inline ModelIndex Parser::LookUp(const std::unordered_map<std::uint64_t, ModelIndex>& ids,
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

inline Result<Vec3> ReadVec3(ByteReader& payload) {
  Vec3 value;
  for (double* component : {&value.x, &value.y, &value.z}) {
    auto number = payload.ReadF64();
    SKP_RETURN_IF_ERROR(number);
    *component = *number;
  }
  return value;
}

// A text payload, as UTF-8.
std::string ReadText(ByteReader& payload);

}  // namespace skp::modern
