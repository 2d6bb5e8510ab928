#pragma once

namespace Velmar {

// One texture coordinate of a mesh corner.
struct CVelmarTextureCoordinate {
  double u = 0.0;
  double v = 0.0;

  bool operator==(const CVelmarTextureCoordinate&) const = default;
};

}  // namespace Velmar
