#include "geometry/CVelmarChunkedArray.h"

#if !defined(_WIN32)
#include <sys/mman.h>
#endif

namespace Velmar {
namespace {

std::size_t WholeLargePages(std::size_t bytes) {
  return (bytes + kLargeChunkBytes - 1) / kLargeChunkBytes * kLargeChunkBytes;
}

}  // namespace

void* AllocateLargeChunk(std::size_t bytes) {
  bytes = WholeLargePages(bytes);
  void* chunk = ::operator new (bytes, std::align_val_t{kLargeChunkBytes});
#if defined(MADV_HUGEPAGE)
  // Advice only: where large pages are not offered nothing changes.
  madvise(chunk, bytes, MADV_HUGEPAGE);
#endif
  return chunk;
}

void FreeLargeChunk(void* chunk) noexcept {
  ::operator delete (chunk, std::align_val_t{kLargeChunkBytes});
}

}  // namespace Velmar
