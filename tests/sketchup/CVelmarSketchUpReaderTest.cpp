#include "SketchUpImportFixture.h"
#include "sketchup/CVelmarSketchUpReader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace importtest {
namespace {

using skp::api::Status;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Velmar::CVelmarSketchUpLibrary;
using Velmar::CVelmarSketchUpReader;
using Velmar::CVelmarString;

// Materials 0 "Red" (plain colour) and 1 "Wood" (textured); a loose face, a
// textured group with a face inheriting its material, and an instance of a
// definition with a textured face.
fake::Model SmallModel() {
  fake::Model model;
  model.materials = {{u"Red", true, false, 0x0000FFu}, {u"Wood", true, true, 0x204080u}};
  fake::Face loose = Triangle("loose");
  loose.frontMaterial = 0;
  model.root.faces = {loose};
  fake::Group group;
  group.name = "painted";
  group.material = 1;
  group.texture = 5;
  group.content.faces = {Triangle("inner")};
  model.root.groups = {group};
  fake::Face textured = Triangle("def");
  textured.frontMaterial = 1;
  textured.frontTexture = 3;
  model.definitions = {fake::Container{{textured}, {}, {}}};
  fake::Instance instance;
  instance.transform = Translate(5, 0, 0);
  model.root.instances = {instance};
  model.textureFiles = {{3, u"C:\\maps\\wood.tga"}, {5, u"stone.jpg"}};
  return model;
}

TEST_F(ImportTest, StartFailuresLogTheirMessage) {
  const std::string missing = std::string(VELMAR_BINARY_DIR) + "/libSketchUpReaderMissing.so";
  const std::string noEntry = std::string(VELMAR_BINARY_DIR) + "/libSketchUpReaderNoEntry.so";
  struct Row {
    const char* name;
    std::string library;
    bool fileExists;
    const char* expected;
  } rows[] = {
      {"missing file, reported before the missing library", missing, false,
       "input File (.skp) couldn't be found"},
      {"missing file with the library present", kFakeLibrary, false,
       "input File (.skp) couldn't be found"},
      {"missing library", missing, true, "Could not load SketchUp Reader, can't find dll"},
      {"library without entry", noEntry, true, "Could not find the SKP Application!"},
  };
  fake::SetModel(SmallModel());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CVelmarSketchUpLibrary::SetLibraryNameForTesting(row.library);
    CVelmarSketchUpReader reader;
    const std::filesystem::path path = row.fileExists ? m_modelPath : m_folder / "absent.skp";
    EXPECT_EQ(reader.Read(CVelmarString(path.string())), nullptr);
    EXPECT_EQ(reader.GetErrorText(), row.expected);
  }
  // The file check comes first: the library was never asked to open anything.
  EXPECT_TRUE(CallsStartingWith("OpenModel").empty());
}

TEST_F(ImportTest, EntryThatGivesNoApplicationIsAnError) {
  fake::SetEntryStatus(Status::kOutOfMemory);
  CVelmarSketchUpReader reader;
  EXPECT_EQ(reader.Read(CVelmarString(m_modelPath.string())), nullptr);
  fake::SetEntryStatus(Status::kOk);
  EXPECT_EQ(reader.GetErrorText(),
            "Could not start SketchUp Reader: GetSketchUpSkpApplication failed: out of memory "
            "(status 9)");
  // The slot stayed empty: the next read loads again and succeeds.
  EXPECT_NE(Read(fake::Model{}), nullptr) << Log();
}

TEST_F(ImportTest, EachReadHasOnlyItsOwnError) {
  CVelmarSketchUpLibrary::SetLibraryNameForTesting(std::string(VELMAR_BINARY_DIR) +
                                                   "/libSketchUpReaderMissing.so");
  CVelmarSketchUpReader reader;
  EXPECT_EQ(reader.Read(CVelmarString(m_modelPath.string())), nullptr);
  EXPECT_EQ(reader.GetErrorText(), "Could not load SketchUp Reader, can't find dll");
  EXPECT_EQ(reader.Read(CVelmarString((m_folder / "absent.skp").string())), nullptr);
  EXPECT_EQ(reader.GetErrorText(), "input File (.skp) couldn't be found");
  CVelmarSketchUpLibrary::SetLibraryNameForTesting(kFakeLibrary);
  fake::SetModel(SmallModel());
  EXPECT_NE(reader.Read(CVelmarString(m_modelPath.string())), nullptr);
  EXPECT_EQ(reader.GetErrorText(), "");
  // The reader keeps no log file.
  EXPECT_FALSE(std::filesystem::exists(m_folder / "error_log.txt"));
}

TEST_F(ImportTest, LibraryFailureStopsTheReadAndNamesTheStep) {
  struct Row {
    const char* name;
    fake::Failure failure;
    const char* operation;
  } rows[] = {
      {"model rejected",
       {"OpenModel", 1, Status::kNotSketchUp, u"bad header at 0"},
       "ModelOpener::OpenModel"},
      {"camera", {"GetCamera", 1, Status::kCorrupt, u"camera record"}, "Model::GetCamera"},
      // Meshes are read only in the second walk.
      {"mesh corner in the second walk",
       {"GetPolygonCorner", 2, Status::kCorrupt, u"corner"},
       "Mesh::GetPolygonCorner"},
      {"transform in the second walk",
       {"GetTransform", 1, Status::kCorrupt, u"transform"},
       "Group::GetTransform"},
      {"group texture in the second walk",
       {"LoadGroupTexture", 2, Status::kCorrupt, u"texture"},
       "TextureWriter::LoadGroupTexture"},
      {"material name", {"GetName", 2, Status::kOutOfMemory, u"name"}, "Material::GetName"},
      {"writing textures",
       {"WriteTextures", 1, Status::kWriteFailed, u"disk full"},
       "TextureFiles::WriteTextures"},
      {"whether a texture was written",
       {"IsTextureWritten", 1, Status::kOutOfRange, u"index"},
       "TextureFiles::IsTextureWritten"},
      {"texture file name",
       {"GetFileName", 1, Status::kOutOfRange, u"index"},
       "TextureWriter::GetFileName"},
      {"warning text",
       {"GetWarningText", 1, Status::kCorrupt, u"warning"},
       "ModelWarnings::GetWarningText"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    fake::Model model = SmallModel();
    // The group comes after the instance: make its transform the first one asked.
    model.root.instances.clear();
    model.root.instances.push_back(fake::Instance{});
    model.root.instances.back().visible = false;
    model.failures = {row.failure};
    model.warnings = {{u"a warning"}};
    EXPECT_EQ(Read(model), nullptr);
    const std::string expectedStart =
        "Could not read \"" + m_modelPath.string() + "\": " + row.operation + " failed: ";
    const std::string log = Log();
    EXPECT_EQ(log.substr(0, expectedStart.size()), expectedStart) << log;
    EXPECT_NE(log.find(std::string(row.failure.text.begin(), row.failure.text.end())),
              std::string::npos)
        << log;
    EXPECT_EQ(Leaked(), 0);
  }
}

TEST_F(ImportTest, WarningsOfTheModelReachTheCaller) {
  fake::Model warned = SmallModel();
  warned.warnings = {{u"CDimensionLinear (version 8, at byte offset 4711) was left out",
                      u"material \u00e9 has no texture image"}};
  fake::Model older = SmallModel();
  older.warnings.reset();

  fake::SetModel(warned);
  CVelmarSketchUpReader reader;
  ASSERT_NE(reader.Read(CVelmarString(m_modelPath.string())), nullptr) << reader.GetErrorText();
  EXPECT_EQ(reader.GetWarnings(),
            (std::vector<CVelmarString>{
                CVelmarString(u"CDimensionLinear (version 8, at byte offset 4711) was left out"),
                CVelmarString(u"material \u00e9 has no texture image")}));
  // A model that was read has no error, warnings or not.
  EXPECT_EQ(reader.GetErrorText(), "");

  // A library without the warnings view has nothing to say; the next read
  // forgets the warnings of the one before.
  fake::SetModel(older);
  ASSERT_NE(reader.Read(CVelmarString(m_modelPath.string())), nullptr) << Log();
  EXPECT_TRUE(reader.GetWarnings().empty());

  fake::SetModel(warned);
  ASSERT_NE(reader.Read(CVelmarString(m_modelPath.string())), nullptr) << Log();
  ASSERT_EQ(reader.GetWarnings().size(), 2u);
  EXPECT_EQ(reader.Read(CVelmarString((m_folder / "absent.skp").string())), nullptr);
  EXPECT_TRUE(reader.GetWarnings().empty());
}

TEST_F(ImportTest, ReleasesEveryLibraryObjectAfterASuccessfulRead) {
  ASSERT_NE(Read(SmallModel()), nullptr);
  EXPECT_EQ(Leaked(), 0);
}

TEST_F(ImportTest, OpensAModelWhosePathIsNotAscii) {
  const std::filesystem::path path = m_folder / u8"classic-16-\u00dcber\u00df.skp";
  std::ofstream(path) << "skp";
  fake::SetModel(SmallModel());
  CVelmarSketchUpReader reader;
  EXPECT_NE(reader.Read(CVelmarString(path.string())), nullptr) << Log();
  EXPECT_EQ(fake::LastOpenedPath(), CVelmarString(path.string()).GetText());
}

TEST_F(ImportTest, MeshCornerOutsideTheMeshIsAnError) {
  fake::Model model;
  fake::Face face = Triangle("broken");
  face.mesh.polygons = {{1, 2, -4}};
  model.root.faces = {face};
  EXPECT_EQ(Read(model), nullptr);
  EXPECT_NE(Log().find("corner -4 but 3 points"), std::string::npos) << Log();
  EXPECT_EQ(Leaked(), 0);
}

TEST_F(ImportTest, NestingBeyondTheLimitIsAnError) {
  // A definition holding an instance of itself.
  fake::Model model;
  fake::Instance self;
  self.definition = 0;
  model.definitions = {fake::Container{{}, {}, {self}}};
  model.root.instances = {self};
  EXPECT_EQ(Read(model), nullptr);
  EXPECT_NE(Log().find("nest deeper than"), std::string::npos) << Log();
  EXPECT_EQ(Leaked(), 0);
}

TEST_F(ImportTest, ModelsExpandingBeyondTheTriangleLimitAreRefusedBeforeExpanding) {
  // Six levels of definitions, each placing the next twice; the last holds one triangle: 64
  // triangles in 127 placements (the top one included), 64 + 10 * 127 = 1334 triangles of work.
  fake::Model model;
  constexpr int kLevels = 6;
  for (int level = 0; level < kLevels; ++level) {
    fake::Instance next;
    next.definition = level + 1;
    model.definitions.push_back(fake::Container{{}, {}, {next, next}});
  }
  model.definitions.push_back(fake::Container{{Triangle("leaf")}, {}, {}});
  fake::Instance top;
  model.root.instances = {top};
  using Options = Velmar::CVelmarSketchUpReader::Options;
  struct Row {
    const char* name;
    std::int64_t limit;
    Options::Sides sides;
    const char* refusal;  // "" when the model is read
  };
  const Row rows[] = {
      {"at the limit", 1334, Options::Sides::kFront, ""},
      {"one beyond", 1333, Options::Sides::kFront,
       "expands to 64 triangles in 127 placed groups and components, which counts as 1334 "
       "triangles (a placement as 10), more than the limit of 1333; --max-triangles N raises"},
      {"both sides count", 1334, Options::Sides::kBoth, "expands to 128 triangles in 127"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Options options;
    options.maxTriangles = row.limit;
    options.sides = row.sides;
    Velmar::CVelmarDocument* document = Read(model, options);
    if (row.refusal[0] == '\0') {
      ASSERT_NE(document, nullptr) << Log();
      EXPECT_EQ(Nodes(document).size(), 127u);
      EXPECT_EQ(Objects(document).size(), 64u);
      continue;
    }
    EXPECT_EQ(document, nullptr);
    EXPECT_NE(Log().find(row.refusal), std::string::npos) << Log();
    // Refused after the first walk, which meshes each definition once and builds nothing.
    EXPECT_THAT(CallsStartingWith("GetMesh "), ElementsAre("GetMesh leaf flags=1"));
    EXPECT_THAT(CallsStartingWith("GetTransform"), IsEmpty());
    EXPECT_EQ(Leaked(), 0);
  }
}

}  // namespace
}  // namespace importtest
