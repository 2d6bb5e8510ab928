// Openings that glued components cut in the faces they are glued to.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <utility>
#include <vector>

#include "TestFiles.h"
#include "skpreader/FaceMesher.h"
#include "skpreader/ModelReader.h"
#include "skpreader/Openings.h"

namespace {

using Segment = std::pair<skp::Vec3, skp::Vec3>;

// A closed square loop from its corners, the last back to the first.
std::vector<Segment> Square(double x, double y, double size) {
  const skp::Vec3 a{x, y, 0};
  const skp::Vec3 b{x + size, y, 0};
  const skp::Vec3 c{x + size, y + size, 0};
  const skp::Vec3 d{x, y + size, 0};
  return {{a, b}, {b, c}, {c, d}, {d, a}};
}

std::vector<Segment> Join(std::vector<Segment> a, const std::vector<Segment>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(Openings, SegmentsChainIntoTheOutermostLoops) {
  const skp::Vec3 a{0, 0, 0};
  const skp::Vec3 b{1, 0, 0};
  const skp::Vec3 c{1, 1, 0};
  const skp::Vec3 d{0, 1, 0};
  struct Row {
    const char* what;
    std::vector<Segment> segments;
    std::vector<double> xOfLoops;  // each loop's smallest x
  };
  const std::vector<Row> rows = {
      {"shuffled and reversed", {{a, b}, {d, c}, {d, a}, {b, c}}, {0.0}},
      {"open chain", {{a, b}, {b, c}, {c, d}}, {}},
      {"branch", {{a, b}, {b, c}, {c, a}, {c, d}}, {}},
      {"frame: the outer outline only", Join(Square(1, 1, 2), Square(0, 0, 4)), {0.0}},
      {"two windows side by side", Join(Square(0, 0, 1), Square(3, 0, 1)), {0.0, 3.0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::vector<std::vector<skp::Vec3>> loops = skp::ChainOutlines(row.segments);
    std::vector<double> xOfLoops;
    for (const std::vector<skp::Vec3>& loop : loops) {
      EXPECT_EQ(loop.size(), 4u);
      double x = loop[0].x;
      for (const skp::Vec3& p : loop) {
        x = std::min(x, p.x);
      }
      xOfLoops.push_back(x);
    }
    EXPECT_EQ(xOfLoops, row.xOfLoops);
  }
}

bool Covers(const skp::FaceMesh& mesh, const skp::Vec3& normal, const skp::Vec3& p) {
  // Barycentric test in the plane, through the normal's cross products.
  const auto cross = [](const skp::Vec3& u, const skp::Vec3& v) {
    return skp::Vec3{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
  };
  const auto side = [&](const skp::Vec3& from, const skp::Vec3& to) {
    const skp::Vec3 edge{to.x - from.x, to.y - from.y, to.z - from.z};
    const skp::Vec3 toP{p.x - from.x, p.y - from.y, p.z - from.z};
    const skp::Vec3 c = cross(edge, toP);
    return c.x * normal.x + c.y * normal.y + c.z * normal.z;
  };
  for (const auto& triangle : mesh.triangles) {
    const skp::Vec3& p0 = mesh.points[static_cast<std::size_t>(std::abs(triangle[0]) - 1)];
    const skp::Vec3& p1 = mesh.points[static_cast<std::size_t>(std::abs(triangle[1]) - 1)];
    const skp::Vec3& p2 = mesh.points[static_cast<std::size_t>(std::abs(triangle[2]) - 1)];
    const double s0 = side(p0, p1);
    const double s1 = side(p1, p2);
    const double s2 = side(p2, p0);
    if ((s0 >= 0 && s1 >= 0 && s2 >= 0) || (s0 <= 0 && s1 <= 0 && s2 <= 0)) {
      return true;
    }
  }
  return false;
}

TEST(Openings, GluedArchCutsItsOutlineOutOfTheWall) {
  const std::filesystem::path path = skptest::FixturePath("classic-8-quadface-uv-arch-mapped.skp");
  if (!std::filesystem::exists(path)) {
    GTEST_SKIP() << "no shared fixtures";
  }
  auto model = skp::ReadModel(skptest::ReadBytes(path));
  ASSERT_TRUE(model.IsOk()) << model.GetStatus().GetMessage();
  int cuts = 0;
  for (const skp::Instance& instance : model->root.instances) {
    const skp::Definition& arch = model->definitions[static_cast<std::size_t>(instance.definition)];
    if (instance.gluedFace == skp::kNone || arch.openings.size() != 1) {
      continue;
    }
    const std::vector<skp::Vec3>& opening = arch.openings[0];
    ++cuts;
    const skp::Face& wall = model->root.faces[static_cast<std::size_t>(instance.gluedFace)];
    EXPECT_EQ(wall.ringCount, 2u);
    EXPECT_EQ(wall.cutRingCount, 1u);
    // The arch's outline is convex: the mean of its corners lies inside.
    skp::Vec3 local;
    for (const skp::Vec3& p : opening) {
      local.x += p.x / static_cast<double>(opening.size());
      local.y += p.y / static_cast<double>(opening.size());
    }
    const auto& m = instance.transform;
    const skp::Vec3 inside{m[0] * local.x + m[4] * local.y + m[12],
                           m[1] * local.x + m[5] * local.y + m[13],
                           m[2] * local.x + m[6] * local.y + m[14]};
    const skp::FaceMesh mesh = skp::TriangulateFace(model->root, wall);
    EXPECT_FALSE(mesh.triangles.empty());
    EXPECT_FALSE(Covers(mesh, wall.normal, inside));
  }
  EXPECT_EQ(cuts, 1);
}

}  // namespace
