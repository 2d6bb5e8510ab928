#pragma once

#include "geometry/CVelmarChunkedArray.h"
#include "geometry/CVelmarTextureCoordinate.h"
#include "scene/CVelmar3DVertex.h"

#include <cstdint>
#include <memory>
#include <unordered_map>

namespace Velmar {

// The elements of a vertex, normal or texture-coordinate table. Indices handed out by Add stay
// valid, and element addresses stay stable, until elements are removed from the end.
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
  // (never null). The pointer stays valid until the element is removed.
  virtual const T* Get(unsigned index) const {
    return index < m_elements.Size() ? &m_elements[index] : &DefaultElement();
  }
  // Overwrites the element at the index; an index at or beyond Count changes nothing.
  virtual void Set(unsigned index, const T& value) {
    if (index < m_elements.Size()) {
      m_elements[index] = value;
    }
  }

  // The shared read-only element returned for indexes out of range.
  static const T& DefaultElement() {
    static const T kDefault{};
    return kDefault;
  }

 protected:
  CVelmarChunkedArray<T> m_elements;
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
  // kShared: an element added with exactly the coordinates of the element added before it
  // shares their storage, and each element costs 4 bytes more. Made for normals, where every
  // corner of a flat face repeats the face's normal.
  enum class Repeats { kStored, kShared };

  explicit CVelmarBasicVerticesTable(Repeats repeats = Repeats::kStored) : m_repeats(repeats) {}
  CVelmarBasicVerticesTable(const CVelmarBasicVerticesTable&) = delete;
  CVelmarBasicVerticesTable& operator=(const CVelmarBasicVerticesTable&) = delete;
  virtual ~CVelmarBasicVerticesTable();

  Repeats GetRepeats() const { return m_repeats; }
  virtual int Count() const {
    return static_cast<int>(m_repeats == Repeats::kShared ? m_shared.Size() : m_points.Size());
  }
  // Appends the coordinates of the value; returns its index.
  virtual int Add(const CVelmar3DVertex& value) {
    return Add(CVelmarPoint3{value.GetX(), value.GetY(), value.GetZ()});
  }
  int Add(const CVelmarPoint3& point) {
    if (m_repeats == Repeats::kShared) {
      return AddShared(point);
    }
    m_points.Append(point);
    return Count() - 1;
  }
  // Removes the last element; nothing happens on an empty table.
  virtual void RemoveLast();
  // The element at the index, or for an index at or beyond Count the shared default element
  // (never null). The pointer stays valid, and follows Set, until the element is removed.
  virtual const CVelmar3DVertex* Get(unsigned index) const;
  // The coordinates at the index, or (0, 0, 0) for an index at or beyond Count.
  CVelmarPoint3 GetPoint(unsigned index) const {
    if (m_repeats == Repeats::kShared) {
      return index < m_shared.Size() ? m_points[m_shared[index]] : CVelmarPoint3{};
    }
    return index < m_points.Size() ? m_points[index] : CVelmarPoint3{};
  }
  // Overwrites the element at the index; an index at or beyond Count changes nothing.
  virtual void Set(unsigned index, const CVelmar3DVertex& value);
  // Multiplies every coordinate of every element by -1.
  void Negate();
  // A deep copy: the same elements in the same order, kept the same way.
  virtual std::unique_ptr<CVelmarBasicVerticesTable> Clone() const;

 private:
  int AddShared(const CVelmarPoint3& point);

  Repeats m_repeats;
  CVelmarChunkedArray<CVelmarPoint3> m_points;
  // With Repeats::kShared: per element, the position of its coordinates in m_points. An
  // element changed by Set gets coordinates of its own, so no change reaches another element.
  CVelmarChunkedArray<std::uint32_t> m_shared;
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
