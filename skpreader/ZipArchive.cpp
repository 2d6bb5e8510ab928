#include "skpreader/ZipArchive.h"

#include <zip.h>

#include <algorithm>
#include <new>
#include <utility>

#if !defined(_WIN32)
#include <sys/mman.h>
#include <unistd.h>
#endif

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

// Buffers from this size on are mapped directly from the system, so that
// their pages can be handed back one by one.
constexpr std::size_t kMappedSize = std::size_t{1} << 20;

}  // namespace

InflatedBytes::InflatedBytes(std::size_t size) : m_size(size) {
#if !defined(_WIN32)
  if (size >= kMappedSize) {
    void* mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) {
      throw std::bad_alloc();
    }
    m_data = static_cast<std::byte*>(mapped);
    m_isMapped = true;
    return;
  }
#endif
  m_data = new std::byte[size];
}

InflatedBytes::InflatedBytes(InflatedBytes&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)),
      m_size(std::exchange(other.m_size, 0)),
      m_isMapped(std::exchange(other.m_isMapped, false)) {}

InflatedBytes& InflatedBytes::operator=(InflatedBytes&& other) noexcept {
  if (this != &other) {
    Free();
    m_data = std::exchange(other.m_data, nullptr);
    m_size = std::exchange(other.m_size, 0);
    m_isMapped = std::exchange(other.m_isMapped, false);
  }
  return *this;
}

InflatedBytes::~InflatedBytes() {
  Free();
}

void InflatedBytes::Free() {
#if !defined(_WIN32)
  if (m_isMapped) {
    munmap(m_data, m_size);
    m_data = nullptr;
    return;
  }
#endif
  delete[] m_data;
  m_data = nullptr;
}

void InflatedBytes::Release(std::size_t begin, std::size_t end) {
#if !defined(_WIN32)
  if (!m_isMapped) {
    return;
  }
  end = std::min(end, m_size);
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  // Whole pages only: the pages at either end may hold bytes still to read.
  const std::size_t first = (begin + page - 1) / page * page;
  const std::size_t last = end / page * page;
  if (first < last) {
    madvise(m_data + first, last - first, MADV_DONTNEED);
  }
#else
  (void)begin;
  (void)end;
#endif
}

struct ZipArchive::Handle {
  zip_t* archive = nullptr;
  std::uint64_t baseOffset = 0;
  std::uint64_t totalLimit = 0;  // of all reads together
  std::uint64_t inflated = 0;    // by the reads so far
  bool isExhausted = false;
  ~Handle() {
    if (archive != nullptr) {
      zip_discard(archive);
    }
  }
};

ZipArchive::ZipArchive(std::unique_ptr<Handle> handle) : m_handle(std::move(handle)) {}
ZipArchive::ZipArchive(ZipArchive&&) noexcept = default;
ZipArchive& ZipArchive::operator=(ZipArchive&&) noexcept = default;
ZipArchive::~ZipArchive() = default;

Result<ZipArchive> ZipArchive::Open(std::span<const std::byte> bytes, std::uint64_t baseOffset) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  if (source == nullptr) {
    zip_error_fini(&error);
    return Status(StatusCode::kOutOfMemory, "cannot create a buffer for the archive");
  }
  zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
  if (archive == nullptr) {
    std::string message = "the archive is damaged or truncated (";
    message += zip_error_strerror(&error);
    message += ")";
    zip_source_free(source);
    zip_error_fini(&error);
    return Corrupt(message, baseOffset);
  }
  zip_error_fini(&error);
  auto handle = std::make_unique<Handle>();
  handle->archive = archive;
  handle->baseOffset = baseOffset;
  handle->totalLimit = kTotalBase + kTotalRatio * static_cast<std::uint64_t>(bytes.size());
  ZipArchive result(std::move(handle));
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* name = zip_get_name(archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
    result.m_names.emplace_back(name != nullptr ? name : "");
  }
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
  zip_t* archive = m_handle->archive;
  const zip_int64_t index = zip_name_locate(archive, name.c_str(), ZIP_FL_ENC_RAW);
  if (index < 0) {
    return Status(StatusCode::kNoData, "the archive has no entry \"" + name + "\"");
  }
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat_index(archive, static_cast<zip_uint64_t>(index), 0, &stat) != 0 ||
      (stat.valid & ZIP_STAT_SIZE) == 0 || (stat.valid & ZIP_STAT_COMP_SIZE) == 0) {
    return Corrupt("cannot read the directory entry of \"" + name + "\"", m_handle->baseOffset);
  }
  if (stat.size > kMaxEntrySize ||
      (stat.size >= kRatioCheckSize && stat.size / kMaxRatio > stat.comp_size)) {
    return Corrupt("entry \"" + name + "\" claims an implausible size of " +
                       std::to_string(stat.size) + " bytes from " + std::to_string(stat.comp_size) +
                       " stored bytes",
                   m_handle->baseOffset);
  }
  // stat.size is at most kMaxEntrySize here, so the sum cannot wrap.
  if (m_handle->inflated + stat.size > m_handle->totalLimit) {
    m_handle->isExhausted = true;
    return Corrupt("reading entry \"" + name + "\" would inflate the archive's entries beyond " +
                       std::to_string(m_handle->totalLimit) + " bytes in total",
                   m_handle->baseOffset);
  }
  m_handle->inflated += stat.size;
  zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0);
  if (file == nullptr) {
    return Corrupt("cannot open entry \"" + name + "\": " + zip_strerror(archive),
                   m_handle->baseOffset);
  }
  return OpenedEntry{file, static_cast<std::size_t>(stat.size)};
}

Result<std::vector<std::byte>> ZipArchive::Read(const std::string& name) const {
  auto opened = OpenChecked(name);
  SKP_RETURN_IF_ERROR(opened);
  std::vector<std::byte> bytes;
  InflatingEntry entry(opened->file, InflatedBytes(), name, m_handle->baseOffset);
  bytes.resize(opened->size);
  SKP_RETURN_IF_ERROR(entry.FillInto(bytes.data(), bytes.size()));
  SKP_RETURN_IF_ERROR(entry.CheckEnd());
  return bytes;
}

Result<InflatedBytes> ZipArchive::ReadLarge(const std::string& name) const {
  auto entry = OpenLarge(name);
  SKP_RETURN_IF_ERROR(entry);
  SKP_RETURN_IF_ERROR((*entry)->FillTo((*entry)->GetSpan().size()));
  return std::move((*entry)->m_bytes);
}

Result<std::unique_ptr<InflatingEntry>> ZipArchive::OpenLarge(const std::string& name) const {
  auto opened = OpenChecked(name);
  SKP_RETURN_IF_ERROR(opened);
  // The entry owns the open file from here on, also when the buffer cannot
  // be had.
  std::unique_ptr<InflatingEntry> entry(
      new InflatingEntry(opened->file, InflatedBytes(), name, m_handle->baseOffset));
  entry->m_bytes = InflatedBytes(opened->size);
  if (!entry->m_bytes.IsMapped()) {
    // Small buffers come from the heap with unspecified content, and their
    // pages are never released: they are filled at once.
    SKP_RETURN_IF_ERROR(entry->FillInto(entry->m_bytes.GetData(), opened->size));
    entry->m_filled = opened->size;
    SKP_RETURN_IF_ERROR(entry->CheckEnd());
  }
  return entry;
}

InflatingEntry::InflatingEntry(zip_file* file, InflatedBytes bytes, std::string name,
                               std::uint64_t baseOffset)
    : m_file(file), m_bytes(std::move(bytes)), m_name(std::move(name)), m_baseOffset(baseOffset) {}

InflatingEntry::~InflatingEntry() {
  if (m_file != nullptr) {
    zip_fclose(m_file);
  }
}

Status InflatingEntry::FillTo(std::size_t end) {
  const std::size_t size = m_bytes.GetSpan().size();
  end = std::min(end, size);
  if (end <= m_filled || !m_failure.IsOk()) {
    return m_failure;
  }
  // At least a step at a time, so a parse asking for a few bytes at a time
  // costs few reads.
  constexpr std::size_t kStep = std::size_t{1} << 20;
  const std::size_t target = std::max(end, std::min(size, m_filled + kStep));
  SKP_RETURN_IF_ERROR(FillInto(m_bytes.GetData() + m_filled, target - m_filled));
  m_filled = target;
  return m_filled == size ? CheckEnd() : Status::Ok();
}

Status InflatingEntry::FillInto(std::byte* out, std::size_t count) {
  if (m_file == nullptr) {
    return m_failure;
  }
  std::size_t done = 0;
  while (done < count) {
    const zip_int64_t got = zip_fread(m_file, out + done, count - done);
    if (got <= 0) {
      return Fail();
    }
    done += static_cast<std::size_t>(got);
  }
  return Status::Ok();
}

Status InflatingEntry::CheckEnd() {
  if (m_file == nullptr) {
    return m_failure;
  }
  // One more read must give nothing: an entry may not inflate beyond the
  // size its directory entry states.
  std::byte extra{};
  if (zip_fread(m_file, &extra, 1) != 0) {
    return Fail();
  }
  zip_fclose(m_file);
  m_file = nullptr;
  return Status::Ok();
}

Status InflatingEntry::Fail() {
  const std::string fileError = zip_file_strerror(m_file);
  zip_fclose(m_file);
  m_file = nullptr;
  m_failure = Corrupt("entry \"" + m_name + "\" is damaged (" + fileError + ")", m_baseOffset);
  return m_failure;
}

}  // namespace skp
