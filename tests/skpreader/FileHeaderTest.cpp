#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "skpreader/FileHeader.h"
#include "skpreader/Text.h"

namespace {

std::vector<std::byte> ReadFile(const std::filesystem::path& path) {
  std::ifstream stream(path, std::ios::binary);
  std::vector<char> chars((std::istreambuf_iterator<char>(stream)), {});
  std::vector<std::byte> bytes(chars.size());
  std::memcpy(bytes.data(), chars.data(), chars.size());
  return bytes;
}

std::vector<std::byte> CString(std::u16string_view text) {
  std::vector<std::byte> bytes{std::byte{0xFF}, std::byte{0xFE}, std::byte{0xFF},
                               static_cast<std::byte>(text.size())};
  for (char16_t unit : text) {
    bytes.push_back(static_cast<std::byte>(unit & 0xFF));
    bytes.push_back(static_cast<std::byte>(unit >> 8));
  }
  return bytes;
}

std::vector<std::byte> Concat(std::vector<std::vector<std::byte>> parts) {
  std::vector<std::byte> all;
  for (const auto& part : parts) {
    all.insert(all.end(), part.begin(), part.end());
  }
  return all;
}

std::vector<std::byte> Ascii(std::string_view text) {
  std::vector<std::byte> bytes;
  for (char c : text) {
    bytes.push_back(static_cast<std::byte>(c));
  }
  return bytes;
}

TEST(FileHeader, DecidesContainerFromBytes) {
  struct Row {
    const char* name;
    std::vector<std::byte> bytes;
    skp::StatusCode code;
    skp::Container container;
    int major;
  };
  const std::vector<Row> rows = {
      {"modern", Concat({CString(u"SketchUp Model"), CString(u"{25.0.575}"), Ascii("VFF")}),
       skp::StatusCode::kOk, skp::Container::kModern, 25},
      {"classic with a 21 header",
       Concat({CString(u"SketchUp Model"), CString(u"{21.0.0}"), Ascii("\x01\x02\x03")}),
       skp::StatusCode::kOk, skp::Container::kClassic, 21},
      {"version without braces",
       Concat({CString(u"SketchUp Model"), CString(u"7.1"), Ascii("abcd")}), skp::StatusCode::kOk,
       skp::Container::kClassic, 7},
      {"nothing after the version",
       Concat({CString(u"SketchUp Model"), CString(u"{21.0.0}")}),
       skp::StatusCode::kCorrupt,
       {},
       0},
      {"empty", {}, skp::StatusCode::kNotSketchUp, {}, 0},
      {"other title", Concat({CString(u"SketchUp Mödel")}), skp::StatusCode::kNotSketchUp, {}, 0},
      {"text file", Ascii("this is not a SketchUp file"), skp::StatusCode::kNotSketchUp, {}, 0},
      {"version cut",
       Concat({CString(u"SketchUp Model"), Ascii("\xFF\xFE\xFF\x0A{2")}),
       skp::StatusCode::kCorrupt,
       {},
       0},
      {"huge version length",
       Concat({CString(u"SketchUp Model"), Ascii("\xFF\xFE\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF")}),
       skp::StatusCode::kCorrupt,
       {},
       0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto header = skp::ReadFileHeader(row.bytes);
    if (row.code != skp::StatusCode::kOk) {
      ASSERT_FALSE(header.IsOk());
      EXPECT_EQ(header.GetStatus().GetCode(), row.code);
      continue;
    }
    ASSERT_TRUE(header.IsOk()) << header.GetStatus().GetMessage();
    EXPECT_EQ(header->container, row.container);
    EXPECT_EQ(header->majorVersion, row.major);
  }
}

TEST(FileHeader, SharedFixturesMatchTheirCatalog) {
  const std::filesystem::path folder = std::filesystem::path(VELMAR_FIXTURES_DIR);
  std::ifstream catalog(folder / "catalog.tsv");
  if (!catalog) {
    GTEST_SKIP() << "no fixtures at " << folder;
  }
  std::string line;
  std::getline(catalog, line);
  int checked = 0;
  while (std::getline(catalog, line)) {
    std::vector<std::string> columns;
    std::size_t start = 0;
    for (std::size_t tab = line.find('\t'); tab != std::string::npos;
         tab = line.find('\t', start)) {
      columns.push_back(line.substr(start, tab - start));
      start = tab + 1;
    }
    columns.push_back(line.substr(start));
    ASSERT_GE(columns.size(), 4u);
    SCOPED_TRACE(columns[0]);
    const std::vector<std::byte> bytes = ReadFile(folder / "skp" / columns[0]);
    auto header = skp::ReadFileHeader(bytes);
    if (columns[2] == "not-skp") {
      EXPECT_FALSE(header.IsOk());
      continue;
    }
    ASSERT_TRUE(header.IsOk()) << header.GetStatus().GetMessage();
    EXPECT_EQ(header->versionText, columns[3]);
    EXPECT_EQ(header->container,
              columns[2] == "modern" ? skp::Container::kModern : skp::Container::kClassic);
    ++checked;
  }
  EXPECT_GT(checked, 20);
}

TEST(Text, ConversionsReplaceBrokenSequences) {
  EXPECT_EQ(skp::Utf16ToUtf8(u"Überß"), "Überß");
  EXPECT_EQ(skp::Utf16ToUtf8(std::u16string(1, char16_t{0xD800}) + u"a"),
            "\xEF\xBF\xBD"
            "a");
  EXPECT_EQ(skp::Utf8ToUtf16("a\xC3"), u"a\xFFFD");
  EXPECT_EQ(skp::Utf8ToUtf16("\xF0\x9F\x98\x80"), u"\xD83D\xDE00");
  EXPECT_EQ(skp::SanitizeUtf8("\xC0\xAFx"), "\xEF\xBF\xBD\xEF\xBF\xBDx");
}

}  // namespace
