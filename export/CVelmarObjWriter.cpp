#include "export/CVelmarObjWriter.h"

#include "export/CVelmarSceneTables.h"
#include "export/CVelmarTablesCollector.h"
#include "export/ObjNumberFormat.h"
#include "geometry/CVelmar3DObject.h"
#include "geometry/CVelmarBasicGeneralMaterial.h"
#include "geometry/CVelmarGeometry.h"
#include "geometry/CVelmarMaterial.h"
#include "geometry/CVelmarPolygonsTable.h"
#include "geometry/CVelmarTextureCoordinatesTable.h"
#include "geometry/CVelmarVerticiesNormalsTable.h"
#include "geometry/CVelmarVerticiesTable.h"
#include "scene/CVelmar3DVertex.h"
#include "scene/CVelmarDocument.h"
#include "scene/CVelmarMatrix.h"
#include "scene/CVelmarSceneNode.h"
#include "scene/CVelmarTransform.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace Velmar {

namespace {

constexpr std::string_view kObjOpenError = "couldn't open The Supplied .obj File for writing";
constexpr std::string_view kMtlOpenError = "couldn't open The .mtl File for writing";

// Colons and angle brackets are cut out of names because MTL readers treat them as syntax;
// control characters because a line feed or carriage return would end the "newmtl" or "usemtl"
// line and let the rest of the name be read as lines of its own.
CVelmarString BaseMaterialName(const CVelmarString& name) {
  std::u16string text = name.GetText();
  for (char16_t& c : text) {
    if (c == u':' || c == u'<' || c == u'>' || c < u' ') {
      c = u'_';
    }
  }
  if (text.empty()) {
    return CVelmarString("material");
  }
  return CVelmarString(text);
}

// True when the corners of polygon already run counter-clockwise around the sum of its corners'
// stored normals, in the object's own coordinates. Undecidable polygons keep their order. The
// sum, not one corner's normal: a smooth surface's corner normals lean away from the face, at a
// sharp smoothed fold by more than a right angle, while together they still point its way.
bool KeepsWinding(const CVelmarVerticiesTable* vertices, const CVelmarIndexList& corners,
                  const CVelmarVerticiesNormalsTable* normals) {
  if (vertices == nullptr || normals == nullptr || corners.size() < 3) {
    return true;
  }
  const CVelmarPoint3 a = vertices->GetPoint(static_cast<unsigned>(corners[0]));
  const CVelmarPoint3 b = vertices->GetPoint(static_cast<unsigned>(corners[1]));
  const CVelmarPoint3 c = vertices->GetPoint(static_cast<unsigned>(corners[2]));
  CVelmarPoint3 normal = normals->GetPoint(static_cast<unsigned>(corners[0]));
  for (std::size_t k = 1; k < corners.size(); ++k) {
    const CVelmarPoint3 next = normals->GetPoint(static_cast<unsigned>(corners[k]));
    normal = {normal.x + next.x, normal.y + next.y, normal.z + next.z};
  }
  // (b - a) x (c - b), spelled out: this runs once per polygon.
  const double d1x = b.x - a.x;
  const double d1y = b.y - a.y;
  const double d1z = b.z - a.z;
  const double d2x = c.x - b.x;
  const double d2y = c.y - b.y;
  const double d2z = c.z - b.z;
  const double nx = d1y * d2z - d1z * d2y;
  const double ny = d1z * d2x - d1x * d2z;
  const double nz = d1x * d2y - d1y * d2x;
  const double dot = nx * normal.x + ny * normal.y + nz * normal.z;
  return !(dot < 0.0);
}

// The value as a reader gets it back from its text with precision digits.
double AsWritten(double value, int precision) {
  char text[kObjNumberBufferSize];
  const std::size_t length =
      FormatObjNumber(value, std::span<char, kObjNumberBufferSize>(text), precision);
  double parsed = value;
  std::from_chars(text, text + length, parsed);
  return parsed;
}

// Twice the area of the triangle, and its longest side squared.
struct TriangleSize {
  double doubleArea;
  double longestSquared;
};

TriangleSize SizeOf(const CVelmarPoint3& a, const CVelmarPoint3& b, const CVelmarPoint3& c) {
  const double abx = b.x - a.x;
  const double aby = b.y - a.y;
  const double abz = b.z - a.z;
  const double acx = c.x - a.x;
  const double acy = c.y - a.y;
  const double acz = c.z - a.z;
  const double bcx = c.x - b.x;
  const double bcy = c.y - b.y;
  const double bcz = c.z - b.z;
  const double nx = aby * acz - abz * acy;
  const double ny = abz * acx - abx * acz;
  const double nz = abx * acy - aby * acx;
  return {std::sqrt(nx * nx + ny * ny + nz * nz),
          std::max({abx * abx + aby * aby + abz * abz, acx * acx + acy * acy + acz * acz,
                    bcx * bcx + bcy * bcy + bcz * bcz})};
}

// "No area": the height over the longest side is at most 1e-9 of that side, the reader's own
// measure of a triangle without area.
bool HasArea(const TriangleSize& size) {
  return size.doubleArea > 1e-9 * size.longestSquared;
}

// Whether a triangle with area loses it when its corners are written with precision digits.
bool CollapsesWhenWritten(const CVelmarPoint3& a, const CVelmarPoint3& b, const CVelmarPoint3& c,
                          int precision) {
  const TriangleSize size = SizeOf(a, b, c);
  if (!HasArea(size)) {
    return false;
  }
  // Writing moves each coordinate by at most half a unit of its last digit, which changes twice
  // the area by at most about that times the perimeter per corner: a triangle well above it
  // keeps its area, and only the rest are written and read back.
  const double largest =
      std::max({std::abs(a.x), std::abs(a.y), std::abs(a.z), std::abs(b.x), std::abs(b.y),
                std::abs(b.z), std::abs(c.x), std::abs(c.y), std::abs(c.z)});
  const double step = largest * std::pow(10.0, 1 - precision);
  if (size.doubleArea > 12.0 * step * std::sqrt(size.longestSquared)) {
    return false;
  }
  const auto written = [precision](const CVelmarPoint3& p) {
    return CVelmarPoint3{AsWritten(p.x, precision), AsWritten(p.y, precision),
                         AsWritten(p.z, precision)};
  };
  return !HasArea(SizeOf(written(a), written(b), written(c)));
}

void WriteTriple(CVelmarOutputFile& file, std::string_view prefix, double x, double y, double z) {
  file.Write(prefix);
  file.WriteReal(x);
  file.Write(' ');
  file.WriteReal(y);
  file.Write(' ');
  file.WriteReal(z);
  file.EndLine();
}

void WriteTriple(CVelmarOutputFile& file, std::string_view prefix, const CVelmarPoint3& p) {
  WriteTriple(file, prefix, p.x, p.y, p.z);
}

void WriteTriple(CVelmarOutputFile& file, std::string_view prefix, const CVelmar3DVertex& p) {
  WriteTriple(file, prefix, p.GetX(), p.GetY(), p.GetZ());
}

void WriteColor(CVelmarOutputFile& file, std::string_view prefix, const CVelmarColor& color) {
  file.Write(prefix);
  file.WriteReal(color.red);
  file.Write(' ');
  file.WriteReal(color.green);
  file.Write(' ');
  file.WriteReal(color.blue);
  file.Write(' ');
  file.WriteReal(color.alpha);
  file.EndLine();
}

}  // namespace

CVelmarObjWriter::~CVelmarObjWriter() = default;

bool CVelmarObjWriter::Write(CVelmarDocument* document, CVelmarString path,
                             CVelmarTransform* transform) {
  if (document == nullptr) {
    return false;
  }
  m_errorText.clear();
  // Known before anything can fail, so that every failure names the files.
  m_paths = path.IsEmpty() ? CVelmarObjPaths() : CVelmarObjPaths::FromOutputPath(path);
  try {
    CVelmarMatrix start;
    if (transform != nullptr) {
      start = transform->GetMatrix();
    }
    document->UpdateNormals(false);
    if (!OpenFiles(path)) {
      return false;
    }
    CVelmarSceneTables tables;
    CollectTables(document, start, tables);
    NameMaterials(tables);
    m_statistics = Statistics();
    ReportLeftOut(tables.GetLeftOut());
    WriteMaterials(tables);
    m_obj.SetPrecision(m_options.precision);
    m_vertexOffset = 0;
    m_textureOffset = 0;
    m_normalOffset = 0;
    for (const Block& block : MakeBlocks(tables)) {
      if (m_options.objects == Options::Objects::kPerNode) {
        m_obj.Write("o ");
        m_obj.Write(block.name.ToNarrow());
        m_obj.EndLine();
      }
      WriteVertices(tables, block);
      WriteNormals(tables, block);
      WriteTextureCoordinates(tables, block);
      const std::uint64_t elementsBefore = m_statistics.faces + m_statistics.lines;
      WriteFaces(tables, block);
      if (m_statistics.faces + m_statistics.lines != elementsBefore) {
        ++m_statistics.objects;
      }
    }
    return CloseFiles();
  } catch (const std::exception& error) {
    // Out of memory for a huge scene, in practice; the files are incomplete.
    m_obj.Close();
    m_mtl.Close();
    Fail("couldn't write the .obj file " + std::string(m_paths.obj.ToNarrow()) + ": " +
         error.what());
    return false;
  }
}

bool CVelmarObjWriter::OpenFiles(const CVelmarString& path) {
  m_outputPath = path;
  if (path.IsEmpty()) {
    return false;
  }
  if (!m_obj.Open(m_paths.obj.ToNarrow())) {
    Fail(std::string(kObjOpenError));
    return false;
  }
  if (!m_mtl.Open(m_paths.mtl.ToNarrow())) {
    // The OBJ file has been created or truncated and stays empty.
    m_obj.Close();
    Fail(std::string(kMtlOpenError));
    return false;
  }
  m_obj.Write("# Generated By Corvane");
  m_obj.EndLine();
  m_obj.Write("mtllib ");
  m_obj.Write(m_paths.mtlReference.ToNarrow());
  m_obj.EndLine();
  return true;
}

bool CVelmarObjWriter::CloseFiles() {
  bool objWritten = m_obj.Close();
  bool mtlWritten = m_mtl.Close();
  if (!objWritten) {
    Fail("couldn't write the .obj file " + std::string(m_paths.obj.ToNarrow()) + ": " +
         m_obj.GetErrorText());
    return false;
  }
  if (!mtlWritten) {
    Fail("couldn't write the .mtl file " + std::string(m_paths.mtl.ToNarrow()) + ": " +
         m_mtl.GetErrorText());
    return false;
  }
  return true;
}

void CVelmarObjWriter::Fail(const std::string& message) {
  m_errorText = message;
}

void CVelmarObjWriter::ReportLeftOut(const CVelmarSceneTables::LeftOut& leftOut) {
  const auto objects = [](std::uint64_t number) {
    return std::to_string(number) + (number == 1 ? " object" : " objects");
  };
  if (leftOut.objects != 0) {
    m_statistics.warnings.push_back(
        "left out " + objects(leftOut.objects) +
        " whose placement gives positions that are not finite numbers (scales that multiply "
        "beyond the range of numbers, or damaged values)");
  }
  if (leftOut.textureCoordinates != 0) {
    m_statistics.warnings.push_back(
        "wrote " + objects(leftOut.textureCoordinates) +
        " without texture coordinates, which are not finite numbers (a texture scale too "
        "small, or damaged values)");
  }
}

void CVelmarObjWriter::NameMaterials(const CVelmarSceneTables& tables) {
  m_materialNames.clear();
  m_nameCounts.clear();
  for (const CVelmarMaterial* material : tables.GetMaterials()) {
    if (material == nullptr) {
      continue;
    }
    CVelmarString base = BaseMaterialName(material->GetName());
    auto [entry, isNew] = m_nameCounts.try_emplace(base, 1);
    CVelmarString unique = base;
    if (!isNew) {
      // The count of a base only grows, so each taken suffix is stepped over once per base: the
      // naming stays linear in the number of materials.
      int& count = entry->second;
      do {
        ++count;
        unique = base + CVelmarString("_") + CVelmarString(count);
      } while (m_nameCounts.contains(unique));
      m_nameCounts.emplace(unique, 1);
    }
    m_materialNames[material] = unique;
  }
}

CVelmarString CVelmarObjWriter::MaterialName(const CVelmarMaterial* material) const {
  if (material == nullptr) {
    return {};
  }
  auto found = m_materialNames.find(material);
  if (found != m_materialNames.end()) {
    return found->second;
  }
  return material->GetName();
}

void CVelmarObjWriter::WriteMaterials(const CVelmarSceneTables& tables) {
  for (const CVelmarMaterial* material : tables.GetMaterials()) {
    if (material == nullptr) {
      continue;
    }
    const CVelmarBasicGeneralMaterial* data =
        dynamic_cast<const CVelmarBasicGeneralMaterial*>(material->GetData());
    std::unique_ptr<CVelmarBasicGeneralMaterial> converted;
    if (data == nullptr) {
      // A material whose data was removed is written with the defaults of new data, so that
      // every block is complete.
      converted = material->GetData() != nullptr ? material->GetData()->ToGeneral()
                                                 : std::make_unique<CVelmarBasicGeneralMaterial>();
      data = converted.get();
    }
    ++m_statistics.materials;
    m_mtl.EndLine();
    m_mtl.Write("newmtl ");
    m_mtl.Write(MaterialName(material).ToNarrow());
    m_mtl.EndLine();
    WriteColor(m_mtl, "Kd ", data->GetDiffuse());
    WriteColor(m_mtl, "Ka ", data->GetAmbient());
    WriteColor(m_mtl, "Ks ", data->GetSpecular());
    m_mtl.Write("d ");
    m_mtl.WriteReal(data->GetAlpha());
    m_mtl.EndLine();
    const CVelmarTexture& texture = data->GetTexture();
    if (!texture.GetFileName().IsEmpty()) {
      CVelmarString path = m_fullTexturePaths ? texture.GetFullPath() : texture.GetFileName();
      std::u16string text = path.GetText();
      std::replace(text.begin(), text.end(), u'\\', u'/');
      ++m_statistics.textures;
      m_mtl.Write("map_Kd ");
      m_mtl.Write(CVelmarString(text).ToNarrow());
      m_mtl.EndLine();
      if (m_options.cutOutTextures.contains(texture.GetFileName())) {
        m_mtl.Write("map_d ");
        m_mtl.Write(CVelmarString(text).ToNarrow());
        m_mtl.EndLine();
      }
    }
    m_mtl.Flush();
  }
}

std::vector<CVelmarObjWriter::Block> CVelmarObjWriter::MakeBlocks(
    const CVelmarSceneTables& tables) const {
  std::vector<Block> blocks = GroupObjects(tables);
  // Line elements go last in their block: tinyobjloader keeps the lines read so far when the
  // material changes and gives them again with the next faces.
  const auto& geometries = tables.GetGeometries();
  for (Block& block : blocks) {
    std::stable_partition(block.objects.begin(), block.objects.end(), [&](std::size_t i) {
      return geometries[i] == nullptr || !geometries[i]->IsLineSet();
    });
  }
  return blocks;
}

std::vector<CVelmarObjWriter::Block> CVelmarObjWriter::GroupObjects(
    const CVelmarSceneTables& tables) const {
  const std::size_t objectCount = tables.GetObjects().size();
  std::vector<Block> blocks;
  if (m_options.objects == Options::Objects::kNone) {
    Block& all = blocks.emplace_back();
    all.objects.resize(objectCount);
    for (std::size_t i = 0; i < objectCount; ++i) {
      all.objects[i] = i;
    }
    return blocks;
  }
  // Blocks in the order their first object was collected; a name taken before gets "_2", "_3"...
  std::map<const CVelmarSceneNode*, std::size_t> blockOfNode;
  std::map<CVelmarString, int> nameCounts;
  for (std::size_t i = 0; i < objectCount; ++i) {
    const CVelmarSceneNode* node = tables.GetObjects()[i]->GetParent(false);
    auto [entry, isNew] = blockOfNode.try_emplace(node, blocks.size());
    if (isNew) {
      CVelmarString base = node != nullptr ? node->GetName() : m_options.rootName;
      std::u16string text = base.GetText();
      // Readers disagree on blanks in a name (assimp stops at the first one) and control
      // characters would end or garble the line.
      for (char16_t& c : text) {
        if (c <= u' ' || c == u'\x7f' || c == u'\u00a0') {
          c = u'_';
        }
      }
      if (text.empty()) {
        text = u"object";
      }
      base = CVelmarString(text);
      CVelmarString unique = base;
      for (int number = 2; nameCounts.contains(unique); ++number) {
        unique = base + CVelmarString("_") + CVelmarString(number);
      }
      nameCounts.emplace(unique, 1);
      blocks.push_back({unique, {}});
    }
    blocks[entry->second].objects.push_back(i);
  }
  return blocks;
}

void CVelmarObjWriter::WriteVertices(const CVelmarSceneTables& tables, const Block& block) {
  const auto& vertexTables = tables.GetVertexTables();
  const bool isCounting = m_options.collapse == Options::Collapse::kCounted;
  m_blockPositions.clear();
  for (std::size_t i : block.objects) {
    const CVelmarVerticiesTable* vertices = vertexTables[i];
    if (vertices == nullptr) {
      continue;
    }
    const CVelmarMatrix& matrix = tables.GetObjectMatrices()[i];
    const std::vector<std::int32_t>& indices = tables.GetObjectIndexList(i);
    m_statistics.vertices += indices.size();
    if (IsIdentity(matrix)) {
      for (std::int32_t index : indices) {
        const CVelmarPoint3 point = vertices->GetPoint(static_cast<unsigned>(index));
        WriteTriple(m_obj, "v ", point);
        if (isCounting) {
          m_blockPositions.push_back(point);
        }
      }
      continue;
    }
    for (std::int32_t index : indices) {
      const CVelmarPoint3 point = vertices->GetPoint(static_cast<unsigned>(index));
      CVelmar3DVertex position(point.x, point.y, point.z);
      position.ApplyMatrix(matrix);
      WriteTriple(m_obj, "v ", position);
      if (isCounting) {
        m_blockPositions.push_back({position.GetX(), position.GetY(), position.GetZ()});
      }
    }
  }
}

void CVelmarObjWriter::WriteNormals(const CVelmarSceneTables& tables, const Block& block) {
  const auto& normalTables = tables.GetNormalTables();
  for (std::size_t i : block.objects) {
    const CVelmarVerticiesNormalsTable* normals = normalTables[i];
    if (normals == nullptr) {
      continue;
    }
    const std::vector<std::int32_t>& indices = tables.GetObjectIndexList(i);
    const CVelmarMatrix& matrix = tables.GetObjectMatrices()[i];
    if (IsIdentity(matrix)) {
      for (std::int32_t index : indices) {
        WriteTriple(m_obj, "vn ", normals->GetPoint(static_cast<unsigned>(index)));
      }
      continue;
    }
    // Normals follow the inverse transpose. Under a mirroring matrix the faces keep their stored
    // winding, so the normals are negated to stay on the side the winding names.
    CVelmarMatrix normalMatrix = Transpose(Inverse(matrix));
    if (Determinant(normalMatrix) < 0.0) {
      normalMatrix =
          Product(FromValues({-1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1}), normalMatrix);
    }
    // A translation moves no normal.
    const bool isNormalIdentity = IsIdentity(normalMatrix);
    // The points of a face share its normal: a normal like the one before is not turned again.
    std::optional<CVelmarPoint3> previous;
    CVelmar3DVertex normal;
    for (std::int32_t index : indices) {
      const CVelmarPoint3 point = normals->GetPoint(static_cast<unsigned>(index));
      if (!previous || std::memcmp(&point, &*previous, sizeof point) != 0) {
        previous = point;
        normal = CVelmar3DVertex(point.x, point.y, point.z);
        if (!isNormalIdentity) {
          normal.ApplyMatrix(normalMatrix);
        }
        normal.Normalize();
      }
      WriteTriple(m_obj, "vn ", normal);
    }
  }
}

void CVelmarObjWriter::WriteTextureCoordinates(const CVelmarSceneTables& tables,
                                               const Block& block) {
  const auto& coordinateTables = tables.GetTextureCoordinateTables();
  for (std::size_t i : block.objects) {
    const CVelmarTextureCoordinatesTable* coordinates = coordinateTables[i];
    if (coordinates == nullptr) {
      continue;
    }
    for (std::int32_t index : tables.GetObjectIndexList(i)) {
      const CVelmarTextureCoordinate& uv = *coordinates->Get(static_cast<unsigned>(index));
      m_obj.Write("vt ");
      m_obj.WriteReal(uv.u);
      m_obj.Write(' ');
      m_obj.WriteReal(uv.v);
      m_obj.EndLine();
    }
  }
}

void CVelmarObjWriter::WriteFaces(const CVelmarSceneTables& tables, const Block& block) {
  const bool isCounting = m_options.collapse == Options::Collapse::kCounted;
  const std::uint64_t blockFirstVertex = m_vertexOffset;
  std::uint64_t& vertexOffset = m_vertexOffset;
  std::uint64_t& textureOffset = m_textureOffset;
  std::uint64_t& normalOffset = m_normalOffset;
  for (std::size_t i : block.objects) {
    const std::vector<std::int32_t>& indices = tables.GetObjectIndexList(i);
    const CVelmarVerticiesTable* vertices = tables.GetVertexTables()[i];
    const CVelmarVerticiesNormalsTable* normals = tables.GetNormalTables()[i];
    const std::uint64_t vertexCount = vertices != nullptr ? indices.size() : 0;
    const std::uint64_t textureCount =
        tables.GetTextureCoordinateTables()[i] != nullptr ? indices.size() : 0;
    const std::uint64_t normalCount = normals != nullptr ? indices.size() : 0;
    const CVelmarPolygonsTable* polygons = tables.GetPolygonTables()[i];
    // Without positions the face lines would name vertices that were never written.
    if (polygons != nullptr && vertices != nullptr) {
      m_obj.EndLine();
      m_obj.Write("usemtl ");
      const int materialIndex = tables.GetObjectMaterialIndices()[i];
      m_obj.Write(
          MaterialName(tables.GetMaterials()[static_cast<std::size_t>(materialIndex)]).ToNarrow());
      m_obj.EndLine();
      const bool hasTexture = textureCount != 0 && textureCount == vertexCount;
      const bool hasNormals = normalCount != 0;
      // Every table of the object starts at the same number: a corner names one index thrice.
      const bool isOneIndex =
          hasTexture && hasNormals && textureOffset == vertexOffset && normalOffset == vertexOffset;
      // A list without gaps (the usual case: every position is used) maps an index to its
      // local number by subtraction; otherwise a binary search finds it.
      const bool isDense =
          !indices.empty() && static_cast<std::int64_t>(indices.back()) - indices.front() + 1 ==
                                  static_cast<std::int64_t>(indices.size());
      const std::int64_t first = indices.empty() ? 0 : indices.front();
      const auto localIndex = [&](int corner) {
        return isDense ? static_cast<std::uint64_t>(corner - first)
                       : static_cast<std::uint64_t>(
                             std::lower_bound(indices.begin(), indices.end(), corner) -
                             indices.begin());
      };
      const int polygonCount = polygons->PolygonCount();
      for (int p = 0; p < polygonCount; ++p) {
        const CVelmarIndexList& corners = polygons->GetPolygon(static_cast<unsigned>(p))->indices;
        // A two-corner polygon is an edge: a line element of positions only.
        if (corners.size() == 2) {
          ++m_statistics.lines;
          m_obj.Write("l ");
          for (const int corner : corners) {
            m_obj.WriteIndex(vertexOffset + localIndex(corner) + 1);
            m_obj.Write(' ');
          }
          m_obj.EndLine();
          continue;
        }
        const bool forward = KeepsWinding(vertices, corners, normals);
        ++m_statistics.faces;
        m_statistics.triangles += corners.size() >= 3 ? corners.size() - 2 : 0;
        if (isCounting) {
          const auto position = [&](int corner) {
            return m_blockPositions[vertexOffset - blockFirstVertex + localIndex(corner)];
          };
          for (std::size_t k = 1; k + 1 < corners.size(); ++k) {
            if (CollapsesWhenWritten(position(corners[0]), position(corners[k]),
                                     position(corners[k + 1]), m_options.precision)) {
              ++m_statistics.collapsedTriangles;
            }
          }
        }
        m_obj.Write("f ");
        for (std::size_t k = 0; k < corners.size(); ++k) {
          const int corner = forward ? corners[k] : corners[corners.size() - 1 - k];
          const std::uint64_t local = localIndex(corner);
          if (isOneIndex) {
            // "n/n/n": the number is formatted once.
            char text[24];
            const auto end = std::to_chars(text, text + sizeof text, vertexOffset + local + 1).ptr;
            const std::string_view number(text, static_cast<std::size_t>(end - text));
            m_obj.Write(number);
            m_obj.Write('/');
            m_obj.Write(number);
            m_obj.Write('/');
            m_obj.Write(number);
            m_obj.Write(' ');
            continue;
          }
          m_obj.WriteIndex(vertexOffset + local + 1);
          if (hasTexture) {
            m_obj.Write('/');
            m_obj.WriteIndex(textureOffset + local + 1);
            if (hasNormals) {
              m_obj.Write('/');
              m_obj.WriteIndex(normalOffset + local + 1);
            }
          } else if (hasNormals) {
            m_obj.Write(std::string_view("//", 2));
            m_obj.WriteIndex(normalOffset + local + 1);
          }
          m_obj.Write(' ');
        }
        m_obj.EndLine();
      }
    }
    vertexOffset += vertexCount;
    textureOffset += textureCount;
    normalOffset += normalCount;
  }
}

}  // namespace Velmar
