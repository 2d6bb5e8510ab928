// Files that once crashed, hung or blew up the reader, each opened and walked
// as the import does. Every file of the regressions folder has a row here.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "ApiWalk.h"
#include "TestFiles.h"

namespace {

using skp::api::Status;
using skptest::Ref;

struct RegressionRow {
  const char* file;
  Status status;  // of OpenModelFromMemory
  // Of the last error, when status is not kOk; otherwise of the one warning
  // of the texture write, or empty when it has none.
  const char* messagePart;
};

// kOk rows must also walk and write their textures without a failure; a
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
    Ref<skp::api::TextureWriter> writer;
    ASSERT_EQ(skptest::GetApplication()->CreateTextureWriter(writer.Out()), Status::kOk);
    const skptest::WalkFigures figures = skptest::Walk(model.Get(), writer.Get());
    EXPECT_FALSE(figures.hasFailed) << figures.failure;
    std::filesystem::create_directories(folder);
    const std::u16string wide(folder.u16string());
    auto files = skptest::Query<skp::api::TextureFiles>(writer.Get(), skp::api::kTextureFilesId);
    ASSERT_TRUE(files);
    EXPECT_EQ(files->WriteTextures(wide.c_str(), 0), Status::kOk) << skptest::LastError();
    std::int32_t warnings = 0;
    ASSERT_EQ(files->GetWarningCount(&warnings), Status::kOk);
    const std::string expected = row.messagePart;
    ASSERT_EQ(warnings, expected.empty() ? 0 : 1);
    if (warnings == 1) {
      char16_t text[512];
      std::int32_t length = 0;
      ASSERT_EQ(files->GetWarningText(0, text, 512, &length), Status::kOk);
      const std::string warning(text, text + length);
      EXPECT_NE(warning.find(expected), std::string::npos) << warning;
    }
    std::filesystem::remove_all(folder);
  }
}

}  // namespace
