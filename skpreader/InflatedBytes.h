#pragma once

#include <cstddef>
#include <map>
#include <span>
#include <vector>

#include "skpreader/LargeBlock.h"

namespace skp {

// The inflated bytes of an archive entry. The buffer is not zero-filled
// before inflating, and parts read for the last time can be handed back to
// the system while the rest is still read.
class InflatedBytes {
 public:
  InflatedBytes() = default;
  // A buffer of size bytes with unspecified content; throws std::bad_alloc.
  explicit InflatedBytes(std::size_t size);

  std::byte* GetData() { return m_bytes.get(); }
  // Whether Release hands memory back; small buffers keep theirs.
  bool IsReleasable() const { return IsLargeBlock(m_size); }
  std::span<const std::byte> GetSpan() const { return {m_bytes.get(), m_size}; }
  // Marks the bytes in [begin, end) as read for the last time: they must
  // never be read again (they may read as zeros). Memory goes back to the
  // system in large pages, each once all its bytes are marked; ranges may
  // overlap. Ranges beyond the buffer are clipped.
  void Release(std::size_t begin, std::size_t end);
  // Keeps up to count large pages that Release would hand back, for Reuse;
  // pages kept beyond a new, lower count go back at once. Zero (the
  // default) hands every page back.
  void KeepReleasedPages(std::size_t count);
  // Before the bytes from begin on are written for the first time (nothing
  // at or beyond begin has been): the large pages that start before end get
  // the memory of kept pages, as far as there are any, instead of fresh
  // memory from the system.
  void Reuse(std::size_t begin, std::size_t end);

 private:
  UniqueBytes m_bytes;
  std::size_t m_size = 0;
  // Of a releasable buffer: the ranges marked released, merged (begin to
  // end), and per large page whether it went back or was kept.
  std::map<std::size_t, std::size_t> m_releasedRanges;
  std::vector<bool> m_releasedPages;
  std::vector<std::size_t> m_keptPages;
  std::size_t m_keepLimit = 0;
};

}  // namespace skp
