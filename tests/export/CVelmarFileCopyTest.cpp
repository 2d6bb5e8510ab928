#include "export/CVelmarFileCopy.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

namespace Velmar {
namespace {

namespace fs = std::filesystem;

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

class CopyNewFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_folder = fs::temp_directory_path() /
               ("velmar_copy_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    fs::remove_all(m_folder);
    ASSERT_TRUE(fs::create_directories(m_folder));
  }
  void TearDown() override { fs::remove_all(m_folder); }

  fs::path m_folder;
};

// The copy has the source's bytes (more than one read's worth, with a zero byte inside) and its
// permission bits, as std::filesystem::copy_file gives them.
TEST_F(CopyNewFileTest, CopiesBytesAndPermissions) {
  std::string bytes(200000, 'x');
  bytes[1000] = '\0';
  bytes.back() = 'y';
  WriteBytes(m_folder / "source.png", bytes);
  fs::permissions(m_folder / "source.png", fs::perms::owner_read | fs::perms::group_read);
  std::error_code error;
  ASSERT_TRUE(CopyNewFile(m_folder / "source.png", m_folder / "copy.png", error)) << error;
  EXPECT_FALSE(error);
  EXPECT_EQ(ReadBytes(m_folder / "copy.png"), bytes);
  EXPECT_EQ(fs::status(m_folder / "copy.png").permissions(),
            fs::status(m_folder / "source.png").permissions());
}

TEST_F(CopyNewFileTest, RefusesWhatCopyFileRefuses) {
  WriteBytes(m_folder / "source.png", "new");
  WriteBytes(m_folder / "taken.png", "old");
  fs::create_directory(m_folder / "folder");
  struct Row {
    const char* name;
    fs::path from;
    fs::path to;
  };
  const Row rows[] = {
      {"existing target", m_folder / "source.png", m_folder / "taken.png"},
      {"missing source", m_folder / "missing.png", m_folder / "a.png"},
      {"folder as source", m_folder / "folder", m_folder / "b.png"},
      {"target in a missing folder", m_folder / "source.png", m_folder / "none" / "c.png"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::error_code error;
    EXPECT_FALSE(CopyNewFile(row.from, row.to, error));
    EXPECT_TRUE(error);
  }
  EXPECT_EQ(ReadBytes(m_folder / "taken.png"), "old");
  EXPECT_FALSE(fs::exists(m_folder / "b.png"));
}

}  // namespace
}  // namespace Velmar
