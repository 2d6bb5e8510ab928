#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <vector>

namespace skp {

// Blocks from this size on are mapped from the system in large memory pages
// where it offers them: filling hundreds of megabytes a 4 KiB page at a time
// costs a fault per page, which on some virtual machines is as much as
// parsing the bytes. A block's start is aligned to the large page size.
inline constexpr std::size_t kLargePageSize = std::size_t{2} << 20;

// A block of at least size bytes (rounded up to whole large pages) with
// unspecified content; throws std::bad_alloc.
std::byte* MapLargeBlock(std::size_t size);
// size: as given to MapLargeBlock.
void UnmapLargeBlock(std::byte* block, std::size_t size);
// Hands whole large pages inside the block back to the system: [offset,
// offset + size) must be aligned to kLargePageSize (the end may be the
// block's end); those bytes may read as zeros afterwards. Where the system
// offers no such release, nothing happens.
void ReleaseLargePages(std::byte* block, std::size_t offset, std::size_t size);
// Hands the large pages from begin to end back to the system (both aligned
// to kLargePageSize, inside one block from MapLargeBlock); they may read as
// zeros afterwards.
void ReleaseLargePages(const std::byte* begin, const std::byte* end);
// Moves the memory behind the large page at from to the large page at to
// (both aligned, inside blocks from MapLargeBlock; nothing at to has been
// written yet), so bytes written at to need no fresh page from the system,
// which zero-fills it first and on some virtual machines must also fetch it
// from the host. The page at from reads as zeros afterwards. False where the
// system cannot move pages; nothing changed then.
bool MoveLargePage(std::byte* from, std::byte* to);

// Whether a block of this size comes from MapLargeBlock.
constexpr bool IsLargeBlock(std::size_t size) {
  return size >= kLargePageSize;
}

// Frees what MakeBytesForOverwrite gave.
struct BytesDeleter {
  std::size_t size = 0;
  void operator()(std::byte* bytes) const noexcept;
};
using UniqueBytes = std::unique_ptr<std::byte[], BytesDeleter>;

// size bytes with unspecified content: a large block, or from the heap when
// small (a large page would cost a small model more than it saves); throws
// std::bad_alloc.
UniqueBytes MakeBytesForOverwrite(std::size_t size);

// An allocator for arrays that may grow to millions of elements: large
// arrays come from MapLargeBlock, small ones from the heap.
template <typename T>
struct LargeBlockAllocator {
  using value_type = T;

  LargeBlockAllocator() = default;
  template <typename U>
  LargeBlockAllocator(const LargeBlockAllocator<U>&) noexcept {}

  T* allocate(std::size_t count) {
    if (count > std::allocator_traits<std::allocator<T>>::max_size(std::allocator<T>())) {
      throw std::bad_array_new_length();
    }
    if (IsLargeBlock(count * sizeof(T))) {
      return reinterpret_cast<T*>(MapLargeBlock(count * sizeof(T)));
    }
    return std::allocator<T>().allocate(count);
  }
  void deallocate(T* pointer, std::size_t count) noexcept {
    if (IsLargeBlock(count * sizeof(T))) {
      UnmapLargeBlock(reinterpret_cast<std::byte*>(pointer), count * sizeof(T));
      return;
    }
    std::allocator<T>().deallocate(pointer, count);
  }

  template <typename U>
  bool operator==(const LargeBlockAllocator<U>&) const noexcept {
    return true;
  }
};

template <typename T>
using LargeVector = std::vector<T, LargeBlockAllocator<T>>;

}  // namespace skp
