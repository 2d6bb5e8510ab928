#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "skpreader/Model.h"

namespace skp {

// A triangulated face: every ring point once, triangles of 1-based point
// numbers. A negative corner marks the edge that follows it as a diagonal
// of the triangulation rather than a boundary edge.
struct FaceMesh {
  std::vector<Vec3> points;
  std::vector<std::array<std::int32_t, 3>> triangles;
  // Whether the GLU tessellator made it (holes, concave or odd rings), which costs far more
  // than the fan of a convex ring.
  bool isTessellated = false;
};

// Triangulates a face of definition with its holes, counter-clockwise around its normal.
// Overlapping holes are united; concave, collinear and self-touching rings
// are handled by the GLU tessellator, which may add points where rings
// cross. Triangles without area (collinear corners) are left out; a face
// that gives no triangles (no area) yields an empty mesh.
FaceMesh TriangulateFace(const Definition& definition, const Face& face);
// The same into mesh, whose vectors keep their storage: a caller meshing face after face with
// one mesh allocates nothing on the common path.
void TriangulateFace(const Definition& definition, const Face& face, FaceMesh& mesh);

// The triangles TriangulateFace gives a face of one strictly convex ring (a
// fan of its corners), found without making them; nothing for every other
// face, which the tessellator triangulates.
std::optional<std::size_t> CountFanTriangles(const Definition& definition, const Face& face);

// The face's 2D texture frame: horizontal faces use +X/+Y (-X/+Y when
// facing down), others the horizontal in-plane axis and the one above it.
struct TextureFrame {
  Vec3 uAxis;
  Vec3 vAxis;
};
TextureFrame GetTextureFrame(const Vec3& normal);

// The frame a side's placement refers to: for a projected texture that of the plane it was
// projected from (the face is seen along that plane's normal), else the face's own frame.
TextureFrame GetSideFrame(const TextureFrame& faceFrame, const TexturePlacement* placement);

// The texture coordinate of point p on a side. placement: that side's, or
// null for the default projection; width, height: the texture's applied
// size in inches (values that are not positive count as 1).
Vec2 ComputeUV(const Vec3& p, const TextureFrame& frame, const TexturePlacement* placement,
               double width, double height);

}  // namespace skp
