#pragma once

#include <cstddef>
#include <vector>

#include "skpreader/Model.h"

namespace skpsample {

// A PNG checkerboard of size x size pixels in 8 x 8 squares.
std::vector<std::byte> MakeCheckerPng(int size);

// A face from its outer ring (counter-clockwise around normal).
skp::Face MakeFace(std::vector<skp::Vec3> outer, const skp::Vec3& normal,
                   skp::ModelIndex frontMaterial = skp::kNone);

// The six faces of an axis-aligned box, normals outwards.
std::vector<skp::Face> MakeBox(const skp::Vec3& minimum, const skp::Vec3& maximum,
                               skp::ModelIndex material);

// The project's sample model: a box textured with a generated checker image
// at the origin, and a component (a plate with a square hole) placed twice.
skp::Model MakeSampleModel();

}  // namespace skpsample
