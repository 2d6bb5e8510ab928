// The shared real models through the reader's interfaces, walked as the
// import walks them.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "ApiWalk.h"
#include "TestFiles.h"
#include "skpreader/ModelReader.h"

namespace {

using skp::api::Status;
using skptest::Ref;

struct FixtureRow {
  const char* file;
  int visibleFaces;
  int triangles;
  int instances;  // placements seen by the walk, nested ones per path
  int groups;
  int texturedFaces;
  int usedMaterials;  // distinct materials of visible faces
  int texturesWritten;
  skp::api::Point3 eye;
};

TEST(FixtureModels, ModernSamplesWalkLikeTheImport) {
  const std::vector<FixtureRow> rows = {
      {"modern-25-su-file.skp", 32, 104, 0, 0, 0, 0, 0, {-487.411, -296.065, 137.177}},
      {"modern-21-components.skp", 2453, 3901, 2, 10, 0, 12, 0, {240.719, -236.069, 102.276}},
      {"modern-21-uv-tile-png.skp", 1, 2, 0, 0, 1, 1, 1, {50.1121, -62.0947, 113.374}},
      {"modern-21-jpeg-texture.skp", 1, 2, 0, 0, 1, 1, 1, {-1605.84, 59.3522, 701.513}},
      {"modern-21-missing-texture.skp", 1, 2, 1, 0, 0, 1, 0, {91.2307, -103.019, 66.609}},
      {"modern-21-edges-only.skp", 0, 0, 0, 0, 0, 0, 0, {58.4693, -82.5312, 89.9134}},
      {"modern-22-figure.skp", 69, 1523, 1, 0, 0, 8, 0, {240.719, -236.069, 102.276}},
  };
  if (!std::filesystem::exists(skptest::FixturePath(rows[0].file))) {
    GTEST_SKIP() << "no shared fixtures at " << VELMAR_FIXTURES_DIR;
  }
  const std::filesystem::path folder = skptest::UniqueTempPath("skpreader_fixture_textures");
  for (const FixtureRow& row : rows) {
    SCOPED_TRACE(row.file);
    std::string error;
    Ref<skp::api::Model> model(skptest::OpenModel(skptest::FixturePath(row.file).string(), &error));
    ASSERT_TRUE(model) << error;
    Ref<skp::api::TextureWriter> writer;
    ASSERT_EQ(skptest::GetApplication()->CreateTextureWriter(writer.Out()), Status::kOk);
    const skptest::WalkFigures figures = skptest::Walk(model.Get(), writer.Get());
    ASSERT_FALSE(figures.hasFailed) << figures.failure;
    EXPECT_EQ(figures.visibleFaces, row.visibleFaces);
    EXPECT_EQ(figures.triangles, row.triangles);
    EXPECT_EQ(figures.instances, row.instances);
    EXPECT_EQ(figures.groups, row.groups);
    EXPECT_EQ(figures.texturedFaces, row.texturedFaces);
    EXPECT_EQ(static_cast<int>(figures.materialNames.size()), row.usedMaterials);

    Ref<skp::api::Camera> camera;
    ASSERT_EQ(model->GetCamera(camera.Out()), Status::kOk);
    skp::api::Point3 eye{};
    double fieldOfView = 0.0;
    camera->GetEye(&eye);
    camera->GetFieldOfView(&fieldOfView);
    EXPECT_NEAR(eye.x, row.eye.x, 2e-3);
    EXPECT_NEAR(eye.y, row.eye.y, 2e-3);
    EXPECT_NEAR(eye.z, row.eye.z, 2e-3);
    EXPECT_DOUBLE_EQ(fieldOfView, 35.0);

    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::u16string wide(folder.u16string());
    ASSERT_EQ(writer->WriteAllTextures(wide.c_str(), 0), Status::kOk) << skptest::LastError();
    int written = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      EXPECT_GT(entry.file_size(), 100u) << entry.path();
      ++written;
    }
    EXPECT_EQ(written, row.texturesWritten);
  }
  std::filesystem::remove_all(folder);
}

TEST(FixtureModels, TagFoldersHoldTheirTags) {
  const auto path = skptest::FixturePath("modern-22-nature-kit-ground.skp");
  if (!std::filesystem::exists(path)) {
    GTEST_SKIP() << "no shared fixtures";
  }
  // One visible folder "Assets" holding the tag "Tiles"; Layer0 stays at the
  // top level.
  auto model = skp::ReadModel(skptest::ReadBytes(path));
  ASSERT_TRUE(model.IsOk()) << model.GetStatus().GetMessage();
  ASSERT_EQ(model->layerFolders.size(), 1u);
  EXPECT_EQ(model->layerFolders[0].name, "Assets");
  EXPECT_TRUE(model->layerFolders[0].isVisible);
  EXPECT_EQ(model->layerFolders[0].parent, skp::kNone);
  ASSERT_EQ(model->layers.size(), 2u);
  EXPECT_EQ(model->layers[0].folder, skp::kNone);
  EXPECT_EQ(model->layers[1].name, "Tiles");
  EXPECT_EQ(model->layers[1].folder, 0);
  EXPECT_TRUE(model->layers[1].isVisible);
}

TEST(FixtureModels, TexturesKeepTheirNamesAndPlacement) {
  const auto path = skptest::FixturePath("modern-21-uv-tile-png.skp");
  if (!std::filesystem::exists(path)) {
    GTEST_SKIP() << "no shared fixtures";
  }
  std::string error;
  Ref<skp::api::Model> model(skptest::OpenModel(path.string(), &error));
  ASSERT_TRUE(model) << error;
  Ref<skp::api::TextureWriter> writer;
  skptest::GetApplication()->CreateTextureWriter(writer.Out());
  skptest::Walk(model.Get(), writer.Get());
  char16_t name[64];
  std::int32_t length = 0;
  ASSERT_EQ(writer->GetFileName(1, name, 64, &length), Status::kOk);
  EXPECT_EQ(std::u16string(name, static_cast<std::size_t>(length)), u"UV-Tile.png");
  EXPECT_EQ(writer->GetFileName(2, name, 64, &length), Status::kOutOfRange);
}

TEST(FixtureModels, OtherFilesAreRefusedWithAClearStatus) {
  struct Row {
    const char* file;
    Status status;
    const char* messagePart;
  };
  const std::vector<Row> rows = {
      {"bad-not-skp-short.skp", Status::kNotSketchUp, "not a SketchUp model"},
      {"bad-not-skp-text.skp", Status::kNotSketchUp, "not a SketchUp model"},
      {"bad-future-version-99.skp", Status::kUnsupported, "{99.1.0} (classic"},
      {"no-such-file.skp", Status::kFileNotFound, "no-such-file.skp"},
  };
  if (!std::filesystem::exists(skptest::FixturePath(rows[0].file))) {
    GTEST_SKIP() << "no shared fixtures";
  }
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file);
    std::string error;
    Status status = Status::kOk;
    Ref<skp::api::Model> model(
        skptest::OpenModel(skptest::FixturePath(row.file).string(), &error, &status));
    EXPECT_FALSE(model);
    EXPECT_EQ(status, row.status);
    EXPECT_NE(error.find(row.messagePart), std::string::npos) << error;
  }
}

TEST(FixtureModels, EveryCutOfASmallModernSampleFailsCleanly) {
  const auto path = skptest::FixturePath("modern-25-su-file.skp");
  if (!std::filesystem::exists(path)) {
    GTEST_SKIP() << "no shared fixtures";
  }
  const std::vector<std::byte> bytes = skptest::ReadBytes(path);
  // Every 7th cut plus the last 64 keep the sweep fast; the sample-based
  // sweep covers every single cut.
  for (std::size_t size = 0; size < bytes.size(); ++size) {
    if (size % 7 != 0 && size + 64 < bytes.size()) {
      continue;
    }
    std::vector<std::byte> prefix(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
    std::string error;
    Status status = Status::kOk;
    Ref<skp::api::Model> model(skptest::OpenModelFromMemory(prefix, &error, &status));
    ASSERT_FALSE(model) << "a cut at " << size << " bytes was accepted";
    ASSERT_TRUE(status == Status::kCorrupt || status == Status::kNotSketchUp) << size;
    ASSERT_FALSE(error.empty());
  }
}

}  // namespace
