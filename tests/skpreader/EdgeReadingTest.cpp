// Edges, read only when asked for: on every real sample each side of a face
// is an edge of the same container that says it bounds a face, and each such
// edge is a side of a face; flags and loose edges pinned on samples of both
// containers and many versions.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "skpreader/ModelReader.h"

namespace {

using Segment = std::array<double, 6>;

// The segment with its ends in a fixed order, so that both directions match.
Segment Key(const skp::Vec3& a, const skp::Vec3& b) {
  const Segment forward{a.x, a.y, a.z, b.x, b.y, b.z};
  const Segment backward{b.x, b.y, b.z, a.x, a.y, a.z};
  return std::min(forward, backward);
}

// What is wrong with the container's edges against its faces, or empty.
std::string CheckContainer(const skp::Definition& container) {
  std::set<Segment> sides;
  for (const skp::Face& face : container.faces) {
    // Openings cut by glued components are drawn by the components' edges.
    for (const skp::Ring& ring :
         skp::GetRings(container, face).first(face.ringCount - face.cutRingCount)) {
      const std::span<const skp::Vec3> points = skp::GetPoints(container, ring);
      for (std::size_t i = 0; i < points.size(); ++i) {
        sides.insert(Key(points[i], points[(i + 1) % points.size()]));
      }
    }
  }
  std::set<Segment> bounding;
  for (const skp::Edge& edge : container.edges) {
    const Segment key = Key(edge.start, edge.end);
    if (edge.boundsFace) {
      bounding.insert(key);
    } else if (sides.contains(key)) {
      return "a loose edge lies on a face's side in \"" + container.name + "\"";
    }
  }
  for (const Segment& side : sides) {
    if (!bounding.contains(side)) {
      return "a face's side is no bounding edge in \"" + container.name + "\"";
    }
  }
  return {};
}

skp::ReadOptions WithEdges() {
  skp::ReadOptions options;
  options.readEdges = true;
  return options;
}

TEST(EdgeReading, FaceSidesAreTheBoundingEdgesInEveryRealSample) {
  const std::filesystem::path folder = skptest::FixturePath("");
  if (!std::filesystem::exists(folder)) {
    GTEST_SKIP() << "no shared fixtures at " << VELMAR_FIXTURES_DIR;
  }
  int checked = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (entry.path().extension() != ".skp" || name.rfind("bad-", 0) == 0) {
      continue;
    }
    SCOPED_TRACE(name);
    auto model = skp::ReadModel(skptest::ReadBytes(entry.path()), WithEdges());
    if (!model.IsOk()) {
      continue;  // the figures table pins which samples are refused, and why
    }
    EXPECT_EQ(CheckContainer(model->root), "");
    for (const skp::Definition& definition : model->definitions) {
      EXPECT_EQ(CheckContainer(definition), "");
    }
    ++checked;
  }
  EXPECT_GT(checked, 50);
}

struct EdgeFigures {
  int edges = 0;
  int loose = 0;  // bounding no face
  int hidden = 0;
  int soft = 0;
  int onTags = 0;  // on a tag other than the default

  bool operator==(const EdgeFigures&) const = default;
};

void PrintTo(const EdgeFigures& f, std::ostream* os) {
  *os << "{" << f.edges << ", " << f.loose << ", " << f.hidden << ", " << f.soft << ", " << f.onTags
      << "}";
}

EdgeFigures FiguresOf(const skp::Model& model) {
  EdgeFigures figures;
  const auto count = [&figures](const skp::Definition& container) {
    for (const skp::Edge& edge : container.edges) {
      ++figures.edges;
      figures.loose += edge.boundsFace ? 0 : 1;
      figures.hidden += edge.isHidden ? 1 : 0;
      figures.soft += edge.isSoft ? 1 : 0;
      figures.onTags += edge.layer != skp::kNone ? 1 : 0;
    }
  };
  count(model.root);
  std::for_each(model.definitions.begin(), model.definitions.end(), count);
  return figures;
}

TEST(EdgeReading, SamplesHoldTheirEdgesWithTheirFlags) {
  struct Row {
    const char* file;
    EdgeFigures expected;
  };
  // clang-format off
  const std::vector<Row> rows = {
      {"classic-5-gate-railing.skp",                {  1990,   11,    0,   366,     0}},
      {"classic-6-openstudio-newzone-icon.skp",     {   276,   20,    0,     0,   164}},
      {"classic-7-openstudio-daylighting-controls.skp", { 545, 0,    0,   170,    92}},
      {"classic-8-house-image.skp",                 {   878,   28,    2,     0,   411}},
      {"classic-13-frc-cim-bracket.skp",            { 13143,  132,    0, 10474,     0}},
      {"classic-14-glued-groups.skp",               {  6233,    0, 5443,     0,     0}},
      {"classic-16-deck-proposal2.skp",             { 28730, 1034,  428,  7154,   674}},
      {"classic-19-apartment-plan-dims.skp",        {  6622,  285,  480,   757,     0}},
      {"classic-20-draw-mesh-model.skp",            {  1696,    2,  480,   321,     0}},
      {"modern-21-edges-only.skp",                  {  6217,   24, 5443,     0,     0}},
      {"modern-21-jpeg-texture.skp",                {    32,   28,    0,     2,     0}},
      {"modern-24-assembly-manual-template.skp",    { 50733, 1308,    7, 18683,     0}},
      {"modern-24-vanity-textured.skp",             { 21141,    0,  122, 19230,    60}},
      {"synthetic-17-hidden-layer.skp",             {     8,    0,    0,     0,     0}},
  };
  // clang-format on
  if (!std::filesystem::exists(skptest::FixturePath(""))) {
    GTEST_SKIP() << "no shared fixtures at " << VELMAR_FIXTURES_DIR;
  }
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file);
    const auto bytes = skptest::ReadBytes(skptest::FixturePath(row.file));
    auto model = skp::ReadModel(bytes, WithEdges());
    ASSERT_TRUE(model.IsOk()) << model.GetStatus().GetMessage();
    EXPECT_EQ(FiguresOf(*model), row.expected);
    // Without the option no edge is kept.
    auto plain = skp::ReadModel(bytes);
    ASSERT_TRUE(plain.IsOk());
    EXPECT_EQ(FiguresOf(*plain), EdgeFigures());
  }
}

}  // namespace
