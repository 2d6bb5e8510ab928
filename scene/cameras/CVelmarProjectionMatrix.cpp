/*
 * Streams projection values in a fixed order; flag and matrix are not streamed, so they keep their
 * values across Write and Read.
 */
#include "scene/cameras/CVelmarProjectionMatrix.h"

#include "scene/CVelmarStream.h"

namespace Velmar {

bool CVelmarProjectionMatrix::Write(CVelmarStream& stream) const {
  for (double value : window) {
    if (!stream.WriteDouble(value)) {
      return false;
    }
  }
  return stream.WriteDouble(aspectRatio) && stream.WriteDouble(fieldOfView) &&
         stream.WriteInt(projectionKind);
}

bool CVelmarProjectionMatrix::Read(CVelmarStream& stream) {
  for (double& value : window) {
    // A failed value stops reading and leaves earlier values already replaced.
    if (!stream.ReadDouble(value)) {
      return false;
    }
  }
  return stream.ReadDouble(aspectRatio) && stream.ReadDouble(fieldOfView) &&
         stream.ReadInt(projectionKind);
}

}  // namespace Velmar
