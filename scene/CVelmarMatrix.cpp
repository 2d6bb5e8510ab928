#include "scene/CVelmarMatrix.h"

#include <Eigen/Core>

#include <cassert>
#include <cmath>
#include <utility>

namespace Velmar {

namespace {

using RowMajor4 = Eigen::Matrix<double, 4, 4, Eigen::RowMajor>;

// The largest relative size at which an entry below a pivot is treated as already zero: the
// double machine epsilon 2^-52.
constexpr double kEliminationEpsilon = 2.220446049250313e-16;

constexpr std::array<double, 16> kIdentityValues = {1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0,
                                                    0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0};

struct Elimination {
  RowMajor4 inverse;
  int rank = 0;
  int swapCount = 0;
  // Product of the reciprocals of the signed pivots, 1 / (p0 * p1 * ...), built by division.
  double reciprocalProduct = 1.0;
};

// Gauss-Jordan elimination with complete pivoting, applied to a copy of m and to the identity.
// The pivot search goes row by row from (k, k) and only a strictly larger magnitude replaces the
// candidate, so ties keep the first entry found. There is deliberately no pivot tolerance: any
// pivot above 0 counts, and elimination stops at the first zero pivot, leaving the rest of the
// result identity-like. Both rules, the skipped elimination of entries below |pivot| * 2^-52 and
// the divisions (not reciprocal multiplications) keep results bit-compatible with the matrix
// library that files and tests of this format were made with.
Elimination Eliminate(const std::array<double, 16>& values) {
  RowMajor4 work = Eigen::Map<const RowMajor4>(values.data());
  Elimination result;
  result.inverse.setIdentity();
  std::array<int, 4> swappedColumn = {0, 1, 2, 3};
  for (int k = 0; k < 4; ++k) {
    int pivotRow = k;
    int pivotColumn = k;
    double largest = std::fabs(work(k, k));
    for (int i = k; i < 4; ++i) {
      for (int j = k; j < 4; ++j) {
        if (std::fabs(work(i, j)) > largest) {
          largest = std::fabs(work(i, j));
          pivotRow = i;
          pivotColumn = j;
        }
      }
    }
    if (pivotRow != k) {
      work.row(k).swap(work.row(pivotRow));
      result.inverse.row(k).swap(result.inverse.row(pivotRow));
      ++result.swapCount;
    }
    if (pivotColumn != k) {
      work.col(k).swap(work.col(pivotColumn));
      swappedColumn[static_cast<std::size_t>(k)] = pivotColumn;
      ++result.swapCount;
    }
    if (!(largest > 0.0)) {
      break;
    }
    ++result.rank;
    const double pivot = work(k, k);
    for (int j = k + 1; j < 4; ++j) {
      work(k, j) /= pivot;
    }
    for (int j = 0; j < 4; ++j) {
      result.inverse(k, j) /= pivot;
    }
    result.reciprocalProduct /= pivot;
    const double threshold = std::fabs(pivot) * kEliminationEpsilon;
    for (int i = 0; i < 4; ++i) {
      const double factor = work(i, k);
      if (i == k || !(std::fabs(factor) > threshold)) {
        continue;
      }
      for (int j = k + 1; j < 4; ++j) {
        work(i, j) -= factor * work(k, j);
      }
      for (int j = 0; j < 4; ++j) {
        result.inverse(i, j) -= factor * result.inverse(k, j);
      }
    }
  }
  // A column swap of the input is a row swap of the inverse; undo them last to first.
  for (int k = 3; k >= 0; --k) {
    const int other = swappedColumn[static_cast<std::size_t>(k)];
    if (other != k) {
      result.inverse.row(k).swap(result.inverse.row(other));
    }
  }
  return result;
}

}  // namespace

CVelmarMatrix::CVelmarMatrix() : m_values(kIdentityValues) {}

double CVelmarMatrix::Get(int row, int column) const {
  assert(row >= 0 && row < 4 && column >= 0 && column < 4);
  return m_values[static_cast<std::size_t>(4 * row + column)];
}

void CVelmarMatrix::Set(int row, int column, double value) {
  assert(row >= 0 && row < 4 && column >= 0 && column < 4);
  m_values[static_cast<std::size_t>(4 * row + column)] = value;
}

CVelmarMatrix Translation(double a, double b, double c) {
  CVelmarMatrix m;
  m.Set(0, 3, a);
  m.Set(1, 3, b);
  m.Set(2, 3, c);
  return m;
}

CVelmarMatrix Scale(double a, double b, double c) {
  CVelmarMatrix m;
  m.Set(0, 0, a);
  m.Set(1, 1, b);
  m.Set(2, 2, c);
  return m;
}

CVelmarMatrix RotationX(double angle) {
  const double cosine = std::cos(angle);
  const double sine = std::sin(angle);
  CVelmarMatrix m;
  m.Set(1, 1, cosine);
  m.Set(1, 2, -sine);
  m.Set(2, 1, sine);
  m.Set(2, 2, cosine);
  return m;
}

CVelmarMatrix FromValues(const std::array<double, 16>& values) {
  CVelmarMatrix m;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      m.Set(r, c, values[static_cast<std::size_t>(4 * r + c)]);
    }
  }
  return m;
}

CVelmarMatrix Product(const CVelmarMatrix& a, const CVelmarMatrix& b) {
  if (IsIdentity(b)) {
    return a;
  }
  // Each entry is summed left to right over k, so results do not depend on how a vectorised
  // product would regroup the four terms.
  CVelmarMatrix result;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      double sum = a.Get(r, 0) * b.Get(0, c);
      sum += a.Get(r, 1) * b.Get(1, c);
      sum += a.Get(r, 2) * b.Get(2, c);
      sum += a.Get(r, 3) * b.Get(3, c);
      result.Set(r, c, sum);
    }
  }
  return result;
}

void MultiplyInPlace(CVelmarMatrix& m, const CVelmarMatrix& t) {
  if (!IsIdentity(t)) {
    m = Product(m, t);
  }
}

CVelmarMatrix Inverse(const CVelmarMatrix& m) {
  const Elimination elimination = Eliminate(m.GetValues());
  std::array<double, 16> values{};
  Eigen::Map<RowMajor4>(values.data()) = elimination.inverse;
  return FromValues(values);
}

CVelmarMatrix Transpose(const CVelmarMatrix& m) {
  std::array<double, 16> values{};
  Eigen::Map<RowMajor4>(values.data()) =
      Eigen::Map<const RowMajor4>(m.GetValues().data()).transpose();
  return FromValues(values);
}

double Determinant(const CVelmarMatrix& m) {
  const Elimination elimination = Eliminate(m.GetValues());
  if (elimination.rank < 4) {
    return 0.0;
  }
  const double determinant = 1.0 / elimination.reciprocalProduct;
  return (elimination.swapCount % 2 == 0) ? determinant : -determinant;
}

bool IsIdentity(const CVelmarMatrix& m, double tolerance) {
  if (!(tolerance >= 0.0)) {
    return false;
  }
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      const double expected = (r == c) ? 1.0 : 0.0;
      // Written as "not within" so that NaN entries fail the test.
      if (!(std::fabs(m.Get(r, c) - expected) <= tolerance)) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace Velmar
