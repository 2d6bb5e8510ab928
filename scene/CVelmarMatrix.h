#pragma once

#include <array>

namespace Velmar {

// Tolerance of the identity tests that let products and point transforms skip work.
inline constexpr double kIdentityTolerance = 1e-9;

// A 4x4 double matrix. Storage is row-major (element (r, c) is value 4 * r + c), points are
// column vectors (p' = M * p) and the translation sits in the last column. Default construction
// gives the identity.
class CVelmarMatrix {
 public:
  CVelmarMatrix();

  // row and column must be in 0..3.
  double Get(int row, int column) const;
  void Set(int row, int column, double value);

  // The 16 values, row by row.
  const std::array<double, 16>& GetValues() const { return m_values; }

  // Exact comparison of all 16 values (false when any value is NaN).
  bool operator==(const CVelmarMatrix& other) const = default;

 private:
  std::array<double, 16> m_values;
};

// Rows (1,0,0,a), (0,1,0,b), (0,0,1,c), (0,0,0,1).
CVelmarMatrix Translation(double a, double b, double c);
// Rows (a,0,0,0), (0,b,0,0), (0,0,c,0), (0,0,0,1).
CVelmarMatrix Scale(double a, double b, double c);
// Right-handed rotation about the X axis by angle radians.
CVelmarMatrix RotationX(double angle);
// values[0..3] form row 0, values[4..7] row 1, and so on.
CVelmarMatrix FromValues(const std::array<double, 16>& values);

// a * b: applied to a point, b acts first. When b is the identity within kIdentityTolerance the
// result is an exact copy of a.
CVelmarMatrix Product(const CVelmarMatrix& a, const CVelmarMatrix& b);
// m = m * t, skipped when t is the identity within kIdentityTolerance.
void MultiplyInPlace(CVelmarMatrix& m, const CVelmarMatrix& t);

// Gauss-Jordan inverse with full pivoting and no pivot tolerance. Never fails: for a singular
// matrix the elimination stops at the first zero pivot and the partly reduced result is returned
// (the zero matrix gives the identity). Use Determinant to tell a singular matrix apart.
CVelmarMatrix Inverse(const CVelmarMatrix& m);
CVelmarMatrix Transpose(const CVelmarMatrix& m);
// The determinant as the reciprocal of the inverse's pivot chain, so it is not exact even for
// small integer matrices; 0 when a pivot is 0.
double Determinant(const CVelmarMatrix& m);

// True when every diagonal element is within tolerance of 1 and every other element within
// tolerance of 0. False for a negative or NaN tolerance and for matrices holding NaN.
bool IsIdentity(const CVelmarMatrix& m, double tolerance = kIdentityTolerance);

}  // namespace Velmar
