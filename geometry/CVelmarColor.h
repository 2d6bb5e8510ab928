#pragma once

namespace Velmar {

// An RGBA colour, each component in 0 to 1. The storage behind colour data
// members (type code 2) of materials and lights.
struct CVelmarColor {
  double red = 0.0;
  double green = 0.0;
  double blue = 0.0;
  double alpha = 1.0;

  bool operator==(const CVelmarColor&) const = default;
};

}  // namespace Velmar
