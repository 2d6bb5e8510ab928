#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

namespace Velmar {

// The corner indices of one polygon: a growable array of 32-bit ints with the common parts of
// the std::vector interface. Up to three indices (every triangle and line segment) are stored
// inside the object, so such a polygon needs no heap block of its own; longer lists move to the
// heap.
//
// The object is 16 bytes: the capacity is not stored but derived from the size (three inside,
// else the power of two at or above the size when the heap block was made), and the heap
// pointer shares the bytes of the first two inside entries. The pointer is kept properly aligned
// so that leak checkers scanning memory still see it.
class CVelmarIndexList {
 public:
  using value_type = std::int32_t;
  using size_type = std::size_t;
  using iterator = std::int32_t*;
  using const_iterator = const std::int32_t*;

  CVelmarIndexList() = default;
  CVelmarIndexList(std::initializer_list<std::int32_t> values);
  CVelmarIndexList(const CVelmarIndexList& other);
  CVelmarIndexList& operator=(const CVelmarIndexList& other);
  CVelmarIndexList(CVelmarIndexList&& other) noexcept;
  CVelmarIndexList& operator=(CVelmarIndexList&& other) noexcept;
  ~CVelmarIndexList();

  std::size_t size() const { return m_size; }
  bool empty() const { return m_size == 0; }
  std::int32_t* data() { return IsLocal() ? m_local : Heap(); }
  const std::int32_t* data() const { return IsLocal() ? m_local : Heap(); }
  iterator begin() { return data(); }
  iterator end() { return data() + m_size; }
  const_iterator begin() const { return data(); }
  const_iterator end() const { return data() + m_size; }
  // Precondition: index < size().
  std::int32_t& operator[](std::size_t index) { return data()[index]; }
  const std::int32_t& operator[](std::size_t index) const { return data()[index]; }
  // Precondition: not empty.
  std::int32_t& back() { return data()[m_size - 1]; }

  void push_back(std::int32_t value);
  // New entries get `value`.
  void resize(std::size_t count, std::int32_t value = 0);
  void assign(std::size_t count, std::int32_t value);
  void assign(const std::int32_t* first, const std::int32_t* last);
  void clear() { resize(0); }

  friend bool operator==(const CVelmarIndexList& left, const CVelmarIndexList& right);

 private:
  static constexpr std::size_t kLocalCapacity = 3;

  bool IsLocal() const { return m_size <= kLocalCapacity; }
  // The heap block; only while the entries are not inside.
  std::int32_t* Heap() const {
    std::int32_t* heap = nullptr;
    std::memcpy(&heap, m_local, sizeof(heap));
    return heap;
  }
  void SetHeap(std::int32_t* heap) { std::memcpy(m_local, &heap, sizeof(heap)); }
  // Capacity of the current storage as far as growth decisions are concerned.
  std::size_t Capacity() const;
  // Moves the entries to storage for `count` entries and sets the size to `count`; new entries
  // are left for the caller to fill.
  void Reallocate(std::size_t count);

  static_assert(sizeof(std::int32_t*) <= 2 * sizeof(std::int32_t));

  // The entries while there are at most three, else the heap pointer in the first two.
  alignas(std::int32_t*) std::int32_t m_local[kLocalCapacity] = {};
  std::uint32_t m_size = 0;
};

}  // namespace Velmar
