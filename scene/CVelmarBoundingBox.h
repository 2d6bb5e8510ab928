#pragma once

#include "scene/CVelmar3DVertex.h"

#include <array>
#include <cstddef>
#include <vector>

namespace Velmar {

class CVelmarMatrix;
class CVelmarTransform;

// Corners of the empty box: just inside the double range, so that any point extends them.
inline constexpr double kEmptyBoxLimit = 1.79769313e+308;

// An axis-aligned box. The corners are a cache of min and max (see UpdateCorners) that
// TransformBoxes maps along with the box.
struct CVelmarBoundingBox {
  // Enlarges min and max to cover other; does nothing when other is not valid. Keeps this box's
  // valid flag and refreshes the corners.
  void Unite(const CVelmarBoundingBox& other);
  // Enlarges min and max to cover p. Neither the corners nor the valid flag change.
  void Extend(const CVelmar3DVertex& p);
  // Sets the corners from min and max: corner i takes max x when bit 0 of i is set, max y for
  // bit 1 and max z for bit 2, the minimum otherwise.
  void UpdateCorners();
  // min + (max - min) / 2 per axis, computed without overflow: the empty box gives (0, 0, 0).
  CVelmar3DVertex GetCenter() const;

  bool isValid = false;
  CVelmar3DVertex minimum{kEmptyBoxLimit, kEmptyBoxLimit, kEmptyBoxLimit};
  CVelmar3DVertex maximum{-kEmptyBoxLimit, -kEmptyBoxLimit, -kEmptyBoxLimit};
  std::array<CVelmar3DVertex, 8> corners{};
};

// Maps the 8 corners of every box from position start on by m and resets each box's min and
// max to the extent of its mapped corners. Nothing happens when m is the identity within
// kIdentityTolerance or start is past the end.
void TransformBoxes(std::vector<CVelmarBoundingBox>& boxes, std::size_t start,
                    const CVelmarMatrix& m);
// The same with the transform's matrix; nothing happens when transform is null.
void TransformBoxes(std::vector<CVelmarBoundingBox>& boxes, std::size_t start,
                    const CVelmarTransform* transform);

}  // namespace Velmar
