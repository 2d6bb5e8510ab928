#pragma once

#include <bit>
#include <cassert>
#include <cstddef>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace Velmar {

// A growable array whose elements never move: they live in chunks that are never reallocated,
// so a pointer to an element stays valid until that element is removed. Elements are
// constructed in place, many per allocation, instead of one heap block each. Removal happens
// only at the end.
//
// Chunks double in size from kFirstChunk elements up to kLargestChunk and stay at that size
// afterwards: a small table costs little, and a large one wastes at most one chunk.
template <typename T, std::size_t kFirstChunk = 16, std::size_t kLargestChunk = 1024>
class CVelmarChunkedArray {
  static_assert(std::has_single_bit(kFirstChunk) && std::has_single_bit(kLargestChunk) &&
                kFirstChunk <= kLargestChunk);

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
    const Location at = Locate(m_size);
    if (at.chunk == m_chunks.size()) {
      m_chunks.push_back(std::allocator<T>().allocate(ChunkCapacity(at.chunk)));
    }
    T* element = std::construct_at(m_chunks[at.chunk] + at.offset, std::forward<Args>(args)...);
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
    // Keep one spare chunk so that alternating adds and removals at a chunk boundary do not
    // allocate every time.
    const std::size_t needed = m_size == 0 ? 0 : Locate(m_size - 1).chunk + 1;
    while (m_chunks.size() > needed + 1) {
      FreeLastChunk();
    }
  }

  void Clear() {
    while (m_size > 0) {
      --m_size;
      std::destroy_at(Slot(m_size));
    }
    while (!m_chunks.empty()) {
      FreeLastChunk();
    }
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
  struct Location {
    std::size_t chunk;
    std::size_t offset;
  };

  // Number of doubling chunks before the chunk size reaches kLargestChunk, and the elements
  // they hold together.
  static constexpr std::size_t kGrowingChunks =
      static_cast<std::size_t>(std::bit_width(kLargestChunk / kFirstChunk)) - 1;
  static constexpr std::size_t kGrowingCapacity =
      kFirstChunk * ((std::size_t{1} << kGrowingChunks) - 1);

  static std::size_t ChunkCapacity(std::size_t chunk) {
    return chunk < kGrowingChunks ? kFirstChunk << chunk : kLargestChunk;
  }

  static Location Locate(std::size_t index) {
    if (index < kGrowingCapacity) {
      // Chunk k starts at kFirstChunk * (2^k - 1), so index + kFirstChunk has its highest bit
      // at position k above that of kFirstChunk.
      const std::size_t shifted = index + kFirstChunk;
      const auto chunk =
          static_cast<std::size_t>(std::bit_width(shifted) - std::bit_width(kFirstChunk));
      return {chunk, shifted - (kFirstChunk << chunk)};
    }
    const std::size_t rest = index - kGrowingCapacity;
    return {kGrowingChunks + rest / kLargestChunk, rest % kLargestChunk};
  }

  // The storage of an element slot, constructed or not. Precondition: its chunk exists.
  T* Slot(std::size_t index) const {
    const Location at = Locate(index);
    return m_chunks[at.chunk] + at.offset;
  }

  void FreeLastChunk() {
    std::allocator<T>().deallocate(m_chunks.back(), ChunkCapacity(m_chunks.size() - 1));
    m_chunks.pop_back();
  }

  std::vector<T*> m_chunks;
  std::size_t m_size = 0;
};

}  // namespace Velmar
