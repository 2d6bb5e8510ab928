#pragma once

#include "scene/CVelmarMatrix.h"

#include <array>
#include <cstdint>

namespace Velmar {

class CVelmarStream;

// The projection values of a camera. Only the field of view and the aspect ratio have a meaning
// in this system; the other values are stored, copied and (except flag and matrix) streamed.
class CVelmarProjectionMatrix {
 public:
  CVelmarProjectionMatrix() = default;
  CVelmarProjectionMatrix(const CVelmarProjectionMatrix&) = default;
  CVelmarProjectionMatrix& operator=(const CVelmarProjectionMatrix&) = default;
  virtual ~CVelmarProjectionMatrix() = default;

  // The four window values, aspect ratio, field of view, projection kind.
  virtual bool Write(CVelmarStream& stream) const;
  virtual bool Read(CVelmarStream& stream);

  std::int32_t projectionKind = 0;
  std::array<double, 4> window = {-1.0, 1.0, 1.0, -1.0};
  // Width over height.
  double aspectRatio = 4.0 / 3.0;
  // In degrees.
  double fieldOfView = 45.0;
  std::uint8_t flag = 0;
  CVelmarMatrix matrix;
};

}  // namespace Velmar
