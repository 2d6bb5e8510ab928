#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "skpreader/LargeBlock.h"
#include "skpreader/Status.h"

namespace skp {

// The inflate state of an open entry (zlib's), kept out of this header.
struct EntryInflater;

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

// A read-only ZIP archive over bytes in memory (the archive inside a 2021+
// model). Entry sizes are checked against limits before anything is
// inflated, so a small hostile file cannot claim gigabytes.
class ZipArchive {
 public:
  ZipArchive(ZipArchive&&) noexcept;
  ZipArchive& operator=(ZipArchive&&) noexcept;
  ~ZipArchive();

  // bytes: the archive, starting at its first local header; must outlive
  // the archive. baseOffset: the file offset of bytes[0], for messages.
  // kCorrupt when the central directory cannot be read.
  static Result<ZipArchive> Open(std::span<const std::byte> bytes, std::uint64_t baseOffset);

  // Names of all entries, in directory order.
  const std::vector<std::string>& GetNames() const { return m_names; }
  bool HasEntry(const std::string& name) const;
  // The inflated bytes of an entry. kNoData when there is no such entry;
  // kCorrupt when it is damaged, its size is implausible, its inflated size
  // differs from the directory's, or the reads of this archive together
  // would inflate beyond GetTotalLimit().
  Result<std::vector<std::byte>> Read(const std::string& name) const;
  // Read for a large entry: the same checks and errors, but the buffer is
  // not zero-filled first, which would cost as much as touching every byte
  // of model.dat once more.
  Result<InflatedBytes> ReadLarge(const std::string& name) const;
  // The entry inflated as it is read (see InflatingEntry): the same checks
  // and errors as Read for the entry as a whole, damage inside its data
  // found by InflatingEntry::FillTo.
  Result<std::unique_ptr<InflatingEntry>> OpenLarge(const std::string& name) const;
  // Whether a read was refused for the total limit; the model must then be
  // refused too, since a caller may have skipped that entry as missing.
  bool IsExhausted() const;
  // How many bytes all reads of this archive may inflate together: it grows
  // with the archive's size.
  std::uint64_t GetTotalLimit() const;

 private:
  struct Handle;
  explicit ZipArchive(std::unique_ptr<Handle> handle);
  struct OpenedEntry {
    std::unique_ptr<EntryInflater> inflater;
    std::size_t size;
  };
  // Checks the entry against the limits and opens it for reading.
  Result<OpenedEntry> OpenChecked(const std::string& name) const;

  std::unique_ptr<Handle> m_handle;
  std::vector<std::string> m_names;
};

}  // namespace skp
