// Damage to one record of a real classic sample, either its first four bytes
// overwritten (which breaks its attribute pointer and what follows) or its
// class renamed to one no reader has seen: an entity without geometry is
// left out with one warning, anything with geometry costs the model.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "TestFiles.h"
#include "skpreader/ModelReader.h"

namespace {

int CountFaces(const skp::Model& model) {
  int faces = static_cast<int>(model.root.faces.size());
  for (const skp::Definition& definition : model.definitions) {
    faces += static_cast<int>(definition.faces.size());
  }
  return faces;
}

// Where the class record that declares the first object of a class starts.
std::size_t FirstRecordOf(const std::vector<std::byte>& bytes, std::string_view name) {
  for (std::size_t i = 0; i + 6 + name.size() <= bytes.size(); ++i) {
    if (bytes[i] == std::byte{0xFF} && bytes[i + 1] == std::byte{0xFF} &&
        std::to_integer<std::size_t>(bytes[i + 4]) == name.size() && bytes[i + 5] == std::byte{0} &&
        std::memcmp(bytes.data() + i + 6, name.data(), name.size()) == 0) {
      return i;
    }
  }
  return 0;
}

TEST(ClassicRecovery, OddEntitiesAreLeftOutAndGeometryIsNot) {
  enum class Damage { kGarbled, kRenamed };
  struct Row {
    const char* file;
    const char* className;
    Damage damage;
    const char* outcome;  // "warning" or "refused"
  };
  const std::vector<Row> rows = {
      {"classic-15-myhome-dims-section.skp", "CConstructionLine", Damage::kGarbled, "warning"},
      // This dimension's instance path writes a group (and its definition)
      // in full: leaving it out would drop them.
      {"classic-15-myhome-dims-section.skp", "CDimensionLinear", Damage::kGarbled, "refused"},
      {"classic-15-myhome-dims-section.skp", "CDimensionLinear", Damage::kRenamed, "refused"},
      {"classic-17-chapel-textured.skp", "CConstructionPoint", Damage::kGarbled, "warning"},
      {"classic-17-chapel-textured.skp", "CDimensionLinear", Damage::kGarbled, "warning"},
      {"classic-17-chapel-textured.skp", "CText", Damage::kGarbled, "warning"},
      {"classic-17-chapel-textured.skp", "CFace", Damage::kGarbled, "refused"},
      {"classic-17-chapel-textured.skp", "CComponentDefinition", Damage::kGarbled, "refused"},
      {"classic-15-myhome-dims-section.skp", "CFace", Damage::kGarbled, "refused"},
      // A class never seen, in an entity list: every object of it left out
      // (a run of 28 dimensions in the chapel), with one warning.
      {"classic-17-chapel-textured.skp", "CText", Damage::kRenamed, "warning"},
      {"classic-17-chapel-textured.skp", "CDimensionLinear", Damage::kRenamed, "warning"},
      {"classic-15-myhome-dims-section.skp", "CSectionPlane", Damage::kRenamed, "warning"},
      {"classic-7-openstudio-rotate-axis-plan.skp", "CText", Damage::kRenamed, "warning"},
      {"classic-14-box-radial-dims.skp", "CDimensionRadial", Damage::kRenamed, "warning"},
      // The same inside a face (its texture placement) or a definition (its
      // thumbnail): the face or the definition would be lost with it.
      {"classic-17-chapel-textured.skp", "CFaceTextureCoords", Damage::kRenamed, "refused"},
      {"classic-17-chapel-textured.skp", "CThumbnail", Damage::kRenamed, "refused"},
  };
  if (!std::filesystem::exists(skptest::FixturePath(rows[0].file))) {
    GTEST_SKIP() << "no shared fixtures at " << VELMAR_FIXTURES_DIR;
  }
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.file) + " " + row.className);
    const std::vector<std::byte> original = skptest::ReadBytes(skptest::FixturePath(row.file));
    auto intact = skp::ReadModel(original);
    ASSERT_TRUE(intact.IsOk()) << intact.GetStatus().GetMessage();
    const std::size_t record = FirstRecordOf(original, row.className);
    ASSERT_GT(record, 0u);
    const std::size_t body = record + 6 + std::strlen(row.className);
    std::vector<std::byte> damaged = original;
    std::string className = row.className;
    if (row.damage == Damage::kGarbled) {
      for (std::size_t i = 0; i < 4; ++i) {
        damaged[body + i] = std::byte{0xEE};
      }
    } else {
      className.back() = 'Q';
      damaged[body - 1] = std::byte{'Q'};
    }
    auto model = skp::ReadModel(damaged);
    if (std::string_view(row.outcome) == "warning") {
      ASSERT_TRUE(model.IsOk()) << model.GetStatus().GetMessage();
      EXPECT_EQ(CountFaces(*model), CountFaces(*intact));
      EXPECT_EQ(model->definitions.size(), intact->definitions.size());
      ASSERT_EQ(model->warnings.size(), intact->warnings.size() + 1)
          << testing::PrintToString(model->warnings);
      const std::string& warning = model->warnings.back();
      EXPECT_EQ(warning.rfind("left out ", 0), 0u) << warning;
      EXPECT_NE(warning.find(className + " (SketchUp " + intact->versionText + ", schema "),
                std::string::npos)
          << warning;
      EXPECT_NE(warning.find("at byte offset " + std::to_string(record)), std::string::npos)
          << warning;
    } else {
      ASSERT_FALSE(model.IsOk());
      EXPECT_EQ(model.GetStatus().GetCode(), skp::StatusCode::kCorrupt);
      EXPECT_NE(model.GetStatus().GetMessage().find(className), std::string::npos)
          << model.GetStatus().GetMessage();
    }
  }
}

}  // namespace
