#include "skpreader/FaceMesher.h"

// The GL headers of Windows need its declarations first.
#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <type_traits>

namespace skp {
namespace {

Vec3 Cross(const Vec3& a, const Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Dot(const Vec3& a, const Vec3& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vec3 Sub(const Vec3& a, const Vec3& b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}

// Twice the signed area of a ring seen from normal (Newell's method).
double SignedArea(const std::vector<Vec3>& points, std::size_t first, std::size_t count,
                  const Vec3& normal) {
  Vec3 sum;
  for (std::size_t i = 0; i < count; ++i) {
    const Vec3& a = points[first + i];
    const Vec3& b = points[first + (i + 1) % count];
    sum.x += (a.y - b.y) * (a.z + b.z);
    sum.y += (a.z - b.z) * (a.x + b.x);
    sum.z += (a.x - b.x) * (a.y + b.y);
  }
  return Dot(sum, normal);
}

struct Tessellation {
  FaceMesh* mesh = nullptr;
  std::vector<std::int32_t> corners;
  bool isBoundary = true;
  bool hasFailed = false;
};

Tessellation& Of(void* data) {
  return *static_cast<Tessellation*>(data);
}

// Vertex data handed to GLU is the 1-based point number itself.
void* AsData(std::size_t number) {
  return reinterpret_cast<void*>(number);
}

void GLAPIENTRY OnBegin(GLenum /*type*/, void* /*data*/) {}
void GLAPIENTRY OnEdgeFlag(GLboolean flag, void* data) {
  Of(data).isBoundary = flag != GL_FALSE;
}
void GLAPIENTRY OnVertex(void* vertex, void* data) {
  Tessellation& state = Of(data);
  const auto number = static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(vertex));
  state.corners.push_back(state.isBoundary ? number : -number);
}
void GLAPIENTRY OnCombine(GLdouble coords[3], void* /*neighbours*/[4], GLfloat /*weights*/[4],
                          void** out, void* data) {
  Tessellation& state = Of(data);
  state.mesh->points.push_back({coords[0], coords[1], coords[2]});
  *out = AsData(state.mesh->points.size());
}
void GLAPIENTRY OnError(GLenum /*error*/, void* data) {
  Of(data).hasFailed = true;
}

// The tessellator's functions, from the GLU library loaded on first use:
// convex faces, most of them, never need it, and loading it with the OpenGL
// libraries it links is a good part of a small conversion's start-up.
struct Glu {
  decltype(&gluNewTess) newTess = nullptr;
  decltype(&gluDeleteTess) deleteTess = nullptr;
  decltype(&gluTessCallback) callback = nullptr;
  decltype(&gluTessProperty) property = nullptr;
  decltype(&gluTessNormal) normal = nullptr;
  decltype(&gluTessBeginPolygon) beginPolygon = nullptr;
  decltype(&gluTessBeginContour) beginContour = nullptr;
  decltype(&gluTessVertex) vertex = nullptr;
  decltype(&gluTessEndContour) endContour = nullptr;
  decltype(&gluTessEndPolygon) endPolygon = nullptr;
};

// Null when the library or one of its functions cannot be had. The library
// stays loaded for the rest of the process.
const Glu* LoadGlu() {
  static const std::optional<Glu> glu = []() -> std::optional<Glu> {
#if defined(_WIN32)
    HMODULE library = LoadLibraryW(L"glu32.dll");
    const auto find = [&](const char* name) {
      return reinterpret_cast<void*>(GetProcAddress(library, name));
    };
#else
    void* library = dlopen("libGLU.so.1", RTLD_NOW | RTLD_LOCAL);
    const auto find = [&](const char* name) { return dlsym(library, name); };
#endif
    if (library == nullptr) {
      return std::nullopt;
    }
    Glu loaded;
    bool isComplete = true;
    const auto resolve = [&](auto& function, const char* name) {
      void* symbol = find(name);
      function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(symbol);
      isComplete = isComplete && symbol != nullptr;
    };
    resolve(loaded.newTess, "gluNewTess");
    resolve(loaded.deleteTess, "gluDeleteTess");
    resolve(loaded.callback, "gluTessCallback");
    resolve(loaded.property, "gluTessProperty");
    resolve(loaded.normal, "gluTessNormal");
    resolve(loaded.beginPolygon, "gluTessBeginPolygon");
    resolve(loaded.beginContour, "gluTessBeginContour");
    resolve(loaded.vertex, "gluTessVertex");
    resolve(loaded.endContour, "gluTessEndContour");
    resolve(loaded.endPolygon, "gluTessEndPolygon");
    if (!isComplete) {
      return std::nullopt;
    }
    return loaded;
  }();
  return glu ? &*glu : nullptr;
}

struct TessDeleter {
  void operator()(GLUtesselator* tess) const { LoadGlu()->deleteTess(tess); }
};

GLUtesselator* Tessellator() {
  // One tessellator for the process: creating one per face costs more than
  // triangulating a quad. The library is single-threaded, as its caller.
  static const std::unique_ptr<GLUtesselator, TessDeleter> tess = [] {
    const Glu* glu = LoadGlu();
    GLUtesselator* created = glu != nullptr ? glu->newTess() : nullptr;
    if (created != nullptr) {
      using Callback = void(GLAPIENTRY*)();
      glu->callback(created, GLU_TESS_BEGIN_DATA, reinterpret_cast<Callback>(&OnBegin));
      glu->callback(created, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<Callback>(&OnEdgeFlag));
      glu->callback(created, GLU_TESS_VERTEX_DATA, reinterpret_cast<Callback>(&OnVertex));
      glu->callback(created, GLU_TESS_COMBINE_DATA, reinterpret_cast<Callback>(&OnCombine));
      glu->callback(created, GLU_TESS_ERROR_DATA, reinterpret_cast<Callback>(&OnError));
      // Rings are oriented below (outer +1, holes -1), so "positive" fills
      // the outer area minus the union of the holes.
      glu->property(created, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_POSITIVE);
    }
    return std::unique_ptr<GLUtesselator, TessDeleter>(created);
  }();
  return tess.get();
}

// Fans a strictly convex ring without holes, the common case, without the
// tessellator's set-up cost. Returns false when the ring is not strictly
// convex: collinear or reflex corners go to the tessellator, and its
// triangles without area are dropped after it.
// Whether the ring is strictly convex around normal (no collinear or reflex
// corner); isReversed: whether it runs clockwise.
bool IsStrictlyConvex(std::span<const Vec3> ring, const Vec3& normal, bool& isReversed) {
  const std::size_t count = ring.size();
  if (count < 3) {
    return false;
  }
  double sign = 0.0;
  // The corner after the next one, wrapping round without a division per corner. The side out
  // of a corner is the side into the next, so each side and its squared length are made once.
  std::size_t afterNext = 2;
  Vec3 ab = Sub(ring[1], ring[0]);
  double abLength = Dot(ab, ab);
  for (std::size_t i = 0; i < count; ++i) {
    const Vec3 bc = Sub(ring[afterNext], ring[i + 1 == count ? 0 : i + 1]);
    afterNext = afterNext + 1 == count ? 0 : afterNext + 1;
    const double bcLength = Dot(bc, bc);
    const double turn = Dot(Cross(ab, bc), normal);
    const double scale = std::sqrt(abLength * bcLength);
    if (!(std::abs(turn) > 1e-9 * scale) || (sign != 0.0 && (turn > 0.0) != (sign > 0.0))) {
      return false;
    }
    sign = turn;
    ab = bc;
    abLength = bcLength;
  }
  isReversed = sign < 0.0;
  return true;
}

bool FanConvexRing(FaceMesh& mesh, const Vec3& normal) {
  const std::size_t count = mesh.points.size();
  bool isReversed = false;
  if (!IsStrictlyConvex(mesh.points, normal, isReversed)) {
    return false;
  }
  auto number = [&](std::size_t k) {
    return static_cast<std::int32_t>((isReversed ? (count - k) % count : k) + 1);
  };
  mesh.triangles.reserve(count - 2);
  for (std::size_t i = 1; i + 1 < count; ++i) {
    // Corners 0, i, i+1: the edge after corner 0 is a ring edge only for
    // the first triangle, the one after i+1 only for the last.
    const std::int32_t a = number(0);
    const std::int32_t b = number(i);
    const std::int32_t c = number(i + 1);
    mesh.triangles.push_back({i == 1 ? a : -a, b, i + 2 == count ? c : -c});
  }
  return true;
}

}  // namespace

std::optional<std::size_t> CountFanTriangles(const Definition& definition, const Face& face) {
  const std::span<const Ring> rings = GetRings(definition, face);
  if (rings.size() != 1) {
    return std::nullopt;
  }
  const std::span<const Vec3> points = GetPoints(definition, rings[0]);
  bool isReversed = false;
  if (!IsStrictlyConvex(points, face.normal, isReversed)) {
    return std::nullopt;
  }
  return points.size() - 2;
}

FaceMesh TriangulateFace(const Definition& definition, const Face& face) {
  FaceMesh mesh;
  TriangulateFace(definition, face, mesh);
  return mesh;
}

void TriangulateFace(const Definition& definition, const Face& face, FaceMesh& mesh) {
  mesh.points.clear();
  mesh.triangles.clear();
  mesh.isTessellated = false;
  const std::span<const Ring> faceRings = GetRings(definition, face);
  std::size_t total = 0;
  for (const Ring& ring : faceRings) {
    total += ring.count;
  }
  mesh.points.reserve(total);
  // Most faces are one convex ring: those need nothing more.
  if (faceRings.size() == 1) {
    const std::span<const Vec3> points = GetPoints(definition, faceRings[0]);
    mesh.points.assign(points.begin(), points.end());
    if (FanConvexRing(mesh, face.normal)) {
      return;
    }
    mesh.points.clear();
  }
  struct Span {
    std::size_t first;
    std::size_t count;
  };
  std::vector<Span> rings;
  rings.reserve(faceRings.size());
  for (const Ring& ring : faceRings) {
    const std::span<const Vec3> points = GetPoints(definition, ring);
    rings.push_back({mesh.points.size(), points.size()});
    mesh.points.insert(mesh.points.end(), points.begin(), points.end());
  }
  GLUtesselator* tess = Tessellator();
  if (tess == nullptr || rings.empty() || rings[0].count < 3) {
    return;
  }
  mesh.isTessellated = true;
  const Glu& glu = *LoadGlu();
  Tessellation state;
  state.mesh = &mesh;
  glu.normal(tess, face.normal.x, face.normal.y, face.normal.z);
  glu.beginPolygon(tess, &state);
  for (std::size_t r = 0; r < rings.size(); ++r) {
    const Span& ring = rings[r];
    const double area = SignedArea(mesh.points, ring.first, ring.count, face.normal);
    const bool isReversed = r == 0 ? area < 0.0 : area > 0.0;
    glu.beginContour(tess);
    for (std::size_t k = 0; k < ring.count; ++k) {
      const std::size_t index = ring.first + (isReversed ? ring.count - 1 - k : k);
      GLdouble coords[3] = {mesh.points[index].x, mesh.points[index].y, mesh.points[index].z};
      glu.vertex(tess, coords, AsData(index + 1));
    }
    glu.endContour(tess);
  }
  glu.endPolygon(tess);
  if (state.hasFailed) {
    mesh.points.resize(total);
    return;
  }
  mesh.triangles.reserve(state.corners.size() / 3);
  for (std::size_t i = 0; i + 2 < state.corners.size(); i += 3) {
    std::array<std::int32_t, 3> triangle{state.corners[i], state.corners[i + 1],
                                         state.corners[i + 2]};
    const Vec3& a = mesh.points[static_cast<std::size_t>(std::abs(triangle[0]) - 1)];
    const Vec3& b = mesh.points[static_cast<std::size_t>(std::abs(triangle[1]) - 1)];
    const Vec3& c = mesh.points[static_cast<std::size_t>(std::abs(triangle[2]) - 1)];
    // The tessellator fans runs of collinear corners into triangles without
    // area; they add nothing to the surface and only trouble the readers of
    // the output. "No area": the height over the longest side is at most
    // 1e-9 of that side, the tolerance of the convex fan's straight corners.
    const Vec3 normal = Cross(Sub(b, a), Sub(c, a));
    const double longest =
        std::max({Dot(Sub(b, a), Sub(b, a)), Dot(Sub(c, a), Sub(c, a)), Dot(Sub(c, b), Sub(c, b))});
    if (!(std::sqrt(Dot(normal, normal)) > 1e-9 * longest)) {
      continue;
    }
    if (Dot(normal, face.normal) < 0.0) {
      // Reversed: the edge after each corner changes, so the flags move
      // with the edges (a->b becomes b->a, which now follows b).
      const bool ab = triangle[0] > 0;
      const bool bc = triangle[1] > 0;
      const bool ca = triangle[2] > 0;
      const std::int32_t pa = std::abs(triangle[0]);
      const std::int32_t pb = std::abs(triangle[1]);
      const std::int32_t pc = std::abs(triangle[2]);
      triangle = {ca ? pa : -pa, bc ? pc : -pc, ab ? pb : -pb};
    }
    mesh.triangles.push_back(triangle);
  }
}

TextureFrame GetTextureFrame(const Vec3& normal) {
  // c = Z x n; below 1e-3 the face counts as horizontal (measured against
  // SketchUp: 9.9e-4 is still horizontal, 1.0e-3 already turns).
  const Vec3 c{-normal.y, normal.x, 0.0};
  const double length = std::sqrt(c.x * c.x + c.y * c.y);
  if (length < 1e-3) {
    return normal.z >= 0.0 ? TextureFrame{{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}}
                           : TextureFrame{{-1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}};
  }
  const Vec3 u{c.x / length, c.y / length, 0.0};
  return {u, Cross(normal, u)};
}

TextureFrame GetSideFrame(const TextureFrame& faceFrame, const TexturePlacement* placement) {
  if (placement == nullptr || !placement->isPositioned || !placement->isProjected) {
    return faceFrame;
  }
  const Vec3& d = placement->projection;
  const double length = std::sqrt(Dot(d, d));
  if (!(length > 1e-9) || !std::isfinite(length)) {
    return faceFrame;
  }
  return GetTextureFrame({d.x / length, d.y / length, d.z / length});
}

Vec2 ComputeUV(const Vec3& p, const TextureFrame& frame, const TexturePlacement* placement,
               double width, double height) {
  const double w = std::isfinite(width) && width > 0.0 ? width : 1.0;
  const double h = std::isfinite(height) && height > 0.0 ? height : 1.0;
  const double x = Dot(p, frame.uAxis);
  const double y = Dot(p, frame.vAxis);
  if (placement == nullptr || !placement->isPositioned) {
    return {x / w, y / h};
  }
  // K maps texture inches to the face frame with row vectors,
  // [tu, tv, 1] K = [x, y, w]; the UV is the inverse image.
  const auto& k = placement->matrix;
  const double det = k[0] * (k[4] * k[8] - k[5] * k[7]) - k[1] * (k[3] * k[8] - k[5] * k[6]) +
                     k[2] * (k[3] * k[7] - k[4] * k[6]);
  if (!std::isfinite(det) || std::abs(det) < 1e-12) {
    return {x / w, y / h};
  }
  const double inv[9] = {(k[4] * k[8] - k[5] * k[7]) / det, (k[2] * k[7] - k[1] * k[8]) / det,
                         (k[1] * k[5] - k[2] * k[4]) / det, (k[5] * k[6] - k[3] * k[8]) / det,
                         (k[0] * k[8] - k[2] * k[6]) / det, (k[2] * k[3] - k[0] * k[5]) / det,
                         (k[3] * k[7] - k[4] * k[6]) / det, (k[1] * k[6] - k[0] * k[7]) / det,
                         (k[0] * k[4] - k[1] * k[3]) / det};
  const double u = x * inv[0] + y * inv[3] + inv[6];
  const double v = x * inv[1] + y * inv[4] + inv[7];
  double q = x * inv[2] + y * inv[5] + inv[8];
  if (std::abs(q) < 1e-12) {
    q = 1.0;
  }
  return {u / q / w, v / q / h};
}

}  // namespace skp
