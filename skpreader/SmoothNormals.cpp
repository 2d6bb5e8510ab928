#include "skpreader/SmoothNormals.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <unordered_map>
#include <unordered_set>

namespace skp {
namespace {

Vec3 Sub(const Vec3& a, const Vec3& b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec3 Cross(const Vec3& a, const Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Dot(const Vec3& a, const Vec3& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Coordinates compared bit for bit, with -0 taken as 0: the parsers copy a vertex's position into
// every ring and edge that uses it, so one vertex has one bit pattern.
struct PointKey {
  std::uint64_t x;
  std::uint64_t y;
  std::uint64_t z;
  bool operator==(const PointKey&) const = default;
};

std::uint64_t Bits(double value) {
  const double normalised = value + 0.0;
  std::uint64_t bits = 0;
  std::memcpy(&bits, &normalised, sizeof bits);
  return bits;
}

PointKey KeyOf(const Vec3& p) {
  return {Bits(p.x), Bits(p.y), Bits(p.z)};
}

struct PointKeyHash {
  std::size_t operator()(const PointKey& key) const {
    std::uint64_t h = key.x * 0x9E3779B97F4A7C15ULL;
    h ^= key.y + 0x7F4A7C159E3779B9ULL + (h << 6) + (h >> 2);
    h ^= key.z + 0x94D049BB133111EBULL + (h << 6) + (h >> 2);
    return static_cast<std::size_t>(h);
  }
};

std::uint64_t EdgeKey(std::uint32_t a, std::uint32_t b) {
  const std::uint32_t low = std::min(a, b);
  const std::uint32_t high = std::max(a, b);
  return (std::uint64_t{low} << 32) | high;
}

// Union-find over corners that also tracks whether two joined corners see each other's front or
// back: parity 1 between a corner and its parent means the faces are wound against each other.
class SideSets {
 public:
  explicit SideSets(std::size_t count) : m_parent(count), m_parity(count, 0) {
    for (std::size_t i = 0; i < count; ++i) {
      m_parent[i] = static_cast<std::uint32_t>(i);
    }
  }

  struct Root {
    std::uint32_t index;
    std::uint8_t parity;
  };

  Root Find(std::uint32_t corner) {
    // Two walks instead of recursion: chains can be as long as a large mesh.
    std::uint32_t root = corner;
    std::uint8_t parity = 0;
    while (m_parent[root] != root) {
      parity ^= m_parity[root];
      root = m_parent[root];
    }
    std::uint32_t node = corner;
    std::uint8_t toRoot = parity;
    while (m_parent[node] != root && node != root) {
      const std::uint32_t next = m_parent[node];
      const std::uint8_t step = m_parity[node];
      m_parent[node] = root;
      m_parity[node] = toRoot;
      toRoot ^= step;
      node = next;
    }
    return {root, parity};
  }

  // Joins a and b so that their parities differ by parity. A join that contradicts earlier ones
  // (a one-sided surface) is left out.
  void Join(std::uint32_t a, std::uint32_t b, std::uint8_t parity) {
    const Root ra = Find(a);
    const Root rb = Find(b);
    if (ra.index == rb.index) {
      return;
    }
    m_parent[rb.index] = ra.index;
    m_parity[rb.index] = static_cast<std::uint8_t>(ra.parity ^ rb.parity ^ parity);
  }

 private:
  std::vector<std::uint32_t> m_parent;
  std::vector<std::uint8_t> m_parity;
};

// One ring edge of a face that lies on a smooth edge: its two corners (indices into the
// definition's points, the corner at the lower vertex number first) and whether the face runs
// along it from the lower vertex to the higher one.
struct SmoothSide {
  std::uint64_t edge;
  std::uint32_t lowCorner;
  std::uint32_t highCorner;
  bool runsUp;
};

// Twice the signed area of a ring seen from normal (Newell's method).
double SignedArea(std::span<const Vec3> points, const Vec3& normal) {
  Vec3 sum;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const Vec3& a = points[i];
    const Vec3& b = points[(i + 1) % points.size()];
    sum.x += (a.y - b.y) * (a.z + b.z);
    sum.y += (a.z - b.z) * (a.x + b.x);
    sum.z += (a.x - b.x) * (a.y + b.y);
  }
  return Dot(sum, normal);
}

double CornerAngle(const Vec3& previous, const Vec3& point, const Vec3& next) {
  const Vec3 a = Sub(previous, point);
  const Vec3 b = Sub(next, point);
  const Vec3 c = Cross(a, b);
  const double angle = std::atan2(std::sqrt(Dot(c, c)), Dot(a, b));
  return std::isfinite(angle) ? angle : 0.0;
}

}  // namespace

std::vector<Vec3> ComputeCornerNormals(const Definition& definition) {
  if (std::none_of(definition.edges.begin(), definition.edges.end(),
                   [](const Edge& edge) { return edge.isSmooth; })) {
    return {};
  }
  const std::size_t cornerCount = definition.points.size();
  std::unordered_map<PointKey, std::uint32_t, PointKeyHash> vertices;
  vertices.reserve(cornerCount);
  std::vector<std::uint32_t> vertexOf(cornerCount);
  for (std::size_t i = 0; i < cornerCount; ++i) {
    const auto [entry, isNew] = vertices.try_emplace(KeyOf(definition.points[i]),
                                                     static_cast<std::uint32_t>(vertices.size()));
    vertexOf[i] = entry->second;
  }
  std::unordered_set<std::uint64_t> smoothEdges;
  for (const Edge& edge : definition.edges) {
    if (!edge.isSmooth) {
      continue;
    }
    const auto start = vertices.find(KeyOf(edge.start));
    const auto end = vertices.find(KeyOf(edge.end));
    if (start != vertices.end() && end != vertices.end() && start->second != end->second) {
      smoothEdges.insert(EdgeKey(start->second, end->second));
    }
  }
  if (smoothEdges.empty()) {
    return {};
  }

  // Each face's ring edges on smooth edges, in the direction the face runs along them: outer
  // rings counter-clockwise around the normal, holes the other way, whatever the file stored.
  std::vector<SmoothSide> sides;
  for (const Face& face : definition.faces) {
    const std::span<const Ring> rings = GetRings(definition, face);
    for (std::size_t r = 0; r < rings.size(); ++r) {
      const std::span<const Vec3> points = GetPoints(definition, rings[r]);
      const double area = SignedArea(points, face.normal);
      const bool isReversed = r == 0 ? area < 0.0 : area > 0.0;
      for (std::uint32_t k = 0; k < rings[r].count; ++k) {
        const std::uint32_t from = rings[r].first + k;
        const std::uint32_t to = rings[r].first + (k + 1) % rings[r].count;
        const std::uint32_t a = vertexOf[from];
        const std::uint32_t b = vertexOf[to];
        if (a == b) {
          continue;
        }
        const std::uint64_t edge = EdgeKey(a, b);
        if (!smoothEdges.contains(edge)) {
          continue;
        }
        const bool runsUp = (a < b) != isReversed;
        sides.push_back({edge, a < b ? from : to, a < b ? to : from, runsUp});
      }
    }
  }
  std::sort(sides.begin(), sides.end(), [](const SmoothSide& a, const SmoothSide& b) {
    return a.edge < b.edge || (a.edge == b.edge && a.lowCorner < b.lowCorner);
  });

  // Faces on one smooth edge share its two ends; consistently wound neighbours run along the
  // edge in opposite directions.
  SideSets sets(cornerCount);
  for (std::size_t first = 0; first < sides.size();) {
    std::size_t last = first + 1;
    while (last < sides.size() && sides[last].edge == sides[first].edge) {
      ++last;
    }
    for (std::size_t other = first + 1; other < last; ++other) {
      const auto parity = static_cast<std::uint8_t>(sides[first].runsUp == sides[other].runsUp);
      sets.Join(sides[first].lowCorner, sides[other].lowCorner, parity);
      sets.Join(sides[first].highCorner, sides[other].highCorner, parity);
    }
    first = last;
  }

  std::vector<Vec3> sums(cornerCount);
  std::vector<Vec3> normals(cornerCount);
  for (const Face& face : definition.faces) {
    for (const Ring& ring : GetRings(definition, face)) {
      const std::span<const Vec3> points = GetPoints(definition, ring);
      for (std::uint32_t k = 0; k < ring.count; ++k) {
        const std::uint32_t corner = ring.first + k;
        normals[corner] = face.normal;
        const double weight = CornerAngle(points[(k + ring.count - 1) % ring.count], points[k],
                                          points[(k + 1) % ring.count]);
        const SideSets::Root root = sets.Find(corner);
        const double signedWeight = root.parity != 0 ? -weight : weight;
        Vec3& sum = sums[root.index];
        sum.x += signedWeight * face.normal.x;
        sum.y += signedWeight * face.normal.y;
        sum.z += signedWeight * face.normal.z;
      }
    }
  }
  for (std::uint32_t corner = 0; corner < cornerCount; ++corner) {
    const SideSets::Root root = sets.Find(corner);
    const Vec3& sum = sums[root.index];
    const double length = std::sqrt(Dot(sum, sum));
    // A corner whose neighbours cancel out keeps its face's normal.
    if (!(length > 1e-12) || !std::isfinite(length)) {
      continue;
    }
    const double scale = root.parity != 0 ? -1.0 / length : 1.0 / length;
    const Vec3 average{sum.x * scale, sum.y * scale, sum.z * scale};
    // Where faces pressed back to back or a surface that turns into itself meet across smooth
    // edges, the average can point behind the face; the face then keeps its own normal rather
    // than be lit from behind.
    if (Dot(average, normals[corner]) > 0.0) {
      normals[corner] = average;
    }
  }
  return normals;
}

}  // namespace skp
