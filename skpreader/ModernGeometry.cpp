/*
 * Reads a container's vertex, edge and face pools into ContainerTables and turns its faces into
 * rings of points in a Definition. Vertices are stored by id. Edges keep their two vertex ids
 * until Resolve, or BeginResolvedEdges when vertices come first, maps them to dense vertex
 * indices; ends that name no vertex are recorded in unknownEnds. Each face turns its coedges into
 * vertex indices in m_corners and rings over the points that MakePoints later copies in that same
 * order, with ring starts counted from m_firstCornerPoint. Faces met before both vertex and edge
 * pools wait in ContainerWalk and are parsed after resolution, and pool bytes are released as
 * items are consumed unless faces wait.
 */
#include "skpreader/ModernParserInternals.h"
#include "skpreader/PlainRecords.h"

namespace skp::modern {

// The fewest bytes a vertex (a header and its point) and an edge (a header
// and two one-byte ids) take: pool sizes over these bound the entries, to
// size the tables before the pool is read. Pages of the bound that no entry
// reaches are never touched.
constexpr std::size_t kMinVertexBytes = kRecordHeaderSize + kRecordHeaderSize + 24;
constexpr std::size_t kMinEdgeBytes = kRecordHeaderSize + 2 * (kRecordHeaderSize + 1);

// Looks the id up in the finished vertex table, passing the last hit as a hint, and returns
// kUnknown when the id is absent.
std::uint32_t ContainerTables::IndexOfVertex(std::uint64_t id) {
  // Vertex tables hold far fewer than 2^32 entries: each vertex takes more
  // than 30 bytes of a model.dat of at most 4 GiB.
  const auto index = vertices.IndexOf(id, m_vertexHint);
  // A miss leaves the hint at the last found index rather than resetting it.
  m_vertexHint = index.value_or(m_vertexHint);
  return index ? static_cast<std::uint32_t>(*index) : kUnknown;
}

// Switches edge parsing to resolve each edge as it is read, which is possible only when no edge
// was buffered yet and vertices exist. The vertex table is finished and densely indexed first so
// IndexOfVertex can answer. Once on, the mode stays on, and ParseVertexPool then skips further
// vertex pools, since edges already resolved would not see them.
bool ContainerTables::BeginResolvedEdges() {
  if (!resolvesEdgesAsRead && edgeIds.GetCount() == 0 && vertices.GetCount() > 0) {
    vertices.Finish();
    vertices.IndexDensely();
    resolvesEdgesAsRead = true;
  }
  return resolvesEdgesAsRead;
}

// Stores the edge with its ends as vertex indices. An end naming no known vertex stays kUnknown in
// the table, and the raw ids go to unknownEnds under the edge id, so a face using that end can
// report which vertex was missing.
void ContainerTables::AddResolvedEdge(std::uint64_t id, const EdgeIds& ends) {
  const EdgeEnds resolved{IndexOfVertex(ends.first), IndexOfVertex(ends.second)};
  if (resolved.start == kUnknown || resolved.end == kUnknown) {
    unknownEnds.emplace_back(id, ends);
  }
  edges.Add(id, resolved);
}

// Maps buffered edge ids to vertex indices, unless edges were resolved as read, and leaves the
// tables ready for face lookups. ParseFacePool calls it once both pools are seen, and
// ParseContainer calls it at the end otherwise. keepVertexIds keeps the vertex ids that BuildEdges
// needs to find edge ends by id.
void ContainerTables::Resolve(bool keepVertexIds) {
  if (resolvesEdgesAsRead) {
    edges.Finish();
  } else {
    vertices.Finish();
    vertices.IndexDensely();
    edgeIds.Finish();
    // The counter is taken as the edge's position in the table; unknownEnds holds that position
    // until the loop below swaps in the edge id with IdAt.
    std::size_t edge = 0;
    edges = edgeIds.Take([&](const EdgeIds& ends) {
      const EdgeEnds resolved{IndexOfVertex(ends.first), IndexOfVertex(ends.second)};
      if (resolved.start == kUnknown || resolved.end == kUnknown) {
        unknownEnds.emplace_back(edge, ends);
      }
      ++edge;
      return resolved;
    });
    // Example: if the third edge has an unknown end, its entry starts as 2 and becomes
    // edges.IdAt(2).
    for (auto& unknown : unknownEnds) {
      unknown.first = edges.IdAt(static_cast<std::size_t>(unknown.first));
    }
  }
  // A repeated edge id keeps its last ends, as the edge table does.
  std::stable_sort(unknownEnds.begin(), unknownEnds.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  // Without readEdges no later step looks vertices up by id; MakePoints only needs indices.
  if (!keepVertexIds) {
    vertices.ReleaseIds();
  }
  // Faces name their edges in no order the table could follow.
  edges.IndexDensely();
  // From here on, later vertex or edge pools in this container are skipped with a warning.
  isResolved = true;
}

// Returns the raw vertex ids of an edge whose table ends hold kUnknown. upper_bound finds the
// first entry past edgeId, and the one before it is the last entry with that id. ParseFace calls
// this only for an edge it found with a kUnknown end, which AddResolvedEdge or Resolve recorded
// here.
const EdgeIds& ContainerTables::GetUnknownEnds(std::uint64_t edgeId) const {
  const auto after =
      std::upper_bound(unknownEnds.begin(), unknownEnds.end(), edgeId,
                       [](std::uint64_t id, const auto& entry) { return id < entry.first; });
  return std::prev(after)->second;
}

// The bytes up to the end of each pool item read can go, unless faces wait
// to be read at the end. A release every megabyte keeps the calls few.
constexpr std::uint64_t kReleaseStep = std::uint64_t{1} << 20;

// Releases model bytes from the last release point to this item's end once a megabyte has built
// up; the first call only sets the point to the item's start. Example: released at 5000 and an
// item ending at 5000 + 2^20 gives Release(5000, 5000 + 2^20), and the point moves there. While
// any face waits nothing is released, since those faces are read from these bytes later.
inline void Parser::ReleaseThrough(ContainerWalk& walk, const ByteReader& item) {
  const std::uint64_t end = item.GetOffset() + item.GetRemaining();
  if (!walk.released) {
    walk.released = item.GetOffset();
  }
  if (walk.waitingFaces.empty() && end >= *walk.released + kReleaseStep) {
    Release(*walk.released, end);
    walk.released = end;
  }
}

// Serves both faces read in their pool and queued ones, letting each face's bytes go once it is
// parsed.
inline Status Parser::ParseWalkedFace(const ByteReader& face, ContainerWalk& walk,
                                      Definition& definition) {
  SKP_RETURN_IF_ERROR(ParseFace(face, walk.tables, definition));
  ReleaseThrough(walk, face);
  return Status::Ok();
}

// Stores each vertex by id. A pool is skipped once faces were resolved or edges were resolved
// against an earlier vertex pool.
Status Parser::ParseVertexPool(ByteReader pool, ContainerWalk& walk) {
  if (walk.tables.isResolved) {
    Warn("a vertex pool after the faces of its container is skipped");
    return Status::Ok();
  }
  if (walk.tables.resolvesEdgesAsRead) {
    Warn("a vertex pool after the edges of its container is skipped");
    return Status::Ok();
  }
  walk.hasVertexPool = true;
  IdTable<Vec3>& vertices = walk.tables.vertices;
  // At most remaining bytes / kMinVertexBytes vertices fit in the pool, so this bounds the count.
  vertices.Reserve(pool.GetRemaining() / kMinVertexBytes);
  return ForEachChild(pool, [&](std::uint16_t itemTag, ByteReader item) {
    if (itemTag != kVertex) {
      return Status::Ok();
    }
    std::uint64_t plainId = 0;
    Vec3 plainPoint;
    // A vertex in the layout plain::ReadVertex recognizes is taken directly; otherwise its fields
    // are walked.
    if (plain::ReadVertex(item.PeekRemaining(), plainId, plainPoint)) {
      vertices.Add(plainId, plainPoint);
      ReleaseThrough(walk, item);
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
    // A vertex without a position is not stored, so edges naming it get kUnknown ends and faces
    // using those ends are skipped.
    if (point) {
      vertices.Add(element.id, *point);
    } else {
      Warn("vertex " + std::to_string(element.id) + " has no position");
    }
    ReleaseThrough(walk, item);
    return Status::Ok();
  });
}

// Collects each edge's two vertex ids. They are resolved at once when a vertex pool came first and
// nothing was buffered, and are otherwise buffered in edgeIds for Resolve.
Status Parser::ParseEdgePool(ByteReader pool, ContainerWalk& walk) {
  ContainerTables& tables = walk.tables;
  if (tables.isResolved) {
    Warn("an edge pool after the faces of its container is skipped");
    return Status::Ok();
  }
  walk.hasEdgePool = true;
  // An edge pool ahead of the vertex pool, or a second pool after edges were buffered, keeps
  // buffering.
  const bool isResolving = walk.hasVertexPool && tables.BeginResolvedEdges();
  if (isResolving) {
    // Resolved edges may already hold a previous pool's edges, so room is added to the current
    // count.
    tables.edges.Reserve(tables.edges.GetCount() + pool.GetRemaining() / kMinEdgeBytes);
  } else {
    tables.edgeIds.Reserve(pool.GetRemaining() / kMinEdgeBytes);
  }
  const auto add = [&](std::uint64_t id, const EdgeIds& ends) {
    if (isResolving) {
      tables.AddResolvedEdge(id, ends);
    } else {
      tables.edgeIds.Add(id, ends);
    }
  };
  return ForEachChild(pool, [&](std::uint16_t itemTag, ByteReader item) {
    if (itemTag != kEdge) {
      return Status::Ok();
    }
    plain::Element plainElement;
    std::uint64_t plainStart = 0;
    std::uint64_t plainEnd = 0;
    if (plain::ReadEdge(item.PeekRemaining(), plainElement, plainStart, plainEnd)) {
      add(plainElement.id, {plainStart, plainEnd});
      // With readEdges the edge also goes to m_pendingEdges with its layer and flags, for
      // BuildEdges once the container is read.
      if (m_options.readEdges) {
        m_pendingEdges.push_back(
            {plainElement.id, plainStart, plainEnd, plainElement.layer, plainElement.flags});
      }
      ReleaseThrough(walk, item);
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
    // An edge lacking either end id is dropped without a warning; faces naming it then report an
    // unknown edge.
    if (start && end) {
      add(element.id, {*start, *end});
      if (m_options.readEdges) {
        m_pendingEdges.push_back({element.id, *start, *end, element.layer, element.flags});
      }
    }
    ReleaseThrough(walk, item);
    return Status::Ok();
  });
}

// Faces are parsed at once when both the vertex and edge pools were seen, after the tables are
// resolved once. Otherwise each face's bytes are queued in walk.waitingFaces for ParseContainer.
Status Parser::ParseFacePool(ByteReader pool, ContainerWalk& walk, Definition& definition) {
  ContainerTables& tables = walk.tables;
  const bool isReady = walk.hasVertexPool && walk.hasEdgePool;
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
  // Example: 3000 edges reserve room for 6000 more corners and for 2000 more faces and rings.
  m_corners.reserve(m_corners.size() + 2 * edgeCount);
  definition.faces.reserve(definition.faces.size() + 2 * edgeCount / 3);
  definition.rings.reserve(definition.rings.size() + 2 * edgeCount / 3);
  return ForEachChild(pool, [&](std::uint16_t itemTag, ByteReader item) {
    if (itemTag != kFace) {
      return Status::Ok();
    }
    if (isReady) {
      return ParseWalkedFace(item, walk, definition);
    }
    // A queued face keeps only a reader over the record's bytes, which stay unreleased until
    // ParseContainer has read it.
    walk.waitingFaces.push_back(item);
    return Status::Ok();
  });
}

// Reads one container record into definition and pending. Per-container scratch is cleared first,
// and m_firstCornerPoint records where this container's points will start, so rings can name
// points before MakePoints appends them. After all children are walked, the tables are resolved if
// no face pool did it, waiting faces are parsed, and the record is released before points and
// edges are built.
Status Parser::ParseContainer(ByteReader record, Definition& definition,
                              PendingContainer& pending) {
  ContainerWalk walk;
  m_pendingEdges.clear();
  m_faceEdges.clear();
  m_corners.clear();
  m_firstCornerPoint = definition.points.size();
  SKP_RETURN_IF_ERROR(ForEachChild(record, [&](std::uint16_t tag, ByteReader pool) {
    switch (tag) {
      case kDrawingElement: {
        Element element;
        SKP_RETURN_IF_ERROR(ParseElement(pool, element));
        // A later drawing element overwrites the id an earlier one set.
        pending.id = element.id;
        return Status::Ok();
      }
      case kVertexPool:
        return ParseVertexPool(pool, walk);
      case kEdgePool:
        return ParseEdgePool(pool, walk);
      case kFacePool:
        return ParseFacePool(pool, walk, definition);
      case kInstancePool:
        return ForEachChild(pool, [&](std::uint16_t itemTag, ByteReader item) {
          return itemTag == kInstance ? ParseInstance(item, pending.instances) : Status::Ok();
        });
      // Group and image pools wrap each instance in one more record tagged kGroupWrapper or
      // kImageWrapper; other items in those pools are ignored.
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
  // Covers a container with no face pool, or whose face pool came before both other pools. With no
  // vertex pool every edge end is unknown, and with no edge pool the edge table is empty.
  if (!walk.tables.isResolved) {
    walk.tables.Resolve(m_options.readEdges);
  }
  // Queued faces are parsed only now, in the order they were queued, against the resolved tables.
  for (const ByteReader& face : walk.waitingFaces) {
    SKP_RETURN_IF_ERROR(ParseWalkedFace(face, walk, definition));
  }
  // The waiting faces were read from these bytes, so the record can be released only after them.
  Release(record);
  // The edges are done with before the points are made, so that both never
  // take memory at once.
  walk.tables.edges = {};
  walk.tables.unknownEnds = {};
  // MakePoints needs vertices by index, and BuildEdges needs them by id, which Resolve kept when
  // readEdges is set.
  MakePoints(walk.tables.vertices, definition);
  if (m_options.readEdges) {
    BuildEdges(walk.tables.vertices, definition);
  }
  return Status::Ok();
}

// Copies the position of each corner's vertex into definition.points in the order faces pushed the
// corners, so each ring's start, counted from m_firstCornerPoint, lands on its first point. The
// swap with an empty vector frees the corner buffer's memory rather than just clearing it.
void Parser::MakePoints(const IdTable<Vec3>& vertices, Definition& definition) {
  definition.points.reserve(definition.points.size() + m_corners.size());
  for (const std::uint32_t vertex : m_corners) {
    definition.points.push_back(vertices.At(vertex));
  }
  LargeVector<std::uint32_t>().swap(m_corners);
}

// Turns each pending edge into an Edge, looking its ends up by vertex id and skipping with a
// warning any edge whose end names no stored vertex. boundsFace is true when any coedge of this
// container's faces named the edge id; sorting m_faceEdges first makes the binary search valid.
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

// Fills element.id, and the texture placements when present, from an entity-base record. A record
// in the plain layout gives only the id, and a later persistent-id field overwrites an earlier
// one.
Status Parser::ParseEntityBase(ByteReader record, Element& element) {
  if (plain::ReadEntityBase(record.PeekRemaining(), element.id)) {
    return Status::Ok();
  }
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

// Reads the front and back sides into the element's optional placements. A side with several
// kPlacementSide records keeps the last, and a side that fails to parse returns its error.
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

// Flag bit 0 marks the placement positioned and bit 1 projected. The matrix needs nine doubles: a
// short read fails the whole side, and any non-finite value drops the matrix and clears
// isPositioned.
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
      // The check for 24 bytes guarantees the three reads succeed, so their results are
      // dereferenced directly.
      for (double& value : direction) {
        value = *payload.ReadF64();
      }
      // A non-finite direction is dropped without a warning, leaving projection as it was.
      if (std::all_of(direction.begin(), direction.end(),
                      [](double v) { return std::isfinite(v); })) {
        placement.projection = {direction[0], direction[1], direction[2]};
      }
    }
    return Status::Ok();
  });
}

// Fills id, material, layer and flags from a drawing-element record. The plain reader is seeded
// with the element's current values, which are copied back when it recognizes the layout.
// Otherwise the fields are walked, and each field present overwrites its value.
Status Parser::ParseElement(ByteReader record, Element& element) {
  plain::Element plainElement{element.id, element.material, element.layer, element.flags};
  if (plain::ReadElement(record.PeekRemaining(), plainElement)) {
    element.id = plainElement.id;
    element.material = plainElement.material;
    element.layer = plainElement.layer;
    element.flags = plainElement.flags;
    return Status::Ok();
  }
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
        // Flags are one byte, and an empty flags field leaves them unchanged.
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

// Builds one Face. The fields give the element, back material, plane normal and loops (into
// m_faceCoedges and m_faceLoopEnds), then each loop becomes a ring of corners. A coedge naming an
// unknown edge, or whose chosen end is an unknown vertex, rolls back the face's corners and rings
// and skips it with a warning. Ring indices past the 32-bit range return a Corrupt status instead.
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
  // firstRing and firstCorner mark where this face's data starts, so skip can cut back to them,
  // dropping even rings of loops already finished.
  face.firstRing = static_cast<std::uint32_t>(definition.rings.size());
  const std::size_t firstCorner = m_corners.size();
  const auto skip = [&](const std::string& why) {
    m_corners.resize(firstCorner);
    definition.rings.resize(face.firstRing);
    Warn(where() + why + "; it is skipped");
    return Status::Ok();
  };
  // m_faceLoopEnds holds cumulative end positions in m_faceCoedges: ends {4, 7} make loop 0
  // coedges 0 to 3 and loop 1 coedges 4 to 6.
  std::size_t loopBegin = 0;
  for (const std::size_t loopEnd : m_faceLoopEnds) {
    const std::size_t first = m_corners.size();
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
      // A reversed coedge runs from the edge's end, so its corner is that end.
      const std::uint32_t vertex = coedge.isReversed ? ends.end : ends.start;
      if (vertex == ContainerTables::kUnknown) {
        // The table holds kUnknown here, so the raw id for the warning comes from unknownEnds.
        const EdgeIds& unknown = tables.GetUnknownEnds(coedge.edge);
        const std::uint64_t vertexId = coedge.isReversed ? unknown.second : unknown.first;
        return skip(" uses unknown vertex " + std::to_string(vertexId));
      }
      m_corners.push_back(vertex);
    }
    // Ring indices count the definition's points, which the corners will
    // follow.
    constexpr std::size_t kLimit = std::numeric_limits<std::uint32_t>::max();
    // Example: with m_firstCornerPoint 100, a first corner at 8 and 12 corners after the loop, end
    // is 112 and the ring is {108, 4}. A loop with no coedges gives a ring of count 0.
    const std::size_t end = m_firstCornerPoint + m_corners.size();
    // end is the point count after this ring, and rings.size() is the index the new ring takes, so
    // both must fit the 32-bit ring fields and firstRing.
    if (end > kLimit || definition.rings.size() >= kLimit) {
      return Corrupt(where() + " does not fit: the container holds more than 2^32 ring points",
                     faceOffset);
    }
    definition.rings.push_back({static_cast<std::uint32_t>(m_firstCornerPoint + first),
                                static_cast<std::uint32_t>(end - m_firstCornerPoint - first)});
  }
  face.ringCount = static_cast<std::uint32_t>(definition.rings.size() - face.firstRing);
  // Ids are mapped through the tables ParseMaterials and ParseLayers fill, so those must run
  // before containers for the lookups to find them.
  face.frontMaterial = LookUp(m_materialIds, element.material, "material");
  face.backMaterial = LookUp(m_materialIds, backMaterial, "material");
  face.layer = LookUp(m_layerIds, element.layer, "layer");
  face.isHidden = (element.flags & kFlagHidden) != 0;
  // Placements are appended to the model only for faces that survive, so skipped faces leave none
  // behind.
  face.frontPlacement = AddPlacement(element.frontPlacement);
  face.backPlacement = AddPlacement(element.backPlacement);
  definition.faces.push_back(face);
  return Status::Ok();
}

// Appends each loop's coedges to m_faceCoedges and, after each kLoop record, the coedge count so
// far to m_faceLoopEnds. A loop whose coedges all lack an edge still gets an entry and becomes an
// empty ring.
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
        // When the plain layout is recognized, the field loop below does not run.
        const bool isPlain = plain::ReadCoedge(coedges.GetPayload().PeekRemaining(), coedge.edge,
                                               coedge.isReversed, hasEdge);
        for (Fields fields(*this, coedges.GetPayload()); !isPlain && fields.Next();) {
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
        // A coedge without an edge id is dropped, since it cannot give a corner.
        if (hasEdge) {
          m_faceCoedges.push_back(coedge);
          // Edge ids are gathered only for the boundsFace test in BuildEdges.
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

// Appends a present placement to the model and returns its index, or kNone for an absent one;
// faces keep only the index.
ModelIndex Parser::AddPlacement(const std::optional<TexturePlacement>& placement) {
  if (!placement) {
    return kNone;
  }
  // model.dat is at most 4 GiB and a placement takes over 72 bytes of it,
  // so the index fits.
  m_model.placements.push_back(*placement);
  return static_cast<ModelIndex>(m_model.placements.size() - 1);
}

}  // namespace skp::modern
