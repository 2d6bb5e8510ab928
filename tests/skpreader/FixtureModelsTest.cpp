// The shared real models through the reader's interfaces and through the
// import itself.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "ImportRun.h"
#include "ReaderApi.h"
#include "TestFiles.h"
#include "skpreader/ModelReader.h"

namespace {

using skp::api::Status;
using skptest::Ref;

struct FixtureRow {
  const char* file;
  std::int64_t faces;
  int triangles;
  int placements;  // group and component nodes, nested ones per path
  int texturedTriangles;
  int materials;  // distinct materials of the built objects
  int texturesWritten;
  std::array<double, 3> eye;
};

TEST(FixtureModels, ModernSamplesImportAsPinned) {
  const std::vector<FixtureRow> rows = {
      {"modern-25-su-file.skp", 32, 104, 0, 0, 0, 0, {-487.411, -296.065, 137.177}},
      {"modern-21-components.skp", 2453, 3901, 12, 0, 12, 0, {240.719, -236.069, 102.276}},
      {"modern-21-uv-tile-png.skp", 1, 2, 0, 2, 1, 1, {50.1121, -62.0947, 113.374}},
      {"modern-21-jpeg-texture.skp", 1, 2, 0, 2, 1, 1, {-1605.84, 59.3522, 701.513}},
      {"modern-21-missing-texture.skp", 1, 2, 1, 0, 1, 0, {91.2307, -103.019, 66.609}},
      {"modern-21-edges-only.skp", 0, 0, 0, 0, 0, 0, {58.4693, -82.5312, 89.9134}},
      {"modern-22-figure.skp", 69, 1523, 1, 0, 8, 0, {240.719, -236.069, 102.276}},
  };
  if (!std::filesystem::exists(skptest::FixturePath(rows[0].file))) {
    GTEST_SKIP() << "no shared fixtures at " << VELMAR_FIXTURES_DIR;
  }
  const std::filesystem::path folder = skptest::UniqueTempPath("skpreader_fixture_textures");
  for (const FixtureRow& row : rows) {
    SCOPED_TRACE(row.file);
    const skptest::ImportFigures figures =
        skptest::Import(skptest::FixturePath(row.file), folder / "textures");
    ASSERT_TRUE(figures.isRead) << figures.error;
    EXPECT_EQ(figures.faces, row.faces);
    EXPECT_EQ(figures.triangles, row.triangles);
    EXPECT_EQ(figures.placements, row.placements);
    EXPECT_EQ(figures.texturedTriangles, row.texturedTriangles);
    EXPECT_EQ(static_cast<int>(figures.materials.size()), row.materials);
    EXPECT_EQ(static_cast<int>(figures.textureFiles.size()), row.texturesWritten);
    for (const std::string& file : figures.textureFiles) {
      EXPECT_GT(std::filesystem::file_size(folder / "textures" / file), 100u) << file;
    }
    ASSERT_TRUE(figures.camera.has_value());
    for (std::size_t axis = 0; axis < 3; ++axis) {
      EXPECT_NEAR(figures.camera->eye[axis], row.eye[axis], 2e-3) << axis;
    }
    EXPECT_DOUBLE_EQ(figures.camera->fieldOfView, 35.0);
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

TEST(FixtureModels, TexturesKeepTheirNames) {
  const auto path = skptest::FixturePath("modern-21-uv-tile-png.skp");
  if (!std::filesystem::exists(path)) {
    GTEST_SKIP() << "no shared fixtures";
  }
  const std::filesystem::path folder = skptest::UniqueTempPath("skpreader_fixture_names");
  const skptest::ImportFigures figures = skptest::Import(path, folder / "textures");
  ASSERT_TRUE(figures.isRead) << figures.error;
  EXPECT_EQ(figures.textureFiles, std::set<std::string>{"UV-Tile.png"});
  std::filesystem::remove_all(folder);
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
