#pragma once

#include <cassert>
#include <cstddef>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace Velmar {

// A growable array whose elements never move: they live in fixed-size chunks,
// so a pointer to an element stays valid until that element is removed.
// Elements are constructed in place, many per allocation, instead of one heap
// block each. Removal happens only at the end.
template <typename T, std::size_t kChunkSize = 256>
class CVelmarChunkedArray {
 public:
  CVelmarChunkedArray() = default;
  CVelmarChunkedArray(const CVelmarChunkedArray&) = delete;
  CVelmarChunkedArray& operator=(const CVelmarChunkedArray&) = delete;
  ~CVelmarChunkedArray() { Clear(); }

  std::size_t Size() const { return m_size; }
  bool IsEmpty() const { return m_size == 0; }

  // Constructs a new last element from the arguments and returns it.
  template <typename... Args>
  T& Append(Args&&... args) {
    if (m_size / kChunkSize == m_chunks.size()) {
      m_chunks.push_back(std::make_unique<Chunk>());
    }
    T* element = ::new (static_cast<void*>(RawSlot(m_size))) T(std::forward<Args>(args)...);
    ++m_size;
    return *element;
  }

  // Destroys the last element; nothing happens on an empty array.
  void RemoveLast() {
    if (m_size == 0) {
      return;
    }
    --m_size;
    std::destroy_at(Slot(m_size));
    // Keep one spare chunk so that alternating adds and removals at a chunk
    // boundary do not allocate every time.
    const std::size_t needed = (m_size + kChunkSize - 1) / kChunkSize;
    while (m_chunks.size() > needed + 1) {
      m_chunks.pop_back();
    }
  }

  void Clear() {
    while (m_size > 0) {
      --m_size;
      std::destroy_at(Slot(m_size));
    }
    m_chunks.clear();
  }

  // Precondition: index < Size().
  T& operator[](std::size_t index) {
    assert(index < m_size);
    return *Slot(index);
  }
  const T& operator[](std::size_t index) const {
    assert(index < m_size);
    return *Slot(index);
  }

 private:
  struct Chunk {
    alignas(T) std::byte storage[sizeof(T) * kChunkSize];
  };

  std::byte* RawSlot(std::size_t index) const {
    return m_chunks[index / kChunkSize]->storage + (index % kChunkSize) * sizeof(T);
  }
  T* Slot(std::size_t index) const { return std::launder(reinterpret_cast<T*>(RawSlot(index))); }

  std::vector<std::unique_ptr<Chunk>> m_chunks;
  std::size_t m_size = 0;
};

}  // namespace Velmar
