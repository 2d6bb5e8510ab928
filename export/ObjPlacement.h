#pragma once

// How the OBJ writer places an object's points in the scene, inline for the loops over every
// point and corner. The values are the bits ApplyMatrix gives.

#include "geometry/CVelmarBasicTable.h"
#include "scene/CVelmar3DVertex.h"
#include "scene/CVelmarMatrix.h"

#include <array>

namespace Velmar {

class PointPlacement {
 public:
  explicit PointPlacement(const CVelmarMatrix& matrix)
      : m_matrix(matrix),
        m_kind(IsIdentity(matrix)             ? Kind::kUnchanged
               : IsAffine(matrix.GetValues()) ? Kind::kAffine
                                              : Kind::kGeneral) {}

  bool IsUnchanged() const { return m_kind == Kind::kUnchanged; }
  // No perspective part: the matrix's last row is (0, 0, 0, 1).
  bool IsAffine() const { return m_kind == Kind::kAffine; }
  const CVelmarMatrix& GetMatrix() const { return m_matrix; }

  // The point placed: as stored within the identity's tolerance, else through the matrix. In an
  // affine matrix ApplyMatrix's w is exactly 1 for every finite point, so its sums alone give
  // the same bits; a point that is not finite is not finite either way.
  CVelmarPoint3 Place(CVelmarPoint3 point) const {
    switch (m_kind) {
      case Kind::kUnchanged:
        return point;
      case Kind::kAffine: {
        const std::array<double, 16>& v = m_matrix.GetValues();
        return {v[0] * point.x + v[1] * point.y + v[2] * point.z + v[3],
                v[4] * point.x + v[5] * point.y + v[6] * point.z + v[7],
                v[8] * point.x + v[9] * point.y + v[10] * point.z + v[11]};
      }
      case Kind::kGeneral:
        break;
    }
    ApplyMatrix(m_matrix, point.x, point.y, point.z);
    return point;
  }

 private:
  enum class Kind { kUnchanged, kAffine, kGeneral };
  static bool IsAffine(const std::array<double, 16>& v) {
    return v[12] == 0.0 && v[13] == 0.0 && v[14] == 0.0 && v[15] == 1.0;
  }
  CVelmarMatrix m_matrix;
  Kind m_kind;
};

}  // namespace Velmar
