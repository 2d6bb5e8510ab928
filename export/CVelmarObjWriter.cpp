#include "export/CVelmarObjWriter.h"

#include "export/CVelmarObjWriterParts.h"
#include "export/CVelmarSceneTables.h"
#include "export/CVelmarTablesCollector.h"
#include "export/ObjNumberFormat.h"
#include "export/ObjPlacement.h"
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
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Velmar {

namespace {

// The lines the parts of a block hold together.
template <typename Parts>
std::uint64_t LineCount(const Parts& parts) {
  std::uint64_t count = 0;
  for (const auto& part : parts) {
    count += part.end - part.begin;
  }
  return count;
}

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

// prefix is at most 8 characters ("v ", "vn "). Returns the line as written, valid until the
// next write to file.
std::string_view WriteTriple(CVelmarOutputFile& file, std::string_view prefix, double x, double y,
                             double z) {
  char* const begin = file.Reserve(8 + 3 * CVelmarOutputFile::kAppendRoom + 4);
  std::memcpy(begin, prefix.data(), prefix.size());
  char* out = file.AppendReal(begin + prefix.size(), x);
  *out = ' ';
  out = file.AppendReal(out + 1, y);
  *out = ' ';
  out = file.AppendReal(out + 1, z);
  std::memcpy(out, "\r\n", 2);
  file.Commit(out + 2);
  return {begin, static_cast<std::size_t>(out + 2 - begin)};
}

std::string_view WriteTriple(CVelmarOutputFile& file, std::string_view prefix,
                             const CVelmarPoint3& p) {
  return WriteTriple(file, prefix, p.x, p.y, p.z);
}

std::string_view WriteTriple(CVelmarOutputFile& file, std::string_view prefix,
                             const CVelmar3DVertex& p) {
  return WriteTriple(file, prefix, p.GetX(), p.GetY(), p.GetZ());
}

// The corners of a flat face share its normal, so most "vn" lines repeat the one before: the
// last line is kept with the stored value it came from and copied while the value repeats
// (compared bit for bit, as a computation would tell them apart).
class RepeatedLine {
 public:
  bool Repeats(const CVelmarPoint3& value) const {
    return m_length != 0 && std::memcmp(&value, &m_value, sizeof value) == 0;
  }
  void WriteAgain(CVelmarOutputFile& file) const {
    char* out = file.Reserve(m_length);
    std::memcpy(out, m_text, m_length);
    file.Commit(out + m_length);
  }
  void Keep(const CVelmarPoint3& value, std::string_view line) {
    m_value = value;
    // A line longer than the room (none is) is not kept.
    m_length = line.size() <= sizeof m_text ? line.size() : 0;
    std::memcpy(m_text, line.data(), m_length);
  }

 private:
  CVelmarPoint3 m_value{};
  std::size_t m_length = 0;
  char m_text[8 + 3 * CVelmarOutputFile::kAppendRoom + 4];
};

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
    // The MTL is a file of its own: written last, it lets the texture images be finished while
    // the geometry is written.
    if (m_options.beforeMaterials) {
      m_options.beforeMaterials();
    }
    WriteMaterials(tables);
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

std::vector<CVelmarObjWriter::Part> CVelmarObjWriter::MakeParts(const CVelmarSceneTables& tables,
                                                                const Block& block,
                                                                Lines lines) const {
  // A face line costs about as much as two vertex lines.
  const std::size_t itemsPerPart = lines == Lines::kFaces ? kItemsPerPart / 2 : kItemsPerPart;
  std::vector<Part> parts;
  for (std::size_t position = 0; position < block.objects.size(); ++position) {
    const std::size_t i = block.objects[position];
    std::size_t count = tables.GetObjectIndexList(i).size();
    bool isWritten = false;
    switch (lines) {
      case Lines::kVertices:
        isWritten = tables.GetVertexTables()[i] != nullptr;
        break;
      case Lines::kNormals:
        isWritten = tables.GetNormalTables()[i] != nullptr;
        break;
      case Lines::kTextureCoordinates:
        isWritten = tables.GetTextureCoordinateTables()[i] != nullptr;
        break;
      case Lines::kFaces:
        // Without positions the face lines would name vertices that were never written.
        isWritten =
            tables.GetPolygonTables()[i] != nullptr && tables.GetVertexTables()[i] != nullptr;
        count =
            isWritten ? static_cast<std::size_t>(tables.GetPolygonTables()[i]->PolygonCount()) : 0;
        break;
    }
    if (!isWritten) {
      continue;
    }
    // An object without items still has its part: its faces begin with "usemtl".
    std::size_t begin = 0;
    do {
      const std::size_t end = std::min(count, begin + itemsPerPart);
      parts.push_back({position, begin, end});
      begin = end;
    } while (begin < count);
  }
  return parts;
}

void CVelmarObjWriter::WriteVertices(const CVelmarSceneTables& tables, const Block& block) {
  const std::vector<Part> parts = MakeParts(tables, block, Lines::kVertices);
  const std::uint64_t count = LineCount(parts);
  m_statistics.vertices += count;
  std::vector<double> partLargest(parts.size(), 0.0);
  WriteParts(parts, count, [&](CVelmarOutputFile& file, std::size_t p) {
    const Part& part = parts[p];
    const std::size_t i = block.objects[part.position];
    const CVelmarVerticiesTable* vertices = tables.GetVertexTables()[i];
    const PointPlacement placement(tables.GetObjectMatrices()[i]);
    const std::vector<std::int32_t>& indices = tables.GetObjectIndexList(i);
    double largest = 0.0;
    for (std::size_t k = part.begin; k < part.end; ++k) {
      const CVelmarPoint3 point =
          placement.Place(vertices->GetPoint(static_cast<unsigned>(indices[k])));
      largest = std::max({largest, std::abs(point.x), std::abs(point.y), std::abs(point.z)});
      WriteTriple(file, "v ", point);
    }
    partLargest[p] = largest;
  });
  m_placedLargest.assign(block.objects.size(), 0.0);
  for (std::size_t p = 0; p < parts.size(); ++p) {
    double& largest = m_placedLargest[parts[p].position];
    largest = std::max(largest, partLargest[p]);
  }
}

void CVelmarObjWriter::WriteNormals(const CVelmarSceneTables& tables, const Block& block) {
  const std::vector<Part> parts = MakeParts(tables, block, Lines::kNormals);
  WriteParts(parts, LineCount(parts), [&](CVelmarOutputFile& file, std::size_t p) {
    const Part& part = parts[p];
    const std::size_t i = block.objects[part.position];
    const CVelmarVerticiesNormalsTable* normals = tables.GetNormalTables()[i];
    const std::vector<std::int32_t>& indices = tables.GetObjectIndexList(i);
    const CVelmarMatrix& matrix = tables.GetObjectMatrices()[i];
    RepeatedLine line;
    if (IsIdentity(matrix)) {
      for (std::size_t k = part.begin; k < part.end; ++k) {
        const CVelmarPoint3 point = normals->GetPoint(static_cast<unsigned>(indices[k]));
        if (line.Repeats(point)) {
          line.WriteAgain(file);
          continue;
        }
        line.Keep(point, WriteTriple(file, "vn ", point));
      }
      return;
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
    // A normal like the one before is not turned again.
    for (std::size_t k = part.begin; k < part.end; ++k) {
      const CVelmarPoint3 point = normals->GetPoint(static_cast<unsigned>(indices[k]));
      if (line.Repeats(point)) {
        line.WriteAgain(file);
        continue;
      }
      CVelmar3DVertex normal(point.x, point.y, point.z);
      if (!isNormalIdentity) {
        normal.ApplyMatrix(normalMatrix);
      }
      normal.Normalize();
      line.Keep(point, WriteTriple(file, "vn ", normal));
    }
  });
}

void CVelmarObjWriter::WriteTextureCoordinates(const CVelmarSceneTables& tables,
                                               const Block& block) {
  const std::vector<Part> parts = MakeParts(tables, block, Lines::kTextureCoordinates);
  WriteParts(parts, LineCount(parts), [&](CVelmarOutputFile& file, std::size_t p) {
    const Part& part = parts[p];
    const std::size_t i = block.objects[part.position];
    const CVelmarTextureCoordinatesTable* coordinates = tables.GetTextureCoordinateTables()[i];
    const std::vector<std::int32_t>& indices = tables.GetObjectIndexList(i);
    for (std::size_t k = part.begin; k < part.end; ++k) {
      const CVelmarTextureCoordinate& uv = *coordinates->Get(static_cast<unsigned>(indices[k]));
      char* out = file.Reserve(3 + 2 * CVelmarOutputFile::kAppendRoom + 4);
      std::memcpy(out, "vt ", 3);
      out = file.AppendReal(out + 3, uv.u);
      *out = ' ';
      out = file.AppendReal(out + 1, uv.v);
      std::memcpy(out, "\r\n", 2);
      file.Commit(out + 2);
    }
  });
}

}  // namespace Velmar
