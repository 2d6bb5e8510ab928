#pragma once

#include "geometry/CVelmarChunkedArray.h"
#include "geometry/CVelmarTextureCoordinate.h"
#include "scene/CVelmar3DVertex.h"

#include <cstdint>
#include <memory>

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

// Storage of a vertex or normal table.
class CVelmarBasicVerticesTable : public CVelmarBasicTable<CVelmar3DVertex> {
 public:
  // A deep copy: the same elements in the same order.
  virtual std::unique_ptr<CVelmarBasicVerticesTable> Clone() const;
};

// Storage of a texture-coordinate table.
class CVelmarBasicTextureCoordinatesTable : public CVelmarBasicTable<CVelmarTextureCoordinate> {
 public:
  // A deep copy: the same elements in the same order.
  virtual std::unique_ptr<CVelmarBasicTextureCoordinatesTable> Clone() const;
};

extern template class CVelmarBasicTable<CVelmar3DVertex>;
extern template class CVelmarBasicTable<CVelmarTextureCoordinate>;

}  // namespace Velmar
