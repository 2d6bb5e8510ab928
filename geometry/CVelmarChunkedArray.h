#pragma once

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstddef>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace Velmar {

// Chunks from this size on are aligned to, and asked to be backed by, large memory pages: a
// table of millions of elements filled 4 KiB at a time costs a page fault per 4 KiB, which on
// some virtual machines is as much as the work of filling it.
inline constexpr std::size_t kLargeChunkBytes = std::size_t{2} << 20;
// Storage for a large chunk (bytes >= kLargeChunkBytes, rounded up to whole large pages), and its
// release.
void* AllocateLargeChunk(std::size_t bytes);
void FreeLargeChunk(void* chunk) noexcept;

// A growable array whose elements never move: they live in chunks that are never reallocated,
// so a pointer to an element stays valid until that element is removed. Elements are
// constructed in place, many per allocation, instead of one heap block each. Removal happens
// only at the end.
//
// Chunks double in size from kFirstChunk elements up to kLargestChunk and stay at that size
// afterwards: a small table costs little, and a large one wastes at most one chunk. By default
// the largest chunks are large chunks of two large pages, less what does not fill an element.
template <typename T, std::size_t kFirstChunk = 16,
          std::size_t kLargestChunk = std::max(kFirstChunk, 2 * kLargeChunkBytes / sizeof(T))>
class CVelmarChunkedArray {
  static_assert(std::has_single_bit(kFirstChunk) && kFirstChunk <= kLargestChunk);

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
    if (m_next == m_chunkEnd) {
      MoveCursor();
    }
    T* element = std::construct_at(m_next, std::forward<Args>(args)...);
    ++m_next;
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
    ResetCursor();
    // Keep one spare chunk so that alternating adds and removals at a chunk boundary do not
    // allocate every time.
    const std::size_t needed = m_size == 0 ? 0 : Locate(m_size - 1).chunk + 1;
    while (m_chunks.size() > needed + 1) {
      FreeLastChunk();
    }
  }

  void Clear() {
    ResetCursor();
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

  // Points the cursor at the slot of the next element, making its chunk where it is missing.
  void MoveCursor() {
    const Location at = Locate(m_size);
    if (at.chunk == m_chunks.size()) {
      m_chunks.push_back(AllocateChunk(ChunkCapacity(at.chunk)));
    }
    m_next = m_chunks[at.chunk] + at.offset;
    m_chunkEnd = m_chunks[at.chunk] + ChunkCapacity(at.chunk);
  }
  // The next Append locates its slot afresh.
  void ResetCursor() {
    m_next = nullptr;
    m_chunkEnd = nullptr;
  }

  static bool IsLargeChunk(std::size_t capacity) {
    return capacity * sizeof(T) >= kLargeChunkBytes;
  }

  static T* AllocateChunk(std::size_t capacity) {
    if (IsLargeChunk(capacity)) {
      return static_cast<T*>(AllocateLargeChunk(capacity * sizeof(T)));
    }
    return std::allocator<T>().allocate(capacity);
  }

  void FreeLastChunk() {
    const std::size_t capacity = ChunkCapacity(m_chunks.size() - 1);
    if (IsLargeChunk(capacity)) {
      FreeLargeChunk(m_chunks.back());
    } else {
      std::allocator<T>().deallocate(m_chunks.back(), capacity);
    }
    m_chunks.pop_back();
  }

  std::vector<T*> m_chunks;
  std::size_t m_size = 0;
  // The slot of the next element and the end of its chunk; equal when the next Append has to
  // locate it.
  T* m_next = nullptr;
  T* m_chunkEnd = nullptr;
};

}  // namespace Velmar
