/*
 * Tests CVelmarNormalMesh and the free functions next to it. CombineIdenticalVertices welds
 * vertices whose position, and normal when normals exist, match except for the sign of zero. It
 * sorts the survivors in descending order of position and then normal, renumbers the faces, and
 * returns false, changing nothing, when no pair matches. ComputeFaceNormals and
 * ComputeVertexNormals are checked to the bit, including -0 and summation order.
 * UnitizeVertexNormals, RobustLength and UnitizeDouble are checked on zero, subnormal, huge and
 * non-finite vectors. ComputeCornerNormals is checked for smoothing separate corners at one
 * position.
 */
#include "geometry/CVelmarNormalMesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace Velmar {
namespace {

using Face = CVelmarNormalMesh::Face;
using F3 = CVelmarFloat3;

Face Tri(int a, int b, int c) {
  // A triangle is a Face whose fourth index repeats the third.
  return Face{{a, b, c, c}};
}
Face Quad(int a, int b, int c, int d) {
  return Face{{a, b, c, d}};
}

// == on purpose: -0 equals +0, every other bit must match.
void ExpectF3(const F3& actual, const F3& expected) {
  for (std::size_t c = 0; c < 3; ++c) {
    EXPECT_EQ(actual[c], expected[c]) << "component " << c;
  }
}

void ExpectFaces(const std::vector<Face>& actual, const std::vector<Face>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t f = 0; f < actual.size(); ++f) {
    EXPECT_EQ(actual[f].vi, expected[f].vi) << "face " << f;
  }
}

TEST(NormalMeshTest, FlatSquareWeldsToSortedVertices) {
  CVelmarNormalMesh mesh;
  mesh.vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  mesh.faces = {Tri(0, 1, 2), Tri(3, 4, 5)};
  ASSERT_TRUE(mesh.CombineIdenticalVertices());
  ASSERT_EQ(mesh.vertices.size(), 4u);
  ExpectF3(mesh.vertices[0], {1, 1, 0});
  ExpectF3(mesh.vertices[1], {1, 0, 0});
  ExpectF3(mesh.vertices[2], {0, 1, 0});
  ExpectF3(mesh.vertices[3], {0, 0, 0});
  // The remap follows the descending sort: old 0 and 3, both at (0,0,0), become 3; old 1 becomes
  // 1; old 2 and 4 become 0; old 5 becomes 2.
  ExpectFaces(mesh.faces, {Tri(3, 1, 0), Tri(3, 0, 2)});
  ASSERT_TRUE(mesh.ComputeVertexNormals());
  for (const auto& n : mesh.normals) {
    ExpectF3(n, {0, 0, 1});
  }
  EXPECT_TRUE(std::signbit(mesh.faceNormals[1][1])) << "diagonal cross product gives -0";
}

TEST(NormalMeshTest, FoldAveragesSharedEdgeUnlessCornersCarryOwnNormals) {
  const std::vector<F3> corners = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0},
                                   {0, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  CVelmarNormalMesh mesh;
  mesh.vertices = corners;
  mesh.faces = {Tri(0, 1, 2), Tri(3, 4, 5)};
  ASSERT_TRUE(mesh.CombineIdenticalVertices());
  // Both faces had a corner at (0,0,0), now vertex 3, and at (0,1,0), now vertex 1.
  ExpectFaces(mesh.faces, {Tri(3, 0, 1), Tri(3, 1, 2)});
  ASSERT_TRUE(mesh.ComputeVertexNormals());
  ExpectF3(mesh.normals[0], {0, 0, 1});
  ExpectF3(mesh.normals[2], {1, 0, 0});
  // Worked numbers: the face normals are (0,0,1) and (1,0,0). The two shared vertices get
  // (1,0,1)/√2; each of the other two keeps its own face's normal.
  ExpectF3(mesh.normals[1], {0.707106769f, 0, 0.707106769f});
  ExpectF3(mesh.normals[3], {0.707106769f, 0, 0.707106769f});

  // Per-corner face normals are part of the key: the crease survives.
  CVelmarNormalMesh creased;
  creased.vertices = corners;
  creased.faces = {Tri(0, 1, 2), Tri(3, 4, 5)};
  ASSERT_TRUE(creased.ComputeVertexNormals());
  // With normals present, the two corners at (0,0,0) carry different normals, so nothing merges
  // and it returns false.
  EXPECT_FALSE(creased.CombineIdenticalVertices());
  EXPECT_EQ(creased.vertices.size(), 6u);
}

TEST(NormalMeshTest, SignedZeroDegenerateFaceAndUnusedVertex) {
  CVelmarNormalMesh mesh;
  mesh.vertices = {{-0.0f, 0, 0}, {1, 0, 0}, {0, 0, 0}, {0, 1, 0}, {5, 5, 5}};
  mesh.faces = {Tri(0, 2, 3), Tri(0, 1, 3)};
  ASSERT_TRUE(mesh.CombineIdenticalVertices());
  ASSERT_EQ(mesh.vertices.size(), 4u);
  ExpectF3(mesh.vertices[0], {5, 5, 5});
  ExpectF3(mesh.vertices[1], {1, 0, 0});
  ExpectF3(mesh.vertices[2], {0, 1, 0});
  ExpectF3(mesh.vertices[3], {0, 0, 0});
  // The two zeros merge into one vertex, which keeps +0.
  EXPECT_FALSE(std::signbit(mesh.vertices[3][0])) << "the later duplicate (+0) wins";
  // After the merge, the first triangle repeats vertex 3 and so has a zero face normal.
  ExpectFaces(mesh.faces, {Face{{3, 3, 2, 2}}, Tri(3, 1, 2)});
  ASSERT_TRUE(mesh.ComputeVertexNormals());
  ExpectF3(mesh.faceNormals[0], {0, 0, 0});
  for (const auto& n : mesh.normals) {
    // Vertex (5,5,5) is used by no face yet still gets (0,0,1).
    ExpectF3(n, {0, 0, 1});
  }
}

TEST(NormalMeshTest, NoMergeLeavesMeshUntouched) {
  struct Row {
    std::string name;
    std::vector<F3> vertices;
  };
  const std::vector<Row> rows = {
      {"empty", {}},
      {"distinct", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}},
      {"one ulp apart", {{1, 0, 0}, {std::nextafter(1.0f, 2.0f), 0, 0}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    CVelmarNormalMesh mesh;
    mesh.vertices = row.vertices;
    // Vertices one float step apart are kept apart: the match is exact.
    EXPECT_FALSE(mesh.CombineIdenticalVertices());
    EXPECT_EQ(mesh.vertices, row.vertices);
  }
}

TEST(NormalMeshTest, KeyOrderIncludesNormals) {
  const F3 z{0, 0, 1};
  const F3 x{1, 0, 0};
  CVelmarNormalMesh mesh;
  mesh.vertices = {{0, 0, 0}, {0, 2, 0}, {0, 1, 0}, {0, 1, 5}, {0, 1, 0}, {0, 0, 0}, {0, 0, 0}};
  mesh.normals = {z, z, z, z, x, z, x};
  mesh.faces = {Tri(0, 1, 3), Quad(5, 2, 6, 4)};
  ASSERT_TRUE(mesh.CombineIdenticalVertices());
  const std::vector<F3> positions = {{0, 2, 0}, {0, 1, 5}, {0, 1, 0},
                                     {0, 1, 0}, {0, 0, 0}, {0, 0, 0}};
  const std::vector<F3> normals = {z, z, x, z, x, z};
  EXPECT_EQ(mesh.vertices, positions);
  EXPECT_EQ(mesh.normals, normals);
  ExpectFaces(mesh.faces, {Tri(5, 0, 1), Quad(5, 3, 4, 2)});
}

TEST(NormalMeshTest, FaceAndVertexNormalsOfMixedFaceSet) {
  CVelmarNormalMesh mesh;
  mesh.vertices = {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 1},
                   {0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {7, 7, 7}};
  mesh.faces = {Quad(0, 1, 2, 3), Tri(0, 1, 2), Tri(4, 5, 6), Quad(0, 0, 1, 2), Quad(7, 7, 7, 7)};
  ASSERT_TRUE(mesh.ComputeFaceNormals());
  // Worked numbers for a quad: the diagonals (2,1,0) and (-2,1,1) give the cross product (1,-2,4).
  // Divided by √21, that is the value above.
  ExpectF3(mesh.faceNormals[0], {0.218217894f, -0.436435789f, 0.872871578f});
  ExpectF3(mesh.faceNormals[1], {0, 0, 1});
  // Collinear corners, and a quad of one repeated index, give a zero normal. Quad(0,0,1,2) is
  // treated as its triangle.
  ExpectF3(mesh.faceNormals[2], {0, 0, 0});
  ExpectF3(mesh.faceNormals[3], {0, 0, 1});
  ExpectF3(mesh.faceNormals[4], {0, 0, 0});
  ASSERT_TRUE(mesh.ComputeVertexNormals());
  // The unit sum of the quad's normal and one (0,0,1): (0.218,-0.436,1.873)/1.936.
  const F3 quadPlusTriangle{0.112751245f, -0.225502491f, 0.96769613f};
  ExpectF3(mesh.normals[0], quadPlusTriangle);
  ExpectF3(mesh.normals[1], quadPlusTriangle);
  ExpectF3(mesh.normals[2], quadPlusTriangle);
  ExpectF3(mesh.normals[3], mesh.faceNormals[0]);
  for (std::size_t v = 4; v < 8; ++v) {
    // Vertices reached only by zero face normals get (0,0,1).
    ExpectF3(mesh.normals[v], {0, 0, 1});
  }
}

TEST(NormalMeshTest, BitExactRounding) {
  // Triangle whose normal depends on the diagonal formula and float differences.
  CVelmarNormalMesh tri;
  tri.vertices = {{-9.61049557f, -8.63386345f, -6.39460611f},
                  {-6.11768723f, -0.735629082f, 3.29440594f},
                  {-1.59592819f, 8.52565956f, 4.49867821f}};
  tri.faces = {Tri(0, 1, 2)};
  ASSERT_TRUE(tri.ComputeFaceNormals());
  ExpectF3(tri.faceNormals[0], {-0.896041751f, 0.442374945f, -0.0375971161f});

  // Fan whose centre normal depends on summing in decreasing face order.
  CVelmarNormalMesh fan;
  fan.vertices = {{0, 0, 0}, {0, -8, -8}, {-2, -4, -9}, {0, 1, 3}, {7, 6, -3}};
  fan.faces = {Tri(0, 1, 2), Tri(0, 2, 3), Tri(0, 3, 4)};
  ASSERT_TRUE(fan.ComputeVertexNormals());
  ExpectF3(fan.normals[0], {-0.117594674f, 0.903585196f, -0.411953092f});
}

TEST(NormalMeshTest, CubeCornerReusesStaleFaceNormals) {
  CVelmarNormalMesh mesh;
  mesh.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {9, 9, 9}};
  mesh.faces = {Tri(0, 2, 1), Tri(0, 3, 2), Tri(0, 1, 3)};
  ASSERT_TRUE(mesh.ComputeVertexNormals());
  const float s3 = -0.577350259f;
  const float s2 = -0.707106769f;
  ExpectF3(mesh.normals[0], {s3, s3, s3});
  ExpectF3(mesh.normals[1], {0, s2, s2});
  ExpectF3(mesh.normals[2], {s2, 0, s2});
  ExpectF3(mesh.normals[3], {s2, s2, 0});
  ExpectF3(mesh.normals[4], {0, 0, 1});
  mesh.vertices[1] = {0, 0, 5};
  // Moving vertex 1 onto the z axis would make fresh face normals cancel at vertex 0. Vertex 0
  // still keeps its first result, so this call uses the face normals kept from the previous call.
  ASSERT_TRUE(mesh.ComputeVertexNormals());
  ExpectF3(mesh.normals[0], {s3, s3, s3});
}

TEST(NormalMeshTest, CancellingFacesAndEmptyMesh) {
  CVelmarNormalMesh mesh;
  mesh.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  mesh.faces = {Tri(0, 1, 2), Tri(0, 2, 1)};
  // Two opposite triangles sum to zero at each vertex, which again gives (0,0,1).
  ASSERT_TRUE(mesh.ComputeVertexNormals());
  for (const auto& n : mesh.normals) {
    ExpectF3(n, {0, 0, 1});
  }
  CVelmarNormalMesh empty;
  empty.normals = {{3, 4, 0}};
  EXPECT_FALSE(empty.ComputeVertexNormals());
  EXPECT_FALSE(empty.ComputeFaceNormals());
  EXPECT_FALSE(empty.UnitizeVertexNormals());
  // With no vertices, every call returns false and the existing normal is neither resized nor
  // changed.
  EXPECT_EQ(empty.normals.size(), 1u);
}

TEST(NormalMeshTest, UnitizeVertexNormalsZeroesFailures) {
  CVelmarNormalMesh mesh;
  mesh.vertices = {{0, 0, 0}, {1, 0, 0}};
  mesh.normals = {{3, 4, 0}, {0, 0, 0}};
  // False because one normal could not be made unit; that normal is left as zero while the others
  // are still scaled.
  EXPECT_FALSE(mesh.UnitizeVertexNormals());
  ExpectF3(mesh.normals[0], {0.600000024f, 0.800000012f, 0});
  ExpectF3(mesh.normals[1], {0, 0, 0});
}

TEST(NormalMeshTest, RobustLengthAndUnitize) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
  struct Row {
    std::string name;
    std::array<double, 3> input;
    double length;  // NaN: expect NaN
    bool unitized;
    std::array<double, 3> unit;  // checked when the first component is finite
  };
  const std::vector<Row> rows = {
      {"3 4 0", {3, 4, 0}, 5, true, {0.59999999999999998, 0.80000000000000004, 0}},
      {"zero", {0, 0, 0}, 0, false, {0, 0, 0}},
      {"1 2 3", {1, 2, 3}, 3.7416573867739409, true, {kNan, 0, 0}},
      {"subnormal", {1e-320, 0, 0}, 9.9998886718268301e-321, true, {1, 0, 0}},
      {"two subnormals",
       {1e-320, 1e-320, 0},
       9.9998886718268301e-321,
       true,
       {0.70710678118654746, 0.70710678118654746, 0}},
      {"huge", {1e200, 1e200, 0}, 1.414213562373095e200, true, {kNan, 0, 0}},
      {"infinite", {kInf, 0, 0}, kInf, false, {0, 0, 0}},
      {"two infinities", {kInf, kInf, 0}, kNan, false, {0, 0, 0}},
      {"NaN first", {kNan, 1, 1}, 0, false, {0, 0, 0}},
      {"NaN second", {1, kNan, 1}, kNan, false, {0, 0, 0}},
      {"negative", {-2, 0, 0}, 2, true, {-1, 0, 0}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const double length = RobustLength(row.input[0], row.input[1], row.input[2]);
    if (std::isnan(row.length)) {
      EXPECT_TRUE(std::isnan(length));
    } else {
      EXPECT_EQ(length, row.length);
    }
    auto v = row.input;
    EXPECT_EQ(UnitizeDouble(v), row.unitized);
    // A NaN first component in the expected unit skips the exact check for rows whose result the
    // test does not pin.
    if (!std::isnan(row.unit[0])) {
      EXPECT_EQ(v, row.unit);
    }
  }
}

TEST(NormalMeshTest, CornerNormalsSmoothSeparateCornersAndSkipOtherPolygons) {
  // Two triangles sharing an edge, stored with separate corners (1~3, 2~4);
  // corner 6 is used only by a pentagon and corner 7 only by a polygon with an
  // index outside the table; corner 8 by nothing.
  const std::vector<F3> positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 1, 0},
                                     {0, 0, 1}, {3, 3, 3}, {4, 4, 4}, {5, 5, 5}};
  // The (0,1,0) inputs are placeholders that the results replace.
  const std::vector<F3> normals(positions.size(), F3{0, 1, 0});
  const std::vector<std::vector<int>> polygonData = {
      {0, 1, 2}, {3, 4, 5}, {6, 0, 1, 2, 5}, {7, 9, 0}, {-1, 1, 2}};
  std::vector<std::span<const int>> polygons(polygonData.begin(), polygonData.end());
  const auto result = ComputeCornerNormals(positions, normals, polygons);
  // Only corners 0 to 5 appear, in increasing order. The pentagon and the polygons with index 9 or
  // -1 are skipped, which leaves corners 6, 7 and 8 out.
  ASSERT_EQ(result.size(), 6u);
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(result[i].first, static_cast<int>(i));
  }
  ExpectF3(result[0].second, {0, 0, 1});
  ExpectF3(result[1].second, result[3].second);
  ExpectF3(result[2].second, result[4].second);
  // Face normals (0,0,1) and (1,1,1)/sqrt(3): the shared corners get their unit average.
  EXPECT_NEAR(result[1].second[0], 0.325058f, 1e-5);
  // Worked numbers: (0,0,1) plus (1,1,1)/√3 gives (0.577,0.577,1.577), of length 1.776, which is
  // about (0.325,0.325,0.888).
  EXPECT_NEAR(result[1].second[2], 0.888074f, 1e-5);
}

}  // namespace
}  // namespace Velmar

namespace Velmar {
namespace {

TEST(NormalMeshTest, NonFiniteCornersDoNotBreakTheMerge) {
  // The reference leaves NaN undefined; all that is promised here is a clean run with one
  // normal per used corner.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  std::vector<F3> positions;
  std::vector<std::vector<int>> polygonData;
  for (int i = 0; i < 300; ++i) {
    const float a = (i % 3 == 0) ? nan : static_cast<float>(i % 7);
    // NaN in every third x, infinity in every fifth y and -0 in every fourth z, mixed across 100
    // triangles that use each corner once.
    positions.push_back({a, (i % 5 == 0) ? inf : 1.0f, (i % 4 == 0) ? -0.0f : 0.0f});
  }
  for (int i = 0; i + 2 < 300; i += 3) {
    polygonData.push_back({i, i + 1, i + 2});
  }
  std::vector<std::span<const int>> polygons(polygonData.begin(), polygonData.end());
  const std::vector<F3> normals(positions.size(), F3{nan, 0, 0});
  EXPECT_EQ(ComputeCornerNormals(positions, normals, polygons).size(), 300u);
}

}  // namespace
}  // namespace Velmar
