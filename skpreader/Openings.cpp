#include "skpreader/Openings.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>

namespace skp {
namespace {

// Distance within which a point counts as on a plane or a line (inches).
constexpr double kTolerance = 1e-3;

double Dot(const Vec3& a, const Vec3& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

bool IsSame(const Vec3& a, const Vec3& b) {
  return std::abs(a.x - b.x) <= kTolerance && std::abs(a.y - b.y) <= kTolerance &&
         std::abs(a.z - b.z) <= kTolerance;
}

Vec3 Place(const std::array<double, 16>& m, const Vec3& p) {
  return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12],
          m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
          m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
}

// The face's plane seen along its normal's largest axis.
Vec2 Project(const Vec3& normal, const Vec3& p) {
  const double ax = std::abs(normal.x);
  const double ay = std::abs(normal.y);
  const double az = std::abs(normal.z);
  if (ax >= ay && ax >= az) {
    return {p.y, p.z};
  }
  if (ay >= az) {
    return {p.z, p.x};
  }
  return {p.x, p.y};
}

bool IsOnSegment(const Vec2& p, const Vec2& a, const Vec2& b) {
  const double dx = b.x - a.x;
  const double dy = b.y - a.y;
  const double length2 = dx * dx + dy * dy;
  double t = length2 > 0.0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / length2 : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  const double ex = a.x + t * dx - p.x;
  const double ey = a.y + t * dy - p.y;
  return ex * ex + ey * ey <= kTolerance * kTolerance;
}

// Inside the polygon or on its boundary.
bool IsInside(const Vec2& p, std::span<const Vec2> polygon) {
  bool isInside = false;
  for (std::size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
    const Vec2& a = polygon[i];
    const Vec2& b = polygon[j];
    if (IsOnSegment(p, a, b)) {
      return true;
    }
    if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) {
      isInside = !isInside;
    }
  }
  return isInside;
}

// Whether the face takes the outline as a new hole.
bool Fits(const Definition& container, const Face& face, std::span<const Vec3> outline) {
  if (face.ringCount == 0) {
    return false;
  }
  const Ring& outer = container.rings[face.firstRing];
  if (outer.count < 3) {
    return false;
  }
  const auto ringPoints = [&container](const Ring& ring) {
    return std::span<const Vec3>(container.points.begin() + ring.first, ring.count);
  };
  const std::span<const Vec3> outerPoints = ringPoints(outer);
  const double offset = Dot(face.normal, outerPoints[0]);
  std::vector<Vec2> polygon;
  polygon.reserve(outerPoints.size());
  for (const Vec3& p : outerPoints) {
    polygon.push_back(Project(face.normal, p));
  }
  for (const Vec3& p : outline) {
    if (std::abs(Dot(face.normal, p) - offset) > kTolerance ||
        !IsInside(Project(face.normal, p), polygon)) {
      return false;
    }
  }
  // A face the author has already cut keeps its hole once.
  for (std::uint32_t r = 1; r < face.ringCount; ++r) {
    const std::span<const Vec3> hole = ringPoints(container.rings[face.firstRing + r]);
    if (hole.size() == outline.size() &&
        std::all_of(outline.begin(), outline.end(), [&hole](const Vec3& p) {
          return std::any_of(hole.begin(), hole.end(),
                             [&p](const Vec3& q) { return IsSame(p, q); });
        })) {
      return false;
    }
  }
  return true;
}

void CutContainer(const Model& model, Definition& container) {
  std::map<std::size_t, std::vector<std::vector<Vec3>>> holes;
  for (const Instance& instance : container.instances) {
    if (instance.gluedFace < 0 ||
        static_cast<std::size_t>(instance.gluedFace) >= container.faces.size() ||
        instance.definition < 0 ||
        static_cast<std::size_t>(instance.definition) >= model.definitions.size()) {
      continue;
    }
    const auto faceIndex = static_cast<std::size_t>(instance.gluedFace);
    for (const std::vector<Vec3>& opening :
         model.definitions[static_cast<std::size_t>(instance.definition)].openings) {
      std::vector<Vec3> placed;
      placed.reserve(opening.size());
      for (const Vec3& p : opening) {
        placed.push_back(Place(instance.transform, p));
      }
      if (Fits(container, container.faces[faceIndex], placed)) {
        holes[faceIndex].push_back(std::move(placed));
      }
    }
  }
  if (holes.empty()) {
    return;
  }
  // Rings stay in face order, each face's run whole.
  LargeVector<Ring> rings;
  LargeVector<Vec3> points;
  const auto addRing = [&rings, &points](std::span<const Vec3> ring) {
    rings.push_back(
        {static_cast<std::uint32_t>(points.size()), static_cast<std::uint32_t>(ring.size())});
    for (const Vec3& p : ring) {
      points.push_back(p);
    }
  };
  for (std::size_t f = 0; f < container.faces.size(); ++f) {
    Face& face = container.faces[f];
    const auto firstRing = static_cast<std::uint32_t>(rings.size());
    for (std::uint32_t r = 0; r < face.ringCount; ++r) {
      const Ring& ring = container.rings[face.firstRing + r];
      addRing(std::span<const Vec3>(container.points.begin() + ring.first, ring.count));
    }
    if (const auto found = holes.find(f); found != holes.end()) {
      for (const std::vector<Vec3>& hole : found->second) {
        addRing(hole);
      }
      face.cutRingCount += static_cast<std::uint32_t>(found->second.size());
    }
    face.firstRing = firstRing;
    face.ringCount = static_cast<std::uint32_t>(rings.size() - firstRing);
  }
  container.rings = std::move(rings);
  container.points = std::move(points);
}

}  // namespace

std::vector<std::vector<Vec3>> ChainOutlines(std::span<const std::pair<Vec3, Vec3>> segments) {
  const auto isEqual = [](const Vec3& a, const Vec3& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
  };
  std::vector<bool> isUsed(segments.size(), false);
  std::vector<std::vector<Vec3>> loops;
  for (std::size_t first = 0; first < segments.size(); ++first) {
    if (isUsed[first]) {
      continue;
    }
    isUsed[first] = true;
    std::vector<Vec3> loop{segments[first].first};
    Vec3 at = segments[first].second;
    std::size_t previous = first;
    while (!isEqual(at, loop.front())) {
      std::size_t next = segments.size();
      bool isReversed = false;
      for (std::size_t i = 0; i < segments.size(); ++i) {
        const bool fromStart = isEqual(segments[i].first, at);
        const bool fromEnd = isEqual(segments[i].second, at);
        if (i == previous || !(fromStart || fromEnd)) {
          continue;
        }
        if (isUsed[i] || next != segments.size()) {
          return {};  // a branch
        }
        next = i;
        isReversed = !fromStart;
      }
      if (next == segments.size()) {
        return {};  // an open end
      }
      isUsed[next] = true;
      previous = next;
      loop.push_back(at);
      at = isReversed ? segments[next].first : segments[next].second;
    }
    if (loop.size() >= 3) {
      loops.push_back(std::move(loop));
    }
  }
  // The gluing plane is z = 0: loops compare in x and y.
  const auto flat = [](const std::vector<Vec3>& loop) {
    std::vector<Vec2> points;
    points.reserve(loop.size());
    for (const Vec3& p : loop) {
      points.push_back({p.x, p.y});
    }
    return points;
  };
  std::vector<std::vector<Vec3>> outermost;
  for (std::size_t i = 0; i < loops.size(); ++i) {
    bool isEnclosed = false;
    for (std::size_t j = 0; j < loops.size() && !isEnclosed; ++j) {
      if (j == i) {
        continue;
      }
      const std::vector<Vec2> around = flat(loops[j]);
      // Inside when no corner lies outside (corners may be shared).
      isEnclosed = std::all_of(loops[i].begin(), loops[i].end(), [&around](const Vec3& p) {
        return IsInside({p.x, p.y}, around);
      });
    }
    if (!isEnclosed) {
      outermost.push_back(loops[i]);
    }
  }
  return outermost;
}

void CutOpenings(Model& model) {
  const bool hasOpenings = std::any_of(model.definitions.begin(), model.definitions.end(),
                                       [](const Definition& d) { return !d.openings.empty(); });
  if (!hasOpenings) {
    return;
  }
  CutContainer(model, model.root);
  for (Definition& definition : model.definitions) {
    CutContainer(model, definition);
  }
}

}  // namespace skp
