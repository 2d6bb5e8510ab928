/*
 * Implements a list of 32-bit indices that keeps up to kLocalCapacity entries inside the object
 * and moves to a heap block beyond that. The heap block's size is not stored; it follows from the
 * current size, so every change that crosses a bound goes through Reallocate. Copies go through
 * assign. Moves copy the inline bytes, which also carry the heap pointer, and set the source size
 * to zero so that the source owns nothing.
 */
#include "geometry/CVelmarIndexList.h"

#include <algorithm>
#include <bit>
#include <iterator>
#include <limits>
#include <new>
#include <utility>

namespace Velmar {

CVelmarIndexList::CVelmarIndexList(std::initializer_list<std::int32_t> values) {
  assign(values.begin(), values.end());
}

CVelmarIndexList::CVelmarIndexList(const CVelmarIndexList& other) {
  assign(other.begin(), other.end());
}

CVelmarIndexList& CVelmarIndexList::operator=(const CVelmarIndexList& other) {
  if (this != &other) {
    assign(other.begin(), other.end());
  }
  return *this;
}

CVelmarIndexList::CVelmarIndexList(CVelmarIndexList&& other) noexcept
    : m_size(std::exchange(other.m_size, 0)) {
  std::copy(std::begin(other.m_local), std::end(other.m_local), m_local);
}

CVelmarIndexList& CVelmarIndexList::operator=(CVelmarIndexList&& other) noexcept {
  if (this != &other) {
    // The current block is freed first, because copying the inline bytes overwrites the pointer to
    // it.
    if (!IsLocal()) {
      delete[] Heap();
    }
    std::copy(std::begin(other.m_local), std::end(other.m_local), m_local);
    m_size = std::exchange(other.m_size, 0);
  }
  return *this;
}

CVelmarIndexList::~CVelmarIndexList() {
  if (!IsLocal()) {
    delete[] Heap();
  }
}

std::size_t CVelmarIndexList::Capacity() const {
  // A heap block is made for bit_ceil(size) entries and the size only shrinks while it is
  // kept, so this never exceeds the real capacity.
  return IsLocal() ? kLocalCapacity : std::bit_ceil(static_cast<std::size_t>(m_size));
}

void CVelmarIndexList::Reallocate(std::size_t count) {
  // m_size is 32 bits, so a larger count cannot be represented.
  if (count > std::numeric_limits<std::uint32_t>::max()) {
    throw std::bad_alloc();
  }
  const bool wasLocal = IsLocal();
  std::int32_t* old = data();
  const std::size_t keep = std::min<std::size_t>(m_size, count);
  if (count <= kLocalCapacity) {
    if (!wasLocal) {
      // Zeroing clears the bytes that held the heap pointer, and entries past keep start at zero.
      std::fill(std::begin(m_local), std::end(m_local), 0);
      std::copy(old, old + keep, m_local);
      delete[] old;
    }
  } else {
    // The block is rounded up to a power of two: a count of 5 gets 8 entries, and Capacity then
    // also reports bit_ceil(5) = 8, so sizes 6 to 8 need no new allocation and size 9 moves to a
    // 16-entry block.
    auto* heap = new std::int32_t[std::bit_ceil(count)];
    std::copy(old, old + keep, heap);
    if (!wasLocal) {
      delete[] old;
    }
    SetHeap(heap);
  }
  // Entries from keep up to count are not set here; resize fills them.
  m_size = static_cast<std::uint32_t>(count);
}

void CVelmarIndexList::push_back(std::int32_t value) {
  if (m_size < Capacity()) {
    data()[m_size] = value;
    ++m_size;
    return;
  }
  Reallocate(static_cast<std::size_t>(m_size) + 1);
  back() = value;
}

void CVelmarIndexList::resize(std::size_t count, std::int32_t value) {
  const std::size_t oldSize = m_size;
  if (count > oldSize && count <= Capacity()) {
    // Growing within the block only changes the size; for example, 5 to 7 with capacity 8.
    m_size = static_cast<std::uint32_t>(count);
  } else if (count != oldSize) {
    // Shrinking back to three or fewer moves the entries inside; growing past the capacity
    // moves them to a larger heap block.
    if (count <= kLocalCapacity || count > Capacity()) {
      Reallocate(count);
    } else {
      // Shrinking on the heap above kLocalCapacity keeps the block: 8 to 5 still reports a
      // capacity of 8.
      m_size = static_cast<std::uint32_t>(count);
    }
  }
  // Only the new tail gets the value; the entries already there are left as they were.
  std::fill(data() + std::min(oldSize, count), data() + count, value);
}

void CVelmarIndexList::assign(std::size_t count, std::int32_t value) {
  // Emptying first makes every entry, not only those past the old size, receive the value.
  resize(0);
  resize(count, value);
}

void CVelmarIndexList::assign(const std::int32_t* first, const std::int32_t* last) {
  const auto count = static_cast<std::size_t>(last - first);
  if (IsLocal() && count <= kLocalCapacity) {
    std::copy(first, last, m_local);
    m_size = static_cast<std::uint32_t>(count);
    return;
  }
  // Emptying frees any heap block, so the next resize allocates a new one sized for count before
  // the copy overwrites the filled entries.
  resize(0);
  resize(count);
  std::copy(first, last, data());
}

bool operator==(const CVelmarIndexList& left, const CVelmarIndexList& right) {
  // Lists of different lengths are unequal; lists of equal length are compared entry by entry.
  return std::equal(left.begin(), left.end(), right.begin(), right.end());
}

}  // namespace Velmar
