#include "geometry/CVelmarNormalMesh.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>

namespace Velmar {

namespace {

bool UnitizeFloat(CVelmarFloat3& v) {
  const double d = RobustLength(v[0], v[1], v[2]);
  if (!(d > 0.0)) {
    return false;
  }
  for (float& c : v) {
    c = static_cast<float>(static_cast<double>(c) / d);
  }
  return true;
}

}  // namespace

bool UnitizeDouble(std::array<double, 3>& v) {
  double d = RobustLength(v[0], v[1], v[2]);
  if (std::isfinite(d) && d > DBL_MIN) {
    for (double& c : v) {
      c /= d;
    }
    return true;
  }
  if (d > 0.0 && std::isfinite(d)) {
    // A subnormal vector: scale it into the normal range first.
    std::array<double, 3> scaled = v;
    for (double& c : scaled) {
      c *= 8.98846567431158e307;
    }
    d = RobustLength(scaled[0], scaled[1], scaled[2]);
    if (std::isfinite(d) && d > DBL_MIN) {
      for (std::size_t i = 0; i < 3; ++i) {
        v[i] = scaled[i] / d;
      }
      return true;
    }
  }
  v = {0.0, 0.0, 0.0};
  return false;
}

bool CVelmarNormalMesh::IsValidFace(const Face& face, int vertexCount) {
  for (int index : face.vi) {
    if (index < 0 || index >= vertexCount) {
      return false;
    }
  }
  const auto& vi = face.vi;
  if (vi[0] == vi[1] || vi[0] == vi[2] || vi[1] == vi[2]) {
    return false;
  }
  return face.IsTriangle() || (vi[3] != vi[0] && vi[3] != vi[1]);
}

bool CVelmarNormalMesh::CombineIdenticalVertices() {
  const std::size_t count = vertices.size();
  if (count == 0) {
    return false;
  }
  const bool hasNormals = normals.size() == count;

  // Each key component becomes an unsigned number with the same order as the float, so the
  // sort compares plain integers: -0 is turned into +0 first, and NaN sorts below everything
  // and equals any other NaN (the reference leaves NaN undefined; we only stay well-behaved).
  auto sortable = [](float value) -> std::uint32_t {
    if (std::isnan(value)) {
      return 0;
    }
    const auto bits = std::bit_cast<std::uint32_t>(value + 0.0f);
    return (bits & 0x80000000u) != 0 ? ~bits : (bits | 0x80000000u);
  };
  struct Entry {
    std::array<std::uint32_t, 6> key;
    std::uint32_t index;
  };
  std::vector<Entry> order(count);
  for (std::size_t i = 0; i < count; ++i) {
    Entry& entry = order[i];
    entry.index = static_cast<std::uint32_t>(i);
    for (std::size_t c = 0; c < 3; ++c) {
      entry.key[c] = sortable(vertices[i][c]);
      entry.key[c + 3] = hasNormals ? sortable(normals[i][c]) : 0;
    }
  }
  // Descending order of (x, y, z, nx, ny, nz).
  std::sort(order.begin(), order.end(),
            [](const Entry& a, const Entry& b) { return a.key > b.key; });

  // Each run of equal keys becomes one vertex, numbered by its rank in the descending order.
  std::vector<int> newIndex(count);
  int groups = 0;
  for (std::size_t k = 0; k < count; ++k) {
    if (k > 0 && order[k - 1].key != order[k].key) {
      ++groups;
    }
    newIndex[order[k].index] = groups;
  }
  const auto newCount = static_cast<std::size_t>(groups) + 1;
  if (newCount == count) {
    return false;
  }

  // Members write in ascending old index, so the last duplicate wins; this only
  // shows in the sign of a zero.
  std::vector<CVelmarFloat3> newVertices(newCount);
  std::vector<CVelmarFloat3> newNormals(hasNormals ? newCount : 0);
  for (std::size_t i = 0; i < count; ++i) {
    const auto target = static_cast<std::size_t>(newIndex[i]);
    newVertices[target] = vertices[i];
    if (hasNormals) {
      newNormals[target] = normals[i];
    }
  }
  vertices = std::move(newVertices);
  normals = std::move(newNormals);
  for (Face& face : faces) {
    for (int& index : face.vi) {
      index = newIndex[static_cast<std::size_t>(index)];
    }
  }
  return true;
}

bool CVelmarNormalMesh::ComputeFaceNormals() {
  faceNormals.clear();
  if (faces.empty()) {
    return false;
  }
  faceNormals.reserve(faces.size());
  for (const Face& face : faces) {
    const auto& p0 = vertices[static_cast<std::size_t>(face.vi[0])];
    const auto& p1 = vertices[static_cast<std::size_t>(face.vi[1])];
    const auto& p2 = vertices[static_cast<std::size_t>(face.vi[2])];
    const auto& p3 = vertices[static_cast<std::size_t>(face.vi[3])];
    // The diagonals are subtracted in single precision, as float points give
    // float vectors; only the cross product and the scaling run in double.
    std::array<double, 3> a{};
    std::array<double, 3> b{};
    for (std::size_t c = 0; c < 3; ++c) {
      const float da = p2[c] - p0[c];
      const float db = p3[c] - p1[c];
      a[c] = da;
      b[c] = db;
    }
    std::array<double, 3> n{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                            a[0] * b[1] - a[1] * b[0]};
    UnitizeDouble(n);
    faceNormals.push_back(
        {static_cast<float>(n[0]), static_cast<float>(n[1]), static_cast<float>(n[2])});
  }
  return true;
}

bool CVelmarNormalMesh::ComputeVertexNormals() {
  if (faces.empty() || vertices.empty()) {
    return false;
  }
  if (faceNormals.size() != faces.size()) {
    ComputeFaceNormals();
  }
  const auto vertexCount = static_cast<int>(vertices.size());
  std::vector<CVelmarFloat3> sums(vertices.size(), CVelmarFloat3{0.0f, 0.0f, 0.0f});
  // Float addition is not associative: faces are added in decreasing index
  // order to match the reference bit for bit.
  for (std::size_t f = faces.size(); f-- > 0;) {
    const Face& face = faces[f];
    if (!IsValidFace(face, vertexCount)) {
      continue;
    }
    const int corners = face.IsTriangle() ? 3 : 4;
    for (int k = 0; k < corners; ++k) {
      auto& sum = sums[static_cast<std::size_t>(face.vi[static_cast<std::size_t>(k)])];
      for (std::size_t c = 0; c < 3; ++c) {
        sum[c] += faceNormals[f][c];
      }
    }
  }
  for (auto& sum : sums) {
    if (!UnitizeFloat(sum)) {
      sum = {0.0f, 0.0f, 1.0f};
    }
  }
  normals = std::move(sums);
  return true;
}

bool CVelmarNormalMesh::UnitizeVertexNormals() {
  if (vertices.empty() || normals.size() != vertices.size()) {
    return false;
  }
  bool allUnitized = true;
  for (auto& normal : normals) {
    std::array<double, 3> v{normal[0], normal[1], normal[2]};
    if (!UnitizeDouble(v)) {
      allUnitized = false;
    }
    normal = {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])};
  }
  return allUnitized;
}

std::vector<std::pair<int, CVelmarFloat3>> ComputeCornerNormals(
    std::span<const CVelmarFloat3> positions, std::span<const CVelmarFloat3> normals,
    std::span<const std::span<const int>> polygons) {
  const auto positionCount = static_cast<int>(positions.size());
  // Polygons that cannot become a face are left out; keptPolygons keeps the
  // face positions in step with the polygons that were kept.
  std::vector<std::size_t> keptPolygons;
  for (std::size_t p = 0; p < polygons.size(); ++p) {
    const auto& indices = polygons[p];
    if (indices.size() != 3 && indices.size() != 4) {
      continue;
    }
    const bool inRange = std::all_of(indices.begin(), indices.end(), [&](int index) {
      return index >= 0 && index < positionCount;
    });
    if (inRange) {
      keptPolygons.push_back(p);
    }
  }

  auto build = [&]() {
    CVelmarNormalMesh mesh;
    mesh.vertices.assign(positions.begin(), positions.end());
    if (normals.size() == positions.size()) {
      mesh.normals.assign(normals.begin(), normals.end());
    }
    mesh.faces.reserve(keptPolygons.size());
    for (std::size_t p : keptPolygons) {
      const auto& indices = polygons[p];
      CVelmarNormalMesh::Face face;
      face.vi = {indices[0], indices[1], indices[2], indices.size() == 4 ? indices[3] : indices[2]};
      mesh.faces.push_back(face);
    }
    return mesh;
  };

  CVelmarNormalMesh mesh = build();
  // The merge keeps every face; should that ever change, the uncombined mesh is
  // used so that faces stay aligned with the polygons they came from.
  if (mesh.CombineIdenticalVertices() && mesh.faces.size() != keptPolygons.size()) {
    mesh = build();
  }
  mesh.ComputeVertexNormals();
  mesh.UnitizeVertexNormals();

  std::vector<int> meshVertexOf(positions.size(), -1);
  for (std::size_t f = 0; f < keptPolygons.size(); ++f) {
    const auto& indices = polygons[keptPolygons[f]];
    for (std::size_t k = 0; k < indices.size(); ++k) {
      meshVertexOf[static_cast<std::size_t>(indices[k])] = mesh.faces[f].vi[k];
    }
  }
  std::vector<std::pair<int, CVelmarFloat3>> result;
  if (mesh.normals.size() != mesh.vertices.size()) {
    return result;
  }
  for (std::size_t i = 0; i < meshVertexOf.size(); ++i) {
    if (meshVertexOf[i] >= 0) {
      result.emplace_back(static_cast<int>(i),
                          mesh.normals[static_cast<std::size_t>(meshVertexOf[i])]);
    }
  }
  return result;
}

}  // namespace Velmar
