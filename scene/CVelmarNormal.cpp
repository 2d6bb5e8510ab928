#include "scene/CVelmarNormal.h"

#include "scene/CVelmarMatrix.h"
#include "scene/CVelmarStream.h"

namespace Velmar {

bool CVelmarNormal::Write(CVelmarStream& stream) const {
  return WriteVertex(stream, m_point) && WriteVertex(stream, m_direction);
}

bool CVelmarNormal::Read(CVelmarStream& stream) {
  return ReadVertex(stream, m_point) && ReadVertex(stream, m_direction);
}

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
