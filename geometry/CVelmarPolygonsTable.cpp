/*
 * Implements the polygon table entity: polygons are appended to a chunked array and addressed by
 * insertion index, each with an index list, a flag, two attributes and a separate count. Polygons
 * are added through AddPolygon or AddPolygonFromList, and SplitQuads appends one extra triangle
 * per quad, once per table. GetUsedIndices gathers the distinct corner indices. Write emits each
 * polygon's count and that many indices; Read appends polygons from the stream and pads short
 * lists to three indices.
 */
#include "geometry/CVelmarPolygonsTable.h"

#include "scene/CVelmarStream.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <utility>

namespace Velmar {

CVelmarPolygonsTable::CVelmarPolygonsTable() = default;

CVelmarPolygonsTable::~CVelmarPolygonsTable() = default;

int CVelmarPolygonsTable::GetType() const {
  return kKindPolygonsTable;
}

CVelmarPolygon* CVelmarPolygonsTable::AddPolygon(std::uint8_t flag, std::int32_t attribute1,
                                                 std::int32_t attribute2) {
  CVelmarPolygon& polygon = m_polygons.Append();
  // The three zeros give SetTriangle room to fill, while count stays at its default of 0.
  polygon.indices.assign(3, 0);
  polygon.flag = flag;
  polygon.attribute1 = attribute1;
  polygon.attribute2 = attribute2;
  return &polygon;
}

int CVelmarPolygonsTable::AddTriangle(std::int32_t i0, std::int32_t i1, std::int32_t i2,
                                      std::uint8_t flag, std::int32_t attribute1,
                                      std::int32_t attribute2) {
  const std::int32_t indices[] = {i0, i1, i2};
  return AddPolygonFromList(indices, 3, flag, attribute1, attribute2);
}

int CVelmarPolygonsTable::AddPolygonFromList(const std::int32_t* indices, int n, std::uint8_t flag,
                                             std::int32_t attribute1, std::int32_t attribute2) {
  CVelmarPolygon& polygon = m_polygons.Append();
  // With a null list or an n of 0 or less, the polygon has no indices and count 0, unlike
  // AddPolygon's three zeros.
  if (n > 0 && indices != nullptr) {
    polygon.indices.assign(indices, indices + n);
  }
  polygon.flag = flag;
  polygon.attribute1 = attribute1;
  polygon.attribute2 = attribute2;
  polygon.count = static_cast<std::int32_t>(polygon.indices.size());
  // The polygon was appended last, so its index is one below the new count.
  return PolygonCount() - 1;
}

CVelmarPolygon* CVelmarPolygonsTable::GetPolygon(unsigned index) {
  return index < m_polygons.Size() ? &m_polygons[index] : nullptr;
}

const CVelmarPolygon* CVelmarPolygonsTable::GetPolygon(unsigned index) const {
  return index < m_polygons.Size() ? &m_polygons[index] : nullptr;
}

int CVelmarPolygonsTable::PolygonCount() const {
  return static_cast<int>(m_polygons.Size());
}

void CVelmarPolygonsTable::SetTriangle(unsigned polygonIndex,
                                       std::span<const std::int32_t> values) {
  CVelmarPolygon* polygon = GetPolygon(polygonIndex);
  if (polygon == nullptr || values.size() > 3 || polygon->indices.size() < 3) {
    return;
  }
  // Only the indices change; count keeps its value.
  for (std::size_t k = 0; k < 3; ++k) {
    polygon->indices[k] = k < values.size() ? values[k] : 0;
  }
}

void CVelmarPolygonsTable::SplitQuads() {
  if (m_quadsSplit) {
    return;
  }
  // The flag is set before the loop, so any later call returns at once.
  m_quadsSplit = true;
  // The count is read afresh on every step, so the triangles appended here are visited too
  // (and skipped, having three corners).
  for (unsigned p = 0; p < m_polygons.Size(); ++p) {
    const CVelmarPolygon& polygon = m_polygons[p];
    // Quads are recognised by having four indices, whatever their count says. A quad (10, 11, 12,
    // 13) keeps its place and (10, 13, 12) is appended; AddTriangle receives the corners by value.
    if (polygon.indices.size() != 4) {
      continue;
    }
    const auto& c = polygon.indices;
    AddTriangle(c[0], c[3], c[2], polygon.flag, polygon.attribute1, polygon.attribute2);
  }
}

std::vector<std::int32_t> CVelmarPolygonsTable::GetUsedIndices() const {
  std::size_t total = 0;
  std::int32_t lowest = std::numeric_limits<std::int32_t>::max();
  std::int32_t highest = std::numeric_limits<std::int32_t>::min();
  for (std::size_t p = 0; p < m_polygons.Size(); ++p) {
    const auto& indices = m_polygons[p].indices;
    for (const std::int32_t index : indices) {
      lowest = std::min(lowest, index);
      highest = std::max(highest, index);
    }
    total += indices.size();
  }
  std::vector<std::int32_t> used;
  // An empty table, or one whose polygons all have empty lists, gives an empty result; only past
  // this point do lowest and highest form a valid range.
  if (total == 0) {
    return used;
  }
  // Indices name the elements of a table, so they usually span a range not much wider than
  // their number: marking them in that range costs less than sorting them. Other lists sort.
  const auto span = static_cast<std::uint64_t>(std::int64_t{highest} - std::int64_t{lowest}) + 1;
  // The span is computed in 64 bits, since the full int32 range holds 2^32 values. With 12 indices
  // spanning 0 to 5000, the span of 5001 exceeds 4 * 12 + 1024 = 1072 and the list is sorted; with
  // indices spanning 10 to 40, the span of 31 does not, and the bitmap is used.
  if (span > 4 * static_cast<std::uint64_t>(total) + 1024) {
    used.reserve(total);
    for (std::size_t p = 0; p < m_polygons.Size(); ++p) {
      const auto& indices = m_polygons[p].indices;
      used.insert(used.end(), indices.begin(), indices.end());
    }
    std::sort(used.begin(), used.end());
    // std::unique drops the adjacent repeats that sorting brings together.
    used.erase(std::unique(used.begin(), used.end()), used.end());
    return used;
  }
  // One bit per index of the range, then the set bits in order.
  std::vector<std::uint64_t> isUsed((static_cast<std::size_t>(span) + 63) / 64);
  for (std::size_t p = 0; p < m_polygons.Size(); ++p) {
    for (const std::int32_t index : m_polygons[p].indices) {
      // Bits are offsets from lowest, so index 10 in the range 10 to 40 is bit 0 of word 0.
      const auto bit = static_cast<std::size_t>(std::int64_t{index} - lowest);
      isUsed[bit / 64] |= std::uint64_t{1} << (bit % 64);
    }
  }
  std::size_t distinct = 0;
  for (const std::uint64_t word : isUsed) {
    distinct += static_cast<std::size_t>(std::popcount(word));
  }
  used.reserve(distinct);
  for (std::size_t w = 0; w < isUsed.size(); ++w) {
    // word &= word - 1 clears the lowest set bit, and countr_zero gives its position, so indices
    // come out ascending: a word of 0b1010 yields offsets 1 then 3.
    for (std::uint64_t word = isUsed[w]; word != 0; word &= word - 1) {
      const auto bit = static_cast<std::int64_t>(w * 64) + std::countr_zero(word);
      used.push_back(static_cast<std::int32_t>(std::int64_t{lowest} + bit));
    }
  }
  return used;
}

CVelmarPolygonsTable* CreatePolygonsTable(CVelmarDocument* document) {
  auto* table = new CVelmarPolygonsTable();
  table->AddToDocument(document);
  return table;
}

bool CVelmarPolygonsTable::Write(CVelmarStream& stream) {
  if (!CVelmarEntity::Write(stream) ||
      !stream.WriteInt(static_cast<std::int32_t>(m_polygons.Size()))) {
    return false;
  }
  for (std::size_t i = 0; i < m_polygons.Size(); ++i) {
    const CVelmarPolygon& polygon = m_polygons[i];
    // The flag is stored as a bool, so any non-zero flag reads back as 1.
    if (!stream.WriteBool(polygon.flag != 0) || !stream.WriteInt(polygon.attribute1) ||
        !stream.WriteInt(polygon.attribute2) || !stream.WriteInt(polygon.count)) {
      return false;
    }
    // The record holds exactly `count` indices; corners the filler announced but never stored
    // are written as 0, which is what a reader would have found there.
    for (std::int32_t corner = 0; corner < polygon.count; ++corner) {
      const auto position = static_cast<std::size_t>(corner);
      const std::int32_t index = position < polygon.indices.size() ? polygon.indices[position] : 0;
      if (!stream.WriteInt(index)) {
        return false;
      }
    }
  }
  return stream.WriteBool(m_quadsSplit);
}

bool CVelmarPolygonsTable::Read(CVelmarStream& stream) {
  std::int32_t polygons = 0;
  if (!CVelmarEntity::Read(stream) || !stream.ReadInt(polygons)) {
    return false;
  }
  // Polygons are appended after any already in the table, and those read before a failure stay
  // there.
  for (std::int32_t i = 0; i < polygons; ++i) {
    bool flag = false;
    std::int32_t attribute1 = 0;
    std::int32_t attribute2 = 0;
    std::int32_t count = 0;
    if (!stream.ReadBool(flag) || !stream.ReadInt(attribute1) || !stream.ReadInt(attribute2) ||
        !stream.ReadInt(count) || count < 0) {
      return false;
    }
    // Indices are appended as they are read, so a corrupt count cannot allocate ahead of the
    // stream's content.
    CVelmarIndexList indices;
    for (std::int32_t corner = 0; corner < count; ++corner) {
      std::int32_t index = 0;
      if (!stream.ReadInt(index)) {
        return false;
      }
      indices.push_back(index);
    }
    // Short lists are padded with zeros to three entries while count keeps the stream's value: a
    // record with count 2 and indices (4, 7) becomes indices (4, 7, 0) with count 2.
    if (indices.size() < 3) {
      indices.resize(3, 0);
    }
    // AddPolygon's placeholder indices are replaced by the list that was read.
    CVelmarPolygon* polygon = AddPolygon(flag ? 1 : 0, attribute1, attribute2);
    polygon->indices = std::move(indices);
    polygon->count = count;
  }
  return stream.ReadBool(m_quadsSplit);
}

}  // namespace Velmar
