#include "SketchUpImportFixture.h"
#include "geometry/CVelmarBasicGeneralMaterial.h"
#include "geometry/CVelmarColor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace importtest {
namespace {

using ::testing::ElementsAre;
using Velmar::CVelmarColor;

// One loose face per entry, each painted on its front with material index
// `material` and texture index `texture`.
fake::Model FacesPainted(std::vector<fake::Material> materials,
                         std::vector<std::pair<int, int>> paints) {
  fake::Model model;
  model.materials = std::move(materials);
  int n = 0;
  for (const auto& [material, texture] : paints) {
    fake::Face face = Triangle("f" + std::to_string(n++));
    face.frontMaterial = material;
    face.frontTexture = texture;
    model.root.faces.push_back(face);
  }
  return model;
}

std::string TextureFileOf(const Velmar::CVelmarMaterial* material) {
  return material->GetGeneralData()->GetTexture().GetFileName().ToNarrow();
}

TEST_F(ImportTest, OneMaterialEntityPerNameAndTextureIndex) {
  const fake::Material wood{u"Wood", true, true, 0};
  Velmar::CVelmarDocument* document = Read(FacesPainted({wood}, {{0, 3}, {0, 3}, {0, 7}}));
  ASSERT_NE(document, nullptr) << Log();
  const auto materials = Materials(document);
  ASSERT_EQ(materials.size(), 2u);
  EXPECT_EQ(NameOf(materials[0]), "Wood");
  EXPECT_EQ(NameOf(materials[1]), "Wood");
  const auto objects = Objects(document);
  ASSERT_EQ(objects.size(), 2u);
  EXPECT_EQ(objects[0]->GetMaterial(), materials[0]);
  EXPECT_EQ(objects[1]->GetMaterial(), materials[1]);
  EXPECT_EQ(Positions(objects[0]).size(), 6u);
}

TEST_F(ImportTest, MaterialColoursAndTransparency) {
  const CVelmarColor grey{0.7, 0.7, 0.7, 1.0};
  const CVelmarColor black{0, 0, 0, 1.0};
  const CVelmarColor bytes{0.0, 128.0 / 255.0, 1.0, 1.0};
  struct Row {
    const char* name;
    fake::Material material;
    CVelmarColor diffuse, ambient, specular;
    double alpha;
  } rows[] = {
      {"colour bytes: red low, then green, then blue",
       {u"m", true, false, 0x00FF8000u},
       bytes,
       bytes,
       bytes,
       1.0},
      {"transparency flag with opacity 0.5",
       {u"m", true, false, 0x00FF8000u, true, 0.5},
       {0.0, 128.0 / 255.0, 1.0, 0.5},
       bytes,
       bytes,
       0.5},
      {"opacity without the flag is ignored",
       {u"m", true, false, 0x00FF8000u, false, 0.5},
       bytes,
       bytes,
       bytes,
       1.0},
      {"texture without colour flag still sets the colours",
       {u"m", false, true, 0x00FF8000u},
       bytes,
       bytes,
       bytes,
       1.0},
      {"neither flag keeps the defaults",
       {u"m", false, false, 0x00FF8000u},
       grey,
       black,
       black,
       1.0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Velmar::CVelmarDocument* document = Read(FacesPainted({row.material}, {{0, 0}}));
    ASSERT_NE(document, nullptr) << Log();
    const auto materials = Materials(document);
    ASSERT_EQ(materials.size(), 1u);
    const Velmar::CVelmarBasicGeneralMaterial* data = materials[0]->GetGeneralData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->GetDiffuse(), row.diffuse);
    EXPECT_EQ(data->GetAmbient(), row.ambient);
    EXPECT_EQ(data->GetSpecular(), row.specular);
    EXPECT_EQ(data->GetEmission(), black);
    EXPECT_EQ(data->GetAlpha(), row.alpha);
  }
}

TEST_F(ImportTest, TexturedMaterialsPointAtTheWrittenFiles) {
  std::string folder = (m_folder / "textures").string() + "\\";
  for (char& c : folder) {
    if (c == '/') {
      c = '\\';
    }
  }
  struct Row {
    const char* name;
    std::u16string recorded;
    std::string stored;  // after the folder
    const char* written;
  } rows[] = {
      {"Windows path, tga becomes png", u"C:\\tmp\\wood.tga", "wood.png", "wood.png"},
      {"forward slashes, upper-case TGA kept", u"maps/Stone.TGA", "Stone.TGA", "Stone.TGA"},
      {"bare name", u"brick.jpg", "brick.jpg", "brick.jpg"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    fake::Model model = FacesPainted({{u"Wood", true, true, 0}}, {{0, 3}});
    model.textureFiles = {{3, row.recorded}};
    Velmar::CVelmarDocument* document = Read(model);
    ASSERT_NE(document, nullptr) << Log();
    const auto materials = Materials(document);
    ASSERT_EQ(materials.size(), 1u);
    EXPECT_EQ(TextureFileOf(materials[0]), folder + row.stored);
    EXPECT_TRUE(std::filesystem::exists(m_folder / "textures" / row.written));
  }
}

TEST_F(ImportTest, TexturedMaterialWithoutTextureIndexKeepsNoFile) {
  // The library answers index 0 for a texture it cannot provide.
  Velmar::CVelmarDocument* document = Read(FacesPainted({{u"Wood", true, true, 0}}, {{0, 0}}));
  ASSERT_NE(document, nullptr) << Log();
  ASSERT_EQ(Materials(document).size(), 1u);
  EXPECT_EQ(TextureFileOf(Materials(document)[0]), "");
  EXPECT_TRUE(CallsStartingWith("GetFileName").empty());
}

// A folder named like one texture in the texture folder (the shared system
// temporary folder, for the plug-in) costs that material its map only: the
// geometry and the other texture arrive, with a warning. A library without
// the texture files view still fails the read, as its write does.
TEST_F(ImportTest, TextureThatCannotBeWrittenLeavesOnlyItsMapOut) {
  std::filesystem::create_directory(m_folder / "textures" / "taken.png");
  fake::Model model =
      FacesPainted({{u"Wood", true, true, 0x102030u}, {u"Stone", true, true, 0}}, {{0, 3}, {1, 4}});
  model.textureFiles = {{3, u"C:\\maps\\taken.png"}, {4, u"stone.jpg"}};
  fake::SetModel(model);
  Velmar::CVelmarSketchUpReader reader;
  reader.SetTextureFolder(Velmar::CVelmarString((m_folder / "textures").string()));
  Velmar::CVelmarDocument* document = reader.Read(Velmar::CVelmarString(m_modelPath.string()));
  ASSERT_NE(document, nullptr) << reader.GetErrorText();
  EXPECT_EQ(Objects(document).size(), 2u);
  const auto materials = Materials(document);
  ASSERT_EQ(materials.size(), 2u);
  EXPECT_EQ(NameOf(materials[0]), "Wood");
  EXPECT_EQ(TextureFileOf(materials[0]), "");
  EXPECT_EQ(materials[0]->GetGeneralData()->GetDiffuse(),
            (CVelmarColor{0x30 / 255.0, 0x20 / 255.0, 0x10 / 255.0, 1.0}));
  std::string stone = (m_folder / "textures" / "stone.jpg").string();
  for (char& c : stone) {
    if (c == '/') {
      c = '\\';
    }
  }
  EXPECT_EQ(TextureFileOf(materials[1]), stone);
  EXPECT_TRUE(std::filesystem::is_regular_file(m_folder / "textures" / "stone.jpg"));
  ASSERT_EQ(reader.GetWarnings().size(), 1u);
  EXPECT_STREQ(reader.GetWarnings()[0].ToNarrow(), "cannot write taken.png");

  model.hasTextureFiles = false;
  EXPECT_EQ(Read(model), nullptr);
  const std::string expected =
      "Could not read \"" + m_modelPath.string() + "\": TextureWriter::WriteAllTextures failed: ";
  EXPECT_EQ(Log().substr(0, expected.size()), expected) << Log();
}

TEST_F(ImportTest, TextureFolderThatCannotBeMadeWritesNothing) {
  fake::Model model = FacesPainted({{u"Wood", true, true, 0}}, {{0, 3}});
  model.textureFiles = {{3, u"C:\\tmp\\wood.tga"}};
  fake::SetModel(model);
  Velmar::CVelmarSketchUpReader reader;
  reader.SetTextureFolder(Velmar::CVelmarString((m_folder / "missing" / "deeper").string()));
  Velmar::CVelmarDocument* document = reader.Read(Velmar::CVelmarString(m_modelPath.string()));
  ASSERT_NE(document, nullptr) << reader.GetErrorText();
  EXPECT_THAT(CallsStartingWith("WriteTextures"), ElementsAre("WriteTextures [] flags=0"));
  ASSERT_EQ(Materials(document).size(), 1u);
  EXPECT_EQ(TextureFileOf(Materials(document)[0]), "wood.png");
}

TEST_F(ImportTest, TextureFolderResolvesToTheRealFolder) {
  std::string windowsStyle = (m_folder / "textures").string();
  for (char& c : windowsStyle) {
    if (c == '/') {
      c = '\\';
    }
  }
  struct Row {
    const char* name;
    std::string folder;
    std::filesystem::path expected;
  } rows[] = {
      {"Windows separators", windowsStyle, m_folder / "textures"},
      {"relative to the current directory, created", "fresh", m_folder / "fresh"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    fake::Model model = FacesPainted({{u"Wood", true, true, 0}}, {{0, 3}});
    model.textureFiles = {{3, u"wood.tga"}};
    fake::SetModel(model);
    Velmar::CVelmarSketchUpReader reader;
    reader.SetTextureFolder(Velmar::CVelmarString(row.folder));
    ASSERT_NE(reader.Read(Velmar::CVelmarString(m_modelPath.string())), nullptr)
        << reader.GetErrorText();
    EXPECT_TRUE(std::filesystem::exists(row.expected / "wood.png"));
  }
}

// The folder of a read that writes no texture is never asked for, so that it is never made.
TEST_F(ImportTest, TextureFolderIsAskedForOnlyByAReadThatWritesATexture) {
  fake::Model textured = FacesPainted({{u"Wood", true, true, 0}}, {{0, 3}});
  textured.textureFiles = {{3, u"wood.jpg"}};
  const struct Row {
    const char* name;
    fake::Model model;
    int asked;
  } rows[] = {
      {"colour only", FacesPainted({{u"Paint", true, false, 0x102030u}}, {{0, 0}}), 0},
      {"textured", textured, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    fake::SetModel(row.model);
    int asked = 0;
    Velmar::CVelmarSketchUpReader reader;
    reader.SetTextureFolder([&] {
      ++asked;
      return Velmar::CVelmarString((m_folder / "asked").string());
    });
    ASSERT_NE(reader.Read(Velmar::CVelmarString(m_modelPath.string())), nullptr)
        << reader.GetErrorText();
    EXPECT_EQ(asked, row.asked);
    EXPECT_EQ(std::filesystem::exists(m_folder / "asked" / "wood.jpg"), row.asked == 1);
  }
  EXPECT_TRUE(std::filesystem::is_directory(m_folder / "asked"));
}

}  // namespace
}  // namespace importtest
