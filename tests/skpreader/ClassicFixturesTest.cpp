// The classic-container samples (SketchUp 5 to 2020, and the 2021 build that
// still wrote that container): what the parser finds in each, how the
// import reads them, and how damaged copies are refused.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ImportRun.h"
#include "ReaderApi.h"
#include "TestFiles.h"
#include "skpreader/ModelReader.h"

namespace {

using skptest::Ref;

struct ModelFigures {
  int faces = 0;  // in the root and every definition, hidden ones included
  int definitions = 0;
  int placements = 0;  // instances, groups and images in every container
  int materials = 0;
  int texturedMaterials = 0;
  int hiddenLayers = 0;
  int placedFaces = 0;  // faces with a stored texture placement
};

ModelFigures FiguresOf(const skp::Model& model) {
  ModelFigures figures;
  const auto count = [&figures](const skp::Definition& container) {
    figures.faces += static_cast<int>(container.faces.size());
    figures.placements += static_cast<int>(container.instances.size() + container.groups.size() +
                                           container.images.size());
    figures.placedFaces += static_cast<int>(
        std::count_if(container.faces.begin(), container.faces.end(),
                      [](const skp::Face& face) { return face.frontPlacement != skp::kNone; }));
  };
  count(model.root);
  for (const skp::Definition& definition : model.definitions) {
    count(definition);
  }
  figures.definitions = static_cast<int>(model.definitions.size());
  figures.materials = static_cast<int>(model.materials.size());
  for (const skp::Material& material : model.materials) {
    figures.texturedMaterials += material.texture.has_value() ? 1 : 0;
  }
  for (const skp::Layer& layer : model.layers) {
    figures.hiddenLayers += layer.isVisible ? 0 : 1;
  }
  return figures;
}

bool HaveSameContent(const ModelFigures& a, const ModelFigures& b) {
  return a.faces == b.faces && a.definitions == b.definitions && a.placements == b.placements &&
         a.materials == b.materials && a.texturedMaterials == b.texturedMaterials &&
         a.hiddenLayers == b.hiddenLayers && a.placedFaces == b.placedFaces;
}

bool HasFixtures() {
  return std::filesystem::exists(skptest::FixturePath("classic-6-face.skp"));
}

skp::Result<skp::Model> ReadFixture(const std::string& file) {
  return skp::ReadModel(skptest::ReadBytes(skptest::FixturePath(file)));
}

TEST(ClassicFixtures, ModelsHoldWhatTheSamplesContain) {
  struct Row {
    const char* file;
    ModelFigures expected;
  };
  // Regressions found on these samples, each guarded by its row: the text
  // note's 5-byte tail (a 6-byte guess swallowed the chapel's third instance),
  // the 2020 tag-folder record (9 bytes, 10 in the 2021 build) before the
  // definition and entity counts, the thumbnail camera right after its tag.
  const std::vector<Row> rows = {
      // SketchUp 5: a presence byte before each inline texture image, and
      // definition thumbnails with an image after an 8-byte camera tail.
      {"classic-5-gate-railing.skp", {636, 8, 28, 18, 7, 0, 332}},
      {"classic-6-face.skp", {1, 0, 0, 0, 0, 0, 0}},
      // SketchUp 8: definition tails 4 bytes longer from CComponentBehavior
      // schema 5 (the thumbnail behind them escaped to 32 bits in the big
      // file), and images without a GUID before 2014.
      {"classic-8-cnc-base-4mb.skp", {12033, 18, 17, 8, 3, 0, 5380}},
      {"classic-8-house-image.skp", {182, 2, 2, 9, 1, 0, 0}},
      {"classic-6-group-cube.skp", {6, 1, 1, 0, 0, 0, 0}},
      {"classic-13-extruded-circle.skp", {26, 0, 0, 0, 0, 0, 0}},
      {"classic-14-cube.skp", {6, 0, 0, 0, 0, 0, 0}},
      {"classic-14-glued-groups.skp", {644, 8, 10, 8, 1, 0, 0}},
      {"classic-15-group-cube.skp", {6, 1, 1, 0, 0, 0, 0}},
      {"classic-15-materials.skp", {4, 0, 0, 4, 3, 0, 0}},
      {"classic-15-test-model.skp", {93, 7, 2, 10, 0, 0, 0}},
      {"classic-16-textured-components.skp", {5, 5, 5, 1, 1, 0, 4}},
      {"classic-16-Überß.skp", {93, 7, 2, 10, 0, 0, 0}},
      {"classic-17-blank.skp", {0, 0, 0, 0, 0, 0, 0}},
      {"classic-17-chapel-textured.skp", {181, 2, 3, 16, 4, 0, 32}},
      {"classic-17-unused-material.skp", {0, 0, 0, 1, 0, 0, 0}},
      {"classic-20-components.skp", {63, 1, 1, 8, 0, 0, 0}},
      {"classic-21header-live-component.skp", {534, 10, 10, 4, 0, 0, 0}},
      {"synthetic-17-face-with-hole.skp", {1, 0, 0, 0, 0, 0, 0}},
      {"synthetic-17-hidden-layer.skp", {2, 0, 0, 2, 0, 1, 0}},
  };
  if (!HasFixtures()) {
    GTEST_SKIP() << "no shared fixtures at " << VELMAR_FIXTURES_DIR;
  }
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file);
    auto model = ReadFixture(row.file);
    ASSERT_TRUE(model.IsOk()) << model.GetStatus().GetMessage();
    const ModelFigures figures = FiguresOf(*model);
    EXPECT_EQ(figures.faces, row.expected.faces);
    EXPECT_EQ(figures.definitions, row.expected.definitions);
    EXPECT_EQ(figures.placements, row.expected.placements);
    EXPECT_EQ(figures.materials, row.expected.materials);
    EXPECT_EQ(figures.texturedMaterials, row.expected.texturedMaterials);
    EXPECT_EQ(figures.hiddenLayers, row.expected.hiddenLayers);
    EXPECT_EQ(figures.placedFaces, row.expected.placedFaces);
    // The current view: finite, looking somewhere, a sane field of view.
    ASSERT_TRUE(model->camera.has_value());
    const skp::Camera& camera = *model->camera;
    const double dx = camera.target.x - camera.eye.x;
    const double dy = camera.target.y - camera.eye.y;
    const double dz = camera.target.z - camera.eye.z;
    EXPECT_TRUE(std::isfinite(dx) && std::isfinite(dy) && std::isfinite(dz));
    EXPECT_GT(dx * dx + dy * dy + dz * dz, 1e-6);
    EXPECT_GT(camera.fieldOfView, 1.0);
    EXPECT_LT(camera.fieldOfView, 179.0);
    for (const skp::Material& material : model->materials) {
      if (material.texture.has_value()) {
        EXPECT_GT(material.texture->imageBytes.size(), 100u) << material.name;
        EXPECT_GT(material.texture->width, 0.0) << material.name;
      }
    }
  }
}

TEST(ClassicFixtures, MaterialsKeepColourTransparencyAndImage) {
  if (!HasFixtures()) {
    GTEST_SKIP() << "no shared fixtures";
  }
  auto model = ReadFixture("classic-17-chapel-textured.skp");
  ASSERT_TRUE(model.IsOk()) << model.GetStatus().GetMessage();
  const auto find = [&model](const std::string& name) -> const skp::Material* {
    for (const skp::Material& material : model->materials) {
      if (material.name == name) {
        return &material;
      }
    }
    return nullptr;
  };
  // The stored 0.30 is a transparency: the glass shows at 70 %.
  const skp::Material* glass = find("[Translucent Glass Blue]");
  ASSERT_NE(glass, nullptr);
  EXPECT_TRUE(glass->usesTransparency);
  EXPECT_NEAR(glass->opacity, 0.70, 1e-6);
  EXPECT_EQ(glass->kind, skp::MaterialKind::kSolid);
  EXPECT_EQ(glass->blue, 237);
  const skp::Material* roof = find("[Roofing Tile Spanish]");
  ASSERT_NE(roof, nullptr);
  ASSERT_TRUE(roof->texture.has_value());
  EXPECT_FALSE(roof->usesTransparency);
  EXPECT_EQ(roof->texture->fileName, "Roofing_Tile_Spanish.jpg");
  EXPECT_DOUBLE_EQ(roof->texture->width, 30.0);
  ASSERT_GE(roof->texture->imageBytes.size(), 2u);
  EXPECT_EQ(roof->texture->imageBytes[0], std::byte{0xFF});  // JPEG
  EXPECT_EQ(roof->texture->imageBytes[1], std::byte{0xD8});

  // Materials sharing one image hold the same bytes; type 2 is colourised.
  auto shared = ReadFixture("classic-15-materials.skp");
  ASSERT_TRUE(shared.IsOk()) << shared.GetStatus().GetMessage();
  ASSERT_EQ(shared->materials.size(), 4u);
  EXPECT_EQ(shared->materials[0].kind, skp::MaterialKind::kTextured);
  EXPECT_EQ(shared->materials[2].kind, skp::MaterialKind::kColorized);
  ASSERT_TRUE(shared->materials[2].texture.has_value());
  EXPECT_EQ(shared->materials[0].texture->imageBytes, shared->materials[2].texture->imageBytes);
  EXPECT_EQ(shared->materials[3].kind, skp::MaterialKind::kSolid);
  EXPECT_EQ(shared->materials[3].red, 191);
}

TEST(ClassicFixtures, LayersAreOnePerNameWithTheManagersVisibility) {
  // Every definition lists the layers its entities use; one brought in from
  // another model writes its own copy of Layer0 there, which is the model's
  // Layer0 and no layer of its own.
  if (!HasFixtures()) {
    GTEST_SKIP() << "no shared fixtures";
  }
  auto model = ReadFixture("classic-15-myhome-dims-section.skp");
  ASSERT_TRUE(model.IsOk()) << model.GetStatus().GetMessage();
  std::vector<std::string> hidden;
  std::set<std::string> names;
  for (const skp::Layer& layer : model->layers) {
    EXPECT_TRUE(names.insert(layer.name).second) << layer.name;
    if (!layer.isVisible) {
      hidden.push_back(layer.name);
    }
  }
  EXPECT_EQ(model->layers.size(), 10u);
  EXPECT_EQ(hidden, (std::vector<std::string>{"Dim", "windows", "FloorHouse", "WallHouseOUT",
                                              "WallHouseIN", "Thermo"}));
  // The definitions' faces lead to the manager's layers: the walls' group
  // holds 59 of the 69 faces on Stena.
  int wallFaces = 0;
  for (const skp::Definition& definition : model->definitions) {
    for (const skp::Face& face : definition.faces) {
      wallFaces += face.layer != skp::kNone &&
                           model->layers[static_cast<std::size_t>(face.layer)].name == "Stena"
                       ? 1
                       : 0;
    }
  }
  EXPECT_EQ(wallFaces, 69);
}

TEST(ClassicFixtures, SamplesImportAsPinned) {
  struct Row {
    const char* file;
    std::int64_t faces;
    int triangles;
    int texturedTriangles;  // of objects whose material names a texture file
    int texturesWritten;
  };
  const std::vector<Row> rows = {
      {"classic-6-face.skp", 1, 2, 0, 0},
      {"classic-14-cube.skp", 6, 12, 0, 0},
      {"classic-15-group-cube.skp", 6, 12, 0, 0},
      {"classic-15-materials.skp", 4, 8, 6, 3},
      {"classic-15-test-model.skp", 62, 263, 0, 0},
      {"classic-16-textured-components.skp", 5, 10, 10, 1},
      {"classic-17-chapel-textured.skp", 192, 596, 232, 3},
      {"classic-20-components.skp", 63, 1511, 0, 0},
      {"synthetic-17-face-with-hole.skp", 1, 8, 0, 0},
      {"classic-6-group-cube.skp", 6, 12, 0, 0},
      {"classic-13-extruded-circle.skp", 26, 98, 0, 0},
      {"classic-14-glued-groups.skp", 34, 68, 2, 1},
      {"classic-21header-live-component.skp", 534, 534, 0, 0},
      {"synthetic-17-hidden-layer.skp", 1, 2, 0, 0},  // one face on a hidden layer
      // The walls: a group first written inside a dimension's instance path,
      // which the root list then names by reference.
      {"classic-15-myhome-dims-section.skp", 77, 273, 253, 3},
  };
  if (!HasFixtures()) {
    GTEST_SKIP() << "no shared fixtures";
  }
  const std::filesystem::path folder = skptest::UniqueTempPath("skpreader_classic_textures");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file);
    const skptest::ImportFigures figures =
        skptest::Import(skptest::FixturePath(row.file), folder / "textures");
    ASSERT_TRUE(figures.isRead) << figures.error;
    EXPECT_EQ(figures.faces, row.faces);
    EXPECT_EQ(figures.triangles, row.triangles);
    EXPECT_EQ(figures.texturedTriangles, row.texturedTriangles);
    EXPECT_EQ(static_cast<int>(figures.textureFiles.size()), row.texturesWritten);
  }

  // A file name outside ASCII reaches the opener as UTF-16.
  const skptest::ImportFigures figures =
      skptest::Import(skptest::FixturePath("classic-16-Überß.skp"), folder / "textures");
  ASSERT_TRUE(figures.isRead) << figures.error;
  EXPECT_EQ(figures.triangles, 263);
  std::filesystem::remove_all(folder);
}

// Copies of a real sample with one change each must be refused with a
// message that says what and where.
TEST(ClassicFixtures, DamagedStreamsAreRefusedWithClassAndOffset) {
  if (!HasFixtures()) {
    GTEST_SKIP() << "no shared fixtures";
  }
  const std::vector<std::byte> original =
      skptest::ReadBytes(skptest::FixturePath("classic-6-face.skp"));
  const auto find = [&original](const std::string& text) {
    const auto it = std::search(original.begin(), original.end(), text.begin(), text.end(),
                                [](std::byte b, char c) { return b == static_cast<std::byte>(c); });
    return static_cast<std::size_t>(it - original.begin());
  };
  const auto putU32 = [](std::vector<std::byte>& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
      bytes[at + static_cast<std::size_t>(i)] = static_cast<std::byte>((value >> (8 * i)) & 0xFF);
    }
  };
  struct Row {
    const char* name;
    std::function<void(std::vector<std::byte>&)> damage;
    skp::StatusCode code;
    std::vector<std::string> messageParts;
  };
  // The root list of this sample: its u32 count sits 4 bytes before the
  // CEdge class record, the first entity.
  const std::size_t edgeRecord = find("CEdge") - 6;
  const std::vector<Row> rows = {
      {"unknown class",
       [&](std::vector<std::byte>& bytes) { bytes[find("CEdge") + 4] = std::byte{'X'}; },
       skp::StatusCode::kCorrupt,
       {"unknown class CEdgX", "offset " + std::to_string(edgeRecord)}},
      {"huge entity count",
       [&](std::vector<std::byte>& bytes) { putU32(bytes, edgeRecord - 4, 0xFFFFFFFFU); },
       skp::StatusCode::kCorrupt,
       {"entity count 4294967295", "offset " + std::to_string(edgeRecord - 4)}},
      {"future version",
       [&](std::vector<std::byte>& bytes) { bytes[0x26] = std::byte{'9'}; },
       skp::StatusCode::kUnsupported,
       {"{9.0.1}", "version 9"}},
      {"class name too long",
       [&](std::vector<std::byte>& bytes) { bytes[edgeRecord + 4] = std::byte{200}; },
       skp::StatusCode::kCorrupt,
       {"200 characters"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<std::byte> bytes = original;
    row.damage(bytes);
    auto model = skp::ReadModel(bytes);
    ASSERT_FALSE(model.IsOk());
    EXPECT_EQ(model.GetStatus().GetCode(), row.code);
    for (const std::string& part : row.messageParts) {
      EXPECT_NE(model.GetStatus().GetMessage().find(part), std::string::npos)
          << model.GetStatus().GetMessage();
    }
  }

  auto future = ReadFixture("bad-future-version-99.skp");
  ASSERT_FALSE(future.IsOk());
  EXPECT_EQ(future.GetStatus().GetCode(), skp::StatusCode::kUnsupported);
  EXPECT_NE(future.GetStatus().GetMessage().find("{99.1.0}"), std::string::npos);
}

// Every prefix of a small sample, each in its own heap buffer so that an
// over-read shows under AddressSanitizer: either a clean failure, or (for
// cuts in the document tail, after everything the model needs) the same
// model as the whole file.
TEST(ClassicFixtures, EveryCutOfASmallSampleFailsOrReadsWhole) {
  if (!HasFixtures()) {
    GTEST_SKIP() << "no shared fixtures";
  }
  for (const char* file : {"classic-6-face.skp", "classic-17-unused-material.skp"}) {
    SCOPED_TRACE(file);
    const std::vector<std::byte> bytes = skptest::ReadBytes(skptest::FixturePath(file));
    auto whole = skp::ReadModel(bytes);
    ASSERT_TRUE(whole.IsOk()) << whole.GetStatus().GetMessage();
    const ModelFigures expected = FiguresOf(*whole);
    int accepted = 0;
    for (std::size_t size = 0; size < bytes.size(); ++size) {
      auto prefix = std::make_unique<std::byte[]>(size);
      std::copy_n(bytes.begin(), size, prefix.get());
      auto model = skp::ReadModel(std::span<const std::byte>(prefix.get(), size));
      if (model.IsOk()) {
        ++accepted;
        ASSERT_TRUE(HaveSameContent(FiguresOf(*model), expected)) << "cut at " << size;
        continue;
      }
      const skp::StatusCode code = model.GetStatus().GetCode();
      ASSERT_TRUE(code == skp::StatusCode::kCorrupt || code == skp::StatusCode::kNotSketchUp)
          << size << ": " << model.GetStatus().GetMessage();
      ASSERT_FALSE(model.GetStatus().GetMessage().empty());
    }
    // Only cuts past the root list can read; most of a small file is before.
    EXPECT_LT(accepted, static_cast<int>(bytes.size()) / 2);
  }
}

}  // namespace
