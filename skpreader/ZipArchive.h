#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "skpreader/InflatedBytes.h"
#include "skpreader/InflatingEntry.h"
#include "skpreader/Status.h"

namespace skp {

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
  // Lets OpenLarge hand its entry's stored bytes back to the system as they
  // are inflated: only for bytes in a block from MapLargeBlock that nothing
  // reads after the entry, and only the whole large pages of the entry's
  // data that no other entry and no directory record shares. Entries whose
  // bytes went so cannot be opened again.
  void ReleaseStoredBytes();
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
    std::size_t index;  // in m_names
    std::uint64_t dataOffset;
  };
  // Checks the entry against the limits and opens it for reading.
  Result<OpenedEntry> OpenChecked(const std::string& name) const;

  // The whole large pages of the entry's stored bytes [dataOffset, dataOffset
  // + storedSize) that ReleaseStoredBytes allows to release, as offsets in
  // the archive; empty when none.
  std::pair<std::uint64_t, std::uint64_t> FindReleasable(std::size_t index,
                                                         std::uint64_t dataOffset,
                                                         std::uint64_t storedSize) const;

  std::unique_ptr<Handle> m_handle;
  std::vector<std::string> m_names;
};

}  // namespace skp
