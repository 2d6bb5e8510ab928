#pragma once

#include "scene/CVelmarReferenced.h"
#include "scene/cameras/CVelmarProjectionMatrix.h"
#include "scene/cameras/CVelmarViewMatrix.h"

namespace Velmar {

class CVelmarStream;

// A camera as a plain value, on which camera geometry is worked out before it is transferred to
// a camera node (CVelmarCamera::SetFromBasicCamera).
class CVelmarBasicCamera : public CVelmarReferenced {
 public:
  CVelmarBasicCamera() = default;

  // View record, projection record, target distance. Reading data of version 10010 or older
  // takes the older form: up, position and target as points, then the projection record; the
  // direction and target distance are derived from position and target.
  virtual bool Write(CVelmarStream& stream) const;
  virtual bool Read(CVelmarStream& stream);

  void SetPosition(const CVelmar3DVertex& position) { m_view.SetPosition(position); }
  void SetUp(const CVelmar3DVertex& up) { m_view.SetUp(up); }
  void SetDirection(const CVelmar3DVertex& direction) { m_view.SetDirection(direction); }
  CVelmar3DVertex GetPosition() const { return m_view.GetPosition(); }
  CVelmarMatrix GetCameraMatrix() const { return m_view.GetCameraMatrix(); }

  // Looks from `eye` at `target` with the current up vector; the target distance becomes
  // |target - eye|. See CVelmarViewMatrix::LookAt for `orthogonalize`.
  void LookAt(bool orthogonalize, const CVelmar3DVertex& target, const CVelmar3DVertex& eye);

  CVelmarViewMatrix& GetView() { return m_view; }
  const CVelmarViewMatrix& GetView() const { return m_view; }
  CVelmarProjectionMatrix& GetProjection() { return m_projection; }
  const CVelmarProjectionMatrix& GetProjection() const { return m_projection; }
  double GetTargetDistance() const { return m_targetDistance; }
  void SetTargetDistance(double distance) { m_targetDistance = distance; }

 private:
  CVelmarViewMatrix m_view;
  CVelmarProjectionMatrix m_projection;
  double m_targetDistance = 1.0;
};

// The last format version in which cameras were stored as up, position and target points.
inline constexpr int kLastLegacyCameraVersion = 10010;

// Reads the up, position and target points of the older camera form into `view` (direction from
// position to target, normalised) and returns the target distance through `targetDistance`.
bool ReadLegacyView(CVelmarStream& stream, CVelmarViewMatrix& view, double& targetDistance);

}  // namespace Velmar
