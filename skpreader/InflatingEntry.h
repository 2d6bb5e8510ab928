#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>

#include "skpreader/InflatedBytes.h"
#include "skpreader/Status.h"

namespace skp {

// The inflate state of an open entry (zlib's), kept out of this header.
struct EntryInflater;

// An entry inflated into a buffer of its full size while it is read: a
// large entry is inflated on a thread of its own, a few megabytes ahead of
// the bytes asked for, so a parse that reads forward and releases what it
// has read works while the entry inflates and never holds it whole. A small
// entry is inflated at once. Made by ZipArchive::OpenLarge; must not
// outlive its archive.
class InflatingEntry {
 public:
  InflatingEntry(const InflatingEntry&) = delete;
  InflatingEntry& operator=(const InflatingEntry&) = delete;
  ~InflatingEntry();

  // The whole entry; only the bytes before GetFilled() hold its data yet.
  std::span<const std::byte> GetSpan() const { return m_bytes.GetSpan(); }
  std::size_t GetFilled() const { return m_filled.load(std::memory_order_acquire); }
  // Waits until the first end bytes (at most the entry's size) are present.
  // kCorrupt when the entry is damaged before that or inflates to another
  // size than its directory states; that failure is returned by every later
  // call.
  Status FillTo(std::size_t end);
  // See InflatedBytes::Release; only for bytes already filled. Memory
  // released while the entry inflates is reused for the bytes still to come.
  void Release(std::size_t begin, std::size_t end);

 private:
  friend class ZipArchive;
  InflatingEntry(std::unique_ptr<EntryInflater> inflater, InflatedBytes bytes, std::string name,
                 std::uint64_t baseOffset);
  // Reads the next count bytes of the entry into out.
  Status FillInto(std::byte* out, std::size_t count);
  // After the last byte: checks that the entry ends there and matches its
  // checksum, and closes it.
  Status CheckEnd();
  // Latches the reason as the entry's error and closes it.
  Status Fail(const std::string& reason);
  // The error for damage found for the reason.
  Status Damaged(const std::string& reason) const;
  // The inflating thread: fills the buffer step by step, ahead of what was
  // asked for by a bounded lead.
  void StartInflating();
  void InflateAhead();
  // Stops the inflating thread and waits for it.
  void StopInflating();

  std::unique_ptr<EntryInflater> m_inflater;  // null once closed
  InflatedBytes m_bytes;
  std::atomic<std::size_t> m_filled{0};
  Status m_failure;  // as seen by the reader of the entry
  std::string m_name;
  std::uint64_t m_baseOffset;

  std::thread m_inflating;
  std::condition_variable m_changed;
  std::mutex m_mutex;  // guards m_bytes' kept pages and the three below
  std::size_t m_wanted = 0;
  bool m_isStopping = false;
  std::string m_inflateError;  // why the inflating thread stopped early
};

}  // namespace skp
