#include "scene/CVelmarNormal.h"

#include "scene/CVelmarMatrix.h"

namespace Velmar {

void CVelmarNormal::Transform(const CVelmarMatrix& m) {
  m_point.TransformPoint(m);
  // The direction goes through the full point transform, including the division by |w|, and the
  // image of the origin is subtracted to drop the translation.
  CVelmar3DVertex tip = m_direction;
  tip.TransformPoint(m);
  CVelmar3DVertex origin;
  origin.TransformPoint(m);
  m_direction = Subtract(tip, origin);
  m_direction.Normalize();
}

}  // namespace Velmar
