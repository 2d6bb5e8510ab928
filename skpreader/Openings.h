#pragma once

// Openings that glued components cut in faces: SketchUp keeps the face whole
// in the file and leaves the hole to the component's behaviour.

#include <span>
#include <utility>
#include <vector>

#include "skpreader/Model.h"

namespace skp {

// The closed loops that segments in z = 0 form, each in order, but for those
// inside another (a frame draws its inner outline too); none unless every
// end meets exactly one other.
std::vector<std::vector<Vec3>> ChainOutlines(std::span<const std::pair<Vec3, Vec3>> segments);

// Adds each glued, cutting instance's placed outline as a hole of its face,
// where the outline lies in the face's plane and inside its outer ring and
// the face has no such hole yet.
void CutOpenings(Model& model);

}  // namespace skp
