// Models made to attack the reader (the shared fixtures' hostile folder),
// each opened, walked and its textures written as the import does.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ApiWalk.h"
#include "TestFiles.h"

namespace {

using skp::api::Status;
using skptest::Ref;

struct HostileRow {
  const char* file;
  int writtenTextures;
  int warnings;
  const char* warningPart;  // of every warning of the texture write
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
    std::string error;
    Ref<skp::api::Model> model(
        skptest::OpenModelFromMemory(skptest::ReadBytes(hostile / row.file), &error));
    ASSERT_TRUE(model) << error;
    Ref<skp::api::TextureWriter> writer;
    ASSERT_EQ(skptest::GetApplication()->CreateTextureWriter(writer.Out()), Status::kOk);
    const skptest::WalkFigures figures = skptest::Walk(model.Get(), writer.Get());
    ASSERT_FALSE(figures.hasFailed) << figures.failure;
    auto files = skptest::Query<skp::api::TextureFiles>(writer.Get(), skp::api::kTextureFilesId);
    ASSERT_TRUE(files);
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    EXPECT_EQ(files->WriteTextures(folder.u16string().c_str(), 0), Status::kOk)
        << skptest::LastError();
    int written = 0;
    for (std::int32_t index = 1;; ++index) {
      std::int32_t isWritten = 0;
      if (files->IsTextureWritten(index, &isWritten) != Status::kOk) {
        break;
      }
      written += isWritten;
    }
    EXPECT_EQ(written, row.writtenTextures);
    std::int32_t warnings = 0;
    ASSERT_EQ(files->GetWarningCount(&warnings), Status::kOk);
    EXPECT_EQ(warnings, row.warnings);
    for (std::int32_t index = 0; index < warnings; ++index) {
      char16_t text[1024];
      std::int32_t length = 0;
      ASSERT_EQ(files->GetWarningText(index, text, 1024, &length), Status::kOk);
      const std::string warning(text, text + length);
      EXPECT_NE(warning.find(row.warningPart), std::string::npos) << warning;
    }
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
