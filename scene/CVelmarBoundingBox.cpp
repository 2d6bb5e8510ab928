/*
 * Keeps axis-aligned boxes as min and max plus a cache of eight corner points, and maps lists of
 * boxes through matrices. Unite and Extend grow min and max, but only Unite refreshes the corners,
 * so a box built with Extend needs UpdateCorners before TransformBoxes. TransformBoxes maps the
 * cached corners and then rebuilds min and max from them.
 */
#include "scene/CVelmarBoundingBox.h"

#include "scene/CVelmarMatrix.h"
#include "scene/CVelmarTransform.h"

#include <algorithm>
#include <limits>

namespace Velmar {

namespace {

// min + (max - min) * 0.5 overflows in double for the empty box (max - min is about -3.6e308).
// long double has a wider exponent range on x86; where it has not, halving before subtracting
// gives a finite result.
double Center(double minimum, double maximum) {
  // Example: min 2, max 6 gives 2 + 4 * 0.5 = 4; the empty box gives 0 on each axis.
  if constexpr (std::numeric_limits<long double>::max_exponent >
                std::numeric_limits<double>::max_exponent) {
    const long double low = minimum;
    const long double high = maximum;
    return static_cast<double>(low + (high - low) * 0.5L);
  } else {
    return minimum + (maximum * 0.5 - minimum * 0.5);
  }
}

}  // namespace

void CVelmarBoundingBox::Unite(const CVelmarBoundingBox& other) {
  if (!other.isValid) {
    return;
  }
  minimum = {std::min(minimum.GetX(), other.minimum.GetX()),
             std::min(minimum.GetY(), other.minimum.GetY()),
             std::min(minimum.GetZ(), other.minimum.GetZ())};
  maximum = {std::max(maximum.GetX(), other.maximum.GetX()),
             std::max(maximum.GetY(), other.maximum.GetY()),
             std::max(maximum.GetZ(), other.maximum.GetZ())};
  UpdateCorners();
}

void CVelmarBoundingBox::Extend(const CVelmar3DVertex& p) {
  minimum = {std::min(minimum.GetX(), p.GetX()), std::min(minimum.GetY(), p.GetY()),
             std::min(minimum.GetZ(), p.GetZ())};
  maximum = {std::max(maximum.GetX(), p.GetX()), std::max(maximum.GetY(), p.GetY()),
             std::max(maximum.GetZ(), p.GetZ())};
}

void CVelmarBoundingBox::UpdateCorners() {
  for (std::size_t i = 0; i < corners.size(); ++i) {
    // Example: i = 5 (bits 0 and 2 set) gives (max x, min y, max z); i = 0 is min itself and i = 7
    // is max.
    corners[i] = {(i & 1U) ? maximum.GetX() : minimum.GetX(),
                  (i & 2U) ? maximum.GetY() : minimum.GetY(),
                  (i & 4U) ? maximum.GetZ() : minimum.GetZ()};
  }
}

CVelmar3DVertex CVelmarBoundingBox::GetCenter() const {
  return {Center(minimum.GetX(), maximum.GetX()), Center(minimum.GetY(), maximum.GetY()),
          Center(minimum.GetZ(), maximum.GetZ())};
}

void TransformBoxes(std::vector<CVelmarBoundingBox>& boxes, std::size_t start,
                    const CVelmarMatrix& m) {
  // Tested once for the whole list; an identity matrix leaves both corners and extents as they
  // are.
  if (IsIdentity(m)) {
    return;
  }
  for (std::size_t b = start; b < boxes.size(); ++b) {
    CVelmarBoundingBox& box = boxes[b];
    // The corners are overwritten in place, so afterwards they hold the mapped points rather than
    // the corners of the new min and max.
    for (CVelmar3DVertex& corner : box.corners) {
      corner.TransformPoint(m);
    }
    const CVelmar3DVertex& first = box.corners[0];
    // Seeding from corner 0 rather than from the empty-box limits makes the extent exactly that of
    // the eight mapped points.
    double low[3] = {first.GetX(), first.GetY(), first.GetZ()};
    double high[3] = {first.GetX(), first.GetY(), first.GetZ()};
    for (const CVelmar3DVertex& corner : box.corners) {
      const double values[3] = {corner.GetX(), corner.GetY(), corner.GetZ()};
      for (int axis = 0; axis < 3; ++axis) {
        low[axis] = std::min(low[axis], values[axis]);
        high[axis] = std::max(high[axis], values[axis]);
      }
    }
    box.minimum = {low[0], low[1], low[2]};
    box.maximum = {high[0], high[1], high[2]};
  }
}

void TransformBoxes(std::vector<CVelmarBoundingBox>& boxes, std::size_t start,
                    const CVelmarTransform* transform) {
  if (transform != nullptr) {
    TransformBoxes(boxes, start, transform->GetMatrix());
  }
}

}  // namespace Velmar
