#include "export/CVelmarOutputFile.h"

#include "export/ObjNumberFormat.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace Velmar {
namespace {

std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::filesystem::path TempPath(const std::string& name) {
  return std::filesystem::temp_directory_path() /
         (name + "_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
}

TEST(CVelmarOutputFileTest, WritesLinesWithCrLfAndNumbers) {
  std::filesystem::path path = TempPath("velmar_output_lines.txt");
  CVelmarOutputFile file;
  ASSERT_TRUE(file.Open(path.string()));
  file.Write("v ");
  file.WriteReal(0.7);
  file.Write(' ');
  file.WriteReal(-0.5);
  file.EndLine();
  file.Write("f ");
  file.WriteIndex(18446744073709551615ull);
  file.Write('/');
  file.WriteIndex(0);
  file.EndLine();
  ASSERT_TRUE(file.Close());
  EXPECT_EQ(ReadBytes(path), "v 0.7 -0.5\r\nf 18446744073709551615/0\r\n");
  std::filesystem::remove(path);
}

// Indices are formatted a word at a time below 10^8 and by the library above; around every
// change of length the text must be the plain decimal, alone and as a face corner "n/n/n ".
TEST(CVelmarOutputFileTest, IndicesReadAsPlainDecimalsAtEveryLength) {
  std::vector<std::uint64_t> values = {0, 18446744073709551615ull};
  for (std::uint64_t power = 1; power <= 10'000'000'000ull; power *= 10) {
    values.insert(values.end(), {power - 1, power, power + 1, 3 * power + 7});
  }
  for (const std::uint64_t value : values) {
    SCOPED_TRACE(value);
    // Room as a writer reserves it, filled with a byte that shows any scribbling kept.
    std::array<char, 4 * CVelmarOutputFile::kAppendRoom> room;
    room.fill('#');
    char* end = CVelmarOutputFile::AppendIndex(room.data(), value);
    EXPECT_EQ(std::string(room.data(), end), std::to_string(value));
    room.fill('#');
    end = CVelmarOutputFile::AppendCornerIndex(room.data(), value);
    const std::string number = std::to_string(value);
    EXPECT_EQ(std::string(room.data(), end), number + "/" + number + "/" + number + " ");
  }
}

// Numbers met again are copied from those formatted before: every one must read as if formatted
// afresh, also zero and negative zero, and values that take each other's place in the cache.
TEST(CVelmarOutputFileTest, RepeatedNumbersReadAsFormattedAfresh) {
  std::vector<double> values = {0.0, -0.0, 0.0, 6.12323e-17, -1e-300, 1e300, 0.1, 0.1};
  for (int i = 0; i < 30000; ++i) {
    values.push_back((i * 7919 % 9001) * 0.01 - 45.0);
  }
  std::filesystem::path path = TempPath("velmar_output_repeated.txt");
  CVelmarOutputFile file;
  ASSERT_TRUE(file.Open(path.string()));
  std::string expected;
  for (const double value : values) {
    file.WriteReal(value);
    file.Write(' ');
    std::array<char, kObjNumberBufferSize> text{};
    expected.append(text.data(), FormatObjNumber(value, text));
    expected += ' ';
  }
  ASSERT_TRUE(file.Close());
  EXPECT_EQ(ReadBytes(path), expected);
  std::filesystem::remove(path);
}

// Straight into the file, and through memory files written in order as parts (which grow to
// hold a part of any size, and are reused part after part).
TEST(CVelmarOutputFileTest, TextLargerThanTheBufferArrivesWhole) {
  std::filesystem::path path = TempPath("velmar_output_large.txt");
  const std::string line(700000, 'x');
  std::string expected;
  for (const bool isThroughParts : {false, true}) {
    SCOPED_TRACE(isThroughParts ? "through parts" : "straight");
    CVelmarOutputFile file;
    ASSERT_TRUE(file.Open(path.string()));
    CVelmarOutputFile part;
    part.OpenInMemory();
    CVelmarOutputFile& text = isThroughParts ? part : file;
    expected.clear();
    for (int round = 0; round < 2; ++round) {
      text.Write("ab");
      text.Write(line);
      for (int i = 0; i < 100000; ++i) {
        text.WriteIndex(static_cast<std::uint64_t>(i));
        char* out = text.Reserve(CVelmarOutputFile::kAppendRoom);
        text.Commit(CVelmarOutputFile::AppendCornerIndex(out, static_cast<std::uint64_t>(i)));
      }
      expected += "ab" + line;
      for (int i = 0; i < 100000; ++i) {
        const std::string number = std::to_string(i);
        expected += number + number + "/" + number + "/" + number + " ";
      }
      if (isThroughParts) {
        file.WritePart(part);
        file.Write('|');
        expected += '|';
      }
    }
    ASSERT_TRUE(file.Close());
    EXPECT_EQ(ReadBytes(path), expected);
  }
  std::filesystem::remove(path);
}

TEST(CVelmarOutputFileTest, ReportsAFullDevice) {
  if (!std::filesystem::exists("/dev/full")) {
    GTEST_SKIP() << "/dev/full is not available";
  }
  CVelmarOutputFile file;
  ASSERT_TRUE(file.Open("/dev/full"));
  file.Write("header");
  file.EndLine();
  EXPECT_FALSE(file.Close());
  EXPECT_TRUE(file.HasFailed());
  EXPECT_FALSE(file.GetErrorText().empty());
}

TEST(CVelmarOutputFileTest, OpenFailsForAMissingDirectory) {
  CVelmarOutputFile file;
  EXPECT_FALSE(file.Open((TempPath("velmar_no_such_dir") / "out.obj").string()));
  EXPECT_FALSE(file.IsOpen());
}

}  // namespace
}  // namespace Velmar
