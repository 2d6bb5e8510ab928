// Files that once crashed, hung or blew up the reader, each opened and read
// through the import itself. Every file of the regressions folder has a row here.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "ImportRun.h"
#include "ReaderApi.h"
#include "TestFiles.h"

namespace {

using skp::api::Status;
using skptest::Ref;

struct RegressionRow {
  const char* file;
  Status status;  // of OpenModelFromMemory
  // Of the last error, when status is not kOk; otherwise of the import's one
  // warning, or empty when it has none.
  const char* messagePart;
};

// kOk rows must also import and write their textures without a failure; a
// texture that cannot be written is a warning.
const std::vector<RegressionRow> kRows = {
    // 24 materials name one 4 MB image entry of a 16 kB file; each reading
    // inflated it again, so such a file claimed gigabytes.
    {"image-named-by-every-material.skp", Status::kCorrupt, "would inflate beyond"},
    // A colourised JPEG whose Huffman table promises 257 codes: an earlier
    // image decoder wrote past its table while the texture was converted.
    {"tinted-jpeg-with-an-oversized-huffman-table.skp", Status::kOk, "Huffman table"},
};

std::filesystem::path RegressionsFolder() {
  return std::filesystem::path(VELMAR_TEST_SOURCE_DIR) / "regressions";
}

TEST(Regressions, EveryFileHasARow) {
  for (const auto& entry : std::filesystem::directory_iterator(RegressionsFolder())) {
    const std::string name = entry.path().filename().string();
    const bool hasRow = std::any_of(kRows.begin(), kRows.end(),
                                    [&](const RegressionRow& row) { return name == row.file; });
    EXPECT_TRUE(hasRow) << name << " has no row in the regression table";
  }
}

TEST(Regressions, DamagedFilesFailCleanly) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() /
      ("skpreader_regressions_" +
       std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  for (const RegressionRow& row : kRows) {
    SCOPED_TRACE(row.file);
    const std::vector<std::byte> bytes = skptest::ReadBytes(RegressionsFolder() / row.file);
    ASSERT_FALSE(bytes.empty());
    std::string error;
    Status status = Status::kOk;
    Ref<skp::api::Model> model(skptest::OpenModelFromMemory(bytes, &error, &status));
    EXPECT_EQ(status, row.status) << error;
    if (status != Status::kOk) {
      EXPECT_NE(error.find(row.messagePart), std::string::npos) << error;
      continue;
    }
    const skptest::ImportFigures figures = skptest::ImportBytes(bytes, folder / "textures");
    ASSERT_TRUE(figures.isRead) << figures.error;
    const std::string expected = row.messagePart;
    ASSERT_EQ(figures.warnings.size(), expected.empty() ? 0u : 1u);
    if (!expected.empty()) {
      EXPECT_NE(figures.warnings[0].find(expected), std::string::npos) << figures.warnings[0];
    }
    std::filesystem::remove_all(folder);
  }
}

}  // namespace
