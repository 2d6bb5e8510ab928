#pragma once

#include "scene/CVelmar3DVertex.h"
#include "scene/CVelmarMatrix.h"

namespace Velmar {

class CVelmarStream;

// Where a camera stands and how it is turned: an eye point, a unit viewing direction and a unit
// up vector. The up vector is perpendicular to the direction only after OrthogonalizeUp.
class CVelmarViewMatrix {
 public:
  CVelmarViewMatrix() = default;
  CVelmarViewMatrix(const CVelmarViewMatrix&) = default;
  CVelmarViewMatrix& operator=(const CVelmarViewMatrix&) = default;
  virtual ~CVelmarViewMatrix() = default;

  // Up, position, direction (vertex records each).
  virtual bool Write(CVelmarStream& stream) const;
  virtual bool Read(CVelmarStream& stream);

  // Stored normalised unless already of unit length within 1e-9. A zero vector ends as the
  // normalisation's fallback (0, 0.85, 0), see CVelmar3DVertex::Normalize.
  void SetUp(const CVelmar3DVertex& up);
  void SetDirection(const CVelmar3DVertex& direction);
  // Stored unchanged.
  void SetPosition(const CVelmar3DVertex& position) { m_position = position; }

  const CVelmar3DVertex& GetUp() const { return m_up; }
  const CVelmar3DVertex& GetDirection() const { return m_direction; }
  CVelmar3DVertex GetPosition() const { return m_position; }

  // World to camera: rows x, up, z (z = -direction, x = up x z), each with the translation that
  // moves the eye to the origin. A rotation only when up is perpendicular to the direction.
  CVelmarMatrix GetViewMatrix() const;
  // Camera to world: the inverse of GetViewMatrix.
  CVelmarMatrix GetCameraMatrix() const;
  // position + distance * direction.
  CVelmar3DVertex GetTargetPoint(double distance) const;

  // Looks from `eye` towards `target` with `up` stored as given; with `orthogonalize`, then makes
  // up perpendicular to the new direction, falling back on the previous direction as side hint
  // when up and the new direction are parallel.
  void LookAt(bool orthogonalize, const CVelmar3DVertex& eye, const CVelmar3DVertex& up,
              const CVelmar3DVertex& target);
  // Turns up into the plane perpendicular to the direction. `hint` replaces the direction in the
  // side-vector product when up and direction are parallel.
  void OrthogonalizeUp(const CVelmar3DVertex& hint);

 private:
  CVelmar3DVertex m_up{0.0, 1.0, 0.0};
  CVelmar3DVertex m_position{0.0, 0.0, 1.0};
  CVelmar3DVertex m_direction{0.0, 0.0, -1.0};
};

// Whether |v| lies strictly between 0.999999999 and 1.000000001.
bool IsUnitLength(const CVelmar3DVertex& v);

}  // namespace Velmar
