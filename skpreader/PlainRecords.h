#pragma once

// The records of model.dat that a large container holds millions of
// (vertices, edges, coedges and the drawing elements of edges and faces), read in the
// shapes files give them without the general walk over their children. Each
// reader takes a record's payload and either reads all of it, giving what the
// general walk would give, or returns false having changed nothing: a record
// of any other shape (a child overrunning its record, an id of a width the
// general walk refuses, an attribute block) is left to the general walk,
// which reports what is wrong with it.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "skpreader/ByteReader.h"
#include "skpreader/Model.h"
#include "skpreader/ModernParserInternals.h"

namespace skp::modern::plain {

// One child record: its tag and payload, from the front of rest, which moves
// past it. False, with rest unchanged, when fewer bytes than a header remain
// or the child overruns rest.
struct Child {
  std::uint16_t tag = 0;
  std::span<const std::byte> payload;
};
inline bool NextChild(std::span<const std::byte>& rest, Child& child) {
  if (rest.size() < kRecordHeaderSize) {
    return false;
  }
  const std::size_t length = LoadLittleEndian<std::uint32_t>(rest.data() + 2);
  if (length > rest.size() - kRecordHeaderSize) {
    return false;
  }
  child.tag = LoadLittleEndian<std::uint16_t>(rest.data());
  child.payload = rest.subspan(kRecordHeaderSize, length);
  rest = rest.subspan(kRecordHeaderSize + length);
  return true;
}

// An id: an unsigned integer exactly as wide as its payload, 1 to 8 bytes.
inline bool ReadId(std::span<const std::byte> payload, std::uint64_t& id) {
  const std::byte* bytes = payload.data();
  switch (payload.size()) {
    case 1:
      id = std::to_integer<std::uint8_t>(bytes[0]);
      return true;
    case 2:
      id = LoadLittleEndian<std::uint16_t>(bytes);
      return true;
    case 4:
      id = LoadLittleEndian<std::uint32_t>(bytes);
      return true;
    case 8:
      id = LoadLittleEndian<std::uint64_t>(bytes);
      return true;
    default:
      if (payload.empty() || payload.size() > 8) {
        return false;
      }
      id = 0;
      for (std::size_t i = 0; i < payload.size(); ++i) {
        id |= std::uint64_t{std::to_integer<std::uint8_t>(bytes[i])} << (8 * i);
      }
      return true;
  }
}

inline double LoadDouble(const std::byte* bytes) {
  return std::bit_cast<double>(LoadLittleEndian<std::uint64_t>(bytes));
}

// The walk over the children of a record, which must end in a run of fewer
// bytes than a header (as the general walk ends one); visit returns false for
// a child it cannot read.
template <typename Visit>
bool ForEachChild(std::span<const std::byte> bytes, Visit&& visit) {
  Child child;
  while (NextChild(bytes, child)) {
    if (!visit(child)) {
      return false;
    }
  }
  return bytes.size() < kRecordHeaderSize;
}

// An entity base that holds its persistent id alone.
inline bool ReadEntityBase(std::span<const std::byte> bytes, std::uint64_t& id) {
  Child child;
  return NextChild(bytes, child) && bytes.empty() && child.tag == kPersistentId &&
         ReadId(child.payload, id);
}

// A drawing element without texture placements; fields it does not hold keep their values.
struct Element {
  std::uint64_t id = 0;
  std::optional<std::uint64_t> material;
  std::optional<std::uint64_t> layer;
  std::uint8_t flags = 0;
};

inline bool ReadElement(std::span<const std::byte> bytes, Element& element) {
  Element read = element;
  const bool isRead = ForEachChild(bytes, [&](const Child& child) {
    std::uint64_t id = 0;
    switch (child.tag) {
      case kEntityBase:
        return ReadEntityBase(child.payload, read.id);
      case kElementMaterial:
      case kElementLayer:
        if (!ReadId(child.payload, id)) {
          return false;
        }
        (child.tag == kElementMaterial ? read.material : read.layer) = id;
        return true;
      case kElementFlags:
        if (!child.payload.empty()) {
          read.flags = std::to_integer<std::uint8_t>(child.payload[0]);
        }
        return true;
      default:
        return true;
    }
  });
  if (isRead) {
    element = read;
  }
  return isRead;
}

// A vertex: its id and its point, which it must have.
inline bool ReadVertex(std::span<const std::byte> bytes, std::uint64_t& id, Vec3& point) {
  std::uint64_t readId = 0;
  std::optional<Vec3> readPoint;
  const bool isRead = ForEachChild(bytes, [&](const Child& child) {
    if (child.tag == kEntityBase) {
      return ReadEntityBase(child.payload, readId);
    }
    if (child.tag == kVertexPoint) {
      if (child.payload.size() < 24) {
        return false;
      }
      const std::byte* values = child.payload.data();
      readPoint = Vec3{LoadDouble(values), LoadDouble(values + 8), LoadDouble(values + 16)};
    }
    return true;
  });
  if (!isRead || !readPoint) {
    return false;
  }
  id = readId;
  point = *readPoint;
  return true;
}

// An edge: its element and the ids of its two vertices, which it must have.
inline bool ReadEdge(std::span<const std::byte> bytes, Element& element, std::uint64_t& start,
                     std::uint64_t& end) {
  Element readElement;
  std::optional<std::uint64_t> readStart;
  std::optional<std::uint64_t> readEnd;
  const bool isRead = ForEachChild(bytes, [&](const Child& child) {
    std::uint64_t id = 0;
    switch (child.tag) {
      case kDrawingElement:
        return ReadElement(child.payload, readElement);
      case kEdgeStart:
      case kEdgeEnd:
        if (!ReadId(child.payload, id)) {
          return false;
        }
        (child.tag == kEdgeStart ? readStart : readEnd) = id;
        return true;
      default:
        return true;
    }
  });
  if (!isRead || !readStart || !readEnd) {
    return false;
  }
  element = readElement;
  start = *readStart;
  end = *readEnd;
  return true;
}

// A coedge of a face's loop: the id of its edge, when it names one, and whether it runs the
// edge backwards; hasEdge tells whether it names one.
inline bool ReadCoedge(std::span<const std::byte> bytes, std::uint64_t& edge, bool& isReversed,
                       bool& hasEdge) {
  std::uint64_t readEdge = edge;
  bool readReversed = isReversed;
  bool readHasEdge = hasEdge;
  const bool isRead = ForEachChild(bytes, [&](const Child& child) {
    if (child.tag == kCoedgeEdge) {
      readHasEdge = true;
      return ReadId(child.payload, readEdge);
    }
    if (child.tag == kCoedgeReversed && !child.payload.empty()) {
      readReversed = std::to_integer<std::uint8_t>(child.payload[0]) != 0;
    }
    return true;
  });
  if (isRead) {
    edge = readEdge;
    isReversed = readReversed;
    hasEdge = readHasEdge;
  }
  return isRead;
}

}  // namespace skp::modern::plain
