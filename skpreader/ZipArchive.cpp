#include "skpreader/ZipArchive.h"

#include "skpreader/LargeBlock.h"

#include <unzip.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace skp {
namespace {

// Limits against decompression bombs: no entry may inflate beyond 4 GiB,
// and entries of 1 MiB or more may not claim a ratio above 1000.
constexpr std::uint64_t kMaxEntrySize = std::uint64_t{4} << 30;
constexpr std::uint64_t kRatioCheckSize = std::uint64_t{1} << 20;
constexpr std::uint64_t kMaxRatio = 1000;
// And all reads of one archive together may not inflate beyond 64 MiB plus
// 100 times the archive's size. Several materials may name one image entry,
// each read inflating it again, so without this bound a file of a few
// kilobytes could claim gigabytes through its entries' sizes alone. Real
// models inflate to a few times their size.
constexpr std::uint64_t kTotalBase = std::uint64_t{64} << 20;
constexpr std::uint64_t kTotalRatio = 100;

}  // namespace

InflatedBytes::InflatedBytes(std::size_t size)
    : m_bytes(MakeBytesForOverwrite(size)), m_size(size) {
  if (IsReleasable()) {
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

namespace {

// The archive's bytes as a stream for the directory reader, which reads
// through callbacks rather than from memory.
struct Stream {
  std::span<const std::byte> bytes;
  std::uint64_t position = 0;
};

}  // namespace

struct ZipArchive::Handle {
  Stream stream;
  unzFile archive = nullptr;
  // Where each entry's directory record is, in the order of m_names.
  std::vector<unz64_file_pos> positions;
  std::uint64_t baseOffset = 0;
  std::uint64_t totalLimit = 0;  // of all reads together
  std::uint64_t inflated = 0;    // by the reads so far
  bool isExhausted = false;

  Handle() = default;
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (archive != nullptr) {
      unzClose(archive);
    }
  }
};

namespace {

voidpf ZCALLBACK OpenStream(voidpf, const void* stream, int) {
  return const_cast<void*>(stream);
}

uLong ZCALLBACK ReadStream(voidpf, voidpf opaque, void* buffer, uLong size) {
  auto* stream = static_cast<Stream*>(opaque);
  const std::uint64_t left = stream->bytes.size() - stream->position;
  const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(size, left));
  std::memcpy(buffer, stream->bytes.data() + stream->position, count);
  stream->position += count;
  return static_cast<uLong>(count);
}

uLong ZCALLBACK WriteStream(voidpf, voidpf, const void*, uLong) {
  return 0;
}

ZPOS64_T ZCALLBACK TellStream(voidpf, voidpf opaque) {
  return static_cast<Stream*>(opaque)->position;
}

// Positions beyond the end are refused rather than clamped, so that a
// directory offset past the data fails at once.
long ZCALLBACK SeekStream(voidpf, voidpf opaque, ZPOS64_T offset, int origin) {
  auto* stream = static_cast<Stream*>(opaque);
  const std::uint64_t size = stream->bytes.size();
  std::uint64_t base = 0;
  switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET:
      break;
    case ZLIB_FILEFUNC_SEEK_CUR:
      base = stream->position;
      break;
    case ZLIB_FILEFUNC_SEEK_END:
      base = size;
      break;
    default:
      return -1;
  }
  if (offset > size - base) {
    return -1;
  }
  stream->position = base + offset;
  return 0;
}

int ZCALLBACK CloseStream(voidpf, voidpf) {
  return 0;
}

int ZCALLBACK StreamError(voidpf, voidpf) {
  return 0;
}

// Reads the directory record of the archive's current entry, its name
// included. False when the record cannot be read.
bool ReadCurrentEntry(unzFile archive, unz_file_info64& info, std::string& name) {
  if (unzGetCurrentFileInfo64(archive, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
    return false;
  }
  // The name length is a 16-bit field, so this cannot be large.
  name.assign(info.size_filename, '\0');
  if (unzGetCurrentFileInfo64(archive, &info, name.data(), static_cast<uLong>(name.size()), nullptr,
                              0, nullptr, 0) != UNZ_OK) {
    return false;
  }
  // A name ends at its first NUL, as every reader of C strings sees it.
  name.resize(std::strlen(name.c_str()));
  return true;
}

// Whether the archive ends in a whole end-of-directory record: the last
// "PK\5\6" signature, followed by its 18 bytes of fields and the comment
// whose length the last of them states. The directory reader looks no
// further than the signature and the directory, so it would take a file cut
// inside this record for whole.
bool HasWholeEndRecord(std::span<const std::byte> bytes) {
  constexpr std::size_t kRecordSize = 22;
  constexpr std::size_t kMaxComment = 0xFFFF;
  if (bytes.size() < kRecordSize) {
    return false;
  }
  const std::size_t lowest =
      bytes.size() > kRecordSize + kMaxComment ? bytes.size() - kRecordSize - kMaxComment : 0;
  for (std::size_t at = bytes.size() - 4 + 1; at-- > lowest;) {
    if (bytes[at] == std::byte{'P'} && bytes[at + 1] == std::byte{'K'} &&
        bytes[at + 2] == std::byte{5} && bytes[at + 3] == std::byte{6}) {
      if (bytes.size() - at < kRecordSize) {
        return false;
      }
      const auto commentSize =
          static_cast<std::size_t>(std::to_integer<unsigned>(bytes[at + 20]) |
                                   (std::to_integer<unsigned>(bytes[at + 21]) << 8));
      return commentSize <= bytes.size() - at - kRecordSize;
    }
  }
  return false;
}

}  // namespace

// An open entry: where its stored bytes are, how they are stored, and the
// inflate state and checksum of what was read so far.
struct EntryInflater {
  std::span<const std::byte> stored;
  std::size_t read = 0;  // of stored
  bool isDeflated = false;
  bool isStarted = false;  // zlib's state is initialised
  bool hasEnded = false;   // the deflate stream reached its end
  std::uint32_t expectedChecksum = 0;
  uLong checksum = crc32(0, nullptr, 0);
  z_stream stream{};

  EntryInflater() = default;
  EntryInflater(const EntryInflater&) = delete;
  EntryInflater& operator=(const EntryInflater&) = delete;
  ~EntryInflater() {
    if (isStarted) {
      inflateEnd(&stream);
    }
  }

  // Makes exactly count bytes into out; empty when done, else what went
  // wrong.
  std::string Produce(std::byte* out, std::size_t count) {
    // An empty entry's buffer may be null, which memcpy must not see.
    if (count == 0) {
      return {};
    }
    if (!isDeflated) {
      if (count > stored.size() - read) {
        return "its stored size differs from its size";
      }
      std::memcpy(out, stored.data() + read, count);
      read += count;
    } else if (std::string error = Inflate(out, count); !error.empty()) {
      return error;
    }
    checksum = crc32_z(checksum, reinterpret_cast<const Bytef*>(out), count);
    return {};
  }

  // After the last byte: the data must end there and match its checksum.
  std::string Finish() {
    if (isDeflated && !hasEnded) {
      std::byte extra{};
      std::string error = Inflate(&extra, 1);
      if (error.empty()) {
        return "it inflates beyond the size its directory entry states";
      }
      if (!hasEnded) {
        return error;
      }
    } else if (!isDeflated && read != stored.size()) {
      return "its stored size differs from its size";
    }
    if (static_cast<std::uint32_t>(checksum) != expectedChecksum) {
      return "CRC error";
    }
    return {};
  }

 private:
  std::string Inflate(std::byte* out, std::size_t count) {
    if (!isStarted) {
      if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
        return "cannot start inflating";
      }
      isStarted = true;
    }
    // zlib counts in 32 bits: feed and drain in pieces of at most 1 GiB.
    constexpr std::size_t kPiece = std::size_t{1} << 30;
    std::size_t written = 0;
    while (written < count) {
      if (hasEnded) {
        return "it inflates to fewer bytes than its directory entry states";
      }
      if (stream.avail_in == 0 && read < stored.size()) {
        const std::size_t piece = std::min(kPiece, stored.size() - read);
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<std::byte*>(stored.data() + read));
        stream.avail_in = static_cast<uInt>(piece);
        read += piece;
      }
      const std::size_t piece = std::min(kPiece, count - written);
      stream.next_out = reinterpret_cast<Bytef*>(out + written);
      stream.avail_out = static_cast<uInt>(piece);
      const int result = inflate(&stream, Z_NO_FLUSH);
      written += piece - stream.avail_out;
      if (result == Z_STREAM_END) {
        hasEnded = true;
      } else if (result == Z_BUF_ERROR && stream.avail_in == 0 && read == stored.size()) {
        return "its compressed data ends early";
      } else if (result != Z_OK && result != Z_BUF_ERROR) {
        return stream.msg != nullptr ? stream.msg : "its compressed data is invalid";
      }
    }
    return {};
  }
};

ZipArchive::ZipArchive(std::unique_ptr<Handle> handle) : m_handle(std::move(handle)) {}
ZipArchive::ZipArchive(ZipArchive&&) noexcept = default;
ZipArchive& ZipArchive::operator=(ZipArchive&&) noexcept = default;
ZipArchive::~ZipArchive() = default;

Result<ZipArchive> ZipArchive::Open(std::span<const std::byte> bytes, std::uint64_t baseOffset) {
  auto handle = std::make_unique<Handle>();
  handle->stream.bytes = bytes;
  handle->baseOffset = baseOffset;
  handle->totalLimit = kTotalBase + kTotalRatio * static_cast<std::uint64_t>(bytes.size());
  zlib_filefunc64_def functions{};
  functions.zopen64_file = OpenStream;
  functions.zread_file = ReadStream;
  functions.zwrite_file = WriteStream;
  functions.ztell64_file = TellStream;
  functions.zseek64_file = SeekStream;
  functions.zclose_file = CloseStream;
  functions.zerror_file = StreamError;
  if (HasWholeEndRecord(bytes)) {
    handle->archive = unzOpen2_64(&handle->stream, &functions);
  }
  if (handle->archive == nullptr) {
    return Corrupt("the archive is damaged or truncated (no readable end of central directory)",
                   baseOffset);
  }
  std::vector<std::string> names;
  unz_file_info64 info{};
  std::string name;
  int status = unzGoToFirstFile(handle->archive);
  while (status == UNZ_OK) {
    unz64_file_pos position{};
    if (!ReadCurrentEntry(handle->archive, info, name) ||
        unzGetFilePos64(handle->archive, &position) != UNZ_OK) {
      status = UNZ_BADZIPFILE;
      break;
    }
    names.push_back(name);
    handle->positions.push_back(position);
    status = unzGoToNextFile(handle->archive);
  }
  if (status != UNZ_END_OF_LIST_OF_FILE) {
    return Corrupt("the archive is damaged or truncated (its central directory cannot be read)",
                   baseOffset);
  }
  ZipArchive result(std::move(handle));
  result.m_names = std::move(names);
  return result;
}

bool ZipArchive::IsExhausted() const {
  return m_handle->isExhausted;
}

std::uint64_t ZipArchive::GetTotalLimit() const {
  return m_handle->totalLimit;
}

bool ZipArchive::HasEntry(const std::string& name) const {
  return std::find(m_names.begin(), m_names.end(), name) != m_names.end();
}

Result<ZipArchive::OpenedEntry> ZipArchive::OpenChecked(const std::string& name) const {
  // The first entry of that name, when several share it.
  const auto found = std::find(m_names.begin(), m_names.end(), name);
  if (found == m_names.end()) {
    return Status(StatusCode::kNoData, "the archive has no entry \"" + name + "\"");
  }
  unzFile archive = m_handle->archive;
  const auto index = static_cast<std::size_t>(found - m_names.begin());
  unz_file_info64 info{};
  std::string storedName;
  if (unzGoToFilePos64(archive, &m_handle->positions[index]) != UNZ_OK ||
      !ReadCurrentEntry(archive, info, storedName)) {
    return Corrupt("cannot read the directory entry of \"" + name + "\"", m_handle->baseOffset);
  }
  const std::uint64_t size = info.uncompressed_size;
  const std::uint64_t storedSize = info.compressed_size;
  if (size > kMaxEntrySize || (size >= kRatioCheckSize && size / kMaxRatio > storedSize)) {
    return Corrupt("entry \"" + name + "\" claims an implausible size of " + std::to_string(size) +
                       " bytes from " + std::to_string(storedSize) + " stored bytes",
                   m_handle->baseOffset);
  }
  // size is at most kMaxEntrySize here, so the sum cannot wrap.
  if (m_handle->inflated + size > m_handle->totalLimit) {
    m_handle->isExhausted = true;
    return Corrupt("reading entry \"" + name + "\" would inflate the archive's entries beyond " +
                       std::to_string(m_handle->totalLimit) + " bytes in total",
                   m_handle->baseOffset);
  }
  m_handle->inflated += size;
  auto cannotOpen = [&](const std::string& reason) {
    return Corrupt("cannot open entry \"" + name + "\": " + reason, m_handle->baseOffset);
  };
  // Bit 0 of the flags: encrypted; models never are, and there is no key.
  if ((info.flag & 1U) != 0) {
    return cannotOpen("it is encrypted");
  }
  if (info.compression_method != 0 && info.compression_method != Z_DEFLATED) {
    return cannotOpen("compression method " + std::to_string(info.compression_method) +
                      " is not supported");
  }
  // Opened raw, only to have the local header checked against the directory
  // and to learn where the data starts: the data is then inflated straight
  // from the archive's bytes.
  int method = 0;
  int level = 0;
  if (unzOpenCurrentFile2(archive, &method, &level, 1) != UNZ_OK) {
    return cannotOpen("its local header is damaged or disagrees with the directory");
  }
  const std::uint64_t dataOffset = unzGetCurrentFileZStreamPos64(archive);
  unzCloseCurrentFile(archive);
  const std::span<const std::byte> bytes = m_handle->stream.bytes;
  if (dataOffset > bytes.size() || storedSize > bytes.size() - dataOffset) {
    return Corrupt("entry \"" + name + "\" is damaged (its data runs past the end of the archive)",
                   m_handle->baseOffset);
  }
  auto inflater = std::make_unique<EntryInflater>();
  inflater->stored =
      bytes.subspan(static_cast<std::size_t>(dataOffset), static_cast<std::size_t>(storedSize));
  inflater->isDeflated = info.compression_method == Z_DEFLATED;
  inflater->expectedChecksum = static_cast<std::uint32_t>(info.crc);
  return OpenedEntry{std::move(inflater), static_cast<std::size_t>(size)};
}

Result<std::vector<std::byte>> ZipArchive::Read(const std::string& name) const {
  auto opened = OpenChecked(name);
  SKP_RETURN_IF_ERROR(opened);
  std::vector<std::byte> bytes;
  InflatingEntry entry(std::move(opened->inflater), InflatedBytes(), name, m_handle->baseOffset);
  bytes.resize(opened->size);
  SKP_RETURN_IF_ERROR(entry.FillInto(bytes.data(), bytes.size()));
  SKP_RETURN_IF_ERROR(entry.CheckEnd());
  return bytes;
}

Result<InflatedBytes> ZipArchive::ReadLarge(const std::string& name) const {
  auto entry = OpenLarge(name);
  SKP_RETURN_IF_ERROR(entry);
  SKP_RETURN_IF_ERROR((*entry)->FillTo((*entry)->GetSpan().size()));
  (*entry)->StopInflating();
  return std::move((*entry)->m_bytes);
}

Result<std::unique_ptr<InflatingEntry>> ZipArchive::OpenLarge(const std::string& name) const {
  auto opened = OpenChecked(name);
  SKP_RETURN_IF_ERROR(opened);
  // The entry owns the open file from here on, also when the buffer cannot
  // be had.
  std::unique_ptr<InflatingEntry> entry(
      new InflatingEntry(std::move(opened->inflater), InflatedBytes(), name, m_handle->baseOffset));
  entry->m_bytes = InflatedBytes(opened->size);
  if (entry->m_bytes.IsReleasable()) {
    entry->StartInflating();
    return entry;
  }
  // Small buffers keep their memory: they are filled at once.
  SKP_RETURN_IF_ERROR(entry->FillInto(entry->m_bytes.GetData(), opened->size));
  entry->m_filled = opened->size;
  SKP_RETURN_IF_ERROR(entry->CheckEnd());
  return entry;
}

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
