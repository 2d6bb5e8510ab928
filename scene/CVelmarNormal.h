#pragma once

#include "scene/CVelmar3DVertex.h"

namespace Velmar {

class CVelmarMatrix;
class CVelmarStream;

// A point with a direction, e.g. a control point of a curve.
class CVelmarNormal {
 public:
  CVelmarNormal() = default;
  CVelmarNormal(const CVelmar3DVertex& point, const CVelmar3DVertex& direction)
      : m_point(point), m_direction(direction) {}
  CVelmarNormal(const CVelmarNormal&) = default;
  CVelmarNormal& operator=(const CVelmarNormal&) = default;
  virtual ~CVelmarNormal() = default;

  const CVelmar3DVertex& GetPoint() const { return m_point; }
  const CVelmar3DVertex& GetDirection() const { return m_direction; }
  void SetPoint(const CVelmar3DVertex& point) { m_point = point; }
  void SetDirection(const CVelmar3DVertex& direction) { m_direction = direction; }

  // Point, then direction (vertex records).
  virtual bool Write(CVelmarStream& stream) const;
  virtual bool Read(CVelmarStream& stream);
  // Moves the point by m and turns the direction with m (translation removed), then normalises
  // the direction (see CVelmar3DVertex::Normalize for degenerate results).
  virtual void Transform(const CVelmarMatrix& m);

 private:
  CVelmar3DVertex m_point;
  CVelmar3DVertex m_direction{0.0, 0.0, 1.0};
};

}  // namespace Velmar
