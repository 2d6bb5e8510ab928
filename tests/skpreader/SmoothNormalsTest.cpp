// Corner normals across smooth edges, on small containers built here: which neighbours join a
// corner, with which side, and what stays flat.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "skpreader/SmoothNormals.h"
#include "tools/skpsample/SampleScene.h"

namespace {

using skp::Vec3;

Vec3 Unit(const Vec3& v) {
  const double length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return {v.x / length, v.y / length, v.z / length};
}

void ExpectNear(const Vec3& actual, const Vec3& expected, const std::string& what) {
  EXPECT_NEAR(actual.x, expected.x, 1e-12) << what;
  EXPECT_NEAR(actual.y, expected.y, 1e-12) << what;
  EXPECT_NEAR(actual.z, expected.z, 1e-12) << what;
}

// Two unit squares folded along the Y axis by a right angle: the floor from x = -1 to 0 facing
// +Z and the wall from z = 0 to 1, facing the floor (-X, wound as its neighbour) or away from it
// (+X, wound the other way). The fold edge is smooth when asked; the other sides are hard.
enum class Wall { kFacingTheFloor, kFacingAway };

skp::Definition Fold(bool isSmooth, Wall wall) {
  skp::Definition definition;
  skpsample::AddFace(definition, {{-1, 0, 0}, {0, 0, 0}, {0, 1, 0}, {-1, 1, 0}}, {0, 0, 1});
  if (wall == Wall::kFacingTheFloor) {
    skpsample::AddFace(definition, {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}}, {-1, 0, 0});
  } else {
    skpsample::AddFace(definition, {{0, 0, 0}, {0, 1, 0}, {0, 1, 1}, {0, 0, 1}}, {1, 0, 0});
  }
  skp::Edge fold;
  fold.start = {0, 0, 0};
  fold.end = {0, 1, 0};
  fold.isSoft = isSmooth;
  fold.isSmooth = isSmooth;
  fold.boundsFace = true;
  definition.edges.push_back(fold);
  skp::Edge side;
  side.start = {-1, 0, 0};
  side.end = {0, 0, 0};
  side.boundsFace = true;
  definition.edges.push_back(side);
  return definition;
}

TEST(SmoothNormals, CornersOnASmoothEdgeAverageTheirFacesWithTheSideThatAdjoins) {
  struct Row {
    const char* name;
    Wall wall;
    Vec3 floorCorner;  // at the fold
    Vec3 wallCorner;
  };
  // Both faces have a right angle at the fold's corners, so the average is the bisector of the
  // sides that adjoin: the floor's front and the wall's front, or its back when it faces away
  // (its front then gets the other side's average).
  const Vec3 bisector = Unit({-1, 0, 1});
  const Row rows[] = {
      {"wound alike", Wall::kFacingTheFloor, bisector, bisector},
      {"wall wound the other way",
       Wall::kFacingAway,
       bisector,
       {-bisector.x, -bisector.y, -bisector.z}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const skp::Definition definition = Fold(true, row.wall);
    const std::vector<Vec3> normals = skp::ComputeCornerNormals(definition);
    ASSERT_EQ(normals.size(), definition.points.size());
    for (std::size_t i = 0; i < definition.points.size(); ++i) {
      const Vec3& p = definition.points[i];
      const bool isFloor = i < 4;
      const std::string what =
          std::string(isFloor ? "floor" : "wall") + " corner " + std::to_string(i % 4);
      const Vec3& own = definition.faces[isFloor ? 0 : 1].normal;
      if (p.x == 0.0 && p.z == 0.0) {
        ExpectNear(normals[i], isFloor ? row.floorCorner : row.wallCorner, what);
      } else {
        ExpectNear(normals[i], own, what);
      }
    }
  }
}

TEST(SmoothNormals, HardEdgesLeaveTheFacesFlat) {
  // The same fold with a hard edge, and a container whose edges were not read: nothing to smooth.
  EXPECT_TRUE(skp::ComputeCornerNormals(Fold(false, Wall::kFacingTheFloor)).empty());
  skp::Definition withoutEdges = Fold(true, Wall::kFacingTheFloor);
  withoutEdges.edges.clear();
  EXPECT_TRUE(skp::ComputeCornerNormals(withoutEdges).empty());
}

TEST(SmoothNormals, NeighboursWeighByTheirAngleAtTheCorner) {
  // The floor square and a wall triangle facing it across a smooth edge along the Y axis; the
  // triangle has 90 degrees at the origin and 45 at (0, 1, 0), the square 90 at both.
  skp::Definition definition;
  skpsample::AddFace(definition, {{-1, 0, 0}, {0, 0, 0}, {0, 1, 0}, {-1, 1, 0}}, {0, 0, 1});
  skpsample::AddFace(definition, {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}}, {-1, 0, 0});
  skp::Edge fold;
  fold.end = {0, 1, 0};
  fold.isSmooth = true;
  fold.boundsFace = true;
  definition.edges.push_back(fold);
  const std::vector<Vec3> normals = skp::ComputeCornerNormals(definition);
  ASSERT_EQ(normals.size(), 7u);
  const double quarter = std::acos(0.0);
  ExpectNear(normals[1], Unit({-1, 0, 1}), "floor at the origin");
  ExpectNear(normals[4], Unit({-1, 0, 1}), "triangle at the origin");
  ExpectNear(normals[2], Unit({-quarter / 2, 0, quarter}), "floor at (0, 1, 0)");
  ExpectNear(normals[6], Unit({-quarter / 2, 0, quarter}), "triangle at (0, 1, 0)");
  ExpectNear(normals[5], {-1, 0, 0}, "the triangle's own corner");
}

}  // namespace
