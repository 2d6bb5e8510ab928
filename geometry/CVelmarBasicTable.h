#pragma once

#include "geometry/CVelmarChunkedArray.h"
#include "geometry/CVelmarTextureCoordinate.h"
#include "scene/CVelmar3DVertex.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace Velmar {

// The elements of a table where an element with bit for bit the value of one stored recently
// shares that value instead of storing it again: the corners of neighbouring faces repeat their
// points and texture coordinates, and the corners of a flat face its normal. Each element costs
// 4 bytes besides the distinct values. Values are compared bit for bit, so that 0 and -0 (and
// NaN payloads) are kept apart. T is a plain value whose size is a multiple of 8 bytes.
template <typename T>
class CVelmarSharedValues {
  static_assert(std::is_trivially_copyable_v<T> && sizeof(T) % sizeof(std::uint64_t) == 0);

 public:
  CVelmarSharedValues() = default;
  // With shareFrom > 0 the first shareFrom elements are stored as they come, each its own value,
  // and sharing starts with the next: a table that stays small never pays for the lookup, and
  // Complete with expandUpTo >= shareFrom would only undo it.
  explicit CVelmarSharedValues(std::size_t shareFrom)
      : m_shareFrom(shareFrom), m_isExpanded(shareFrom > 0) {}
  CVelmarSharedValues(const CVelmarSharedValues&) = delete;
  CVelmarSharedValues& operator=(const CVelmarSharedValues&) = delete;

  std::size_t Size() const { return m_isExpanded ? m_values.Size() : m_refs.Size(); }
  bool IsEmpty() const { return Size() == 0; }

  void Append(const T& value) {
    if (m_isExpanded) {
      if (m_values.Size() < m_shareFrom) {
        m_values.Append(value);
        return;
      }
      Share();
    }
    const Words words = WordsOf(value);
    // A run of one value (the corners of a flat face and its normal) needs no lookup.
    if (m_last != nullptr && WordsOf(*m_last) == words) {
      m_refs.Append(m_lastPosition);
      return;
    }
    std::uint64_t* slot = nullptr;
    std::uint64_t tag = 0;
    if (!m_recent.empty()) {
      const std::uint64_t hash = Hash(words);
      slot = &m_recent[hash >> m_shift];
      // The low half of the hash tells most other values apart without reading them.
      tag = hash << 32;
      if ((*slot & kTagBits) == tag && *slot != 0) {
        const auto position = static_cast<std::uint32_t>(*slot) - 1;
        if (WordsOf(m_values[position]) == words) {
          m_refs.Append(position);
          return;
        }
      }
    }
    m_last = &m_values.Append(value);
    m_lastPosition = static_cast<std::uint32_t>(m_values.Size() - 1);
    m_refs.Append(m_lastPosition);
    if (slot != nullptr) {
      *slot = tag | (m_lastPosition + 1);
    }
    if (m_values.Size() >= std::max(kFirstLookup, 2 * m_recent.size()) &&
        m_recent.size() < kMostRecent) {
      Remember();
    }
  }

  // Precondition: index < Size(). The reference stays valid until the table is emptied; it
  // does not follow Set.
  const T& operator[](std::size_t index) const {
    return m_isExpanded ? m_values[index] : m_values[m_refs[index]];
  }

  // Gives the element at the index (precondition: index < Size()) the value; the elements that
  // shared its old value keep it.
  void Set(std::size_t index, const T& value) {
    if (m_isExpanded) {
      m_values[index] = value;
      return;
    }
    if (WordsOf(m_values[m_refs[index]]) == WordsOf(value)) {
      return;
    }
    m_values.Append(value);
    m_refs[index] = static_cast<std::uint32_t>(m_values.Size() - 1);
  }

  // Removes the last element; nothing happens when there is none. Values another element may
  // share stay; emptying the table drops them all.
  void RemoveLast() {
    if (m_isExpanded) {
      m_values.RemoveLast();
    } else {
      m_refs.RemoveLast();
    }
    if (IsEmpty()) {
      Clear();
    }
  }

  void Clear() {
    m_refs.Clear();
    m_values.Clear();
    m_recent = {};
    m_last = nullptr;
    m_isExpanded = m_shareFrom > 0;
  }

  // For a table that is complete: drops the lookup of recent values until the next Append, and
  // with at most expandUpTo elements gives every element a value of its own, which a reader
  // reaches with one step less. Small tables are read fast that way; large ones keep sharing,
  // which is where it saves memory.
  void Complete(std::size_t expandUpTo) {
    m_recent = {};
    if (m_isExpanded || Size() == 0 || Size() > expandUpTo) {
      return;
    }
    CVelmarChunkedArray<T> own;
    for (std::size_t i = 0; i < m_refs.Size(); ++i) {
      own.Append(m_values[m_refs[i]]);
    }
    Clear();
    for (std::size_t i = 0; i < own.Size(); ++i) {
      m_values.Append(own[i]);
    }
    m_isExpanded = true;
  }

  // Calls change on every distinct value, and so changes every element that has it.
  template <typename Change>
  void ChangeValues(Change change) {
    for (std::size_t i = 0; i < m_values.Size(); ++i) {
      change(m_values[i]);
    }
  }

  // Appends the elements of other, in order; the copy shares repeats.
  void AppendAll(const CVelmarSharedValues& other) {
    for (std::size_t i = 0; i < other.Size(); ++i) {
      Append(other[i]);
    }
  }

 private:
  // Up to this many values only the last one is compared; a small table needs no lookup.
  static constexpr std::size_t kFirstLookup = 16;
  // The largest number of recent values looked up: enough to find the points of the faces a row
  // of a thousand faces before, and small enough (64 KiB) to stay in the nearest caches, as every
  // lookup reads a slot at random. On a grid of 1 M triangles four times as many slots saved
  // 3.5 MB and took half as long again.
  static constexpr std::size_t kMostRecent = std::size_t{1} << 13;
  static constexpr std::uint64_t kTagBits = ~std::uint64_t{0} << 32;

  // The bits of a value, compared and hashed as a whole.
  using Words = std::array<std::uint64_t, sizeof(T) / sizeof(std::uint64_t)>;
  static Words WordsOf(const T& value) {
    Words words;
    std::memcpy(words.data(), &value, sizeof(T));
    return words;
  }

  static std::uint64_t Hash(const Words& words) {
    std::uint64_t hash = 0;
    for (const std::uint64_t word : words) {
      hash = (hash ^ word) * 0x9E3779B97F4A7C15u;
      hash ^= hash >> 29;
    }
    return hash * 0xBF58476D1CE4E5B9u;
  }

  // Back from one value per element to shared values (each element its own, repeats share
  // again from the next Append on).
  void Share() {
    m_isExpanded = false;
    for (std::size_t i = 0; i < m_values.Size(); ++i) {
      m_refs.Append(static_cast<std::uint32_t>(i));
    }
    m_last = m_values.IsEmpty() ? nullptr : &m_values[m_values.Size() - 1];
    m_lastPosition = static_cast<std::uint32_t>(m_values.Size() - 1);
  }

  // Makes the lookup of recent values larger and fills it with the latest values.
  void Remember() {
    const std::size_t slots = m_recent.empty() ? 4 * kFirstLookup : 2 * m_recent.size();
    m_recent.assign(slots, 0);
    m_shift = 64 - std::bit_width(slots - 1);
    const std::size_t count = m_values.Size();
    for (std::size_t i = count > slots ? count - slots : 0; i < count; ++i) {
      const std::uint64_t hash = Hash(WordsOf(m_values[i]));
      m_recent[hash >> m_shift] = (hash << 32) | (i + 1);
    }
  }

  CVelmarChunkedArray<T> m_values;
  // Per element, the position of its value.
  CVelmarChunkedArray<std::uint32_t> m_refs;
  // By hash: 1 + the position of a value stored lately in the low half, the low half of its
  // hash in the high half; 0 for none.
  std::vector<std::uint64_t> m_recent;
  int m_shift = 64;
  // The value stored last and its position; null when there is none.
  const T* m_last = nullptr;
  std::uint32_t m_lastPosition = 0;
  // See the constructor.
  std::size_t m_shareFrom = 0;
  // Whether every element has its own value, at its own position, and m_refs is empty.
  bool m_isExpanded = false;
};

// The elements of a texture-coordinate table. Indices handed out by Add stay valid, and element
// addresses stay stable, until elements are removed from the end. Repeated values are stored
// once.
template <typename T>
class CVelmarBasicTable {
 public:
  CVelmarBasicTable() = default;
  CVelmarBasicTable(const CVelmarBasicTable&) = delete;
  CVelmarBasicTable& operator=(const CVelmarBasicTable&) = delete;
  virtual ~CVelmarBasicTable() = default;

  virtual int Count() const { return static_cast<int>(m_elements.Size()); }
  // Appends a copy of the value; returns its index.
  virtual int Add(const T& value) {
    m_elements.Append(value);
    return Count() - 1;
  }
  // Removes the last element; nothing happens on an empty table.
  virtual void RemoveLast() { m_elements.RemoveLast(); }
  // The element at the index, or for an index at or beyond Count the shared default element
  // (never null). The pointer stays valid until the element is removed; it does not follow Set.
  virtual const T* Get(unsigned index) const {
    return index < m_elements.Size() ? &m_elements[index] : &DefaultElement();
  }
  // Overwrites the element at the index; an index at or beyond Count changes nothing.
  virtual void Set(unsigned index, const T& value) {
    if (index < m_elements.Size()) {
      m_elements.Set(index, value);
    }
  }
  // Calls change on every element's value; elements of one value are changed once.
  template <typename Change>
  void ChangeAll(Change change) {
    m_elements.ChangeValues(change);
  }
  // Releases what only adding needs, and gives the elements of a small table values of their
  // own (see CVelmarSharedValues::Complete); adding afterwards still works.
  void CompleteAdding() { m_elements.Complete(kSmallTable); }

  // Tables up to this many elements are read with one step less once complete (2 MiB of
  // texture coordinates), and share repeats only beyond it.
  static constexpr std::size_t kSmallTable = std::size_t{1} << 17;

  // The shared read-only element returned for indexes out of range.
  static const T& DefaultElement() {
    static const T kDefault{};
    return kDefault;
  }

 protected:
  CVelmarSharedValues<T> m_elements{kSmallTable};
};

// The three coordinates of a table element, without the element object.
struct CVelmarPoint3 {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
};

// (b - a) x (c - b) . normal, spelled out: positive where a, b, c run counter-clockwise seen
// from the side normal points to. The writers call it once per polygon.
inline double WindingAgainst(const CVelmarPoint3& a, const CVelmarPoint3& b, const CVelmarPoint3& c,
                             const CVelmarPoint3& normal) {
  const double d1x = b.x - a.x;
  const double d1y = b.y - a.y;
  const double d1z = b.z - a.z;
  const double d2x = c.x - b.x;
  const double d2y = c.y - b.y;
  const double d2z = c.z - b.z;
  const double nx = d1y * d2z - d1z * d2y;
  const double ny = d1z * d2x - d1x * d2z;
  const double nz = d1x * d2y - d1y * d2x;
  return nx * normal.x + ny * normal.y + nz * normal.z;
}

// Storage of a vertex or normal table. It keeps the plain coordinates (24 bytes an element);
// the element object that Get hands out is made on first request, so tables of millions of
// points cost no more than their numbers.
class CVelmarBasicVerticesTable {
 public:
  // kShared: an element added with exactly the coordinates of one added lately shares their
  // storage (CVelmarSharedValues), and each element costs 4 bytes more. Made for mesh corners,
  // where neighbouring faces repeat their points and every corner of a flat face its normal.
  // kSharedWhenLarge: the first kSmallTable elements are stored each with its coordinates, and
  // only later ones share; once complete, a table of up to kSmallTable elements is read with one
  // step less, as kStored.
  enum class Repeats { kStored, kShared, kSharedWhenLarge };
  static constexpr std::size_t kSmallTable = std::size_t{1} << 17;

  explicit CVelmarBasicVerticesTable(Repeats repeats = Repeats::kStored)
      : m_repeats(repeats), m_shared(repeats == Repeats::kSharedWhenLarge ? kSmallTable : 0) {}
  CVelmarBasicVerticesTable(const CVelmarBasicVerticesTable&) = delete;
  CVelmarBasicVerticesTable& operator=(const CVelmarBasicVerticesTable&) = delete;
  virtual ~CVelmarBasicVerticesTable();

  Repeats GetRepeats() const { return m_repeats; }
  virtual int Count() const {
    return static_cast<int>(m_repeats != Repeats::kStored ? m_shared.Size() : m_points.Size());
  }
  // Appends the coordinates of the value; returns its index.
  virtual int Add(const CVelmar3DVertex& value) {
    return Add(CVelmarPoint3{value.GetX(), value.GetY(), value.GetZ()});
  }
  int Add(const CVelmarPoint3& point) {
    if (m_repeats != Repeats::kStored) {
      m_shared.Append(point);
    } else {
      m_points.Append(point);
    }
    return Count() - 1;
  }
  // Removes the last element; nothing happens on an empty table.
  virtual void RemoveLast();
  // The element at the index, or for an index at or beyond Count the shared default element
  // (never null). The pointer stays valid, and follows Set, until the element is removed.
  virtual const CVelmar3DVertex* Get(unsigned index) const;
  // The coordinates at the index, or (0, 0, 0) for an index at or beyond Count.
  CVelmarPoint3 GetPoint(unsigned index) const {
    if (m_repeats != Repeats::kStored) {
      return index < m_shared.Size() ? m_shared[index] : CVelmarPoint3{};
    }
    return index < m_points.Size() ? m_points[index] : CVelmarPoint3{};
  }
  // Overwrites the element at the index; an index at or beyond Count changes nothing.
  virtual void Set(unsigned index, const CVelmar3DVertex& value);
  // Multiplies every coordinate of every element by -1.
  void Negate();
  // Releases what only adding needs (with kSharedWhenLarge, see there); adding afterwards still
  // works.
  void CompleteAdding() {
    m_shared.Complete(m_repeats == Repeats::kSharedWhenLarge ? kSmallTable : 0);
  }
  // A deep copy: the same elements in the same order, kept the same way.
  virtual std::unique_ptr<CVelmarBasicVerticesTable> Clone() const;

 private:
  Repeats m_repeats;
  // The elements, with Repeats::kStored.
  CVelmarChunkedArray<CVelmarPoint3> m_points;
  // The elements, with Repeats::kShared and kSharedWhenLarge. An element changed by Set gets
  // coordinates of its own, so no change reaches another element.
  CVelmarSharedValues<CVelmarPoint3> m_shared;
  // The element objects handed out so far, by index.
  mutable std::unordered_map<unsigned, std::unique_ptr<CVelmar3DVertex>> m_objects;
};

// Storage of a texture-coordinate table.
class CVelmarBasicTextureCoordinatesTable : public CVelmarBasicTable<CVelmarTextureCoordinate> {
 public:
  // A deep copy: the same elements in the same order.
  virtual std::unique_ptr<CVelmarBasicTextureCoordinatesTable> Clone() const;
};

extern template class CVelmarBasicTable<CVelmarTextureCoordinate>;

}  // namespace Velmar
