// Exact models made with our own writer of the 2021+ container.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "ImportRun.h"
#include "ReaderApi.h"
#include "TestFiles.h"
#include "skpreader/FaceMesher.h"
#include "skpreader/ModelChecks.h"
#include "skpreader/ModelReader.h"
#include "skpreader/ModernParser.h"
#include "tools/skpsample/SampleScene.h"
#include "tools/skpsample/SampleWriter.h"

namespace {

using skp::api::Status;
using skptest::Ref;

skp::Model ReadBack(const skp::Model& model) {
  const std::vector<std::byte> bytes = skpsample::WriteModel(model);
  auto read = skp::ReadModel(bytes);
  EXPECT_TRUE(read.IsOk()) << read.GetStatus().GetMessage();
  return read.IsOk() ? std::move(*read) : skp::Model{};
}

using Ring = std::vector<skp::Vec3>;

skp::Model OneFaceModel(const Ring& outer, const skp::Vec3& normal,
                        const std::vector<Ring>& holes = {}) {
  skp::Model model;
  model.layers.push_back({"Layer0", true});
  skpsample::AddFace(model.root, outer, normal, skp::kNone, holes);
  return model;
}

TEST(SampleModels, SampleSceneRoundTrips) {
  const skp::Model original = skpsample::MakeSampleModel();
  const skp::Model model = ReadBack(original);
  ASSERT_EQ(model.root.faces.size(), 6u);
  ASSERT_EQ(model.definitions.size(), 1u);
  ASSERT_EQ(model.root.instances.size(), 2u);
  ASSERT_EQ(model.materials.size(), 2u);
  EXPECT_EQ(model.materials[0].name, "Checker");
  ASSERT_TRUE(model.materials[0].texture.has_value());
  EXPECT_EQ(model.materials[0].texture->imageBytes, original.materials[0].texture->imageBytes);
  EXPECT_DOUBLE_EQ(model.materials[0].texture->width, 20.0);
  EXPECT_EQ(model.materials[1].name, "Red");
  EXPECT_FALSE(model.materials[1].texture.has_value());
  const skp::Face& plate = model.definitions[0].faces.at(0);
  EXPECT_EQ(plate.ringCount, 2u);
  EXPECT_EQ(plate.frontMaterial, 1);
  EXPECT_EQ(plate.backMaterial, 1);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(model.root.instances[i].transform, original.root.instances[i].transform);
    EXPECT_EQ(model.root.instances[i].name, original.root.instances[i].name);
  }
  ASSERT_TRUE(model.camera.has_value());
  EXPECT_DOUBLE_EQ(model.camera->eye.x, 150.0);
  EXPECT_DOUBLE_EQ(model.camera->target.z, 20.0);
}

TEST(SampleModels, TexturePlacementRoundTripsIntoMeshUVs) {
  skp::Model model = skpsample::MakeSampleModel();
  skp::Face& top = model.root.faces[1];
  skp::TexturePlacement placement;
  placement.isPositioned = true;
  // A quarter turn with the texture origin at (5, 0): x = 5 - tv, y = tu.
  placement.matrix = {0, 1, 0, -1, 0, 0, 5, 0, 1};
  model.placements = {placement, skp::TexturePlacement{}};
  top.frontPlacement = 0;
  top.backPlacement = 1;
  top.backMaterial = 0;
  const skp::Model read = ReadBack(model);
  const skp::TexturePlacement* readFront =
      skp::GetPlacement(read, read.root.faces[1].frontPlacement);
  const skp::TexturePlacement* readBack = skp::GetPlacement(read, read.root.faces[1].backPlacement);
  ASSERT_NE(readFront, nullptr);
  EXPECT_TRUE(readFront->isPositioned);
  EXPECT_EQ(readFront->matrix, placement.matrix);
  ASSERT_NE(readBack, nullptr);
  EXPECT_FALSE(readBack->isPositioned);

  std::string error;
  Ref<skp::api::Model> opened(skptest::OpenModelFromMemory(skpsample::WriteModel(model), &error));
  ASSERT_TRUE(opened) << error;
  auto root = skptest::Query<skp::api::EntityContainer>(opened.Get(), skp::api::kEntityContainerId);
  Ref<skp::api::Face> face;
  ASSERT_EQ(root->GetFace(1, face.Out()), Status::kOk);
  Ref<skp::api::Mesh> mesh;
  ASSERT_EQ(face->GetMesh(skp::api::kMeshAll, nullptr, mesh.Out()), Status::kOk);
  std::int32_t points = 0;
  mesh->GetPointCount(&points);
  ASSERT_EQ(points, 4);
  for (std::int32_t i = 1; i <= points; ++i) {
    skp::api::Point3 p{};
    skp::api::Point3 front{};
    skp::api::Point3 back{};
    skp::api::Point3 normal{};
    mesh->GetPoint(i, &p);
    mesh->GetFrontUV(i, &front);
    mesh->GetBackUV(i, &back);
    mesh->GetNormal(i, &normal);
    // Checker tiles are 20 inches.
    EXPECT_NEAR(front.x, p.y / 20.0, 1e-12);
    EXPECT_NEAR(front.y, (5.0 - p.x) / 20.0, 1e-12);
    EXPECT_NEAR(back.x, p.x / 20.0, 1e-12);
    EXPECT_NEAR(back.y, p.y / 20.0, 1e-12);
    EXPECT_DOUBLE_EQ(normal.z, 1.0);
  }
}

// UTF-16 text of a names or details view under the buffer protocol, as ASCII ("?" beyond).
template <typename Call>
std::string ReadViewText(Call call) {
  std::int32_t length = -1;
  const Status asked = call(nullptr, 0, &length);
  EXPECT_TRUE(asked == Status::kOk || asked == Status::kBufferTooSmall);
  std::u16string text(static_cast<std::size_t>(std::max(length, 0)), u'\0');
  std::int32_t written = -1;
  EXPECT_EQ(call(text.data(), length, &written), Status::kOk);
  EXPECT_EQ(written, length);
  std::string ascii;
  for (char16_t c : text) {
    ascii += c < 128 ? static_cast<char>(c) : '?';
  }
  return ascii;
}

TEST(SampleModels, NamesAndFileDetailsViews) {
  skp::Model model = skpsample::MakeSampleModel();
  model.root.instances[1].name.clear();
  skp::Definition content;
  content.kind = skp::DefinitionKind::kGroup;
  content.name = "Group#1";
  skpsample::AddBox(content, {0, 0, 0}, {1, 1, 1}, skp::kNone);
  model.definitions.push_back(content);
  skp::Instance group;
  group.definition = 1;
  group.name = "Stairs";
  model.root.groups.push_back(group);

  std::string error;
  Ref<skp::api::Model> opened(
      skptest::OpenModelFromMemory(skpsample::WriteModel(model, "{21.0.339}"), &error));
  ASSERT_TRUE(opened) << error;
  auto details = skptest::Query<skp::api::ModelDetails>(opened.Get(), skp::api::kModelDetailsId);
  ASSERT_TRUE(details);
  EXPECT_EQ(ReadViewText([&](char16_t* b, std::int32_t c, std::int32_t* l) {
              return details->GetVersionText(b, c, l);
            }),
            "{21.0.339}");
  std::int32_t container = 0;
  EXPECT_EQ(details->GetContainer(&container), Status::kOk);
  EXPECT_EQ(container, skp::api::kContainerArchive);
  EXPECT_EQ(details->GetContainer(nullptr), Status::kInvalidArgument);

  auto root = skptest::Query<skp::api::EntityContainer>(opened.Get(), skp::api::kEntityContainerId);
  struct Row {
    const char* name;
    const char* ownName;
    const char* definitionName;
  };
  const Row rows[] = {{"named instance", "Plate A", "Plate"},
                      {"unnamed instance", "", "Plate"},
                      {"group", "Stairs", "Group#1"}};
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].name);
    auto names = [&]() {
      if (i < 2) {
        Ref<skp::api::ComponentInstance> instance;
        EXPECT_EQ(root->GetComponentInstance(static_cast<std::int32_t>(i), instance.Out()),
                  Status::kOk);
        return skptest::Query<skp::api::ElementNames>(instance.Get(), skp::api::kElementNamesId);
      }
      Ref<skp::api::Group> found;
      EXPECT_EQ(root->GetGroup(0, found.Out()), Status::kOk);
      return skptest::Query<skp::api::ElementNames>(found.Get(), skp::api::kElementNamesId);
    }();
    ASSERT_TRUE(names);
    EXPECT_EQ(ReadViewText([&](char16_t* b, std::int32_t c, std::int32_t* l) {
                return names->GetName(b, c, l);
              }),
              rows[i].ownName);
    EXPECT_EQ(ReadViewText([&](char16_t* b, std::int32_t c, std::int32_t* l) {
                return names->GetDefinitionName(b, c, l);
              }),
              rows[i].definitionName);
  }
}

// The import tells placements of one definition apart from others by the definition's identity.
TEST(SampleModels, InstancesOfOneDefinitionGiveOneIdentity) {
  skp::Model model = skpsample::MakeSampleModel();
  ASSERT_EQ(model.root.instances.size(), 2u);
  skp::Definition copy =
      model.definitions[static_cast<std::size_t>(model.root.instances[0].definition)];
  copy.name = "Copy";
  model.definitions.push_back(copy);
  skp::Instance other = model.root.instances[0];
  other.definition = static_cast<skp::ModelIndex>(model.definitions.size() - 1);
  model.root.instances.push_back(other);

  std::string error;
  Ref<skp::api::Model> opened(skptest::OpenModelFromMemory(skpsample::WriteModel(model), &error));
  ASSERT_TRUE(opened) << error;
  auto root = skptest::Query<skp::api::EntityContainer>(opened.Get(), skp::api::kEntityContainerId);
  ASSERT_TRUE(root);
  auto identity = [&](std::int32_t index) {
    Ref<skp::api::ComponentInstance> instance;
    EXPECT_EQ(root->GetComponentInstance(index, instance.Out()), Status::kOk);
    Ref<skp::api::EntityContainer> definition;
    EXPECT_EQ(instance->GetDefinition(definition.Out()), Status::kOk);
    return skptest::Query<skp::api::Object>(definition.Get(), skp::api::kObjectId);
  };
  const auto first = identity(0);
  const auto second = identity(1);
  const auto third = identity(2);
  ASSERT_TRUE(first);
  EXPECT_EQ(first.Get(), second.Get());
  EXPECT_NE(first.Get(), third.Get());
  std::int32_t faces = 0;
  auto content =
      skptest::Query<skp::api::EntityContainer>(first.Get(), skp::api::kEntityContainerId);
  ASSERT_TRUE(content);
  EXPECT_EQ(content->GetFaceCount(&faces), Status::kOk);
  EXPECT_GT(faces, 0);
}

TEST(SampleModels, ImportFiguresOfExactCases) {
  struct Row {
    const char* name;
    skp::Model model;
    std::int64_t faces;
    int triangles;
    // Hidden groups and instances, and those inside them: nodes the import leaves out unless
    // hidden things are read.
    int hiddenPlacements;
    std::vector<std::string> warnings;  // what the import reports
  };
  auto hiddenGroup = [] {
    skp::Model model = skpsample::MakeSampleModel();
    skp::Instance group = model.root.instances[0];
    group.isHidden = true;
    model.root.groups.push_back(group);
    return model;
  };
  auto hiddenTag = [] {
    skp::Model model = skpsample::MakeSampleModel();
    model.layers.push_back({"Hidden", false});
    model.root.instances[1].layer = 1;
    model.root.faces[0].layer = 1;
    return model;
  };
  // A tag visible itself, in a visible folder inside another folder.
  auto tagInFolders = [](bool isOuterVisible) {
    skp::Model model = skpsample::MakeSampleModel();
    model.layerFolders.push_back({"Outer", isOuterVisible, skp::kNone});
    model.layerFolders.push_back({"Inner", true, 0});
    model.layers.push_back({"In folder", true, 1});
    model.root.instances[1].layer = 1;
    model.root.faces[0].layer = 1;
    return model;
  };
  auto nested = [] {
    skp::Model model = skpsample::MakeSampleModel();
    skp::Definition outer;
    outer.name = "Two plates";
    outer.instances = model.root.instances;
    model.definitions.push_back(outer);
    skp::Instance placed;
    placed.definition = 1;
    // Mirrored in X: determinant -1.
    placed.transform = {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 50, 1};
    model.root.instances = {placed, placed};
    return model;
  };
  auto cycle = [] {
    skp::Model model = skpsample::MakeSampleModel();
    skp::Instance self;
    self.definition = 0;
    model.definitions[0].instances.push_back(self);
    return model;
  };
  auto missingImage = [] {
    skp::Model model = skpsample::MakeSampleModel();
    model.materials[0].texture->imageBytes.clear();
    return model;
  };
  std::vector<Row> rows;
  rows.push_back({"sample", skpsample::MakeSampleModel(), 8, 12 + 2 * 8, 0, {}});
  rows.push_back({"hidden group", hiddenGroup(), 8, 28, 1, {}});
  rows.push_back({"hidden tag hides a face and an instance", hiddenTag(), 6, 10 + 8, 1, {}});
  rows.push_back({"a hidden tag folder hides the tags of the folders inside it",
                  tagInFolders(false),
                  6,
                  10 + 8,
                  1,
                  {}});
  rows.push_back({"tags in visible folders show", tagInFolders(true), 8, 28, 0, {}});
  rows.push_back({"nested and mirrored", nested(), 6 + 4, 12 + 4 * 8, 0, {}});
  rows.push_back({"a definition placing itself loses that placement",
                  cycle(),
                  8,
                  28,
                  0,
                  {"definition \"Plate\" contains itself; the placement that closes the cycle "
                   "is skipped"}});
  rows.push_back({"a texture without image",
                  missingImage(),
                  8,
                  28,
                  0,
                  {"material \"Checker\": the texture image is missing"}});
  const std::filesystem::path folder = skptest::UniqueTempPath("skpreader_sample_import");
  skptest::ImportOptions everything;
  everything.hidden = skptest::ImportOptions::Hidden::kIncluded;
  for (Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::vector<std::byte> bytes = skpsample::WriteModel(row.model);
    const skptest::ImportFigures figures = skptest::ImportBytes(bytes, folder / "textures");
    ASSERT_TRUE(figures.isRead) << figures.error;
    EXPECT_EQ(figures.faces, row.faces);
    EXPECT_EQ(figures.triangles, row.triangles);
    EXPECT_EQ(figures.warnings, row.warnings);
    const skptest::ImportFigures all = skptest::ImportBytes(bytes, folder / "textures", everything);
    ASSERT_TRUE(all.isRead) << all.error;
    EXPECT_EQ(all.placements - figures.placements, row.hiddenPlacements);
  }
  std::filesystem::remove_all(folder);
}

TEST(SampleModels, EveryCutOfTheSampleFailsCleanly) {
  const std::vector<std::byte> bytes = skpsample::WriteModel(skpsample::MakeSampleModel());
  ASSERT_FALSE(bytes.empty());
  for (std::size_t size = 0; size < bytes.size(); ++size) {
    // Each cut in its own heap block, so that sanitizers catch over-reads.
    std::vector<std::byte> prefix(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
    prefix.shrink_to_fit();
    auto model = skp::ReadModel(prefix);
    ASSERT_FALSE(model.IsOk()) << "cut at " << size;
    const auto code = model.GetStatus().GetCode();
    ASSERT_TRUE(code == skp::StatusCode::kCorrupt || code == skp::StatusCode::kNotSketchUp)
        << size << ": " << model.GetStatus().GetMessage();
  }
}

TEST(SampleModels, EveryCutOfModelDatFailsCleanly) {
  // The record tree alone, without the archive's checksums in the way.
  const std::vector<std::byte> bytes = skpsample::WriteModelDat(skpsample::MakeSampleModel());
  skp::Model whole;
  ASSERT_TRUE(skp::ParseModelRecords(bytes, nullptr, whole).IsOk());
  EXPECT_EQ(whole.root.faces.size(), 6u);
  for (std::size_t size = 0; size < bytes.size(); ++size) {
    std::vector<std::byte> prefix(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
    prefix.shrink_to_fit();
    skp::Model model;
    const skp::Status status = skp::ParseModelRecords(prefix, nullptr, model);
    ASSERT_FALSE(status.IsOk()) << "cut at " << size;
    ASSERT_EQ(status.GetCode(), skp::StatusCode::kCorrupt);
  }
}

// A container's edges are read the same whether its vertex pool comes before its edge pool (as
// in every file seen) or after it, and an edge naming a vertex the container lacks costs only
// the face that uses it, with a warning naming that vertex.
TEST(SampleModels, EdgesReadTheSameWhicheverPoolComesFirst) {
  const skp::Model grid = skpsample::MakeGridModel(300);
  std::vector<std::byte> asWritten = skpsample::WriteModelDat(grid);
  const auto load16 = [&](std::size_t at) {
    return std::to_integer<unsigned>(asWritten[at]) |
           (std::to_integer<unsigned>(asWritten[at + 1]) << 8);
  };
  const auto load32 = [&](std::size_t at) {
    return static_cast<std::size_t>(load16(at) | (load16(at + 2) << 16));
  };
  // The vertex pool, followed by the edge pool.
  std::size_t vertexPool = 0;
  while (vertexPool + 6 < asWritten.size() &&
         !(load16(vertexPool) == 0x1389 &&
           load16(vertexPool + 6 + load32(vertexPool + 2)) == 0x138A)) {
    ++vertexPool;
  }
  const std::size_t edgePool = vertexPool + 6 + load32(vertexPool + 2);
  ASSERT_LT(edgePool, asWritten.size());
  const std::size_t edgePoolEnd = edgePool + 6 + load32(edgePool + 2);
  // The first edge starts at vertex 0, which no container has.
  std::size_t edgeStart = edgePool;
  while (!(load16(edgeStart) == 0x0BB9 && load32(edgeStart + 2) == 1)) {
    ++edgeStart;
  }
  asWritten[edgeStart + 6] = std::byte{0};
  std::vector<std::byte> edgesFirst(asWritten.begin(),
                                    asWritten.begin() + static_cast<std::ptrdiff_t>(vertexPool));
  edgesFirst.insert(edgesFirst.end(), asWritten.begin() + static_cast<std::ptrdiff_t>(edgePool),
                    asWritten.begin() + static_cast<std::ptrdiff_t>(edgePoolEnd));
  edgesFirst.insert(edgesFirst.end(), asWritten.begin() + static_cast<std::ptrdiff_t>(vertexPool),
                    asWritten.begin() + static_cast<std::ptrdiff_t>(edgePool));
  edgesFirst.insert(edgesFirst.end(), asWritten.begin() + static_cast<std::ptrdiff_t>(edgePoolEnd),
                    asWritten.end());
  ASSERT_EQ(edgesFirst.size(), asWritten.size());

  std::vector<skp::Model> models(2);
  for (std::size_t i = 0; i < models.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(skp::ParseModelRecords(i == 0 ? asWritten : edgesFirst, nullptr, models[i]).IsOk());
    EXPECT_EQ(models[i].root.faces.size(), grid.root.faces.size() - 1);
    ASSERT_EQ(models[i].warnings.size(), 1u);
    EXPECT_NE(models[i].warnings[0].find("uses unknown vertex 0"), std::string::npos)
        << models[i].warnings[0];
  }
  ASSERT_EQ(models[0].root.points.size(), models[1].root.points.size());
  EXPECT_EQ(std::memcmp(models[0].root.points.data(), models[1].root.points.data(),
                        models[0].root.points.size() * sizeof(skp::Vec3)),
            0);
}

TEST(SampleModels, LargeModelDatIsParsedAsItInflates) {
  // Megabytes of model.dat: inflated step by step while the parse reads it,
  // which must give the model a parse of the whole record tree gives.
  const skp::Model grid = skpsample::MakeGridModel(20000);
  const std::vector<std::byte> file = skpsample::WriteModel(grid);
  const std::vector<std::byte> modelDat = skpsample::WriteModelDat(grid);
  ASSERT_GT(modelDat.size(), std::size_t{4} << 20);
  auto streamed = skp::ReadModel(file);
  ASSERT_TRUE(streamed.IsOk()) << streamed.GetStatus().GetMessage();
  skp::Model whole;
  ASSERT_TRUE(skp::ParseModelRecords(modelDat, nullptr, whole).IsOk());
  ASSERT_EQ(streamed->root.faces.size(), 20000u);
  ASSERT_EQ(streamed->root.points.size(), whole.root.points.size());
  EXPECT_EQ(std::memcmp(streamed->root.points.data(), whole.root.points.data(),
                        whole.root.points.size() * sizeof(skp::Vec3)),
            0);
  EXPECT_TRUE(streamed->warnings.empty());

  // Damage met part-way through the inflation fails the read cleanly.
  for (const double at : {0.2, 0.5, 0.8}) {
    SCOPED_TRACE(at);
    std::vector<std::byte> damaged = file;
    const auto middle = static_cast<std::size_t>(at * static_cast<double>(file.size()));
    for (std::size_t i = middle; i < middle + 64; ++i) {
      damaged[i] ^= std::byte{0x5A};
    }
    auto read = skp::ReadModel(damaged);
    ASSERT_FALSE(read.IsOk());
    EXPECT_EQ(read.GetStatus().GetCode(), skp::StatusCode::kCorrupt)
        << read.GetStatus().GetMessage();
  }
}

TEST(SampleModels, DamagedRecordsInsideTheTreeAreSkipped) {
  const std::vector<std::byte> bytes = skpsample::WriteModelDat(skpsample::MakeSampleModel());
  skp::Model original;
  ASSERT_TRUE(skp::ParseModelRecords(bytes, nullptr, original).IsOk());
  ASSERT_TRUE(skp::FinishModel(original).IsOk());
  // Every single byte flipped in turn: the parse may fail or skip, but must stay inside the data
  // and keep the model consistent: no more faces than were written, and every triangle of a
  // face names a point of that face's mesh (1-based; the sign marks an edge inside the face).
  std::size_t parsed = 0;
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    SCOPED_TRACE(at);
    std::vector<std::byte> damaged = bytes;
    damaged[at] ^= std::byte{0xFF};
    skp::Model model;
    if (!skp::ParseModelRecords(damaged, nullptr, model).IsOk() ||
        !skp::FinishModel(model).IsOk()) {
      continue;
    }
    ++parsed;
    EXPECT_LE(model.root.faces.size(), original.root.faces.size());
    for (const skp::Face& face : model.root.faces) {
      const skp::FaceMesh mesh = skp::TriangulateFace(model.root, face);
      for (const auto& triangle : mesh.triangles) {
        for (const std::int32_t corner : triangle) {
          const std::int64_t point = corner < 0 ? -std::int64_t{corner} : corner;
          ASSERT_GE(point, 1);
          ASSERT_LE(static_cast<std::size_t>(point), mesh.points.size());
        }
      }
    }
  }
  // Flips inside a record's payload are skipped with the record, not fatal to the model.
  EXPECT_GT(parsed, 0u);
}

TEST(SampleModels, MeshesOfAwkwardFaces) {
  struct Row {
    const char* name;
    skp::Model model;  // one face
    int triangles;
    double area;
    int boundaryCorners;  // corners followed by a ring edge; -1: not checked
  };
  const skp::Vec3 up{0, 0, 1};
  const Ring square20{{0, 0, 0}, {20, 0, 0}, {20, 20, 0}, {0, 20, 0}};
  const Ring hole{{5, 5, 0}, {5, 15, 0}, {15, 15, 0}, {15, 5, 0}};
  const Ring reversedHole(hole.rbegin(), hole.rend());
  const Ring overlapping{{8, 8, 0}, {8, 18, 0}, {18, 18, 0}, {18, 8, 0}};
  std::vector<Row> rows;
  rows.push_back({"square with a square hole", OneFaceModel(square20, up, {hole}), 8, 300.0, 8});
  rows.push_back(
      {"hole wound like the outer ring", OneFaceModel(square20, up, {reversedHole}), 8, 300.0, 8});
  rows.push_back({"overlapping holes are united", OneFaceModel(square20, up, {hole, overlapping}),
                  12, 400.0 - 151.0, -1});
  rows.push_back({"outer ring clockwise",
                  OneFaceModel({{0, 0, 0}, {0, 10, 0}, {10, 10, 0}, {10, 0, 0}}, up), 2, 100.0, 4});
  // An L shape: concave, 6 corners.
  rows.push_back(
      {"concave L",
       OneFaceModel({{0, 0, 0}, {20, 0, 0}, {20, 10, 0}, {10, 10, 0}, {10, 20, 0}, {0, 20, 0}}, up),
       3, 300.0, 6});
  rows.push_back(
      {"collinear points",
       OneFaceModel({{0, 0, 0}, {5, 0, 0}, {10, 0, 0}, {10, 10, 0}, {5, 10, 0}, {0, 10, 0}}, up), 4,
       100.0, 6});
  // The tessellator fans these runs of collinear corners into triangles of
  // no area.
  rows.push_back(
      {"collinear points on the side the sweep ends at",
       OneFaceModel({{0, 0, 0}, {10, 0, 0}, {10, 3, 0}, {10, 7, 0}, {10, 10, 0}, {0, 10, 0}}, up),
       2, 100.0, -1});
  rows.push_back({"a corner on the long side of a triangle",
                  OneFaceModel({{0, 0, 0}, {10, 0, 0}, {5, 5, 0}, {0, 10, 0}}, up), 1, 50.0, -1});
  rows.push_back({"no area", OneFaceModel({{0, 0, 0}, {5, 0, 0}, {10, 0, 0}}, up), 0, 0.0, 0});
  rows.push_back({"one repeated point",
                  OneFaceModel({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, up), 0, 0.0, 0});
  rows.push_back({"tilted quad",
                  OneFaceModel({{0, 0, 0}, {10, 0, 0}, {10, 10, 10}, {0, 10, 10}},
                               {0, -std::sqrt(0.5), std::sqrt(0.5)}),
                  2, 10.0 * std::sqrt(200.0), 4});
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const skp::Model model = ReadBack(row.model);
    ASSERT_EQ(model.root.faces.size(), 1u);
    const skp::FaceMesh mesh = skp::TriangulateFace(model.root, model.root.faces[0]);
    EXPECT_EQ(static_cast<int>(mesh.triangles.size()), row.triangles);
    const skp::Vec3& n = model.root.faces[0].normal;
    double area = 0.0;
    for (const auto& triangle : mesh.triangles) {
      const skp::Vec3& a = mesh.points.at(static_cast<std::size_t>(std::abs(triangle[0]) - 1));
      const skp::Vec3& b = mesh.points.at(static_cast<std::size_t>(std::abs(triangle[1]) - 1));
      const skp::Vec3& c = mesh.points.at(static_cast<std::size_t>(std::abs(triangle[2]) - 1));
      const skp::Vec3 u{b.x - a.x, b.y - a.y, b.z - a.z};
      const skp::Vec3 v{c.x - a.x, c.y - a.y, c.z - a.z};
      const double twice = (u.y * v.z - u.z * v.y) * n.x + (u.z * v.x - u.x * v.z) * n.y +
                           (u.x * v.y - u.y * v.x) * n.z;
      EXPECT_GE(twice, 0.0) << "a triangle winds clockwise around the normal";
      const skp::Vec3 w{c.x - b.x, c.y - b.y, c.z - b.z};
      auto squared = [](const skp::Vec3& e) { return e.x * e.x + e.y * e.y + e.z * e.z; };
      EXPECT_GT(twice, 1e-9 * std::max({squared(u), squared(v), squared(w)}))
          << "a triangle has no area";
      area += twice / 2.0;
    }
    if (row.boundaryCorners >= 0) {
      int positive = 0;
      for (const auto& triangle : mesh.triangles) {
        positive += static_cast<int>(
            std::count_if(triangle.begin(), triangle.end(), [](std::int32_t c) { return c > 0; }));
      }
      EXPECT_EQ(positive, row.boundaryCorners);
    }
    EXPECT_NEAR(area, row.area, 1e-6 * std::max(1.0, row.area));
  }
}

}  // namespace
