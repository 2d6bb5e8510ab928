#include "export/CVelmarGltfWriter.h"

#include "geometry/CVelmar3DObject.h"
#include "geometry/CVelmarBasicGeneralMaterial.h"
#include "geometry/CVelmarMaterial.h"
#include "scene/CVelmar3DVertex.h"
#include "scene/CVelmarDocument.h"
#include "scene/CVelmarMatrix.h"
#include "scene/CVelmarTransform.h"
#include "scene/cameras/CVelmarBasicCamera.h"
#include "scene/cameras/CVelmarCamera.h"
#include "tests/export/ExportTestScene.h"
#include "tests/export/GltfReadBack.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb_image_write.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <string>
#include <tuple>
#include <vector>

namespace Velmar {
namespace {

namespace fs = std::filesystem;
using test::AddGroup;
using test::AddObject;
using test::Mesh;
using test::ReadFile;
using test::TempDir;

using Container = CVelmarGltfWriter::Options::Container;

// A square of side 1 in the XY plane, facing +Z, as two triangles with an edge outline.
Mesh Square() {
  Mesh mesh;
  mesh.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  mesh.normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
  mesh.polygons = {{0, 1, 2}, {0, 2, 3}};
  return mesh;
}

Mesh Outline() {
  Mesh mesh;
  mesh.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  mesh.polygons = {{0, 1}, {1, 2}, {2, 3}, {3, 0}};
  return mesh;
}

// A width x height RGBA image whose pixels all have the given alphas in turn.
void WritePng(const fs::path& path, const std::vector<unsigned char>& alphas) {
  const int width = 4;
  const int height = 4;
  std::vector<unsigned char> pixels(static_cast<std::size_t>(width * height * 4), 200);
  for (std::size_t i = 0; i < static_cast<std::size_t>(width * height); ++i) {
    pixels[4 * i + 3] = alphas[i % alphas.size()];
  }
  ASSERT_NE(stbi_write_png(path.string().c_str(), width, height, 4, pixels.data(), width * 4), 0);
}

CVelmarMaterial* ColouredMaterial(CVelmarDocument* document, const char* name, double red,
                                  double alpha = 1.0, const fs::path& texture = {}) {
  CVelmarMaterial* material = CreateMaterial(document);
  material->SetName(CVelmarString(name));
  CVelmarBasicGeneralMaterial* data = material->GetGeneralData();
  data->SetDiffuse({red, 0.5, 1.0, alpha});
  data->SetAlpha(alpha);
  if (!texture.empty()) {
    data->SetTextureFileName(CVelmarString(texture.string()));
  }
  return material;
}

// The placement the converter uses for glTF: inches to metres, Z up to Y up.
CVelmarTransform* MetresYUp(CVelmarDocument* document) {
  CVelmarTransform* transform = CreateTransform(document);
  transform->SetMatrix(Product(Scale(0.0254, 0.0254, 0.0254), RotationX(-std::numbers::pi / 2.0)));
  return transform;
}

nlohmann::json ReadJson(const fs::path& gltf) {
  return nlohmann::json::parse(ReadFile(gltf));
}

void ExpectValid(const fs::path& file) {
  if (!test::HasValidator()) {
    GTEST_SKIP() << "the glTF validator is not installed (scripts/install-deps.sh)";
  }
  const test::ValidatorVerdict verdict = test::Validate(file);
  ASSERT_TRUE(verdict.failure.empty()) << verdict.failure;
  EXPECT_EQ(verdict.errors, 0) << file;
  EXPECT_EQ(verdict.warnings, 0) << file;
  for (const std::string& message : verdict.messages) {
    ADD_FAILURE() << file << ": " << message;
  }
}

// Three placements of one component (one of them mirrored) with its edges, a loose textured
// face and a camera: every container must pass the validator and read back with one mesh per
// definition, each triangle counted once.
TEST(CVelmarGltfWriterTest, PlacementsShareOneMeshInEveryContainer) {
  for (const Container container : {Container::kBinary, Container::kSeparate}) {
    SCOPED_TRACE(container == Container::kBinary ? "glb" : "gltf");
    TempDir dir;
    CVelmarDocument* document = CVelmarDocument::Create(true);
    const fs::path texture = dir.Path() / "wood grain.png";
    WritePng(texture, {255});
    CVelmarMaterial* red = ColouredMaterial(document, "red", 1.0);
    CVelmarMaterial* wood = ColouredMaterial(document, "wood", 0.3, 1.0, texture);
    AddObject(document, test::Triangle(true), wood);
    const CVelmarMatrix placements[] = {Translation(10, 0, 0), RotationX(1.0), Scale(-1, 1, 1)};
    CVelmarGeometry* shared = nullptr;
    for (const CVelmarMatrix& matrix : placements) {
      CVelmarTransformNode* node = AddGroup(document, matrix);
      node->SetName(CVelmarString("chair leg"));
      CVelmar3DObject* object = AddObject(document, Square(), red, node);
      if (shared == nullptr) {
        shared = object->GetGeometry();
      } else {
        object->SetGeometry(shared);
      }
      AddObject(document, Outline(), nullptr, node);
    }
    // What the reader does after reading: the mirrored placement gets turned normals.
    RepairMirroredNormals(document);
    CVelmarCamera* camera = CreateCamera(document);
    CVelmarBasicCamera view;
    view.SetUp(CVelmar3DVertex(0, 0, 1));
    view.LookAt(true, CVelmar3DVertex(0, 0, 0), CVelmar3DVertex(100, -100, 50));
    camera->SetFromBasicCamera(view);

    CVelmarGltfWriter writer;
    CVelmarGltfWriter::Options options;
    options.container = container;
    options.rootName = CVelmarString("model");
    writer.SetOptions(options);
    const fs::path out = dir.Path() / "out" / "model";
    fs::create_directories(out.parent_path());
    ASSERT_TRUE(writer.Write(document, CVelmarString(out.string()), MetresYUp(document)));
    const fs::path file = out.string() + (container == Container::kBinary ? ".glb" : ".gltf");
    ASSERT_TRUE(fs::exists(file));
    if (container == Container::kSeparate) {
      EXPECT_TRUE(fs::exists(dir.Path() / "out" / "model.bin"));
      EXPECT_TRUE(fs::exists(dir.Path() / "out" / "model_textures" / "wood grain.png"));
      const nlohmann::json gltf = ReadJson(file);
      EXPECT_EQ(gltf["images"][0]["uri"], "model_textures/wood%20grain.png");
      EXPECT_EQ(gltf["nodes"][1]["name"], "chair_leg");
      EXPECT_EQ(gltf["nodes"][2]["name"], "chair_leg_2");
      EXPECT_EQ(gltf["nodes"][1]["mesh"], gltf["nodes"][3]["mesh"]);
      EXPECT_EQ(gltf["materials"][0]["pbrMetallicRoughness"]["baseColorTexture"]["index"], 0);
    } else {
      // The image is embedded byte for byte.
      const std::string glb = ReadFile(file);
      EXPECT_NE(glb.find(ReadFile(texture)), std::string::npos);
    }
    const CVelmarGltfWriter::Statistics& statistics = writer.GetStatistics();
    EXPECT_EQ(statistics.nodes, 5u);
    EXPECT_EQ(statistics.meshes, 2u);
    EXPECT_EQ(statistics.instances, 4u);
    EXPECT_EQ(statistics.triangles, 3u);
    EXPECT_EQ(statistics.lines, 4u);
    ExpectValid(file);

    const test::GltfCounts tiny = test::ReadWithTinygltf(file);
    ASSERT_TRUE(tiny.error.empty()) << tiny.error;
    EXPECT_EQ(tiny.nodes, 5u);
    EXPECT_EQ(tiny.meshes, 2u);
    EXPECT_EQ(tiny.instances, 4u);
    EXPECT_EQ(tiny.materials, 3u);  // wood, red, the edges' black
    EXPECT_EQ(tiny.textures, 1u);
    EXPECT_EQ(tiny.cameras, 1u);
    EXPECT_EQ(tiny.triangles, 3u);
    EXPECT_EQ(tiny.lines, 4u);
    const test::GltfCounts assimp = test::ReadWithAssimp(file);
    ASSERT_TRUE(assimp.error.empty()) << assimp.error;
    EXPECT_EQ(assimp.meshes, 3u);  // one per primitive: the face, the square, the outline
    EXPECT_EQ(assimp.triangles, 3u);
    EXPECT_EQ(assimp.lines, 4u);
    EXPECT_EQ(assimp.cameras, 1u);
  }
}

// The square's stored triangle order and normal, read back from the buffer: the one mesh that
// all three placements show faces +Z with counter-clockwise triangles, the mirrored placement's
// repaired normals notwithstanding (viewers turn the winding of a mirroring node themselves).
TEST(CVelmarGltfWriterTest, MirroredPlacementsShowTheUnturnedMesh) {
  TempDir dir;
  CVelmarDocument* document = CVelmarDocument::Create(true);
  CVelmar3DObject* mirrored =
      AddObject(document, Square(), nullptr, AddGroup(document, Scale(1, 1, -1)));
  RepairMirroredNormals(document);
  ASSERT_LT(mirrored->GetGeometry()->GetNormalsTable()->GetPoint(0).z, 0.0);
  CVelmarGltfWriter writer;
  const fs::path file = dir.Path() / "model.glb";
  ASSERT_TRUE(writer.Write(document, CVelmarString(file.string()), nullptr));

  tinygltf::TinyGLTF loader;
  tinygltf::Model model;
  std::string error;
  std::string warning;
  ASSERT_TRUE(loader.LoadBinaryFromFile(&model, &error, &warning, file.string())) << error;
  ASSERT_EQ(model.meshes.size(), 1u);
  const tinygltf::Primitive& primitive = model.meshes[0].primitives[0];
  const auto data = [&model](int accessorIndex) {
    const tinygltf::Accessor& accessor = model.accessors[static_cast<std::size_t>(accessorIndex)];
    const tinygltf::BufferView& view =
        model.bufferViews[static_cast<std::size_t>(accessor.bufferView)];
    return model.buffers[0].data.data() + view.byteOffset + accessor.byteOffset;
  };
  const auto* positions = reinterpret_cast<const float*>(data(primitive.attributes.at("POSITION")));
  const auto* normals = reinterpret_cast<const float*>(data(primitive.attributes.at("NORMAL")));
  const std::uint8_t* indices = data(primitive.indices);
  EXPECT_EQ(model.accessors[static_cast<std::size_t>(primitive.indices)].componentType,
            TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE);
  for (int triangle = 0; triangle < 2; ++triangle) {
    const float* a = positions + 3 * indices[3 * triangle];
    const float* b = positions + 3 * indices[3 * triangle + 1];
    const float* c = positions + 3 * indices[3 * triangle + 2];
    const float z = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
    EXPECT_GT(z, 0.0F) << "triangle " << triangle;
  }
  EXPECT_FLOAT_EQ(normals[2], 1.0F);
}

// Colour made linear, opacity and the texture's alpha choose the alpha mode; the index type is
// the smallest whose range (without the restart value) holds every vertex number.
TEST(CVelmarGltfWriterTest, MaterialsAndIndexTypes) {
  struct Row {
    const char* name;
    double opacity;
    std::vector<unsigned char> alphas;  // empty: no texture
    int vertices;
    const char* alphaMode;
    int indexType;
  };
  const Row rows[] = {
      {"opaque colour", 1.0, {}, 3, "OPAQUE", 5121},
      {"half opacity", 0.5, {}, 255, "BLEND", 5121},
      {"opaque image", 1.0, {255}, 256, "OPAQUE", 5123},
      {"cut-out image", 1.0, {255, 0}, 65535, "MASK", 5123},
      {"glass image", 1.0, {128}, 65536, "BLEND", 5125},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    CVelmarDocument* document = CVelmarDocument::Create(true);
    fs::path texture;
    if (!row.alphas.empty()) {
      texture = dir.Path() / "image.png";
      WritePng(texture, row.alphas);
    }
    CVelmarMaterial* material = ColouredMaterial(document, "paint", 0.5, row.opacity, texture);
    // A fan of row.vertices vertices.
    Mesh fan;
    for (int i = 0; i < row.vertices; ++i) {
      const double angle = 2.0 * std::numbers::pi * i / row.vertices;
      fan.positions.push_back({std::cos(angle), std::sin(angle), 0});
      fan.normals.push_back({0, 0, 1});
      fan.coordinates.push_back({std::cos(angle), std::sin(angle)});
    }
    for (int i = 1; i + 1 < row.vertices; ++i) {
      fan.polygons.push_back({0, i, i + 1});
    }
    AddObject(document, fan, material);
    CVelmarGltfWriter writer;
    CVelmarGltfWriter::Options options;
    options.container = Container::kSeparate;
    writer.SetOptions(options);
    const fs::path file = dir.Path() / "model.gltf";
    ASSERT_TRUE(writer.Write(document, CVelmarString(file.string()), nullptr));
    const nlohmann::json gltf = ReadJson(file);
    const nlohmann::json& written = gltf["materials"][0];
    EXPECT_EQ(written.value("alphaMode", "OPAQUE"), row.alphaMode);
    const nlohmann::json& factor = written["pbrMetallicRoughness"]["baseColorFactor"];
    // 0.5 in sRGB is 0.214 linear; a textured material shows its image unchanged.
    EXPECT_NEAR(factor[0].get<double>(), row.alphas.empty() ? 0.2140 : 1.0, 1e-4);
    EXPECT_NEAR(factor[3].get<double>(), row.opacity, 1e-12);
    EXPECT_EQ(written["pbrMetallicRoughness"]["metallicFactor"], 0.0);
    EXPECT_EQ(written["doubleSided"], true);
    const int indices = gltf["meshes"][0]["primitives"][0]["indices"].get<int>();
    EXPECT_EQ(gltf["accessors"][static_cast<std::size_t>(indices)]["componentType"], row.indexType);
    ExpectValid(file);
  }
}

// The world matrix of a node read by tinygltf (column by column), its parents' included.
std::array<double, 16> WorldMatrix(const tinygltf::Model& model, int target) {
  std::vector<int> parents(model.nodes.size(), -1);
  for (std::size_t n = 0; n < model.nodes.size(); ++n) {
    for (const int child : model.nodes[n].children) {
      parents[static_cast<std::size_t>(child)] = static_cast<int>(n);
    }
  }
  std::array<double, 16> world = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  for (int n = target; n >= 0; n = parents[static_cast<std::size_t>(n)]) {
    const std::vector<double>& local = model.nodes[static_cast<std::size_t>(n)].matrix;
    if (local.empty()) {
      continue;
    }
    std::array<double, 16> product{};
    for (int column = 0; column < 4; ++column) {
      for (int row = 0; row < 4; ++row) {
        for (int k = 0; k < 4; ++k) {
          product[static_cast<std::size_t>(4 * column + row)] +=
              local[static_cast<std::size_t>(4 * k + row)] *
              world[static_cast<std::size_t>(4 * column + k)];
        }
      }
    }
    world = product;
  }
  return world;
}

// A parallel view keeps its height (in metres) and the viewport's aspect, and its clipping
// planes hold the whole model, also where the saved eye stands between the model's faces: the
// camera then moves back along its axis, which the picture does not show.
TEST(CVelmarGltfWriterTest, ParallelViewsBecomeOrthographicCameras) {
  struct Row {
    const char* name;
    double eyeHeight;  // inches above the lower square; the upper one is at 10
  };
  const Row rows[] = {{"eye above the model", 20.0}, {"eye inside the model", 5.0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    CVelmarDocument* document = CVelmarDocument::Create(true);
    AddObject(document, Square());
    AddObject(document, Square(), nullptr, AddGroup(document, Translation(0, 0, 10)));
    CVelmarCamera* camera = CreateCamera(document);
    CVelmarBasicCamera view;
    view.SetUp(CVelmar3DVertex(0, 1, 0));
    view.LookAt(true, CVelmar3DVertex(0.5, 0.5, -10), CVelmar3DVertex(0.5, 0.5, row.eyeHeight));
    view.GetProjection().aspectRatio = 2.0;
    camera->SetFromBasicCamera(view);
    CVelmarGltfWriter writer;
    CVelmarGltfWriter::Options options;
    options.orthographicHeight = 40.0;
    writer.SetOptions(options);
    const fs::path file = dir.Path() / "model.glb";
    ASSERT_TRUE(writer.Write(document, CVelmarString(file.string()), MetresYUp(document)));
    ExpectValid(file);

    tinygltf::TinyGLTF loader;
    tinygltf::Model model;
    std::string error;
    std::string warning;
    ASSERT_TRUE(loader.LoadBinaryFromFile(&model, &error, &warning, file.string())) << error;
    ASSERT_EQ(model.cameras.size(), 1u);
    const tinygltf::Camera& written = model.cameras[0];
    ASSERT_EQ(written.type, "orthographic");
    EXPECT_NEAR(written.orthographic.ymag, 20.0 * 0.0254, 1e-9);
    EXPECT_NEAR(written.orthographic.xmag, 40.0 * 0.0254, 1e-9);
    int node = -1;
    for (std::size_t n = 0; n < model.nodes.size(); ++n) {
      node = model.nodes[n].camera == 0 ? static_cast<int>(n) : node;
    }
    ASSERT_GE(node, 0);
    const std::array<double, 16> world = WorldMatrix(model, node);
    // Looking down: SketchUp's -Z is glTF's -Y, and the eye stays above the squares' centre.
    EXPECT_NEAR(world[8], 0.0, 1e-9);
    EXPECT_NEAR(world[9], 1.0, 1e-9);
    EXPECT_NEAR(world[10], 0.0, 1e-9);
    EXPECT_NEAR(world[12], 0.5 * 0.0254, 1e-9);
    EXPECT_NEAR(world[14], -0.5 * 0.0254, 1e-9);
    EXPECT_GE(world[13], row.eyeHeight * 0.0254 - 1e-9);
    for (const double height : {0.0, 10.0}) {
      const double depth = world[13] - height * 0.0254;
      EXPECT_GT(depth, written.orthographic.znear) << height;
      EXPECT_LT(depth, written.orthographic.zfar) << height;
    }
  }
}

// Writes the document as GLB with the backs as faces of their own, checks the file and reads it
// back into model; returns the triangles written.
std::size_t WriteWithBackCopies(CVelmarDocument* document, const fs::path& file,
                                tinygltf::Model& model) {
  CVelmarGltfWriter writer;
  CVelmarGltfWriter::Options options;
  options.sides = CVelmarGltfWriter::Options::Sides::kBackCopies;
  writer.SetOptions(options);
  EXPECT_TRUE(writer.Write(document, CVelmarString(file.string()), nullptr));
  ExpectValid(file);
  tinygltf::TinyGLTF loader;
  std::string error;
  std::string warning;
  EXPECT_TRUE(loader.LoadBinaryFromFile(&model, &error, &warning, file.string())) << error;
  return writer.GetStatistics().triangles;
}

// With the backs as faces of their own, a face whose back has its front's material is written
// once and seen from both sides, so that renderers that draw every triangle show no two copies
// in one place; a face with another back material keeps its back copy and one-sided materials.
TEST(CVelmarGltfWriterTest, BackCopiesOfTheFrontMaterialBecomeDoubleSidedFaces) {
  TempDir dir;
  CVelmarDocument* document = CVelmarDocument::Create(true);
  CVelmarMaterial* paint = ColouredMaterial(document, "paint", 0.5);
  CVelmarMaterial* backPaint = ColouredMaterial(document, "back paint", 0.1);
  // The square with its back copy (its points again, normals turned, winding reversed), then a
  // triangle whose back is in the other material.
  Mesh both = Square();
  for (int i = 0; i < 4; ++i) {
    both.positions.push_back(both.positions[static_cast<std::size_t>(i)]);
    both.normals.push_back({0, 0, -1});
  }
  both.polygons.push_back({6, 5, 4});
  both.polygons.push_back({7, 6, 4});
  both.positions.insert(both.positions.end(), {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}});
  both.normals.insert(both.normals.end(), {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}});
  both.polygons.push_back({8, 9, 10});
  AddObject(document, both, paint);
  Mesh back;
  back.positions = {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}};
  back.normals = {{0, 0, -1}, {0, 0, -1}, {0, 0, -1}};
  back.polygons = {{2, 1, 0}};
  AddObject(document, back, backPaint);
  tinygltf::Model model;
  EXPECT_EQ(WriteWithBackCopies(document, dir.Path() / "model.glb", model), 4u);
  ASSERT_EQ(model.meshes.size(), 1u);
  // (material name, double-sided, triangles) of each primitive.
  std::vector<std::tuple<std::string, bool, std::size_t>> written;
  for (const tinygltf::Primitive& primitive : model.meshes[0].primitives) {
    const tinygltf::Material& material =
        model.materials[static_cast<std::size_t>(primitive.material)];
    written.emplace_back(material.name, material.doubleSided,
                         model.accessors[static_cast<std::size_t>(primitive.indices)].count / 3);
  }
  const std::vector<std::tuple<std::string, bool, std::size_t>> expected = {
      {"paint_both_sides", true, 2}, {"paint", false, 1}, {"back paint", false, 1}};
  EXPECT_EQ(written, expected);
}

// A textured face is written once for both sides only where its back shows the image as its
// front does, with the same texture coordinates at each point; a back placed otherwise (as
// SketchUp lets the back's placement differ) keeps its own copy.
TEST(CVelmarGltfWriterTest, TexturedBacksPlacedOtherwiseKeepTheirCopies) {
  struct Case {
    const char* name;
    double backOffset;  // added to the back copy's u
    std::size_t triangles;
    bool isDoubleSided;
  };
  for (const Case& row :
       {Case{"same placement", 0.0, 2, true}, Case{"other placement", 0.5, 4, false}}) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    const fs::path texture = dir.Path() / "tile.png";
    WritePng(texture, {255});
    CVelmarDocument* document = CVelmarDocument::Create(true);
    CVelmarMaterial* tile = ColouredMaterial(document, "tile", 0.5, 1.0, texture);
    Mesh both = Square();
    both.coordinates = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i) {
      const auto corner = static_cast<std::size_t>(i);
      both.positions.push_back(both.positions[corner]);
      both.normals.push_back({0, 0, -1});
      both.coordinates.push_back(
          {both.coordinates[corner][0] + row.backOffset, both.coordinates[corner][1]});
    }
    both.polygons.push_back({6, 5, 4});
    both.polygons.push_back({7, 6, 4});
    AddObject(document, both, tile);
    tinygltf::Model model;
    EXPECT_EQ(WriteWithBackCopies(document, dir.Path() / "model.glb", model), row.triangles);
    ASSERT_EQ(model.meshes.size(), 1u);
    for (const tinygltf::Primitive& primitive : model.meshes[0].primitives) {
      EXPECT_EQ(model.materials[static_cast<std::size_t>(primitive.material)].doubleSided,
                row.isDoubleSided);
    }
  }
}

// A file that cannot be written leaves nothing under the output name and says why.
TEST(CVelmarGltfWriterTest, FailuresLeaveNoFileBehind) {
  TempDir dir;
  CVelmarDocument* document = CVelmarDocument::Create(true);
  AddObject(document, Square());
  CVelmarGltfWriter writer;
  EXPECT_FALSE(writer.Write(nullptr, CVelmarString((dir.Path() / "a.glb").string()), nullptr));
  EXPECT_FALSE(writer.Write(document, CVelmarString(), nullptr));
  // The output's folder is a file: nothing can be created in it.
  const fs::path blocked = dir.Path() / "blocked";
  { std::ofstream(blocked) << "x"; }
  const fs::path target = blocked / "model.glb";
  EXPECT_FALSE(writer.Write(document, CVelmarString(target.string()), nullptr));
  EXPECT_FALSE(fs::exists(target));
  // A folder standing where the file should go: the temporary file is written, the rename
  // fails, and the temporary file goes again.
  fs::create_directories(dir.Path() / "taken.glb" / "inside");
  EXPECT_FALSE(writer.Write(document, CVelmarString((dir.Path() / "taken.glb").string()), nullptr));
  EXPECT_FALSE(fs::exists(dir.Path() / "taken.glb.part"));
  EXPECT_NE(writer.GetErrorText().find("taken.glb"), std::string::npos) << writer.GetErrorText();
}

}  // namespace
}  // namespace Velmar
