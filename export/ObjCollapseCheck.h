#pragma once

// How the OBJ writer tells the triangles that lose their area once their corners are written
// with a given number of digits. Inline: it runs for every triangle of a model being checked.

#include "export/ObjNumberFormat.h"
#include "geometry/CVelmarBasicTable.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>

namespace Velmar {

// Twice the area of the triangle, and its longest side squared.
struct TriangleSize {
  double doubleArea;
  double longestSquared;
};

inline TriangleSize SizeOf(const CVelmarPoint3& a, const CVelmarPoint3& b, const CVelmarPoint3& c) {
  const double abx = b.x - a.x;
  const double aby = b.y - a.y;
  const double abz = b.z - a.z;
  const double acx = c.x - a.x;
  const double acy = c.y - a.y;
  const double acz = c.z - a.z;
  const double bcx = c.x - b.x;
  const double bcy = c.y - b.y;
  const double bcz = c.z - b.z;
  const double nx = aby * acz - abz * acy;
  const double ny = abz * acx - abx * acz;
  const double nz = abx * acy - aby * acx;
  return {std::sqrt(nx * nx + ny * ny + nz * nz),
          std::max({abx * abx + aby * aby + abz * abz, acx * acx + acy * acy + acz * acz,
                    bcx * bcx + bcy * bcy + bcz * bcz})};
}

// "No area": the height over the longest side is at most 1e-9 of that side, the reader's own
// measure of a triangle without area.
inline bool HasArea(const TriangleSize& size) {
  return size.doubleArea > 1e-9 * size.longestSquared;
}

// Values as written with some digits, the recent ones kept by their bits: the corners of
// neighbouring triangles share their coordinates.
class WrittenValues {
 public:
  explicit WrittenValues(int precision) : m_precision(precision) {
    // A NaN no coordinate has (only finite positions are written) marks the empty slots.
    std::fill(std::begin(m_slots), std::end(m_slots), Slot{kEmpty, 0.0});
  }
  double Get(double value) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    Slot& slot = m_slots[(bits * 0x9E3779B97F4A7C15u) >> (64 - kBits)];
    if (slot.bits != bits) {
      slot = {bits, ObjNumberAsWritten(value, m_precision)};
    }
    return slot.written;
  }

 private:
  static constexpr int kBits = 10;
  static constexpr std::uint64_t kEmpty = 0x7FF8'0000'DEAD'BEEFu;
  struct Slot {
    std::uint64_t bits;
    double written;
  };
  Slot m_slots[std::size_t{1} << kBits];
  int m_precision;
};

// Whether a triangle with area loses it when its corners are written as values has them; unit
// is 10^(1 - precision).
inline bool CollapsesWhenWritten(const CVelmarPoint3& a, const CVelmarPoint3& b,
                                 const CVelmarPoint3& c, double unit, WrittenValues& values) {
  const TriangleSize size = SizeOf(a, b, c);
  if (!HasArea(size)) {
    return false;
  }
  // Writing moves each coordinate by at most half a unit of its last digit, at most half of
  // step, so a side by at most sqrt(3) * step (d, with room for rounding). That changes twice the
  // area by at most 2 d L + d^2 for the longest side L, and the longest side to at most L + d: a
  // triangle whose area stays above the measure of "no area" after both (with a margin far
  // beyond the rounding of these sums) keeps it, and only the rest are written and read back.
  const double largest =
      std::max({std::abs(a.x), std::abs(a.y), std::abs(a.z), std::abs(b.x), std::abs(b.y),
                std::abs(b.z), std::abs(c.x), std::abs(c.y), std::abs(c.z)});
  const double moved = 1.75 * largest * unit;
  const double longest = std::sqrt(size.longestSquared);
  const double lowest = size.doubleArea - (2.0 * moved * longest + moved * moved);
  if (lowest > 1.01e-9 * (longest + moved) * (longest + moved)) {
    return false;
  }
  const auto written = [&values](const CVelmarPoint3& p) {
    return CVelmarPoint3{values.Get(p.x), values.Get(p.y), values.Get(p.z)};
  };
  return !HasArea(SizeOf(written(a), written(b), written(c)));
}

}  // namespace Velmar
