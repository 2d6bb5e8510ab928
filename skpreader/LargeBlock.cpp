/*
 * Allocates blocks aligned to the large page size and sized in whole large pages, and lets parts
 * of them go back to the system or move between pages. On POSIX systems it maps anonymous memory
 * and uses madvise and mremap. On Windows it uses aligned operator new, and releasing or moving
 * pages does nothing. BytesDeleter picks delete[] or unmapping from its stored size, so that size
 * must be the one the block was made with.
 */
#include "skpreader/LargeBlock.h"

#include <cstdint>

#if !defined(_WIN32)
#include <sys/mman.h>
#endif

namespace skp {
namespace {

std::size_t RoundUp(std::size_t size) {
  // Example: with 2 MiB pages, 5 MiB rounds to 6 MiB and 4 MiB stays 4 MiB.
  return (size + kLargePageSize - 1) / kLargePageSize * kLargePageSize;
}

}  // namespace

#if !defined(_WIN32)

std::byte* MapLargeBlock(std::size_t size) {
  const std::size_t length = RoundUp(size);
  // One large page more than asked, so the start can be aligned; the unused
  // head and tail go back at once.
  void* mapped = mmap(nullptr, length + kLargePageSize, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) {
    throw std::bad_alloc();
  }
  auto* start = static_cast<std::byte*>(mapped);
  const auto address = reinterpret_cast<std::uintptr_t>(start);
  // The bytes up to the next aligned address. An address 0.5 MiB past a boundary gives a 1.5 MiB
  // head and leaves a 0.5 MiB tail, so exactly length bytes stay mapped.
  const std::size_t head = (kLargePageSize - address % kLargePageSize) % kLargePageSize;
  if (head != 0) {
    munmap(start, head);
  }
  munmap(start + head + length, kLargePageSize - head);
#if defined(MADV_HUGEPAGE)
  // Advice only: where large pages are not offered nothing changes.
  madvise(start + head, length, MADV_HUGEPAGE);
#endif
  return start + head;
}

void UnmapLargeBlock(std::byte* block, std::size_t size) {
  if (block != nullptr) {
    // Unmaps the rounded length, the same span that MapLargeBlock left mapped.
    munmap(block, RoundUp(size));
  }
}

void ReleaseLargePages(std::byte* block, std::size_t offset, std::size_t size) {
  // On private anonymous memory, MADV_DONTNEED drops the pages, and later reads see zeros.
  madvise(block + offset, RoundUp(size), MADV_DONTNEED);
}

void ReleaseLargePages(const std::byte* begin, const std::byte* end) {
  if (end > begin) {
    madvise(const_cast<std::byte*>(begin), static_cast<std::size_t>(end - begin), MADV_DONTNEED);
  }
}

bool MoveLargePage(std::byte* from, std::byte* to) {
#if defined(MREMAP_DONTUNMAP)
  // The page tables move; the range at from stays mapped, empty. Kernels
  // before 5.7 refuse the flag.
  return mremap(from, kLargePageSize, kLargePageSize,
                MREMAP_MAYMOVE | MREMAP_FIXED | MREMAP_DONTUNMAP, to) != MAP_FAILED;
#else
  (void)from;
  (void)to;
  return false;
#endif
}

#else

std::byte* MapLargeBlock(std::size_t size) {
  return static_cast<std::byte*>(::operator new (RoundUp(size), std::align_val_t{kLargePageSize}));
}

void UnmapLargeBlock(std::byte* block, std::size_t size) {
  (void)size;
  ::operator delete (block, std::align_val_t{kLargePageSize});
}

void ReleaseLargePages(std::byte* block, std::size_t offset, std::size_t size) {
  (void)block;
  (void)offset;
  (void)size;
}

void ReleaseLargePages(const std::byte* begin, const std::byte* end) {
  (void)begin;
  (void)end;
}

bool MoveLargePage(std::byte* from, std::byte* to) {
  (void)from;
  (void)to;
  return false;
}

#endif

void BytesDeleter::operator()(std::byte* bytes) const noexcept {
  if (IsLargeBlock(size)) {
    UnmapLargeBlock(bytes, size);
  } else {
    delete[] bytes;
  }
}

UniqueBytes MakeBytesForOverwrite(std::size_t size) {
  return UniqueBytes(IsLargeBlock(size) ? MapLargeBlock(size) : new std::byte[size],
                     BytesDeleter{size});
}

}  // namespace skp
