#pragma once

#include <vector>

#include "skpreader/Model.h"

namespace skp {

// The normals that SketchUp shades the corners of a definition's faces with: at each corner, the
// average of the normals of the faces that meet there across smooth edges, weighted by each
// face's angle at the corner; the face's own normal where no smooth edge joins it to another.
// A neighbour wound the other way (its front on this face's back) counts with its back's normal,
// so the front of a surface is shaded with fronts only.
//
// Returns one normal per entry of definition.points (the ring points, so one per corner of a
// face), or an empty list when the definition has no smooth edge that two of its faces share.
// The edges must have been read (ReadOptions::readEdges). Faces are joined where their ring
// points and an edge's ends have the same coordinates, as both parsers write them.
std::vector<Vec3> ComputeCornerNormals(const Definition& definition);

}  // namespace skp
