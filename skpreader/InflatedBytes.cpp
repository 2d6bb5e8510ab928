/*
 * Tracks which bytes of a buffer have been read for the last time and returns whole large pages to
 * the system once they are fully covered. Release merges the ranges and then frees or keeps each
 * page they now cover. KeepReleasedPages bounds how many pages are kept, and Reuse moves the
 * memory of kept pages to pages that are about to be written.
 */
#include "skpreader/InflatedBytes.h"

#include <algorithm>

namespace skp {

InflatedBytes::InflatedBytes(std::size_t size)
    : m_bytes(MakeBytesForOverwrite(size)), m_size(size) {
  if (IsReleasable()) {
    // One flag per large page, counting a partial last page: 5 MiB gives three.
    m_releasedPages.assign((size + kLargePageSize - 1) / kLargePageSize, false);
  }
}

void InflatedBytes::Release(std::size_t begin, std::size_t end) {
  end = std::min(end, m_size);
  if (!IsReleasable() || begin >= end) {
    return;
  }
  // Merge the range with those it touches.
  auto next = m_releasedRanges.upper_bound(begin);
  // upper_bound finds the first range that starts after begin; the range before it joins too if it
  // ends at or after begin. Example: [0,10) and [20,30) plus Release(10,20) become the single
  // range [0,30).
  if (next != m_releasedRanges.begin() && std::prev(next)->second >= begin) {
    --next;
  }
  std::size_t mergedBegin = begin;
  std::size_t mergedEnd = end;
  while (next != m_releasedRanges.end() && next->first <= end) {
    mergedBegin = std::min(mergedBegin, next->first);
    mergedEnd = std::max(mergedEnd, next->second);
    next = m_releasedRanges.erase(next);
  }
  m_releasedRanges.emplace(mergedBegin, mergedEnd);
  // A large page that is now wholly released overlaps the new range.
  for (std::size_t page = begin / kLargePageSize; page * kLargePageSize < end; ++page) {
    const std::size_t pageBegin = page * kLargePageSize;
    const std::size_t pageEnd = std::min(m_size, pageBegin + kLargePageSize);
    if (!m_releasedPages[page] && mergedBegin <= pageBegin && pageEnd <= mergedEnd) {
      // Only full pages are kept, because Reuse moves a whole large page; a short last page goes
      // back at once.
      if (m_keptPages.size() < m_keepLimit && pageEnd - pageBegin == kLargePageSize) {
        m_keptPages.push_back(page);
      } else {
        ReleaseLargePages(m_bytes.get(), pageBegin, pageEnd - pageBegin);
      }
      m_releasedPages[page] = true;
    }
  }
}

void InflatedBytes::KeepReleasedPages(std::size_t count) {
  m_keepLimit = IsReleasable() ? count : 0;
  while (m_keptPages.size() > m_keepLimit) {
    ReleaseLargePages(m_bytes.get(), m_keptPages.back() * kLargePageSize, kLargePageSize);
    m_keptPages.pop_back();
  }
}

void InflatedBytes::Reuse(std::size_t begin, std::size_t end) {
  end = std::min(end, m_size);
  // Rounds begin up, so a page that is already partly written never gets other memory.
  for (std::size_t page = (begin + kLargePageSize - 1) / kLargePageSize;
       page * kLargePageSize < end && !m_keptPages.empty(); ++page) {
    std::byte* kept = m_bytes.get() + m_keptPages.back() * kLargePageSize;
    if (!MoveLargePage(kept, m_bytes.get() + page * kLargePageSize)) {
      // The system cannot move pages: hand them back as usual.
      KeepReleasedPages(0);
      return;
    }
    m_keptPages.pop_back();
  }
}

}  // namespace skp
