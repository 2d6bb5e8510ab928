// The options of skp2obj that change what is written, each checked by reading the output back
// with tinyobjloader or assimp.
#include "tests/e2e/ObjReadBack.h"
#include "tests/e2e/Skp2ObjProcess.h"
#include "tools/skpsample/SampleScene.h"
#include "tools/skpsample/SampleWriter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <assimp/scene.h>
#include <gtest/gtest.h>
#include <tiny_obj_loader.h>
#include <assimp/Importer.hpp>
#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

using Point = std::array<double, 3>;

class Skp2ObjOptions : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_root.isValid());
    ASSERT_TRUE(QDir(m_root.path()).mkpath(QStringLiteral("textures")));
  }

  QString Path(const QString& name) const { return QDir(m_root.path()).filePath(name); }

  QString WriteModel(const skp::Model& model, const QString& name) const {
    const QString path = Path(name);
    const std::vector<std::byte> bytes = skpsample::WriteModel(model);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    return path;
  }

  // Converts model with the options into NAME.obj; the texture folder is the test's own.
  std::filesystem::path Convert(const skp::Model& model, const QString& name,
                                QStringList options) const {
    const QString input = WriteModel(model, name + QStringLiteral(".skp"));
    const QString output = Path(name + QStringLiteral(".obj"));
    options << QStringLiteral("--texture-dir") << Path(QStringLiteral("textures")) << input
            << output;
    const Skp2ObjRun run = RunSkp2Obj(options, m_root.path());
    EXPECT_EQ(run.status, 0) << run.error.toStdString();
    return std::filesystem::path(output.toStdString());
  }

  QTemporaryDir m_root;
};

tinyobj::ObjReader ReadTiny(const std::filesystem::path& obj) {
  tinyobj::ObjReaderConfig config;
  config.mtl_search_path = obj.parent_path().string();
  config.triangulate = false;
  tinyobj::ObjReader reader;
  EXPECT_TRUE(reader.ParseFromFile(obj.string(), config)) << reader.Error();
  return reader;
}

bool HasPoint(const tinyobj::ObjReader& reader, const Point& expected) {
  const std::vector<tinyobj::real_t>& v = reader.GetAttrib().vertices;
  for (std::size_t i = 0; i + 2 < v.size(); i += 3) {
    if (std::abs(v[i] - expected[0]) < 1e-4 && std::abs(v[i + 1] - expected[1]) < 1e-4 &&
        std::abs(v[i + 2] - expected[2]) < 1e-4) {
      return true;
    }
  }
  return false;
}

std::size_t FaceCount(const tinyobj::ObjReader& reader) {
  std::size_t faces = 0;
  for (const tinyobj::shape_t& shape : reader.GetShapes()) {
    faces += shape.mesh.num_face_vertices.size();
  }
  return faces;
}

// The sample's box spans 0..40 inches on each axis; its corner (40, 40, 40) lands where the
// placement options say. The geometry spans x 0..100, y 0..60, z 0..40 (the plates included):
// its centre is (50, 30, 20).
TEST_F(Skp2ObjOptions, PlacementPutsAKnownCornerWhereTheOptionsSay) {
  const double m = 0.0254;
  struct Row {
    const char* name;
    QStringList options;
    Point corner;
  };
  const Row rows[] = {
      {"inches, z up, kept", {"--units", "in", "--up", "z", "--origin", "keep"}, {40, 40, 40}},
      {"metres, y up, kept", {"--units", "m", "--origin", "keep"}, {40 * m, 40 * m, -40 * m}},
      {"millimetres", {"--units", "mm", "--up", "z", "--origin", "keep"}, {1016, 1016, 1016}},
      {"feet",
       {"--units", "ft", "--up", "z", "--origin", "keep"},
       {40 / 12.0, 40 / 12.0, 40 / 12.0}},
      {"free scale", {"--scale", "2", "--up", "z", "--origin", "keep"}, {80, 80, 80}},
      {"model centre, z up", {"--units", "in", "--up", "z", "--origin", "model"}, {-10, 10, 20}},
      {"model centre, y up", {"--units", "cm", "--origin", "model"}, {-25.4, 50.8, -25.4}},
  };
  int number = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto obj = Convert(skpsample::MakeSampleModel(), QStringLiteral("placed%1").arg(++number),
                             row.options);
    const tinyobj::ObjReader reader = ReadTiny(obj);
    EXPECT_TRUE(HasPoint(reader, row.corner));
  }
}

TEST_F(Skp2ObjOptions, ObjectsAreNamedAfterTheirGroupOrInstanceAndMadeUnique) {
  skp::Model model = skpsample::MakeSampleModel();
  // A third plate with the first one's name, one without a name (its component's name) and a
  // group without a name.
  skp::Instance third = model.root.instances[0];
  third.transform[13] = 100.0;
  model.root.instances.push_back(third);
  skp::Instance unnamed = third;
  unnamed.name.clear();
  unnamed.transform[13] = 200.0;
  model.root.instances.push_back(unnamed);
  skp::Definition groupContent;
  groupContent.kind = skp::DefinitionKind::kGroup;
  groupContent.name = "Group#1";
  skpsample::AddBox(groupContent, {0, 0, 0}, {5, 5, 5}, 1);
  model.definitions.push_back(groupContent);
  skp::Instance group;
  group.definition = static_cast<skp::ModelIndex>(model.definitions.size() - 1);
  group.transform[14] = 100.0;
  model.root.groups.push_back(group);

  const auto obj = Convert(model, QStringLiteral("house"), {QStringLiteral("--objects")});
  const Velmar::test::ReadBack check = Velmar::test::Check(obj);
  EXPECT_TRUE(check.problems.empty()) << check.problems.front();

  // Blanks become "_": assimp cuts an object name at the first blank.
  const std::vector<std::string> expected = {"Plate_A", "Plate_B", "Plate_A_2",
                                             "Plate",   "Group",   "house"};
  std::vector<std::string> tinyNames;
  const tinyobj::ObjReader tiny = ReadTiny(obj);
  for (const tinyobj::shape_t& shape : tiny.GetShapes()) {
    if (tinyNames.empty() || tinyNames.back() != shape.name) {
      tinyNames.push_back(shape.name);
    }
  }
  EXPECT_EQ(tinyNames, expected);

  // assimp makes one child node per object, holding that object's meshes.
  Assimp::Importer importer;
  const aiScene* scene = importer.ReadFile(obj.string(), 0);
  ASSERT_NE(scene, nullptr) << importer.GetErrorString();
  std::vector<std::string> assimpNames;
  for (unsigned i = 0; i < scene->mRootNode->mNumChildren; ++i) {
    const aiNode* child = scene->mRootNode->mChildren[i];
    EXPECT_GT(child->mNumMeshes, 0u);
    assimpNames.emplace_back(child->mName.C_Str());
  }
  EXPECT_EQ(assimpNames, expected);
  // Materials stay per object: a plate keeps its red one.
  const aiNode* plate = scene->mRootNode->mChildren[0];
  aiString material;
  scene->mMaterials[scene->mMeshes[plate->mMeshes[0]]->mMaterialIndex]->Get(AI_MATKEY_NAME,
                                                                            material);
  EXPECT_STREQ(material.C_Str(), "Red");
}

TEST_F(Skp2ObjOptions, HiddenThingsAreWrittenOnlyWithTheOption) {
  skp::Model model = skpsample::MakeSampleModel();
  model.layers.push_back({"Off", false});
  // One plate, one box side hidden, and one box side on a hidden tag.
  model.root.instances[0].isHidden = true;
  model.root.faces[0].isHidden = true;
  model.root.faces[1].layer = static_cast<skp::ModelIndex>(model.layers.size() - 1);
  const std::size_t shown = FaceCount(ReadTiny(Convert(model, QStringLiteral("shown"), {})));
  const std::size_t all =
      FaceCount(ReadTiny(Convert(model, QStringLiteral("all"), {QStringLiteral("--hidden")})));
  const std::size_t plain =
      FaceCount(ReadTiny(Convert(skpsample::MakeSampleModel(), QStringLiteral("plain"), {})));
  EXPECT_EQ(all, plain);
  // The box is written as 12 triangles, the two plates as the rest.
  const std::size_t plate = (plain - 12) / 2;
  EXPECT_EQ(shown, plain - 2 * 2 - plate);
}

TEST_F(Skp2ObjOptions, TwoSidedFacesHaveABackWithTheBackMaterialFacingAway) {
  skp::Model model;
  model.layers.push_back({"Layer0", true});
  skp::Material front;
  front.name = "Front";
  front.red = 200;
  model.materials.push_back(front);
  skp::Material back;
  back.name = "Back";
  back.blue = 200;
  model.materials.push_back(back);
  skpsample::AddFace(model.root, {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}}, {0, 0, 1}, 0)
      .backMaterial = 1;
  // An unpainted face shows the default material on both sides.
  skpsample::AddFace(model.root, {{0, 0, 5}, {10, 0, 5}, {10, 10, 5}, {0, 10, 5}}, {0, 0, 1});

  const auto obj = Convert(model, QStringLiteral("sides"),
                           {QStringLiteral("--two-sided"), QStringLiteral("--units"),
                            QStringLiteral("in"), QStringLiteral("--up"), QStringLiteral("z"),
                            QStringLiteral("--origin"), QStringLiteral("keep")});
  const Velmar::test::ReadBack check = Velmar::test::Check(obj);
  EXPECT_TRUE(check.problems.empty()) << check.problems.front();

  // Per material: the sign of the z component of each face's geometric normal (from its
  // winding) and of its vertex normals.
  const tinyobj::ObjReader reader = ReadTiny(obj);
  const tinyobj::attrib_t& attrib = reader.GetAttrib();
  std::set<std::string> seen;
  for (const tinyobj::shape_t& shape : reader.GetShapes()) {
    std::size_t offset = 0;
    for (std::size_t f = 0; f < shape.mesh.num_face_vertices.size(); ++f) {
      const std::size_t n = shape.mesh.num_face_vertices[f];
      auto corner = [&](std::size_t k) {
        const int index = shape.mesh.indices[offset + k].vertex_index;
        return Point{attrib.vertices[3 * index], attrib.vertices[3 * index + 1],
                     attrib.vertices[3 * index + 2]};
      };
      const Point a = corner(0);
      const Point b = corner(1);
      const Point c = corner(2);
      const double windingZ = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
      const int normalIndex = shape.mesh.indices[offset].normal_index;
      ASSERT_GE(normalIndex, 0);
      const double normalZ = attrib.normals[3 * normalIndex + 2];
      EXPECT_GT(windingZ * normalZ, 0.0) << "winding and normal disagree";
      const char* side = normalZ > 0 ? "+" : "-";
      if (a[2] > 1) {
        // The unpainted face: the document's default material on both sides.
        seen.insert(std::string(side) + " top");
      } else {
        const int materialId = shape.mesh.material_ids[f];
        ASSERT_GE(materialId, 0);
        seen.insert(reader.GetMaterials()[static_cast<std::size_t>(materialId)].name + side);
      }
      offset += n;
    }
  }
  EXPECT_EQ(seen, (std::set<std::string>{"Front+", "Back-", "+ top", "- top"}));
}

TEST_F(Skp2ObjOptions, NoTexturesWritesNoImagesAndNoMaps) {
  const auto obj = Convert(skpsample::MakeSampleModel(), QStringLiteral("plain"),
                           {QStringLiteral("--no-textures"), QStringLiteral("--portable")});
  const Velmar::test::ReadBack check = Velmar::test::Check(obj);
  EXPECT_TRUE(check.problems.empty()) << check.problems.front();
  EXPECT_TRUE(check.text.textures.empty());
  const tinyobj::ObjReader tiny = ReadTiny(obj);
  for (const tinyobj::material_t& material : tiny.GetMaterials()) {
    EXPECT_TRUE(material.diffuse_texname.empty()) << material.name;
  }
  EXPECT_TRUE(QDir(Path(QStringLiteral("textures"))).isEmpty());
  EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("plain_textures"))));
}

TEST_F(Skp2ObjOptions, ReportHasOneObjectPerModelAlsoWhenOneFails) {
  const QString good = WriteModel(skpsample::MakeSampleModel(), QStringLiteral("good.skp"));
  const QString broken = Path(QStringLiteral("broken.skp"));
  {
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a model");
  }
  const QString report = Path(QStringLiteral("report.json"));
  const Skp2ObjRun run = RunSkp2Obj({QStringLiteral("--objects"), QStringLiteral("--report"),
                                     report, QStringLiteral("--portable"), QStringLiteral("-o"),
                                     Path(QStringLiteral("out")), good, broken},
                                    m_root.path());
  EXPECT_EQ(run.status, 1);

  std::ifstream in(report.toStdString());
  const nlohmann::json json = nlohmann::json::parse(in, nullptr, false);
  ASSERT_TRUE(json.is_array()) << "the report is not a JSON array";
  ASSERT_EQ(json.size(), 2u);

  const nlohmann::json& converted = json[0];
  EXPECT_EQ(converted["input"], good.toStdString());
  EXPECT_EQ(converted["status"], "converted");
  EXPECT_EQ(converted["version"], "{21.0.0}");
  EXPECT_EQ(converted["container"], "archive");
  EXPECT_TRUE(converted["error"].is_null());
  EXPECT_TRUE(converted["warnings"].is_array());
  EXPECT_GE(converted["seconds"].get<double>(), 0.0);
  const std::filesystem::path obj = Path(QStringLiteral("out/good.obj")).toStdString();
  const Velmar::test::ReadBack check = Velmar::test::Check(obj);
  const nlohmann::json& counts = converted["counts"];
  // The box's 6 faces and the plate's one face, placed twice.
  EXPECT_EQ(counts["faces"], 8);
  EXPECT_EQ(counts["triangles"], check.tinyTriangles);
  EXPECT_EQ(counts["vertices"], check.tinyPositions);
  EXPECT_EQ(counts["materials"], check.tinyMaterials);
  EXPECT_EQ(counts["textures"], check.text.textures.size());
  EXPECT_EQ(counts["objects"], 3);
  const std::vector<std::string> outputs = converted["outputs"];
  ASSERT_EQ(outputs.size(), 3u);
  for (const std::string& output : outputs) {
    EXPECT_TRUE(std::filesystem::is_regular_file(output)) << output;
  }

  const nlohmann::json& failed = json[1];
  EXPECT_EQ(failed["input"], broken.toStdString());
  EXPECT_EQ(failed["status"], "failed");
  EXPECT_TRUE(failed["counts"].is_null());
  EXPECT_TRUE(failed["outputs"].empty());
  EXPECT_NE(failed["error"].get<std::string>().find("not a SketchUp model"), std::string::npos);
}

TEST_F(Skp2ObjOptions, WrongValuesAreUsageErrors) {
  const QString input = WriteModel(skpsample::MakeSampleModel(), QStringLiteral("m.skp"));
  struct Row {
    QStringList options;
    const char* message;
  };
  const Row rows[] = {
      {{"--units", "m", "--scale", "2"}, "--units and --scale exclude each other"},
      {{"--units", "yd"}, "--units takes in, ft, mm, cm or m"},
      {{"--scale", "0"}, "--scale takes a positive number"},
      {{"--scale", "nan"}, "--scale takes a positive number"},
      {{"--up", "x"}, "--up takes y or z"},
      {{"--origin", "centre"}, "--origin takes plugin, model or keep"},
      {{"--report", input}, "would replace an input"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.message);
    const Skp2ObjRun run = RunSkp2Obj(row.options + QStringList{input}, m_root.path());
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(run.error.contains(QString::fromLatin1(row.message))) << run.error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("m.obj"))));
  }
}

std::size_t SegmentCount(const tinyobj::ObjReader& reader) {
  std::size_t segments = 0;
  for (const tinyobj::shape_t& shape : reader.GetShapes()) {
    for (const int points : shape.lines.num_line_vertices) {
      segments += static_cast<std::size_t>(points - 1);
    }
  }
  return segments;
}

// Loose edges in the root (a drawn path of two segments, a hidden, a soft one and one on a hidden
// tag) and one in the plate component, which is placed twice. The box has 24 face sides and
// each plate 8.
TEST_F(Skp2ObjOptions, EdgesAreLineElementsOfTheDrawnEdges) {
  skp::Model model = skpsample::MakeSampleModel();
  model.layers.push_back({"Off", false});
  const auto edge = [](skp::Vec3 start, skp::Vec3 end) {
    skp::Edge made;
    made.start = start;
    made.end = end;
    return made;
  };
  model.root.edges = {edge({0, 0, 100}, {10, 0, 100}), edge({10, 0, 100}, {10, 10, 100}),
                      edge({0, 0, 200}, {1, 0, 200}), edge({0, 0, 300}, {1, 0, 300}),
                      edge({0, 0, 400}, {1, 0, 400})};
  model.root.edges[2].isHidden = true;
  model.root.edges[3].isSoft = true;
  model.root.edges[4].layer = static_cast<skp::ModelIndex>(model.layers.size() - 1);
  model.definitions[0].edges = {edge({0, 0, 50}, {20, 0, 50})};

  const QStringList asDrawn{"--units", "in", "--up", "z", "--origin", "keep"};
  struct Row {
    const char* name;
    QStringList options;
    std::size_t segments;
  };
  const Row rows[] = {
      {"none", {}, 0},
      {"loose", {"--edges"}, 2 + 2},
      {"all", {"--edges=all"}, 2 + 2 + 24 + 2 * 8},
      {"hidden", {"--edges", "--hidden"}, 5 + 2},
  };
  const std::size_t faces = FaceCount(ReadTiny(Convert(model, QStringLiteral("faces"), asDrawn)));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto obj = Convert(model, QString::fromLatin1(row.name), asDrawn + row.options);
    const Velmar::test::ReadBack check = Velmar::test::Check(obj);
    EXPECT_TRUE(check.problems.empty()) << check.problems.front();
    EXPECT_EQ(check.text.segments, row.segments);
    const tinyobj::ObjReader reader = ReadTiny(obj);
    EXPECT_EQ(SegmentCount(reader), row.segments);
    EXPECT_EQ(check.assimpSegments, row.segments);
    EXPECT_EQ(FaceCount(reader), faces);
    if (row.segments == 4) {
      // The path's middle point is written once; the plate's edge follows each placement (the
      // second one turned a quarter about Z and moved to 100, 40).
      EXPECT_EQ(
          check.text.positions,
          Velmar::test::CountText(Convert(model, QStringLiteral("plain"), asDrawn)).positions + 3 +
              4);
      EXPECT_TRUE(HasPoint(reader, {10, 10, 100}));
      EXPECT_TRUE(HasPoint(reader, {80, 0, 50}));
      EXPECT_TRUE(HasPoint(reader, {100, 60, 50}));
    }
  }
}

// The saved view in the report, in the output's coordinates; null for a model without one.
TEST_F(Skp2ObjOptions, ReportCarriesTheSavedCameraPlacedAsTheModel) {
  const double m = 0.0254;
  struct Row {
    const char* name;
    bool isPerspective;
    QStringList options;
    Point eye;
    Point target;
    Point up;
    double height;
  };
  const Row rows[] = {
      {"as drawn",
       true,
       {"--units", "in", "--up", "z", "--origin", "keep"},
       {100, -200, 50},
       {10, 20, 30},
       {0, 0, 1},
       120},
      {"metres, y up",
       false,
       {"--units", "m", "--origin", "keep"},
       {100 * m, 50 * m, 200 * m},
       {10 * m, 30 * m, -20 * m},
       {0, 1, 0},
       120 * m},
  };
  int number = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    skp::Model model = skpsample::MakeSampleModel();
    skp::Camera camera;
    camera.eye = {100, -200, 50};
    camera.target = {10, 20, 30};
    camera.up = {0, 0, 2};
    camera.isPerspective = row.isPerspective;
    camera.fieldOfView = 42.5;
    camera.orthographicHeight = 120;
    model.camera = camera;
    const QString name = QStringLiteral("camera%1").arg(++number);
    const QString report = Path(name + QStringLiteral(".json"));
    Convert(model, name, row.options + QStringList{QStringLiteral("--report"), report});
    std::ifstream in(report.toStdString());
    const nlohmann::json json = nlohmann::json::parse(in, nullptr, false);
    ASSERT_TRUE(json.is_array() && json.size() == 1);
    const nlohmann::json& saved = json[0]["camera"];
    ASSERT_TRUE(saved.is_object()) << saved.dump();
    for (const auto& [key, expected] :
         {std::pair{"eye", row.eye}, std::pair{"target", row.target}, std::pair{"up", row.up}}) {
      const std::vector<double> actual = saved[key];
      ASSERT_EQ(actual.size(), 3u) << key;
      for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(actual[i], expected[i], 1e-9) << key << " " << i;
      }
    }
    EXPECT_EQ(saved["perspective"], row.isPerspective);
    EXPECT_EQ(saved["fieldOfView"], 42.5);
    EXPECT_NEAR(saved["orthographicHeight"].get<double>(), row.height, 1e-9);
  }

  skp::Model withoutCamera = skpsample::MakeSampleModel();
  withoutCamera.camera.reset();
  const QString report = Path(QStringLiteral("nocamera.json"));
  Convert(withoutCamera, QStringLiteral("nocamera"), {QStringLiteral("--report"), report});
  std::ifstream in(report.toStdString());
  const nlohmann::json json = nlohmann::json::parse(in, nullptr, false);
  ASSERT_TRUE(json.is_array() && json.size() == 1);
  EXPECT_TRUE(json[0].contains("camera"));
  EXPECT_TRUE(json[0]["camera"].is_null());
}

// A strip of small triangles a long way from the origin, as in a map model: at the plug-in's six
// digits their corners fall together and the converter says so once, naming the option; with
// more digits every triangle keeps its area when read back.
TEST_F(Skp2ObjOptions, PrecisionKeepsTheTrianglesThatSixDigitsCollapse) {
  skp::Model model;
  model.layers.push_back({"Layer0", true});
  for (int i = 0; i < 10; ++i) {
    const double x = 4.0e7 + 10.0 * i;
    skpsample::AddFace(model.root, {{x, 0, 0}, {x + 8, 0, 0}, {x + 8, 8, 0}, {x, 8, 0}}, {0, 0, 1});
  }
  const QStringList asDrawn{"--units", "in", "--up", "z", "--origin", "keep"};
  const auto areas = [](const tinyobj::ObjReader& reader) {
    std::size_t withArea = 0;
    std::size_t faces = 0;
    const std::vector<tinyobj::real_t>& v = reader.GetAttrib().vertices;
    for (const tinyobj::shape_t& shape : reader.GetShapes()) {
      std::size_t offset = 0;
      for (const unsigned char corners : shape.mesh.num_face_vertices) {
        const auto point = [&](std::size_t k) {
          const auto index = static_cast<std::size_t>(shape.mesh.indices[offset + k].vertex_index);
          return Point{v[3 * index], v[3 * index + 1], v[3 * index + 2]};
        };
        const Point a = point(0);
        const Point b = point(1);
        const Point c = point(2);
        const double z = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
        withArea += std::abs(z) > 1.0 ? 1 : 0;
        ++faces;
        offset += corners;
      }
    }
    return std::pair{withArea, faces};
  };
  struct Row {
    const char* name;
    QStringList options;
    bool warns;
    bool keepsAll;
  };
  const Row rows[] = {
      {"six digits", {}, true, false},
      {"eight digits", {"--precision", "8"}, false, true},
      {"six chosen", {"--precision", "6"}, true, false},
  };
  int number = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const QString input = WriteModel(model, QStringLiteral("far%1.skp").arg(++number));
    const QString output = Path(QStringLiteral("far%1.obj").arg(number));
    const Skp2ObjRun run =
        RunSkp2Obj(asDrawn + row.options + QStringList{input, output}, m_root.path());
    ASSERT_EQ(run.status, 0) << run.error.toStdString();
    EXPECT_EQ(run.error.count(QStringLiteral("--precision")), row.warns ? 1 : 0)
        << run.error.toStdString();
    EXPECT_EQ(run.error.count(u'\n'), row.warns ? 1 : 0);
    const auto [withArea, faces] = areas(ReadTiny(output.toStdString()));
    EXPECT_EQ(faces, 20u);
    if (row.keepsAll) {
      EXPECT_EQ(withArea, faces);
    } else {
      EXPECT_LT(withArea, faces);
    }
  }
  const Skp2ObjRun wrong = RunSkp2Obj({QStringLiteral("--precision"), QStringLiteral("18"),
                                       WriteModel(model, QStringLiteral("wrong.skp"))},
                                      m_root.path());
  EXPECT_EQ(wrong.status, 2);
  EXPECT_TRUE(wrong.error.contains(QStringLiteral("--precision takes")))
      << wrong.error.toStdString();
}

}  // namespace
