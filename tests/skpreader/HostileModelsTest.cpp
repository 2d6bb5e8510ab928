// Models made to attack the reader (the shared fixtures' hostile folder),
// each read through the import itself with its textures written.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ImportRun.h"
#include "TestFiles.h"

namespace {

struct HostileRow {
  const char* file;
  int writtenTextures;
  int warnings;
  const char* warningPart;  // of every warning of the import
};

const std::vector<HostileRow> kRows = {
    // Four colourised 8192 x 8192 textures in 46 kB: the first two use up
    // the pixels one model may decode, the others are left out.
    {"four-colourised-8192-textures.skp", 2, 2, "Mpixels left of the 128.0"},
    // A JPEG whose Huffman table segment ends inside its second table.
    {"jpeg-huffman-table-straddles-segment.skp", 0, 1, "cannot be decoded"},
};

TEST(HostileModels, TexturesAreWrittenWithinBoundsOrLeftOut) {
  const std::filesystem::path hostile = std::filesystem::path(VELMAR_FIXTURES_DIR) / "hostile";
  if (!std::filesystem::exists(hostile)) {
    GTEST_SKIP() << "no shared fixtures at " << VELMAR_FIXTURES_DIR;
  }
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() /
      ("skpreader_hostile_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  for (const HostileRow& row : kRows) {
    SCOPED_TRACE(row.file);
    const skptest::ImportFigures figures = skptest::Import(hostile / row.file, folder / "textures");
    ASSERT_TRUE(figures.isRead) << figures.error;
    EXPECT_EQ(static_cast<int>(figures.textureFiles.size()), row.writtenTextures);
    ASSERT_EQ(static_cast<int>(figures.warnings.size()), row.warnings);
    for (const std::string& warning : figures.warnings) {
      EXPECT_NE(warning.find(row.warningPart), std::string::npos) << warning;
    }
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
