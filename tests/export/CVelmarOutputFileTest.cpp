#include "export/CVelmarOutputFile.h"

#include "export/ObjNumberFormat.h"

#include <gtest/gtest.h>

#include <array>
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

TEST(CVelmarOutputFileTest, TextLargerThanTheBufferArrivesWhole) {
  std::filesystem::path path = TempPath("velmar_output_large.txt");
  std::string line(700000, 'x');
  CVelmarOutputFile file;
  ASSERT_TRUE(file.Open(path.string()));
  file.Write("ab");
  file.Write(line);
  for (int i = 0; i < 100000; ++i) {
    file.WriteIndex(static_cast<std::uint64_t>(i));
  }
  ASSERT_TRUE(file.Close());
  std::string expected = "ab" + line;
  for (int i = 0; i < 100000; ++i) {
    expected += std::to_string(i);
  }
  EXPECT_EQ(ReadBytes(path), expected);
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
