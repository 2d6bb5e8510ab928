#include "scene/cameras/CVelmarViewMatrix.h"

#include "scene/CVelmarStream.h"

#include <array>
#include <cmath>

namespace Velmar {

namespace {

constexpr double kUnitLow = 0.999999999;
constexpr double kUnitHigh = 1.000000001;
constexpr double kMinimumLength = 1e-9;

double Dot(const CVelmar3DVertex& a, const CVelmar3DVertex& b) {
  return a.GetX() * b.GetX() + a.GetY() * b.GetY() + a.GetZ() * b.GetZ();
}

CVelmar3DVertex NormalizedUnlessUnit(CVelmar3DVertex v) {
  if (!IsUnitLength(v)) {
    v.Normalize();
  }
  return v;
}

// A side vector for a direction that the up vector and the hint are both parallel to: the
// direction crossed with the coordinate axis it is least aligned with, which is never parallel.
CVelmar3DVertex AnySide(const CVelmar3DVertex& direction) {
  const double x = std::fabs(direction.GetX());
  const double y = std::fabs(direction.GetY());
  const double z = std::fabs(direction.GetZ());
  CVelmar3DVertex axis(0.0, 0.0, 1.0);
  if (x <= y && x <= z) {
    axis = CVelmar3DVertex(1.0, 0.0, 0.0);
  } else if (y <= z) {
    axis = CVelmar3DVertex(0.0, 1.0, 0.0);
  }
  return Cross(direction, axis);
}

}  // namespace

bool IsUnitLength(const CVelmar3DVertex& v) {
  const double length = v.Length();
  return length > kUnitLow && length < kUnitHigh;
}

bool CVelmarViewMatrix::Write(CVelmarStream& stream) const {
  return WriteVertex(stream, m_up) && WriteVertex(stream, m_position) &&
         WriteVertex(stream, m_direction);
}

bool CVelmarViewMatrix::Read(CVelmarStream& stream) {
  return ReadVertex(stream, m_up) && ReadVertex(stream, m_position) &&
         ReadVertex(stream, m_direction);
}

void CVelmarViewMatrix::SetUp(const CVelmar3DVertex& up) {
  m_up = NormalizedUnlessUnit(up);
}

void CVelmarViewMatrix::SetDirection(const CVelmar3DVertex& direction) {
  m_direction = NormalizedUnlessUnit(direction);
}

CVelmarMatrix CVelmarViewMatrix::GetViewMatrix() const {
  const CVelmar3DVertex z = Scale(-1.0, m_direction);
  const CVelmar3DVertex x = Cross(m_up, z);
  const std::array<const CVelmar3DVertex*, 3> rows = {&x, &m_up, &z};
  CVelmarMatrix view;
  for (int row = 0; row < 3; ++row) {
    const CVelmar3DVertex& axis = *rows[static_cast<std::size_t>(row)];
    view.Set(row, 0, axis.GetX());
    view.Set(row, 1, axis.GetY());
    view.Set(row, 2, axis.GetZ());
    view.Set(row, 3, -Dot(axis, m_position));
  }
  return view;
}

CVelmarMatrix CVelmarViewMatrix::GetCameraMatrix() const {
  return Inverse(GetViewMatrix());
}

CVelmar3DVertex CVelmarViewMatrix::GetTargetPoint(double distance) const {
  return Add(m_position, Scale(distance, m_direction));
}

void CVelmarViewMatrix::LookAt(bool orthogonalize, const CVelmar3DVertex& eye,
                               const CVelmar3DVertex& up, const CVelmar3DVertex& target) {
  const CVelmar3DVertex hint = m_direction;
  m_direction = Subtract(target, eye);
  m_direction.Normalize();
  m_position = eye;
  m_up = up;
  if (orthogonalize) {
    OrthogonalizeUp(hint);
  }
}

void CVelmarViewMatrix::OrthogonalizeUp(const CVelmar3DVertex& hint) {
  // Up and direction are unit vectors here, so |dot| near 1 means parallel. The opposite case
  // (looking straight against up) degenerates the same way and takes the same fallback.
  const double alignment = std::fabs(Dot(m_direction, m_up));
  CVelmar3DVertex side = (alignment > kUnitLow && alignment < kUnitHigh) ? Cross(hint, m_up)
                                                                         : Cross(m_direction, m_up);
  if (side.Length() < kMinimumLength) {
    // The hint was parallel to up as well: any side vector keeps the camera non-degenerate.
    side = AnySide(m_direction);
  }
  side = NormalizedUnlessUnit(side);
  m_up = NormalizedUnlessUnit(Cross(side, m_direction));
}

}  // namespace Velmar
