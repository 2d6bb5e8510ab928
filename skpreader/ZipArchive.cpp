#include "skpreader/ZipArchive.h"

#include "skpreader/ByteReader.h"
#include "skpreader/EntryInflater.h"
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
  // See ReleaseStoredBytes; once granted, the range that goes (offsets in
  // the archive).
  bool mayRelease = false;
  std::uint64_t releasedBegin = 0;
  std::uint64_t releasedEnd = 0;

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

void ZipArchive::ReleaseStoredBytes() {
  m_handle->mayRelease = true;
}

std::pair<std::uint64_t, std::uint64_t> ZipArchive::FindReleasable(std::size_t index,
                                                                   std::uint64_t dataOffset,
                                                                   std::uint64_t storedSize) const {
  // An entry's local header and data lie within this much of the local
  // header's offset: the header, a name and an extra field of at most 64 KiB
  // each, and the stored bytes.
  constexpr std::uint64_t kLocalHeader = 30 + 2 * 0xFFFF;
  constexpr std::uint64_t kRecord = 46;  // a directory record's fixed part
  constexpr std::uint32_t kZip64 = 0xFFFFFFFF;
  const std::span<const std::byte> bytes = m_handle->stream.bytes;
  std::uint64_t begin = dataOffset;
  std::uint64_t end = dataOffset + storedSize;
  std::uint64_t directory = bytes.size();
  // Each entry's directory record tells where its local header is. A record
  // that cannot be read so (ZIP64 fields, a directory that starts elsewhere
  // than its records say) leaves every byte in place.
  for (std::size_t entry = 0; entry < m_handle->positions.size(); ++entry) {
    const std::uint64_t at = m_handle->positions[entry].pos_in_zip_directory;
    if (at > bytes.size() || bytes.size() - at < kRecord ||
        LoadLittleEndian<std::uint32_t>(bytes.data() + at) != 0x02014B50) {
      return {0, 0};
    }
    directory = std::min(directory, at);
    const auto stored = LoadLittleEndian<std::uint32_t>(bytes.data() + at + 20);
    const auto local = LoadLittleEndian<std::uint32_t>(bytes.data() + at + 42);
    if (stored == kZip64 || local == kZip64) {
      return {0, 0};
    }
    if (entry == index) {
      if (dataOffset < local || dataOffset - local > kLocalHeader) {
        return {0, 0};
      }
      continue;
    }
    // Another entry's bytes stay: the range keeps clear of them.
    const std::uint64_t localEnd = std::uint64_t{local} + kLocalHeader + stored;
    if (localEnd <= begin || local >= end) {
      continue;
    }
    if (local <= begin) {
      begin = localEnd;
    } else {
      end = local;
    }
  }
  end = std::min(end, directory);
  if (begin >= end) {
    return {0, 0};
  }
  const auto base = reinterpret_cast<std::uintptr_t>(bytes.data());
  const std::uintptr_t first =
      (base + begin + kLargePageSize - 1) / kLargePageSize * kLargePageSize;
  const std::uintptr_t last = (base + end) / kLargePageSize * kLargePageSize;
  if (last <= first) {
    return {0, 0};
  }
  return {first - base, last - base};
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
  if (dataOffset < m_handle->releasedEnd && dataOffset + storedSize > m_handle->releasedBegin) {
    return cannotOpen("its stored bytes were read once and are gone");
  }
  auto inflater = std::make_unique<EntryInflater>();
  inflater->stored =
      bytes.subspan(static_cast<std::size_t>(dataOffset), static_cast<std::size_t>(storedSize));
  inflater->isDeflated = info.compression_method == Z_DEFLATED;
  inflater->expectedChecksum = static_cast<std::uint32_t>(info.crc);
  return OpenedEntry{std::move(inflater), static_cast<std::size_t>(size), index, dataOffset};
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
  EntryInflater& inflater = *opened->inflater;
  std::unique_ptr<InflatingEntry> entry(
      new InflatingEntry(std::move(opened->inflater), InflatedBytes(), name, m_handle->baseOffset));
  entry->m_bytes = InflatedBytes(opened->size);
  if (entry->m_bytes.IsReleasable()) {
    if (m_handle->mayRelease && m_handle->releasedEnd == 0) {
      const auto [begin, end] =
          FindReleasable(opened->index, opened->dataOffset, inflater.stored.size());
      if (end > begin) {
        const std::byte* bytes = m_handle->stream.bytes.data();
        inflater.releasableBegin = bytes + begin;
        inflater.releasableEnd = bytes + end;
        m_handle->releasedBegin = begin;
        m_handle->releasedEnd = end;
      }
    }
    entry->StartInflating();
    return entry;
  }
  // Small buffers keep their memory: they are filled at once.
  SKP_RETURN_IF_ERROR(entry->FillInto(entry->m_bytes.GetData(), opened->size));
  entry->m_filled = opened->size;
  SKP_RETURN_IF_ERROR(entry->CheckEnd());
  return entry;
}

}  // namespace skp
