// The ZIP container of 2021+ models: one-entry archives built here, each with one field or one
// byte of data wrong, must give the entry's exact bytes or a clean refusal naming what is wrong.

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "skpreader/LargeBlock.h"
#include "skpreader/ZipArchive.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

// What one archive states about its only entry; the defaults describe a valid archive.
struct Entry {
  std::string name = "model.dat";
  std::vector<std::byte> data;  // as stored
  std::uint16_t flags = 0;
  std::uint16_t method = 8;
  std::uint32_t crc = 0;
  std::uint32_t size = 0;  // inflated
  std::uint16_t commentSize = 0;
};

std::vector<std::byte> Content(int size = 5000) {
  std::vector<std::byte> content;
  for (int i = 0; i < size; ++i) {
    content.push_back(static_cast<std::byte>((i * 7) % 13));
  }
  return content;
}

// Content for entries of many megabytes: it changes every 4 KiB, so that the entry stays below
// the ratio refused as a bomb.
std::vector<std::byte> LargeContent(std::size_t size) {
  std::vector<std::byte> content;
  for (std::size_t i = 0; i < size; ++i) {
    content.push_back(static_cast<std::byte>((i * 7) % 13 + (i / 4096) * 31));
  }
  return content;
}

std::vector<std::byte> RawDeflate(const std::vector<std::byte>& content) {
  z_stream stream{};
  EXPECT_EQ(
      deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY),
      Z_OK);
  std::vector<std::byte> out(deflateBound(&stream, static_cast<uLong>(content.size())));
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<std::byte*>(content.data()));
  stream.avail_in = static_cast<uInt>(content.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// A valid entry holding content.
Entry EntryOf(const std::vector<std::byte>& content) {
  Entry entry;
  entry.data = RawDeflate(content);
  entry.crc = static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(content.data()), static_cast<uInt>(content.size())));
  entry.size = static_cast<std::uint32_t>(content.size());
  return entry;
}

Entry ValidEntry(int size = 5000) {
  return EntryOf(Content(size));
}

class Writer {
 public:
  void Put(std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
      m_bytes.push_back(static_cast<std::byte>((value >> (8 * i)) & 0xFF));
    }
  }
  void Put(const std::string& text) {
    for (char c : text) {
      m_bytes.push_back(static_cast<std::byte>(c));
    }
  }
  void Put(const std::vector<std::byte>& bytes) {
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
  }
  std::uint32_t Size() const { return static_cast<std::uint32_t>(m_bytes.size()); }
  std::vector<std::byte>& Bytes() { return m_bytes; }

 private:
  std::vector<std::byte> m_bytes;
};

std::vector<std::byte> Archive(const std::vector<Entry>& entries) {
  Writer out;
  // Fields shared by the local header and the directory record, from "flags" on.
  auto common = [&](const Entry& entry) {
    out.Put(entry.flags, 2);
    out.Put(entry.method, 2);
    out.Put(0, 4);  // time and date
    out.Put(entry.crc, 4);
    out.Put(static_cast<std::uint32_t>(entry.data.size()), 4);
    out.Put(entry.size, 4);
    out.Put(static_cast<std::uint32_t>(entry.name.size()), 2);
    out.Put(0, 2);  // extra field
  };
  std::vector<std::uint32_t> offsets;
  for (const Entry& entry : entries) {
    offsets.push_back(out.Size());
    out.Put(0x04034B50, 4);
    out.Put(20, 2);
    common(entry);
    out.Put(entry.name);
    out.Put(entry.data);
  }
  const std::uint32_t directory = out.Size();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    out.Put(0x02014B50, 4);
    out.Put(20, 2);
    out.Put(20, 2);
    common(entries[i]);
    out.Put(0, 2);  // comment
    out.Put(0, 4);  // disk, internal attributes
    out.Put(0, 4);  // external attributes
    out.Put(offsets[i], 4);
    out.Put(entries[i].name);
  }
  const std::uint32_t directorySize = out.Size() - directory;
  const auto count = static_cast<std::uint32_t>(entries.size());
  out.Put(0x06054B50, 4);
  out.Put(0, 4);  // disks
  out.Put(count, 2);
  out.Put(count, 2);
  out.Put(directorySize, 4);
  out.Put(directory, 4);
  out.Put(entries.back().commentSize, 2);
  return out.Bytes();
}

std::vector<std::byte> Archive(const Entry& entry) {
  return Archive(std::vector<Entry>{entry});
}

TEST(ZipArchive, GivesTheExactBytesOrRefusesTheEntry) {
  struct Row {
    const char* name;
    std::function<void(Entry&)> change;
    skp::StatusCode code;
    std::string message;  // a part of the error
  };
  const std::vector<Row> rows = {
      {"deflated", [](Entry&) {}, skp::StatusCode::kOk, ""},
      {"stored",
       [](Entry& entry) {
         entry.method = 0;
         entry.data = Content();
       },
       skp::StatusCode::kOk, ""},
      {"states one byte more", [](Entry& entry) { ++entry.size; }, skp::StatusCode::kCorrupt,
       "fewer bytes"},
      {"states one byte less", [](Entry& entry) { --entry.size; }, skp::StatusCode::kCorrupt,
       "beyond the size"},
      {"checksum", [](Entry& entry) { entry.crc ^= 1; }, skp::StatusCode::kCorrupt, "CRC error"},
      {"cut data", [](Entry& entry) { entry.data.resize(entry.data.size() / 2); },
       skp::StatusCode::kCorrupt, "is damaged"},
      {"invalid data", [](Entry& entry) { entry.data[0] = std::byte{0xFF}; },
       skp::StatusCode::kCorrupt, "is damaged"},
      {"stored size differs",
       [](Entry& entry) {
         entry.method = 0;
         entry.data = Content();
         entry.data.pop_back();
       },
       skp::StatusCode::kCorrupt, "stored size"},
      {"encrypted", [](Entry& entry) { entry.flags |= 1; }, skp::StatusCode::kCorrupt, "encrypted"},
      {"other method", [](Entry& entry) { entry.method = 12; }, skp::StatusCode::kCorrupt,
       "method 12"},
      {"implausible ratio", [](Entry& entry) { entry.size = 2u << 20; }, skp::StatusCode::kCorrupt,
       "implausible size"},
      {"other name", [](Entry& entry) { entry.name = "other.dat"; }, skp::StatusCode::kNoData,
       "no entry"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Entry entry = ValidEntry();
    row.change(entry);
    const std::vector<std::byte> bytes = Archive(entry);
    auto archive = skp::ZipArchive::Open(bytes, 100);
    ASSERT_TRUE(archive.IsOk()) << archive.GetStatus().GetMessage();
    auto read = archive->ReadLarge("model.dat");
    EXPECT_EQ(read.GetStatus().GetCode(), row.code) << read.GetStatus().GetMessage();
    if (row.code == skp::StatusCode::kOk) {
      const std::vector<std::byte> content = Content();
      const auto span = read->GetSpan();
      EXPECT_TRUE(std::equal(span.begin(), span.end(), content.begin(), content.end()));
    } else {
      EXPECT_NE(read.GetStatus().GetMessage().find(row.message), std::string::npos)
          << read.GetStatus().GetMessage();
    }
  }
}

// A large entry is inflated in steps ahead of what is asked for; damage past the first step
// shows only when the bytes are reached, and is then returned by every later call.
TEST(ZipArchive, InflatesALargeEntryAsItIsRead) {
  constexpr int kSize = 3 << 20;
  const std::vector<std::byte> content = Content(kSize);
  const Entry valid = ValidEntry(kSize);
  for (const int extra : {0, -1, 1}) {
    SCOPED_TRACE(extra);
    Entry entry = valid;
    entry.size = static_cast<std::uint32_t>(kSize + extra);
    const std::vector<std::byte> bytes = Archive(entry);
    auto archive = skp::ZipArchive::Open(bytes, 0);
    ASSERT_TRUE(archive.IsOk());
    auto opened = archive->OpenLarge("model.dat");
    ASSERT_TRUE(opened.IsOk()) << opened.GetStatus().GetMessage();
    skp::InflatingEntry& inflating = **opened;
    ASSERT_TRUE(inflating.FillTo(10).IsOk());
    const skp::Status whole = inflating.FillTo(inflating.GetSpan().size());
    if (extra == 0) {
      ASSERT_TRUE(whole.IsOk()) << whole.GetMessage();
      const auto span = inflating.GetSpan();
      EXPECT_TRUE(std::equal(span.begin(), span.end(), content.begin(), content.end()));
    } else {
      EXPECT_EQ(whole.GetCode(), skp::StatusCode::kCorrupt);
      EXPECT_EQ(inflating.FillTo(inflating.GetSpan().size()).GetMessage(), whole.GetMessage());
    }
  }
}

// The inflating runs only a few megabytes ahead of the bytes asked for: a parse that has read
// the start of a large entry does not have it all in memory.
TEST(ZipArchive, InflatesOnlyALittleAheadOfTheReader) {
  const std::vector<std::byte> content = LargeContent(24 << 20);
  const std::vector<std::byte> bytes = Archive(EntryOf(content));
  auto archive = skp::ZipArchive::Open(bytes, 0);
  ASSERT_TRUE(archive.IsOk());
  auto opened = archive->OpenLarge("model.dat");
  ASSERT_TRUE(opened.IsOk()) << opened.GetStatus().GetMessage();
  skp::InflatingEntry& inflating = **opened;
  ASSERT_TRUE(inflating.FillTo(10).IsOk());
  // Time enough to inflate it all, were the inflating not held back.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_LT(inflating.GetFilled(), content.size() / 2);
  ASSERT_TRUE(inflating.FillTo(content.size()).IsOk());
  const auto span = inflating.GetSpan();
  EXPECT_TRUE(std::equal(span.begin(), span.end(), content.begin(), content.end()));
}

// A reader that releases each megabyte once read, as the parse does, reads every byte as
// inflated, also where the inflating reuses the memory of released bytes.
TEST(ZipArchive, ReadsAnEntryWhoseReleasedMemoryIsReused) {
  constexpr std::size_t kSize = (24 << 20) + 12345;
  const std::vector<std::byte> content = LargeContent(kSize);
  const std::vector<std::byte> bytes = Archive(EntryOf(content));
  auto archive = skp::ZipArchive::Open(bytes, 0);
  ASSERT_TRUE(archive.IsOk());
  auto opened = archive->OpenLarge("model.dat");
  ASSERT_TRUE(opened.IsOk()) << opened.GetStatus().GetMessage();
  skp::InflatingEntry& inflating = **opened;
  const auto span = inflating.GetSpan();
  constexpr std::size_t kStep = 1 << 20;
  for (std::size_t begin = 0; begin < kSize; begin += kStep) {
    const std::size_t end = std::min(begin + kStep, kSize);
    ASSERT_TRUE(inflating.FillTo(end).IsOk());
    ASSERT_TRUE(std::equal(span.begin() + static_cast<std::ptrdiff_t>(begin),
                           span.begin() + static_cast<std::ptrdiff_t>(end),
                           content.begin() + static_cast<std::ptrdiff_t>(begin)))
        << "at " << begin;
    inflating.Release(begin, end);
  }
}

#if defined(__linux__)
// With ReleaseStoredBytes, a large entry's stored bytes go back to the system as it inflates:
// its data reads whole, the entries stored around it and the directory stay readable, and the
// entry itself cannot be opened a second time.
TEST(ZipArchive, ReleasesALargeEntrysStoredBytesAsItInflates) {
  // Bytes that deflate cannot shrink, so that the stored data spans several large pages.
  std::vector<std::byte> content(10 << 20);
  std::uint32_t state = 12345;
  for (std::byte& value : content) {
    state = state * 1103515245 + 12345;
    value = static_cast<std::byte>(state >> 24);
  }
  const Entry large = EntryOf(content);
  Entry before = ValidEntry();
  before.name = "before.png";
  Entry after = ValidEntry(7000);
  after.name = "after.png";
  const std::vector<std::byte> archiveBytes = Archive({before, large, after});
  const skp::UniqueBytes block = skp::MakeBytesForOverwrite(archiveBytes.size());
  std::memcpy(block.get(), archiveBytes.data(), archiveBytes.size());
  const std::span<const std::byte> bytes(block.get(), archiveBytes.size());

  auto archive = skp::ZipArchive::Open(bytes, 0);
  ASSERT_TRUE(archive.IsOk());
  archive->ReleaseStoredBytes();
  auto opened = archive->OpenLarge("model.dat");
  ASSERT_TRUE(opened.IsOk()) << opened.GetStatus().GetMessage();
  ASSERT_TRUE((*opened)->FillTo(content.size()).IsOk());
  const auto span = (*opened)->GetSpan();
  EXPECT_TRUE(std::equal(span.begin(), span.end(), content.begin(), content.end()));
  // The middle of the stored data is gone.
  const auto stored =
      std::search(bytes.begin(), bytes.end(), large.data.begin(), large.data.begin() + 64) -
      bytes.begin();
  ASSERT_LT(static_cast<std::size_t>(stored), bytes.size());
  const auto middle = bytes.subspan(static_cast<std::size_t>(stored) + (4 << 20), 4096);
  EXPECT_TRUE(
      std::all_of(middle.begin(), middle.end(), [](std::byte b) { return b == std::byte{0}; }));

  for (const auto& [name, expected] :
       {std::pair{"before.png", Content()}, std::pair{"after.png", Content(7000)}}) {
    SCOPED_TRACE(name);
    auto read = archive->Read(name);
    ASSERT_TRUE(read.IsOk()) << read.GetStatus().GetMessage();
    EXPECT_EQ(*read, expected);
  }
  auto again = archive->Read("model.dat");
  ASSERT_FALSE(again.IsOk());
  EXPECT_EQ(again.GetStatus().GetCode(), skp::StatusCode::kCorrupt);
}

// Whether the first system page of the large page is in memory.
bool IsResident(skp::InflatedBytes& bytes, std::size_t largePage) {
  unsigned char resident = 0;
  EXPECT_EQ(mincore(bytes.GetData() + largePage * skp::kLargePageSize, 4096, &resident), 0);
  return (resident & 1) != 0;
}

// A parse releases what it has read record by record, in ranges that neither start nor end on a
// page boundary; a large page goes back once all its bytes are released, and not before.
TEST(InflatedBytes, ALargePageGoesBackOnceAllItsBytesAreReleased) {
  constexpr std::size_t kPage = skp::kLargePageSize;
  constexpr std::size_t kSize = 3 * kPage + 100;
  skp::InflatedBytes bytes(kSize);
  ASSERT_TRUE(bytes.IsReleasable());
  std::memset(bytes.GetData(), 0x5A, kSize);
  for (std::size_t begin = 0; begin < 2 * kPage + 5000; begin += 7919) {
    bytes.Release(begin, std::min(begin + 7919, 2 * kPage + 5000));
  }
  EXPECT_FALSE(IsResident(bytes, 0));
  EXPECT_FALSE(IsResident(bytes, 1));
  EXPECT_TRUE(IsResident(bytes, 2));
  EXPECT_EQ(bytes.GetSpan()[2 * kPage + 5000], std::byte{0x5A});
  // Overlapping the part already released; the last page ends with the buffer.
  bytes.Release(2 * kPage + 100, kSize + 1);
  EXPECT_FALSE(IsResident(bytes, 2));
  EXPECT_FALSE(IsResident(bytes, 3));
}

// Pages kept on release give their memory, content and all, to pages not yet written; the
// pages they leave read as zeros, and those beyond the number kept go back at once.
TEST(InflatedBytes, KeptPagesMoveToThePagesStillToBeWritten) {
  constexpr std::size_t kPage = skp::kLargePageSize;
  skp::InflatedBytes bytes(6 * kPage);
  for (std::size_t page = 0; page < 3; ++page) {
    std::memset(bytes.GetData() + page * kPage, static_cast<int>(page + 1), kPage);
  }
  bytes.KeepReleasedPages(2);
  bytes.Release(0, 3 * kPage);
  EXPECT_TRUE(IsResident(bytes, 0));
  EXPECT_TRUE(IsResident(bytes, 1));
  EXPECT_FALSE(IsResident(bytes, 2));
  // Page 3 was partly written already: only pages 4 and 5 start in the range.
  bytes.Reuse(3 * kPage + 1, 6 * kPage);
  EXPECT_FALSE(IsResident(bytes, 0));
  EXPECT_FALSE(IsResident(bytes, 1));
  EXPECT_FALSE(IsResident(bytes, 3));
  EXPECT_TRUE(IsResident(bytes, 4));
  EXPECT_TRUE(IsResident(bytes, 5));
  EXPECT_EQ(bytes.GetSpan()[0], std::byte{0});
  EXPECT_EQ(bytes.GetSpan()[4 * kPage], std::byte{2});
  EXPECT_EQ(bytes.GetSpan()[5 * kPage + kPage - 1], std::byte{1});
}
#endif

TEST(ZipArchive, RefusesAnArchiveWhoseEndRecordIsCut) {
  Entry entry = ValidEntry();
  entry.commentSize = 1;
  const std::vector<std::byte> bytes = Archive(entry);
  auto archive = skp::ZipArchive::Open(bytes, 100);
  EXPECT_EQ(archive.GetStatus().GetCode(), skp::StatusCode::kCorrupt);
  EXPECT_EQ(archive.GetStatus().GetOffset(), 100u);
  std::vector<std::byte> withComment = bytes;
  withComment.push_back(std::byte{'c'});
  EXPECT_TRUE(skp::ZipArchive::Open(withComment, 100).IsOk());
}

}  // namespace
