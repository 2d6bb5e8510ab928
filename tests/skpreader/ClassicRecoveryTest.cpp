// Damage inside one entity of a real classic sample (its first four bytes
// overwritten, which breaks its attribute pointer and what follows): an
// entity without geometry is left out with a warning, anything with geometry
// costs the model.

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

// Where the first object of a class starts its body: right after the class
// record that declares it.
std::size_t FirstBodyOf(const std::vector<std::byte>& bytes, std::string_view name) {
  for (std::size_t i = 0; i + 6 + name.size() <= bytes.size(); ++i) {
    if (bytes[i] == std::byte{0xFF} && bytes[i + 1] == std::byte{0xFF} &&
        std::to_integer<std::size_t>(bytes[i + 4]) == name.size() && bytes[i + 5] == std::byte{0} &&
        std::memcmp(bytes.data() + i + 6, name.data(), name.size()) == 0) {
      return i + 6 + name.size();
    }
  }
  return 0;
}

TEST(ClassicRecovery, OddEntitiesAreLeftOutAndGeometryIsNot) {
  struct Row {
    const char* file;
    const char* className;
    const char* outcome;  // "warning" or "refused"
  };
  const std::vector<Row> rows = {
      {"classic-15-myhome-dims-section.skp", "CConstructionLine", "warning"},
      // This dimension's instance path writes a group (and its definition)
      // in full: leaving it out would drop them.
      {"classic-15-myhome-dims-section.skp", "CDimensionLinear", "refused"},
      {"classic-17-chapel-textured.skp", "CConstructionPoint", "warning"},
      {"classic-17-chapel-textured.skp", "CDimensionLinear", "warning"},
      {"classic-17-chapel-textured.skp", "CText", "warning"},
      {"classic-17-chapel-textured.skp", "CFace", "refused"},
      {"classic-17-chapel-textured.skp", "CComponentDefinition", "refused"},
      {"classic-15-myhome-dims-section.skp", "CFace", "refused"},
  };
  if (!std::filesystem::exists(skptest::FixturePath(rows[0].file))) {
    GTEST_SKIP() << "no shared fixtures at " << VELMAR_FIXTURES_DIR;
  }
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.file) + " " + row.className);
    const std::vector<std::byte> original = skptest::ReadBytes(skptest::FixturePath(row.file));
    auto intact = skp::ReadModel(original);
    ASSERT_TRUE(intact.IsOk()) << intact.GetStatus().GetMessage();
    const std::size_t body = FirstBodyOf(original, row.className);
    ASSERT_GT(body, 0u);
    std::vector<std::byte> damaged = original;
    for (std::size_t i = 0; i < 4; ++i) {
      damaged[body + i] = std::byte{0xEE};
    }
    auto model = skp::ReadModel(damaged);
    if (std::string_view(row.outcome) == "warning") {
      ASSERT_TRUE(model.IsOk()) << model.GetStatus().GetMessage();
      EXPECT_EQ(CountFaces(*model), CountFaces(*intact));
      EXPECT_EQ(model->definitions.size(), intact->definitions.size());
      ASSERT_EQ(model->warnings.size(), intact->warnings.size() + 1);
      const std::string& warning = model->warnings.back();
      EXPECT_NE(warning.find(std::string("left out a ") + row.className), std::string::npos)
          << warning;
      EXPECT_NE(warning.find(intact->versionText), std::string::npos) << warning;
      EXPECT_NE(
          warning.find("at byte offset " + std::to_string(body - 6 - std::strlen(row.className))),
          std::string::npos)
          << warning;
    } else {
      ASSERT_FALSE(model.IsOk());
      EXPECT_EQ(model.GetStatus().GetCode(), skp::StatusCode::kCorrupt);
      EXPECT_NE(model.GetStatus().GetMessage().find(row.className), std::string::npos)
          << model.GetStatus().GetMessage();
    }
  }
}

}  // namespace
