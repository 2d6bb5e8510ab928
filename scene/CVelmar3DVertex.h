#pragma once

#include "scene/CVelmarDataMembersManager.h"

namespace Velmar {

class CVelmarMatrix;

// A point or vector of three doubles, shown as the data members "X", "Y" and "Z". Has no name
// storage.
class CVelmar3DVertex : public CVelmarDataMembersManager {
 public:
  CVelmar3DVertex() : CVelmar3DVertex(0.0, 0.0, 0.0) {}
  CVelmar3DVertex(double x, double y, double z)
      : CVelmarDataMembersManager(NameStorage::kNone), m_x(x), m_y(y), m_z(z) {}
  CVelmar3DVertex(const CVelmar3DVertex& other) = default;
  CVelmar3DVertex& operator=(const CVelmar3DVertex& other) = default;
  ~CVelmar3DVertex() override = default;

  // x, y, z; no base record.
  bool Write(CVelmarStream& stream) override;
  bool Read(CVelmarStream& stream) override;
  // Members 0 to 2 are "X", "Y", "Z" (type code 16, storage the coordinate); the count is 3.
  void* GetDataMember(int index, int& typeCode, CVelmarString& memberName, bool flag) override;

  double GetX() const { return m_x; }
  double GetY() const { return m_y; }
  double GetZ() const { return m_z; }

  // Robust Euclidean length: never overflows for finite components; 0 when all components are 0.
  // A component that is not finite gives infinity or NaN, or 0 when x is NaN.
  double Length() const;

  // Scales the vector to unit length. A vector shorter than 1e-9 is rescaled by almost 1e9 up to
  // ten times; if it is still too short (a zero or NaN vector), or a component is infinite, it
  // becomes (0, 0.85, 0), which callers recognise as "no direction" by its length below 0.9.
  void Normalize();

  // Replaces the point by m * (x, y, z, 1) divided by |w|, where w below 1e-9 in magnitude counts
  // as 1. An identity m (within kIdentityTolerance) leaves the point untouched.
  void TransformPoint(const CVelmarMatrix& m);
  // The same without the identity test, for loops that made it once for all their points.
  void ApplyMatrix(const CVelmarMatrix& m);

  // Exact comparison of the coordinates.
  bool operator==(const CVelmar3DVertex& other) const {
    return m_x == other.m_x && m_y == other.m_y && m_z == other.m_z;
  }

 private:
  double m_x = 0.0;
  double m_y = 0.0;
  double m_z = 0.0;
};

// The arithmetic of CVelmar3DVertex::ApplyMatrix on plain coordinates, in place, for loops over
// many points that need no vertex objects.
void ApplyMatrix(const CVelmarMatrix& m, double& x, double& y, double& z);

// a - b.
CVelmar3DVertex Subtract(const CVelmar3DVertex& a, const CVelmar3DVertex& b);
// a + b.
CVelmar3DVertex Add(const CVelmar3DVertex& a, const CVelmar3DVertex& b);
// s * a.
// Length of (x, y, z) without overflow for huge components; its last bit
// matches the reference matrix library.
double RobustLength(double x, double y, double z);
CVelmar3DVertex Scale(double s, const CVelmar3DVertex& a);
// Right-handed cross product a x b.
CVelmar3DVertex Cross(const CVelmar3DVertex& a, const CVelmar3DVertex& b);

}  // namespace Velmar
