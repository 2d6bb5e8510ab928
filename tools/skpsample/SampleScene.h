#pragma once

#include <cstddef>
#include <vector>

#include "skpreader/Model.h"

namespace skpsample {

// A PNG checkerboard of size x size pixels in 8 x 8 squares.
std::vector<std::byte> MakeCheckerPng(int size);

// Adds a face to definition from its outer ring (counter-clockwise around
// normal) and its holes. Returns the face for further settings; the
// reference holds until the definition's faces change.
skp::Face& AddFace(skp::Definition& definition, const std::vector<skp::Vec3>& outer,
                   const skp::Vec3& normal, skp::ModelIndex frontMaterial = skp::kNone,
                   const std::vector<std::vector<skp::Vec3>>& holes = {});

// Adds the six faces of an axis-aligned box, normals outwards.
void AddBox(skp::Definition& definition, const skp::Vec3& minimum, const skp::Vec3& maximum,
            skp::ModelIndex material);

// The project's sample model: a box textured with a generated checker image
// at the origin, and a component (a plate with a square hole) placed twice.
skp::Model MakeSampleModel();

// One container holding `quads` unit squares side by side in a near-square
// grid, each its own face: 2 x quads triangles. quads >= 0.
skp::Model MakeGridModel(int quads);

// Placed components: the root places `rows` row definitions, each places its
// own cell definition 10 times, a cell is a grid of 500 unit squares; every
// row has its own definitions, so the file grows with the triangle count as
// real models do: 10 000 triangles per row. rows >= 0.
skp::Model MakeNestedModel(int rows);

}  // namespace skpsample
