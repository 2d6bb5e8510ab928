#pragma once

#include "scene/CVelmar3DVertex.h"

#include <array>
#include <span>
#include <utility>
#include <vector>

namespace Velmar {

// Three single-precision coordinates: a mesh position or a direction.
using CVelmarFloat3 = std::array<float, 3>;

// A temporary single-precision mesh used only to compute smooth vertex normals.
//
// The arithmetic follows one well-known reference closely enough to reproduce its
// results bit for bit: identical corners are merged by exact float comparison,
// face normals come from the diagonals, and vertex normals are unweighted sums of
// unit face normals. Faces hold four indices; a face whose last two indices are
// equal is a triangle, any other face is a quad.
struct CVelmarNormalMesh {
  struct Face {
    std::array<int, 4> vi{};

    bool IsTriangle() const { return vi[2] == vi[3]; }
  };

  std::vector<CVelmarFloat3> vertices;
  // Per-vertex normals; taken into account only when as long as `vertices`.
  std::vector<CVelmarFloat3> normals;
  std::vector<Face> faces;
  std::vector<CVelmarFloat3> faceNormals;

  // Merges vertices with exactly equal positions (and equal normals when every
  // vertex has one); -0 equals +0. When anything merges, the vertices are
  // renumbered in descending order of (x, y, z, nx, ny, nz) and every face index
  // is rewritten; faces are never removed. Returns whether anything merged; an
  // empty mesh or one without duplicates is left untouched.
  // Precondition: every face index is in [0, vertices.size()).
  bool CombineIdenticalVertices();

  // One unit normal per face, (0, 0, 0) for a degenerate face. Returns false
  // (and clears the face normals) when there are no faces.
  // Precondition: every face index is in [0, vertices.size()).
  bool ComputeFaceNormals();

  // Replaces `normals` by smooth vertex normals; existing face normals are reused
  // when there is one per face. A vertex no valid face uses gets (0, 0, 1).
  // Returns false, changing nothing, when there are no faces or no vertices.
  bool ComputeVertexNormals();

  // Scales every vertex normal to unit length; one that cannot be scaled
  // becomes (0, 0, 0). Returns false when there are no vertex normals or when
  // any of them failed.
  bool UnitizeVertexNormals();

  // Whether the face's indices lie in [0, vertexCount) and its corners are
  // distinct (a triangle's repeated last index aside).
  static bool IsValidFace(const Face& face, int vertexCount);
};

// Divides the vector by its robust length. A zero, infinite or NaN vector
// becomes (0, 0, 0) and false is returned.
bool UnitizeDouble(std::array<double, 3>& v);

// Smooth normals for the corners of a polygon mesh held in parallel tables.
//
// positions and normals are index-parallel (normals shorter than positions are
// treated as absent). Every polygon lists table indices; polygons with three or
// four corners become mesh faces, others (and polygons with an index outside the
// position table) are left out. Identical corners (same position and normal) are
// merged first, so that a surface stored with separate corners is smoothed
// across its edges.
//
// Returns, in ascending table index, the normal of every table index that a kept
// polygon uses. Table indices no kept polygon uses are not in the result.
std::vector<std::pair<int, CVelmarFloat3>> ComputeCornerNormals(
    std::span<const CVelmarFloat3> positions, std::span<const CVelmarFloat3> normals,
    std::span<const std::span<const int>> polygons);

}  // namespace Velmar
