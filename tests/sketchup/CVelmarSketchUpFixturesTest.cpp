// The import over the real reader library and the shared sample models.

#include "SketchUpImportFixture.h"
#include "geometry/CVelmarBasicGeneralMaterial.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace importtest {
namespace {

const std::filesystem::path kSamples = std::filesystem::path(VELMAR_FIXTURES_DIR) / "skp";

// Checks what every imported document must satisfy: parallel tables,
// polygons of at least three corners inside them, finite numbers, and
// texture files that exist.
void ExpectSound(Velmar::CVelmarDocument* document) {
  for (Velmar::CVelmar3DObject* object : Objects(document)) {
    SCOPED_TRACE(NameOf(object));
    const auto positions = Positions(object);
    ASSERT_EQ(Normals(object).size(), positions.size());
    ASSERT_EQ(UVs(object).size(), positions.size());
    for (const Vec3& p : positions) {
      ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
    }
    for (const UV& uv : UVs(object)) {
      ASSERT_TRUE(std::isfinite(uv.u) && std::isfinite(uv.v));
    }
    for (const auto& polygon : Polygons(object)) {
      ASSERT_GE(polygon.size(), 3u);
      for (int index : polygon) {
        ASSERT_GE(index, 0);
        ASSERT_LT(static_cast<std::size_t>(index), positions.size());
      }
    }
  }
  for (Velmar::CVelmarMaterial* material : Materials(document)) {
    const std::string file = material->GetGeneralData()->GetTexture().GetFileName().ToNarrow();
    if (file.empty()) {
      continue;
    }
    std::string native = file;
    for (char& c : native) {
      if (c == '\\') {
        c = '/';
      }
    }
    EXPECT_TRUE(std::filesystem::exists(native)) << file;
  }
}

class SampleImportTest : public ImportTest {
 protected:
  void SetUp() override {
    if (!std::filesystem::is_directory(kSamples)) {
      GTEST_SKIP() << "sample models not found in " << kSamples;
    }
    ImportTest::SetUp();
    // The real library, found beside the test by name.
    Velmar::CVelmarSketchUpLibrary::SetLibraryNameForTesting({});
  }

  Velmar::CVelmarDocument* ReadSample(const std::filesystem::path& path) {
    Velmar::CVelmarSketchUpReader reader;
    reader.SetTextureFolder(Velmar::CVelmarString((m_folder / "textures").string()));
    Velmar::CVelmarDocument* document = reader.Read(Velmar::CVelmarString(path.string()));
    m_error = reader.GetErrorText();
    return document;
  }
};

TEST_F(SampleImportTest, ReadsEveryModelIntoASoundDocument) {
  struct Row {
    const char* file;
    bool hasFaces;
  } rows[] = {
      {"modern-25-su-file.skp", true},
      {"modern-21-components.skp", true},
      {"modern-21-uv-tile-png.skp", true},
      {"modern-21-jpeg-texture.skp", true},
      {"modern-21-edges-only.skp", false},
      {"modern-21-missing-texture.skp", true},
      {"modern-22-figure.skp", true},
      {"classic-6-face.skp", true},
      {"classic-6-group-cube.skp", true},
      {"classic-13-extruded-circle.skp", true},
      {"classic-14-glued-groups.skp", true},
      {"classic-15-materials.skp", true},
      {"classic-16-textured-components.skp", true},
      {"classic-16-\u00dcber\u00df.skp", true},
      {"classic-17-blank.skp", false},
      {"classic-17-chapel-textured.skp", true},
      {"classic-17-unused-material.skp", false},
      {"classic-20-components.skp", true},
      {"classic-21header-live-component.skp", true},
      {"synthetic-17-face-with-hole.skp", true},
      {"synthetic-17-hidden-layer.skp", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file);
    Velmar::CVelmarDocument* document =
        ReadSample(kSamples / std::filesystem::path(reinterpret_cast<const char8_t*>(row.file)));
    ASSERT_NE(document, nullptr) << Log();
    EXPECT_EQ(Objects(document).empty(), !row.hasFaces);
    ExpectSound(document);
  }
}

// Two faces, one of them on a hidden layer: only the shown face's two
// triangles arrive.
TEST_F(SampleImportTest, FacesOnAHiddenLayerAreLeftOut) {
  Velmar::CVelmarDocument* document = ReadSample(kSamples / "synthetic-17-hidden-layer.skp");
  ASSERT_NE(document, nullptr) << Log();
  std::size_t polygons = 0;
  for (Velmar::CVelmar3DObject* object : Objects(document)) {
    polygons += Polygons(object).size();
  }
  EXPECT_EQ(polygons, 2u);
}

TEST_F(SampleImportTest, RefusedModelsGiveAMessageNamingTheFile) {
  for (const char* file :
       {"bad-future-version-99.skp", "bad-not-skp-short.skp", "bad-not-skp-text.skp"}) {
    SCOPED_TRACE(file);
    const std::filesystem::path path = kSamples / file;
    EXPECT_EQ(ReadSample(path), nullptr);
    const std::string expected =
        "Could not read \"" + path.string() + "\": ModelOpener::OpenModel failed: ";
    EXPECT_EQ(Log().substr(0, expected.size()), expected) << Log();
  }
}

TEST_F(SampleImportTest, ReadsAModelWhosePathIsNotAscii) {
  const std::filesystem::path copy = m_folder / u8"\u00dcber\u00df-model.skp";
  std::filesystem::copy_file(kSamples / "modern-25-su-file.skp", copy);
  Velmar::CVelmarDocument* document = ReadSample(copy);
  ASSERT_NE(document, nullptr) << Log();
  EXPECT_FALSE(Objects(document).empty());
}

}  // namespace
}  // namespace importtest
