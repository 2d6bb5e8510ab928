/*
 * Streams a camera value in the current or the older point-based form and aims it at a target,
 * keeping the target distance in step with the view.
 */
#include "scene/cameras/CVelmarBasicCamera.h"

#include "scene/CVelmarContext.h"
#include "scene/CVelmarStream.h"

namespace Velmar {

bool ReadLegacyView(CVelmarStream& stream, CVelmarViewMatrix& view, double& targetDistance) {
  CVelmar3DVertex up;
  CVelmar3DVertex position;
  CVelmar3DVertex target;
  if (!ReadVertex(stream, up) || !ReadVertex(stream, position) || !ReadVertex(stream, target)) {
    return false;
  }
  // View and distance change only after all three points are read, so a failed read leaves them
  // untouched.
  view.SetUp(up);
  view.SetPosition(position);
  // Example: position (0, 0, 1) and target (0, 0, -2) give distance 3 and direction (0, 0, -1).
  CVelmar3DVertex direction = Subtract(target, position);
  targetDistance = direction.Length();
  direction.Normalize();
  view.SetDirection(direction);
  return true;
}

bool CVelmarBasicCamera::Write(CVelmarStream& stream) const {
  return m_view.Write(stream) && m_projection.Write(stream) && stream.WriteDouble(m_targetDistance);
}

bool CVelmarBasicCamera::Read(CVelmarStream& stream) {
  if (CVelmarContext::Instance().GetReadVersion() <= kLastLegacyCameraVersion) {
    return ReadLegacyView(stream, m_view, m_targetDistance) && m_projection.Read(stream);
  }
  return m_view.Read(stream) && m_projection.Read(stream) && stream.ReadDouble(m_targetDistance);
}

void CVelmarBasicCamera::LookAt(bool orthogonalize, const CVelmar3DVertex& target,
                                const CVelmar3DVertex& eye) {
  // The distance is taken before the view moves; the view's LookAt takes the eye before the
  // target, the reverse of this method.
  m_targetDistance = Subtract(target, eye).Length();
  const CVelmar3DVertex up = m_view.GetUp();
  m_view.LookAt(orthogonalize, eye, up, target);
}

}  // namespace Velmar
