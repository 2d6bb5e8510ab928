#include "scene/CVelmar3DVertex.h"
#include "scene/CVelmarMatrix.h"
#include "scene/CVelmarNormal.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace Velmar {
namespace {

constexpr double kHalfPi = 1.5707963267948966;
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

CVelmarMatrix Rows(std::array<double, 16> values) {
  return FromValues(values);
}

CVelmar3DVertex Mapped(const CVelmarMatrix& m, CVelmar3DVertex p) {
  p.TransformPoint(m);
  return p;
}

void ExpectNear(const CVelmar3DVertex& actual, const CVelmar3DVertex& expected,
                double tolerance = 1e-12) {
  EXPECT_NEAR(actual.GetX(), expected.GetX(), tolerance);
  EXPECT_NEAR(actual.GetY(), expected.GetY(), tolerance);
  EXPECT_NEAR(actual.GetZ(), expected.GetZ(), tolerance);
}

TEST(MatrixTest, BuildersFillRowMajorWithTranslationInLastColumn) {
  struct Row {
    std::string name;
    CVelmarMatrix matrix;
    std::array<double, 16> expected;
  };
  const double c = std::cos(0.5);
  const double s = std::sin(0.5);
  const std::vector<Row> rows = {
      {"default", CVelmarMatrix(), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
      {"translation", Translation(1, 2, 3), {1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1}},
      {"scale", Scale(2, 3, 4), {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1}},
      {"rotation", RotationX(0.5), {1, 0, 0, 0, 0, c, -s, 0, 0, s, c, 0, 0, 0, 0, 1}},
      {"values",
       FromValues({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}),
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.matrix.GetValues(), row.expected);
  }
  EXPECT_EQ(FromValues({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}).Get(1, 3), 8.0);
}

TEST(MatrixTest, ProductAppliesRightOperandFirst) {
  const CVelmarMatrix t = Translation(1, 0, 0);
  const CVelmarMatrix s = Scale(2, 2, 2);
  EXPECT_EQ(Mapped(Product(t, s), {1, 0, 0}), CVelmar3DVertex(3, 0, 0));
  EXPECT_EQ(Mapped(Product(s, t), {1, 0, 0}), CVelmar3DVertex(4, 0, 0));

  CVelmarMatrix m = t;
  MultiplyInPlace(m, s);
  EXPECT_EQ(m, Product(t, s));

  const CVelmarMatrix a = Rows({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
  const CVelmarMatrix b = Rows({2, 0, 1, 0, 0, 1, 0, 3, 1, 0, 0, 0, 0, 2, 0, 1});
  EXPECT_EQ(Product(a, b).GetValues(),
            (std::array<double, 16>{5, 10, 1, 10, 17, 22, 5, 26, 29, 34, 9, 42, 41, 46, 13, 58}));
}

TEST(MatrixTest, NearIdentityRightOperandIsSkipped) {
  const CVelmarMatrix a = Rows({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
  CVelmarMatrix nearIdentity = Translation(1e-10, 0, 0);
  nearIdentity.Set(2, 2, 1 + 1e-10);
  EXPECT_EQ(Product(a, nearIdentity), a);
  CVelmarMatrix m = a;
  MultiplyInPlace(m, nearIdentity);
  EXPECT_EQ(m, a);
  // The left operand is never skipped.
  EXPECT_NE(Product(nearIdentity, a), a);
  // Above the tolerance the product is taken.
  EXPECT_NE(Product(a, Translation(2e-9, 0, 0)), a);
  // The point transform skips a near-identity matrix entirely.
  EXPECT_EQ(Mapped(nearIdentity, {1, 1, 1}), CVelmar3DVertex(1, 1, 1));
}

TEST(MatrixTest, InverseMatchesFullPivotGaussJordan) {
  // Expected bits were printed by the reference matrix library; singular inputs give its partial
  // result, never a failure.
  const double sixth = 1.0 / 6.0;
  struct Row {
    std::string name;
    CVelmarMatrix input;
    std::array<double, 16> expected;
    double determinant;
  };
  const std::vector<Row> rows = {
      {"translation", Translation(1, 2, 3), Translation(-1, -2, -3).GetValues(), 1.0},
      {"diagonal", Scale(2, 4, 8), {0.5, 0, 0, 0, 0, 0.25, 0, 0, 0, 0, 0.125, 0, 0, 0, 0, 1}, 64.0},
      {"row swap",
       Rows({0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}),
       {0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
       -1.0},
      {"tiny pivot", Scale(1e-300, 1, 1), Scale(1e300, 1, 1).GetValues(), 1e-300},
      {"singular diagonal", Scale(1, 1, 0), CVelmarMatrix().GetValues(), 0.0},
      {"zero", Rows({}), CVelmarMatrix().GetValues(), 0.0},
      {"rank three",
       Rows({1, 2, 3, 4, 2, 4, 6, 8, 0, 1, 0, 0, 0, 0, 0, 1}),
       {1, -0.5, 0, 0, 0, 0, 1, 0, -0.0, sixth, -4 * sixth, -8 * sixth, 0, 0, 0, 1},
       0.0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::array<double, 16> actual = Inverse(row.input).GetValues();
    for (std::size_t i = 0; i < 16; ++i) {
      EXPECT_NEAR(actual[i], row.expected[i], 1e-15 * std::fabs(row.expected[i])) << "entry " << i;
    }
    EXPECT_EQ(Determinant(row.input), row.determinant);
  }
}

TEST(MatrixTest, InverseAndDeterminantReproduceReferenceRounding) {
  // True determinant 85 and a symmetric inverse; the reference elimination gives neither exactly.
  const CVelmarMatrix g = Rows({2, 1, 0, 0, 1, 3, 1, 0, 0, 1, 4, 1, 0, 0, 1, 5});
  EXPECT_EQ(Determinant(g), 84.999999999999986);
  const CVelmarMatrix inverse = Inverse(g);
  EXPECT_EQ(inverse.Get(0, 0), 0.61176470588235299);
  EXPECT_EQ(inverse.Get(0, 1), -0.22352941176470587);
  EXPECT_EQ(inverse.Get(1, 0), -0.22352941176470589);
  const CVelmarMatrix back = Product(g, inverse);
  EXPECT_TRUE(IsIdentity(back, 1e-15));

  EXPECT_EQ(std::signbit(Inverse(Translation(1, 2, 3)).Get(2, 3)), true);
}

TEST(MatrixTest, TransposeSwapsRowsAndColumns) {
  const CVelmarMatrix m = Rows({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
  EXPECT_EQ(Transpose(m).GetValues(),
            (std::array<double, 16>{1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 4, 8, 12, 16}));
  EXPECT_EQ(Transpose(Transpose(m)), m);
}

TEST(MatrixTest, IsIdentityUsesToleranceOnEveryElement) {
  struct Row {
    std::string name;
    CVelmarMatrix matrix;
    double tolerance;
    bool expected;
  };
  CVelmarMatrix perspective;
  perspective.Set(3, 0, 1e-9);
  CVelmarMatrix withNaN;
  withNaN.Set(1, 2, kNaN);
  const std::vector<Row> rows = {
      {"identity exact", CVelmarMatrix(), 0.0, true},
      {"offset within", Translation(1e-9, 0, 0), 1e-9, true},
      {"offset beyond", Translation(1.1e-9, 0, 0), 1e-9, false},
      {"offset exact test", Translation(1e-9, 0, 0), 0.0, false},
      {"diagonal within", Scale(1 - 1e-10, 1, 1), 1e-9, true},
      {"diagonal beyond", Scale(1, 1, 1.00001), 1e-9, false},
      {"bottom row", perspective, 1e-9, true},
      {"negative tolerance", CVelmarMatrix(), -1.0, false},
      {"NaN tolerance", CVelmarMatrix(), kNaN, false},
      {"NaN element", withNaN, 1.0, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(IsIdentity(row.matrix, row.tolerance), row.expected);
  }
}

TEST(MatrixTest, TransformPointDividesByMagnitudeOfW) {
  struct Row {
    std::string name;
    CVelmarMatrix matrix;
    CVelmar3DVertex point;
    CVelmar3DVertex expected;
  };
  CVelmarMatrix wMinusTwo;
  wMinusTwo.Set(3, 3, -2);
  CVelmarMatrix wZero;
  wZero.Set(3, 3, 0);
  CVelmarMatrix wTiny;
  wTiny.Set(3, 3, 5e-10);
  wTiny.Set(0, 3, 1);
  CVelmarMatrix perspective;
  perspective.Set(3, 2, 1);
  perspective.Set(3, 3, 0);
  const std::vector<Row> rows = {
      {"translation", Translation(1, 2, 3), {0, 0, 0}, {1, 2, 3}},
      {"w of -2 halves without mirroring", wMinusTwo, {2, 4, 6}, {1, 2, 3}},
      {"w of 0 counts as 1", wZero, {2, 4, 6}, {2, 4, 6}},
      {"tiny w counts as 1", wTiny, {2, 4, 6}, {3, 4, 6}},
      {"perspective", perspective, {2, 4, 2}, {1, 2, 1}},
      {"perspective behind", perspective, {2, 4, -2}, {1, 2, -1}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Mapped(row.matrix, row.point), row.expected);
  }
  ExpectNear(Mapped(RotationX(kHalfPi), {0, 1, 0}), {0, 0, 1});
}

// The products compose as the export composes its matrix (S * R * T): the right operand applies
// first. The export's own matrix is checked where the conversion makes it.
TEST(MatrixTest, ProductsApplyTheRightOperandFirst) {
  const CVelmar3DVertex centre(12.5, -3, 40);
  const CVelmarMatrix m = Product(Product(Scale(0.1, 0.1, 0.1), RotationX(-kHalfPi)),
                                  Translation(-centre.GetX(), -centre.GetY(), -centre.GetZ()));
  ExpectNear(Mapped(m, centre), {0, 0, 0});
  ExpectNear(Mapped(m, Add(centre, {0, 0, 10})), {0, 1, 0});
  ExpectNear(Mapped(m, Add(centre, {0, 10, 0})), {0, 0, -1});
  ExpectNear(Mapped(m, Add(centre, {10, 0, 0})), {1, 0, 0});
}

TEST(MatrixTest, LengthIsRobust) {
  struct Row {
    std::string name;
    CVelmar3DVertex v;
    double expected;
  };
  const std::vector<Row> rows = {
      {"3-4-5", {3, 4, 0}, 5.0},
      {"zero", {0, 0, 0}, 0.0},
      {"not the plain square root", {1, 2, 3}, 3.7416573867739409},
      {"negative", {-2, 0, 0}, 2.0},
      {"subnormal", {1e-320, 0, 0}, 1e-320},
      {"subnormal ignores others", {1e-320, 1e-320, 0}, 1e-320},
      {"huge", {1e200, 1e200, 0}, 1.414213562373095e200},
      {"very huge", {1e308, 1e308, 1e308}, 1.7320508075688772e308},
      {"one infinity", {kInf, 0, 0}, kInf},
      {"NaN first", {kNaN, 1, 1}, 0.0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.v.Length(), row.expected);
  }
  EXPECT_TRUE(std::isnan(CVelmar3DVertex(1, kNaN, 1).Length()));
  EXPECT_TRUE(std::isnan(CVelmar3DVertex(kInf, kInf, 0).Length()));
}

TEST(MatrixTest, NormalizeRescalesTinyVectorsAtMostTenTimes) {
  struct Row {
    std::string name;
    CVelmar3DVertex v;
    CVelmar3DVertex expected;
  };
  const std::vector<Row> rows = {
      {"3-4-5", {3, 4, 0}, {0.6, 0.8, 0}},
      {"unit stays", {0, 0, -1}, {0, 0, -1}},
      {"exactly the threshold", {1e-9, 0, 0}, {1, 0, 0}},
      {"one rescaling", {1e-12, 0, 0}, {1, 0, 0}},
      {"ten rescalings", {0, 0, 1e-95}, {0, 0, 1}},
      {"too small after ten", {0, 0, 1e-100}, {0, 0.85, 0}},
      {"zero", {0, 0, 0}, {0, 0.85, 0}},
      {"NaN", {kNaN, 1, 1}, {0, 0.85, 0}},
      {"NaN second", {1, kNaN, 1}, {0, 0.85, 0}},
      {"infinite", {kInf, 0, 0}, {0, 0.85, 0}},
      {"infinite with finite others", {1, -kInf, 2}, {0, 0.85, 0}},
      {"two infinities", {kInf, kInf, 0}, {0, 0.85, 0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CVelmar3DVertex v = row.v;
    v.Normalize();
    EXPECT_EQ(v, row.expected);
  }
  CVelmar3DVertex subnormal(5e-324, 5e-324, 0);
  subnormal.Normalize();
  EXPECT_EQ(subnormal, CVelmar3DVertex(0, 0.85, 0));
  // The rescaling budget is per call: a degenerate vector does not use it up for the next one.
  CVelmar3DVertex again(0, 0, 1e-95);
  again.Normalize();
  EXPECT_EQ(again, CVelmar3DVertex(0, 0, 1));
}

TEST(MatrixTest, VertexShowsCoordinatesAsDataMembersAndHasNoName) {
  CVelmar3DVertex v(1, 2, 3);
  EXPECT_EQ(v.GetDataMembersCount(), 3);
  const char* const names[] = {"X", "Y", "Z"};
  for (int i = 0; i < 3; ++i) {
    int code = 0;
    CVelmarString name;
    auto* storage = static_cast<double*>(v.GetDataMemberInfo(i, &code, &name, false));
    ASSERT_NE(storage, nullptr);
    EXPECT_EQ(code, kDataMemberDouble);
    EXPECT_STREQ(name.ToNarrow(), names[i]);
    *storage = 10.0 + i;
  }
  EXPECT_EQ(v, CVelmar3DVertex(10, 11, 12));
  EXPECT_EQ(v.GetDataMemberInfo(3, nullptr, nullptr, false), nullptr);

  v.SetName(CVelmarString("named"));
  EXPECT_STREQ(v.GetName().ToNarrow(), "error");
  const CVelmar3DVertex copy = v;
  EXPECT_FALSE(copy.HasNameStorage());
  EXPECT_EQ(copy, v);
}

TEST(MatrixTest, VectorArithmetic) {
  const CVelmar3DVertex a(1, 2, 3);
  const CVelmar3DVertex b(-4, 0.5, 2);
  EXPECT_EQ(Subtract(a, b), CVelmar3DVertex(5, 1.5, 1));
  EXPECT_EQ(Add(a, b), CVelmar3DVertex(-3, 2.5, 5));
  EXPECT_EQ(Scale(-2, a), CVelmar3DVertex(-2, -4, -6));
  EXPECT_EQ(Cross({1, 0, 0}, {0, 1, 0}), CVelmar3DVertex(0, 0, 1));
  EXPECT_EQ(Cross(a, b), CVelmar3DVertex(2.5, -14, 8.5));
}

TEST(MatrixTest, NormalTransformMovesPointAndTurnsDirection) {
  struct Row {
    std::string name;
    CVelmarMatrix matrix;
    CVelmarNormal expected;
  };
  CVelmarMatrix flatten = Scale(1, 1, 0);
  const std::vector<Row> rows = {
      {"translation keeps direction", Translation(1, 2, 3), {{2, 3, 4}, {0, 0, 1}}},
      {"rotation", RotationX(kHalfPi), {{1, -1, 1}, {0, -1, 0}}},
      {"scale renormalises", Scale(2, 2, 5), {{2, 2, 5}, {0, 0, 1}}},
      {"flattened direction degenerates", flatten, {{1, 1, 0}, {0, 0.85, 0}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CVelmarNormal normal({1, 1, 1}, {0, 0, 1});
    normal.Transform(row.matrix);
    ExpectNear(normal.GetPoint(), row.expected.GetPoint());
    ExpectNear(normal.GetDirection(), row.expected.GetDirection());
  }
  const CVelmarNormal initial;
  EXPECT_EQ(initial.GetPoint(), CVelmar3DVertex(0, 0, 0));
  EXPECT_EQ(initial.GetDirection(), CVelmar3DVertex(0, 0, 1));
}

}  // namespace
}  // namespace Velmar
