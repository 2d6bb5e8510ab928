#pragma once

#include <string>

namespace Velmar {

// Tells the texture images that cut their faces out: those with pixels that are not fully
// opaque (fences, leaves, cut-out people).
class CVelmarTextureTransparency {
 public:
  // Whether the image file at path (UTF-8) has a pixel whose alpha is below full opacity. False
  // for a file that cannot be read or decoded, and for formats without alpha (JPEG).
  static bool HasTransparentPixels(const std::string& path);
};

}  // namespace Velmar
