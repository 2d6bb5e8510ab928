// The "f" and "l" lines of the OBJ writer, the hot loop of every conversion: the steps below are
// called once each and stay in this file, so that the compiler keeps them in the loop.

#include "export/CVelmarObjWriter.h"
#include "export/CVelmarObjWriterParts.h"
#include "export/CVelmarOutputFile.h"
#include "export/CVelmarSceneTables.h"
#include "export/ObjCollapseCheck.h"
#include "export/ObjPlacement.h"
#include "geometry/CVelmarBasicTable.h"
#include "geometry/CVelmarPolygonsTable.h"
#include "geometry/CVelmarVerticiesNormalsTable.h"
#include "geometry/CVelmarVerticiesTable.h"
#include "scene/CVelmarMatrix.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <limits>
#include <map>
#include <optional>
#include <string_view>
#include <thread>
#include <tuple>
#include <vector>

namespace Velmar {

namespace {

// True when the corners of polygon already run counter-clockwise around the sum of its corners'
// stored normals, in the object's own coordinates; points holds the corners' positions.
// Undecidable polygons keep their order. The sum, not one corner's normal: a smooth surface's
// corner normals lean away from the face, at a sharp smoothed fold by more than a right angle,
// while together they still point its way.
bool KeepsWinding(const CVelmarPoint3* points, const CVelmarIndexList& corners,
                  const CVelmarVerticiesNormalsTable* normals) {
  if (normals == nullptr || corners.size() < 3) {
    return true;
  }
  CVelmarPoint3 normal = normals->GetPoint(static_cast<unsigned>(corners[0]));
  for (std::size_t k = 1; k < corners.size(); ++k) {
    const CVelmarPoint3 next = normals->GetPoint(static_cast<unsigned>(corners[k]));
    normal = {normal.x + next.x, normal.y + next.y, normal.z + next.z};
  }
  return !(WindingAgainst(points[0], points[1], points[2], normal) < 0.0);
}

// Each object's first "v", "vt" and "vn" numbers (less one), by position in the block.
struct Offsets {
  std::uint64_t vertex;
  std::uint64_t texture;
  std::uint64_t normal;
};

// Numbers the lines of the objects in order, from the counts written before them.
std::vector<Offsets> NumberObjects(const CVelmarSceneTables& tables,
                                   const std::vector<std::size_t>& objects,
                                   std::uint64_t& vertexOffset, std::uint64_t& textureOffset,
                                   std::uint64_t& normalOffset) {
  std::vector<Offsets> offsets(objects.size());
  for (std::size_t position = 0; position < objects.size(); ++position) {
    const std::size_t i = objects[position];
    const std::uint64_t count = tables.GetObjectIndexList(i).size();
    offsets[position] = {vertexOffset, textureOffset, normalOffset};
    vertexOffset += tables.GetVertexTables()[i] != nullptr ? count : 0;
    textureOffset += tables.GetTextureCoordinateTables()[i] != nullptr ? count : 0;
    normalOffset += tables.GetNormalTables()[i] != nullptr ? count : 0;
  }
  return offsets;
}

// For a list with gaps, spanning at most four times its length: each index from its first to
// its last mapped to what a binary search in the list gives, the position of the first entry
// not below it.
std::vector<std::vector<std::uint32_t>> MakeLocalTables(const CVelmarSceneTables& tables,
                                                        const std::vector<std::size_t>& objects) {
  std::vector<std::vector<std::uint32_t>> localTables(objects.size());
  for (std::size_t position = 0; position < objects.size(); ++position) {
    const std::vector<std::int32_t>& indices = tables.GetObjectIndexList(objects[position]);
    if (indices.size() < 16 || tables.GetPolygonTables()[objects[position]] == nullptr) {
      continue;
    }
    const std::int64_t span = std::int64_t{indices.back()} - indices.front() + 1;
    if (span == static_cast<std::int64_t>(indices.size()) ||
        span > 4 * static_cast<std::int64_t>(indices.size())) {
      continue;
    }
    std::vector<std::uint32_t>& table = localTables[position];
    table.resize(static_cast<std::size_t>(span));
    std::size_t at = 0;
    for (std::int64_t step = 0; step < span; ++step) {
      while (indices[at] < indices.front() + step) {
        ++at;
      }
      table[static_cast<std::size_t>(step)] = static_cast<std::uint32_t>(at);
    }
  }
  return localTables;
}

struct Counts {
  std::uint64_t faces = 0;
  std::uint64_t triangles = 0;
  std::uint64_t lines = 0;
  std::uint64_t collapsed = 0;
};

// How the corners of one object's polygons become numbers of its lines.
struct CornerNumbers {
  const std::vector<std::int32_t>& indices;
  const std::vector<std::uint32_t>& localTable;
  std::uint64_t vertexOffset;
  std::uint64_t textureOffset;
  std::uint64_t normalOffset;
  bool hasTexture;
  bool hasNormals;
  // Every table of the object starts at the same number: a corner names one index thrice.
  bool isOneIndex;
  // A list without gaps (the usual case: every position is used) maps an index to its
  // local number by subtraction, one with few gaps through its table; otherwise a binary
  // search finds it.
  bool isDense;
  std::int64_t first;

  std::uint64_t Local(int corner) const {
    if (isDense) {
      return static_cast<std::uint64_t>(corner - first);
    }
    const std::uint64_t step = static_cast<std::uint64_t>(corner - first);
    if (step < localTable.size()) {
      return std::uint64_t{localTable[step]};
    }
    return static_cast<std::uint64_t>(std::lower_bound(indices.begin(), indices.end(), corner) -
                                      indices.begin());
  }
};

// A two-corner polygon is an edge: a line element of positions only.
void WriteEdgeLine(CVelmarOutputFile& file, const CVelmarIndexList& corners,
                   const CornerNumbers& numbers) {
  file.Write("l ");
  for (const int corner : corners) {
    file.WriteIndex(numbers.vertexOffset + numbers.Local(corner) + 1);
    file.Write(' ');
  }
  file.EndLine();
}

// The triangles of a face, fanned from its first corner, that lose their area as written;
// points holds the count corners' stored positions.
std::uint64_t CountCollapsed(const CVelmarPoint3* points, std::size_t count,
                             const PointPlacement& placement, double unit,
                             WrittenValues& writtenValues) {
  // Placed as the "v" lines place them.
  std::uint64_t collapsed = 0;
  const CVelmarPoint3 first = placement.Place(points[0]);
  CVelmarPoint3 previous = placement.Place(points[1]);
  for (std::size_t k = 2; k < count; ++k) {
    const CVelmarPoint3 next = placement.Place(points[k]);
    if (CollapsesWhenWritten(first, previous, next, unit, writtenValues)) {
      ++collapsed;
    }
    previous = next;
  }
  return collapsed;
}

// What the faces of a polygons table placed more than once have whatever the placement, found
// once for all placements: per polygon whether its corners keep their order, and over the
// triangles of its fan the smallest twice area and the longest side in stored coordinates.
struct FaceFacts {
  std::vector<std::uint8_t> isForward;
  // As floats, rounded toward the safe side: areas down, sides up.
  std::vector<float> smallestArea;
  std::vector<float> longestSide;
};

// Doubles beyond the floats' range become the largest float or infinity, on the safe side.
float FloatNotAbove(double value) {
  constexpr float kLargest = std::numeric_limits<float>::max();
  if (value >= double{kLargest}) {
    return kLargest;
  }
  const auto rounded = static_cast<float>(value);
  return double{rounded} > value ? std::nextafter(rounded, -kLargest) : rounded;
}

float FloatNotBelow(double value) {
  constexpr float kLargest = std::numeric_limits<float>::max();
  if (value > double{kLargest}) {
    return std::numeric_limits<float>::infinity();
  }
  const auto rounded = static_cast<float>(value);
  return double{rounded} < value ? std::nextafter(rounded, std::numeric_limits<float>::infinity())
                                 : rounded;
}

void FindFaceFacts(const CVelmarPolygonsTable& polygons, const CVelmarVerticiesTable& vertices,
                   const CVelmarVerticiesNormalsTable* normals, std::size_t begin, std::size_t end,
                   FaceFacts& facts) {
  std::vector<CVelmarPoint3> points;
  for (std::size_t polygon = begin; polygon < end; ++polygon) {
    const CVelmarIndexList& corners = polygons.GetPolygon(static_cast<unsigned>(polygon))->indices;
    if (points.size() < corners.size()) {
      points.resize(corners.size());
    }
    for (std::size_t k = 0; k < corners.size(); ++k) {
      points[k] = vertices.GetPoint(static_cast<unsigned>(corners[k]));
    }
    facts.isForward[polygon] = corners.size() == 2 || KeepsWinding(points.data(), corners, normals);
    double smallestArea = std::numeric_limits<double>::infinity();
    double longestSide = 0.0;
    for (std::size_t k = 2; k < corners.size(); ++k) {
      const TriangleSize size = SizeOf(points[0], points[k - 1], points[k]);
      smallestArea = std::min(smallestArea, size.doubleArea);
      longestSide = std::max(longestSide, std::sqrt(size.longestSquared));
    }
    facts.smallestArea[polygon] = FloatNotAbove(smallestArea);
    facts.longestSide[polygon] = FloatNotBelow(longestSide);
  }
}

// How far a placement can shrink areas and stretch lengths, for the collapse check of faces
// with facts. For the linear part L of an affine matrix: a side grows at most by L's largest
// singular value, at most its Frobenius norm F, and twice an area (the cross product of two
// sides, turned by the cofactor matrix) shrinks at most to |det L| / (largest singular value),
// at least |det L| / F. Both are widened far beyond their rounding.
struct PlacementScales {
  double area;
  double length;
};

std::optional<PlacementScales> ScalesOf(const PointPlacement& placement) {
  if (placement.IsUnchanged()) {
    return PlacementScales{1.0 - 1e-9, 1.0 + 1e-9};
  }
  if (!placement.IsAffine()) {
    return std::nullopt;
  }
  const auto& v = placement.GetMatrix().GetValues();
  const double squares = v[0] * v[0] + v[1] * v[1] + v[2] * v[2] + v[4] * v[4] + v[5] * v[5] +
                         v[6] * v[6] + v[8] * v[8] + v[9] * v[9] + v[10] * v[10];
  const double determinant = v[0] * (v[5] * v[10] - v[6] * v[9]) -
                             v[1] * (v[4] * v[10] - v[6] * v[8]) +
                             v[2] * (v[4] * v[9] - v[5] * v[8]);
  const double norm = std::sqrt(squares);
  if (!(norm > 0.0) || !std::isfinite(norm)) {
    return std::nullopt;
  }
  return PlacementScales{std::abs(determinant) / norm * (1.0 - 1e-9), norm * (1.0 + 1e-9)};
}

// True when no triangle of the face can lose its area as written, told from its facts alone:
// CollapsesWhenWritten's first test, with the area shrunk and the side stretched as far as the
// placement can, and the movement of its corners by writing widened from that of the largest
// coordinate of the triangle to that of the whole object (and by a further 1 %).
bool KeepsAreaByFacts(double smallestArea, double longestSide, const PlacementScales& scales,
                      double moved) {
  const double area = smallestArea * scales.area;
  const double longest = longestSide * scales.length;
  const double lowest = area - (2.0 * moved * longest + moved * moved);
  return lowest > 1.0101e-9 * (longest + moved) * (longest + moved);
}

// A face of hundreds of corners, one number at a time.
void WriteLongFaceLine(CVelmarOutputFile& file, const CVelmarIndexList& corners, bool forward,
                       const CornerNumbers& numbers) {
  const std::size_t cornerCount = corners.size();
  file.Write("f ");
  for (std::size_t k = 0; k < cornerCount; ++k) {
    const int corner = forward ? corners[k] : corners[cornerCount - 1 - k];
    const std::uint64_t local = numbers.Local(corner);
    file.WriteIndex(numbers.vertexOffset + local + 1);
    if (numbers.hasTexture) {
      file.Write('/');
      file.WriteIndex(numbers.textureOffset + local + 1);
      if (numbers.hasNormals) {
        file.Write('/');
        file.WriteIndex(numbers.normalOffset + local + 1);
      }
    } else if (numbers.hasNormals) {
      file.Write(std::string_view("//", 2));
      file.WriteIndex(numbers.normalOffset + local + 1);
    }
    file.Write(' ');
  }
  file.EndLine();
}

// A face line formatted straight into room reserved for all of it.
void WriteFaceLine(CVelmarOutputFile& file, const CVelmarIndexList& corners, bool forward,
                   const CornerNumbers& numbers, std::size_t room) {
  const std::size_t cornerCount = corners.size();
  char* out = file.Reserve(room);
  std::memcpy(out, "f ", 2);
  out += 2;
  for (std::size_t k = 0; k < cornerCount; ++k) {
    const int corner = forward ? corners[k] : corners[cornerCount - 1 - k];
    const std::uint64_t local = numbers.Local(corner);
    if (numbers.isOneIndex) {
      out = CVelmarOutputFile::AppendCornerIndex(out, numbers.vertexOffset + local + 1);
      continue;
    }
    out = CVelmarOutputFile::AppendIndex(out, numbers.vertexOffset + local + 1);
    if (numbers.hasTexture) {
      *out++ = '/';
      out = CVelmarOutputFile::AppendIndex(out, numbers.textureOffset + local + 1);
      if (numbers.hasNormals) {
        *out++ = '/';
        out = CVelmarOutputFile::AppendIndex(out, numbers.normalOffset + local + 1);
      }
    } else if (numbers.hasNormals) {
      std::memcpy(out, "//", 2);
      out = CVelmarOutputFile::AppendIndex(out + 2, numbers.normalOffset + local + 1);
    }
    *out++ = ' ';
  }
  std::memcpy(out, "\r\n", 2);
  file.Commit(out + 2);
}

// What WritePolygons needs beyond the object: the collapse check's settings.
struct CollapseCheck {
  bool isCounting;
  int precision;
  double unit;
};

// The lines of the polygons begin to end of object i.
// facts: those of the object's faces, or null; placedLargest: the largest magnitude of a
// coordinate of the object's "v" lines.
void WritePolygons(CVelmarOutputFile& file, const CVelmarSceneTables& tables, std::size_t i,
                   std::size_t begin, std::size_t end, const Offsets& offsets,
                   const std::vector<std::uint32_t>& localTable, const CollapseCheck& check,
                   const FaceFacts* facts, double placedLargest, Counts& partCounts) {
  const std::vector<std::int32_t>& indices = tables.GetObjectIndexList(i);
  const CVelmarVerticiesTable* vertices = tables.GetVertexTables()[i];
  const CVelmarVerticiesNormalsTable* normals = tables.GetNormalTables()[i];
  const CVelmarPolygonsTable* polygons = tables.GetPolygonTables()[i];
  const PointPlacement placement(tables.GetObjectMatrices()[i]);
  std::optional<WrittenValues> writtenValues;
  if (check.isCounting) {
    writtenValues.emplace(check.precision);
  }
  const bool hasTexture = tables.GetTextureCoordinateTables()[i] != nullptr && !indices.empty();
  const bool hasNormals = normals != nullptr && !indices.empty();
  const CornerNumbers numbers{
      indices,
      localTable,
      offsets.vertex,
      offsets.texture,
      offsets.normal,
      hasTexture,
      hasNormals,
      hasTexture && hasNormals && offsets.texture == offsets.vertex &&
          offsets.normal == offsets.vertex,
      !indices.empty() && static_cast<std::int64_t>(indices.back()) - indices.front() + 1 ==
                              static_cast<std::int64_t>(indices.size()),
      indices.empty() ? 0 : indices.front(),
  };
  const std::optional<PlacementScales> scales = ScalesOf(placement);
  const double moved = 1.76 * placedLargest * check.unit;
  std::vector<CVelmarPoint3> points;
  for (std::size_t polygon = begin; polygon < end; ++polygon) {
    const CVelmarIndexList& corners = polygons->GetPolygon(static_cast<unsigned>(polygon))->indices;
    if (corners.size() == 2) {
      ++partCounts.lines;
      WriteEdgeLine(file, corners, numbers);
      continue;
    }
    // The corners' positions, looked up once for the winding and the collapse check, and not
    // at all where the facts tell both.
    const auto lookUpPoints = [&] {
      if (points.size() < corners.size()) {
        points.resize(corners.size());
      }
      for (std::size_t k = 0; k < corners.size(); ++k) {
        points[k] = vertices->GetPoint(static_cast<unsigned>(corners[k]));
      }
    };
    bool forward = true;
    bool isCollapseTold = !check.isCounting || corners.size() < 3;
    if (facts != nullptr) {
      forward = facts->isForward[polygon] != 0;
      isCollapseTold = isCollapseTold ||
                       (scales && KeepsAreaByFacts(facts->smallestArea[polygon],
                                                   facts->longestSide[polygon], *scales, moved));
      if (!isCollapseTold) {
        lookUpPoints();
      }
    } else {
      lookUpPoints();
      forward = KeepsWinding(points.data(), corners, normals);
    }
    ++partCounts.faces;
    partCounts.triangles += corners.size() >= 3 ? corners.size() - 2 : 0;
    if (!isCollapseTold) {
      partCounts.collapsed +=
          CountCollapsed(points.data(), corners.size(), placement, check.unit, *writtenValues);
    }
    // A corner is at most three numbers and four separators.
    constexpr std::size_t kCornerRoom = 3 * CVelmarOutputFile::kAppendRoom + 4;
    const std::size_t room = 2 + corners.size() * kCornerRoom + 2;
    if (room > CVelmarOutputFile::kDirectRoom) {
      WriteLongFaceLine(file, corners, forward, numbers);
      continue;
    }
    WriteFaceLine(file, corners, forward, numbers, room);
  }
}

}  // namespace

namespace {

// The facts of the polygons tables that more than one object of the block writes, shared by
// them (null for the others), found on up to threadCount threads.
std::vector<const FaceFacts*> ShareFaceFacts(const CVelmarSceneTables& tables,
                                             const std::vector<std::size_t>& objects,
                                             int threadCount, std::deque<FaceFacts>& facts) {
  using Key = std::tuple<const CVelmarPolygonsTable*, const CVelmarVerticiesTable*,
                         const CVelmarVerticiesNormalsTable*>;
  std::map<Key, std::vector<std::size_t>> placements;
  for (std::size_t position = 0; position < objects.size(); ++position) {
    const std::size_t i = objects[position];
    if (tables.GetPolygonTables()[i] != nullptr && tables.GetVertexTables()[i] != nullptr) {
      placements[{tables.GetPolygonTables()[i], tables.GetVertexTables()[i],
                  tables.GetNormalTables()[i]}]
          .push_back(position);
    }
  }
  std::vector<const FaceFacts*> shared(objects.size(), nullptr);
  struct Stretch {
    const Key* key;
    FaceFacts* facts;
    std::size_t begin;
    std::size_t end;
  };
  constexpr std::size_t kStretch = 4096;
  std::vector<Stretch> stretches;
  for (const auto& [key, positions] : placements) {
    if (positions.size() < 2) {
      continue;
    }
    const auto count = static_cast<std::size_t>(std::get<0>(key)->PolygonCount());
    FaceFacts& found = facts.emplace_back();
    found.isForward.resize(count);
    found.smallestArea.resize(count);
    found.longestSide.resize(count);
    for (const std::size_t position : positions) {
      shared[position] = &found;
    }
    for (std::size_t begin = 0; begin < count; begin += kStretch) {
      stretches.push_back({&key, &found, begin, std::min(count, begin + kStretch)});
    }
  }
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t s = next++; s < stretches.size(); s = next++) {
      const Stretch& stretch = stretches[s];
      FindFaceFacts(*std::get<0>(*stretch.key), *std::get<1>(*stretch.key),
                    std::get<2>(*stretch.key), stretch.begin, stretch.end, *stretch.facts);
    }
  };
  const std::size_t threads =
      std::min(static_cast<std::size_t>(std::max(threadCount, 1)), stretches.size());
  std::vector<std::thread> workers;
  try {
    for (std::size_t t = 1; t < threads; ++t) {
      workers.emplace_back(work);
    }
  } catch (...) {
    // No thread to spare: this one does the rest.
  }
  work();
  for (std::thread& worker : workers) {
    worker.join();
  }
  return shared;
}

}  // namespace

void CVelmarObjWriter::WriteFaces(const CVelmarSceneTables& tables, const Block& block) {
  const CollapseCheck check{m_options.collapse == Options::Collapse::kCounted, m_options.precision,
                            std::pow(10.0, 1 - m_options.precision)};
  const std::vector<Offsets> offsets =
      NumberObjects(tables, block.objects, m_vertexOffset, m_textureOffset, m_normalOffset);
  const std::vector<Part> parts = MakeParts(tables, block, Lines::kFaces);
  const std::vector<std::vector<std::uint32_t>> localTables =
      MakeLocalTables(tables, block.objects);
  std::vector<Counts> counts(parts.size());
  std::uint64_t polygonTotal = 0;
  for (const Part& part : parts) {
    polygonTotal += part.end - part.begin;
  }
  std::deque<FaceFacts> facts;
  const std::vector<const FaceFacts*> sharedFacts =
      ShareFaceFacts(tables, block.objects, m_options.threads, facts);
  WriteParts(parts, 2 * polygonTotal, [&](CVelmarOutputFile& file, std::size_t p) {
    const Part& part = parts[p];
    const std::size_t i = block.objects[part.position];
    if (part.begin == 0) {
      file.EndLine();
      file.Write("usemtl ");
      const int materialIndex = tables.GetObjectMaterialIndices()[i];
      file.Write(
          MaterialName(tables.GetMaterials()[static_cast<std::size_t>(materialIndex)]).ToNarrow());
      file.EndLine();
    }
    WritePolygons(file, tables, i, part.begin, part.end, offsets[part.position],
                  localTables[part.position], check, sharedFacts[part.position],
                  m_placedLargest[part.position], counts[p]);
  });
  for (const Counts& partCounts : counts) {
    m_statistics.faces += partCounts.faces;
    m_statistics.triangles += partCounts.triangles;
    m_statistics.lines += partCounts.lines;
    m_statistics.collapsedTriangles += partCounts.collapsed;
  }
}

}  // namespace Velmar
