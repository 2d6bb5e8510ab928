#include "skpreader/InflatingEntry.h"

#include <algorithm>
#include <utility>

#include "skpreader/EntryInflater.h"

namespace skp {

InflatingEntry::InflatingEntry(std::unique_ptr<EntryInflater> inflater, InflatedBytes bytes,
                               std::string name, std::uint64_t baseOffset)
    : m_inflater(std::move(inflater)),
      m_bytes(std::move(bytes)),
      m_name(std::move(name)),
      m_baseOffset(baseOffset) {}

InflatingEntry::~InflatingEntry() {
  StopInflating();
}

Status InflatingEntry::FillTo(std::size_t end) {
  end = std::min(end, m_bytes.GetSpan().size());
  if (!m_failure.IsOk() || end <= GetFilled()) {
    return m_failure;
  }
  std::unique_lock lock(m_mutex);
  m_wanted = std::max(m_wanted, end);
  m_changed.notify_all();
  m_changed.wait(lock, [&] { return GetFilled() >= end || !m_inflateError.empty(); });
  if (GetFilled() >= end) {
    return Status::Ok();
  }
  m_failure = Damaged(m_inflateError);
  return m_failure;
}

void InflatingEntry::Release(std::size_t begin, std::size_t end) {
  std::lock_guard lock(m_mutex);
  m_bytes.Release(begin, end);
}

void InflatingEntry::StartInflating() {
  // The reader releases what it has read while the entry inflates a few
  // steps ahead, so a few released pages are all the inflating ever needs.
  constexpr std::size_t kKeptPages = 4;
  m_bytes.KeepReleasedPages(kKeptPages);
  m_inflating = std::thread([this] { InflateAhead(); });
}

void InflatingEntry::InflateAhead() {
  // A step at a time, at most this far beyond the bytes asked for: enough
  // to keep the reader from waiting, little to hold.
  constexpr std::size_t kStep = std::size_t{1} << 20;
  constexpr std::size_t kLead = std::size_t{8} << 20;
  const std::size_t size = m_bytes.GetSpan().size();
  std::size_t filled = 0;
  while (filled < size) {
    {
      std::unique_lock lock(m_mutex);
      m_changed.wait(lock, [&] { return m_isStopping || filled < m_wanted + kLead; });
      if (m_isStopping) {
        return;
      }
      m_bytes.Reuse(filled, filled + kStep);
    }
    const std::size_t step = std::min(kStep, size - filled);
    std::string error;
    try {
      error = m_inflater->Produce(m_bytes.GetData() + filled, step);
      if (error.empty() && filled + step == size) {
        // An entry may not inflate beyond the size its directory entry
        // states.
        error = m_inflater->Finish();
      }
    } catch (const std::bad_alloc&) {
      error = "out of memory while inflating it";
    }
    const bool hasFailed = !error.empty();
    {
      std::lock_guard lock(m_mutex);
      if (hasFailed) {
        m_inflateError = std::move(error);
      } else {
        filled += step;
        m_filled.store(filled, std::memory_order_release);
      }
      if (hasFailed || filled == size) {
        m_bytes.KeepReleasedPages(0);
      }
    }
    m_changed.notify_all();
    if (hasFailed) {
      return;
    }
  }
}

void InflatingEntry::StopInflating() {
  if (!m_inflating.joinable()) {
    return;
  }
  {
    std::lock_guard lock(m_mutex);
    m_isStopping = true;
  }
  m_changed.notify_all();
  m_inflating.join();
}

Status InflatingEntry::FillInto(std::byte* out, std::size_t count) {
  if (m_inflater == nullptr) {
    return m_failure;
  }
  if (std::string error = m_inflater->Produce(out, count); !error.empty()) {
    return Fail(error);
  }
  return Status::Ok();
}

Status InflatingEntry::CheckEnd() {
  if (m_inflater == nullptr) {
    return m_failure;
  }
  // An entry may not inflate beyond the size its directory entry states.
  if (std::string error = m_inflater->Finish(); !error.empty()) {
    return Fail(error);
  }
  m_inflater.reset();
  return Status::Ok();
}

Status InflatingEntry::Fail(const std::string& reason) {
  m_inflater.reset();
  m_failure = Damaged(reason);
  return m_failure;
}

Status InflatingEntry::Damaged(const std::string& reason) const {
  return Corrupt("entry \"" + m_name + "\" is damaged (" + reason + ")", m_baseOffset);
}

}  // namespace skp
