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
#include <bit>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <exception>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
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

// Values as written with some digits, the recent ones kept by their bits: the corners of
// neighbouring triangles share their coordinates.
class WrittenValues {
 public:
  explicit WrittenValues(int precision) : m_precision(precision) {
    // A NaN no coordinate has (only finite positions are written) marks the empty slots.
    std::fill(std::begin(m_slots), std::end(m_slots), Slot{kEmpty, 0.0});
  }
  double Get(double value) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    Slot& slot = m_slots[(bits * 0x9E3779B97F4A7C15u) >> (64 - kBits)];
    if (slot.bits != bits) {
      slot = {bits, ObjNumberAsWritten(value, m_precision)};
    }
    return slot.written;
  }

 private:
  static constexpr int kBits = 10;
  static constexpr std::uint64_t kEmpty = 0x7FF8'0000'DEAD'BEEFu;
  struct Slot {
    std::uint64_t bits;
    double written;
  };
  Slot m_slots[std::size_t{1} << kBits];
  int m_precision;
};

// Whether a triangle with area loses it when its corners are written as values has them; unit
// is 10^(1 - precision).
bool CollapsesWhenWritten(const CVelmarPoint3& a, const CVelmarPoint3& b, const CVelmarPoint3& c,
                          double unit, WrittenValues& values) {
  const TriangleSize size = SizeOf(a, b, c);
  if (!HasArea(size)) {
    return false;
  }
  // Writing moves each coordinate by at most half a unit of its last digit, at most half of
  // step, so a side by at most sqrt(3) * step (d, with room for rounding). That changes twice the
  // area by at most 2 d L + d^2 for the longest side L, and the longest side to at most L + d: a
  // triangle whose area stays above the measure of "no area" after both (with a margin far
  // beyond the rounding of these sums) keeps it, and only the rest are written and read back.
  const double largest =
      std::max({std::abs(a.x), std::abs(a.y), std::abs(a.z), std::abs(b.x), std::abs(b.y),
                std::abs(b.z), std::abs(c.x), std::abs(c.y), std::abs(c.z)});
  const double moved = 1.75 * largest * unit;
  const double longest = std::sqrt(size.longestSquared);
  const double lowest = size.doubleArea - (2.0 * moved * longest + moved * moved);
  if (lowest > 1.01e-9 * (longest + moved) * (longest + moved)) {
    return false;
  }
  const auto written = [&values](const CVelmarPoint3& p) {
    return CVelmarPoint3{values.Get(p.x), values.Get(p.y), values.Get(p.z)};
  };
  return !HasArea(SizeOf(written(a), written(b), written(c)));
}

// prefix is at most 8 characters ("v ", "vn ").
void WriteTriple(CVelmarOutputFile& file, std::string_view prefix, double x, double y, double z) {
  char* out = file.Reserve(8 + 3 * CVelmarOutputFile::kAppendRoom + 4);
  std::memcpy(out, prefix.data(), prefix.size());
  out = file.AppendReal(out + prefix.size(), x);
  *out = ' ';
  out = file.AppendReal(out + 1, y);
  *out = ' ';
  out = file.AppendReal(out + 1, z);
  std::memcpy(out, "\r\n", 2);
  file.Commit(out + 2);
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

template <typename WritePart>
void CVelmarObjWriter::WriteParts(const std::vector<Part>& parts, std::uint64_t items,
                                  const WritePart& writePart) {
  const std::size_t threadCount = static_cast<std::size_t>(std::max(m_options.threads, 1));
  if (threadCount <= 1 || items < kThreadedItems || parts.size() < 2) {
    for (std::size_t p = 0; p < parts.size(); ++p) {
      writePart(m_obj, p);
    }
    return;
  }
  // Runs of parts of about a part's items each, so that a model of many small objects is not
  // handed out object by object.
  std::vector<std::size_t> runStarts;
  std::size_t runItems = kItemsPerPart;
  for (std::size_t p = 0; p < parts.size(); ++p) {
    if (runItems >= kItemsPerPart) {
      runStarts.push_back(p);
      runItems = 0;
    }
    // An empty part still writes a line or two.
    runItems += std::max<std::size_t>(parts[p].end - parts[p].begin, 1);
  }
  runStarts.push_back(parts.size());
  const std::size_t count = runStarts.size() - 1;
  const std::size_t threads = std::min(threadCount, count);
  // Parts are formatted into a ring of memory files, at most window ahead of the one being
  // written, and written strictly in order: the file is the same as from one thread.
  const std::size_t window = 2 * threads;
  while (m_partFiles.size() < window) {
    auto file = std::make_unique<CVelmarOutputFile>();
    file->OpenInMemory();
    m_partFiles.push_back(std::move(file));
  }
  for (const auto& file : m_partFiles) {
    file->SetPrecision(m_options.precision);
  }
  std::mutex mutex;
  std::condition_variable changed;
  std::size_t next = 0;
  std::size_t written = 0;
  std::vector<bool> isDone(count, false);
  std::exception_ptr failure;
  const auto work = [&] {
    std::unique_lock lock(mutex);
    for (;;) {
      changed.wait(lock, [&] { return failure || next >= count || next < written + window; });
      if (failure || next >= count) {
        return;
      }
      const std::size_t p = next++;
      lock.unlock();
      try {
        for (std::size_t part = runStarts[p]; part < runStarts[p + 1]; ++part) {
          writePart(*m_partFiles[p % window], part);
        }
      } catch (...) {
        lock.lock();
        if (!failure) {
          failure = std::current_exception();
        }
        changed.notify_all();
        return;
      }
      lock.lock();
      isDone[p] = true;
      changed.notify_all();
    }
  };
  std::vector<std::thread> workers;
  try {
    for (std::size_t t = 0; t < threads; ++t) {
      workers.emplace_back(work);
    }
  } catch (...) {
    // No thread to spare: the ones started finish the work.
    if (workers.empty()) {
      throw;
    }
  }
  {
    std::unique_lock lock(mutex);
    while (written < count) {
      changed.wait(lock, [&] { return failure || isDone[written]; });
      if (failure) {
        break;
      }
      lock.unlock();
      m_obj.WritePart(*m_partFiles[written % window]);
      lock.lock();
      ++written;
      changed.notify_all();
    }
  }
  for (std::thread& worker : workers) {
    worker.join();
  }
  if (failure) {
    std::rethrow_exception(failure);
  }
}

void CVelmarObjWriter::WriteVertices(const CVelmarSceneTables& tables, const Block& block) {
  const std::vector<Part> parts = MakeParts(tables, block, Lines::kVertices);
  std::uint64_t count = 0;
  for (const Part& part : parts) {
    count += part.end - part.begin;
  }
  m_statistics.vertices += count;
  WriteParts(parts, count, [&](CVelmarOutputFile& file, std::size_t p) {
    const Part& part = parts[p];
    const std::size_t i = block.objects[part.position];
    const CVelmarVerticiesTable* vertices = tables.GetVertexTables()[i];
    const CVelmarMatrix& matrix = tables.GetObjectMatrices()[i];
    const std::vector<std::int32_t>& indices = tables.GetObjectIndexList(i);
    const bool isIdentity = IsIdentity(matrix);
    for (std::size_t k = part.begin; k < part.end; ++k) {
      CVelmarPoint3 point = vertices->GetPoint(static_cast<unsigned>(indices[k]));
      if (!isIdentity) {
        ApplyMatrix(matrix, point.x, point.y, point.z);
      }
      WriteTriple(file, "v ", point);
    }
  });
}

void CVelmarObjWriter::WriteNormals(const CVelmarSceneTables& tables, const Block& block) {
  const std::vector<Part> parts = MakeParts(tables, block, Lines::kNormals);
  std::uint64_t count = 0;
  for (const Part& part : parts) {
    count += part.end - part.begin;
  }
  WriteParts(parts, count, [&](CVelmarOutputFile& file, std::size_t p) {
    const Part& part = parts[p];
    const std::size_t i = block.objects[part.position];
    const CVelmarVerticiesNormalsTable* normals = tables.GetNormalTables()[i];
    const std::vector<std::int32_t>& indices = tables.GetObjectIndexList(i);
    const CVelmarMatrix& matrix = tables.GetObjectMatrices()[i];
    if (IsIdentity(matrix)) {
      for (std::size_t k = part.begin; k < part.end; ++k) {
        WriteTriple(file, "vn ", normals->GetPoint(static_cast<unsigned>(indices[k])));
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
    // The points of a face share its normal: a normal like the one before is not turned again.
    std::optional<CVelmarPoint3> previous;
    CVelmar3DVertex normal;
    for (std::size_t k = part.begin; k < part.end; ++k) {
      const CVelmarPoint3 point = normals->GetPoint(static_cast<unsigned>(indices[k]));
      if (!previous || std::memcmp(&point, &*previous, sizeof point) != 0) {
        previous = point;
        normal = CVelmar3DVertex(point.x, point.y, point.z);
        if (!isNormalIdentity) {
          normal.ApplyMatrix(normalMatrix);
        }
        normal.Normalize();
      }
      WriteTriple(file, "vn ", normal);
    }
  });
}

void CVelmarObjWriter::WriteTextureCoordinates(const CVelmarSceneTables& tables,
                                               const Block& block) {
  const std::vector<Part> parts = MakeParts(tables, block, Lines::kTextureCoordinates);
  std::uint64_t count = 0;
  for (const Part& part : parts) {
    count += part.end - part.begin;
  }
  WriteParts(parts, count, [&](CVelmarOutputFile& file, std::size_t p) {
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

void CVelmarObjWriter::WriteFaces(const CVelmarSceneTables& tables, const Block& block) {
  const bool isCounting = m_options.collapse == Options::Collapse::kCounted;
  const double unit = std::pow(10.0, 1 - m_options.precision);
  // Each object's first "v", "vt" and "vn" numbers (less one), by position in the block.
  struct Offsets {
    std::uint64_t vertex;
    std::uint64_t texture;
    std::uint64_t normal;
  };
  std::vector<Offsets> offsets(block.objects.size());
  for (std::size_t position = 0; position < block.objects.size(); ++position) {
    const std::size_t i = block.objects[position];
    const std::uint64_t count = tables.GetObjectIndexList(i).size();
    offsets[position] = {m_vertexOffset, m_textureOffset, m_normalOffset};
    m_vertexOffset += tables.GetVertexTables()[i] != nullptr ? count : 0;
    m_textureOffset += tables.GetTextureCoordinateTables()[i] != nullptr ? count : 0;
    m_normalOffset += tables.GetNormalTables()[i] != nullptr ? count : 0;
  }
  const std::vector<Part> parts = MakeParts(tables, block, Lines::kFaces);
  // For a list with gaps, spanning at most four times its length: each index from its first to
  // its last mapped to what a binary search in the list gives, the position of the first entry
  // not below it.
  std::vector<std::vector<std::uint32_t>> localTables(block.objects.size());
  for (std::size_t position = 0; position < block.objects.size(); ++position) {
    const std::vector<std::int32_t>& indices = tables.GetObjectIndexList(block.objects[position]);
    if (indices.size() < 16 || tables.GetPolygonTables()[block.objects[position]] == nullptr) {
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
  struct Counts {
    std::uint64_t faces = 0;
    std::uint64_t triangles = 0;
    std::uint64_t lines = 0;
    std::uint64_t collapsed = 0;
  };
  std::vector<Counts> counts(parts.size());
  std::uint64_t polygonTotal = 0;
  for (const Part& part : parts) {
    polygonTotal += part.end - part.begin;
  }
  WriteParts(parts, 2 * polygonTotal, [&](CVelmarOutputFile& file, std::size_t p) {
    const Part& part = parts[p];
    Counts& partCounts = counts[p];
    const std::size_t i = block.objects[part.position];
    const std::vector<std::int32_t>& indices = tables.GetObjectIndexList(i);
    const CVelmarVerticiesTable* vertices = tables.GetVertexTables()[i];
    const CVelmarVerticiesNormalsTable* normals = tables.GetNormalTables()[i];
    const CVelmarPolygonsTable* polygons = tables.GetPolygonTables()[i];
    const CVelmarMatrix& matrix = tables.GetObjectMatrices()[i];
    const bool isIdentity = IsIdentity(matrix);
    std::optional<WrittenValues> writtenValues;
    if (isCounting) {
      writtenValues.emplace(m_options.precision);
    }
    const std::uint64_t vertexOffset = offsets[part.position].vertex;
    const std::uint64_t textureOffset = offsets[part.position].texture;
    const std::uint64_t normalOffset = offsets[part.position].normal;
    if (part.begin == 0) {
      file.EndLine();
      file.Write("usemtl ");
      const int materialIndex = tables.GetObjectMaterialIndices()[i];
      file.Write(
          MaterialName(tables.GetMaterials()[static_cast<std::size_t>(materialIndex)]).ToNarrow());
      file.EndLine();
    }
    const bool hasTexture = tables.GetTextureCoordinateTables()[i] != nullptr && !indices.empty();
    const bool hasNormals = normals != nullptr && !indices.empty();
    // Every table of the object starts at the same number: a corner names one index thrice.
    const bool isOneIndex =
        hasTexture && hasNormals && textureOffset == vertexOffset && normalOffset == vertexOffset;
    // A list without gaps (the usual case: every position is used) maps an index to its
    // local number by subtraction, one with few gaps through its table; otherwise a binary
    // search finds it.
    const bool isDense =
        !indices.empty() && static_cast<std::int64_t>(indices.back()) - indices.front() + 1 ==
                                static_cast<std::int64_t>(indices.size());
    const std::int64_t first = indices.empty() ? 0 : indices.front();
    const std::vector<std::uint32_t>& localTable = localTables[part.position];
    const auto localIndex = [&](int corner) {
      if (isDense) {
        return static_cast<std::uint64_t>(corner - first);
      }
      const std::uint64_t step = static_cast<std::uint64_t>(corner - first);
      if (step < localTable.size()) {
        return std::uint64_t{localTable[step]};
      }
      return static_cast<std::uint64_t>(std::lower_bound(indices.begin(), indices.end(), corner) -
                                        indices.begin());
    };
    for (std::size_t polygon = part.begin; polygon < part.end; ++polygon) {
      const CVelmarIndexList& corners =
          polygons->GetPolygon(static_cast<unsigned>(polygon))->indices;
      // A two-corner polygon is an edge: a line element of positions only.
      if (corners.size() == 2) {
        ++partCounts.lines;
        file.Write("l ");
        for (const int corner : corners) {
          file.WriteIndex(vertexOffset + localIndex(corner) + 1);
          file.Write(' ');
        }
        file.EndLine();
        continue;
      }
      const bool forward = KeepsWinding(vertices, corners, normals);
      ++partCounts.faces;
      partCounts.triangles += corners.size() >= 3 ? corners.size() - 2 : 0;
      if (isCounting) {
        // Placed as the "v" lines place them.
        const auto position = [&](int corner) {
          CVelmarPoint3 point = vertices->GetPoint(static_cast<unsigned>(corner));
          if (!isIdentity) {
            ApplyMatrix(matrix, point.x, point.y, point.z);
          }
          return point;
        };
        for (std::size_t k = 1; k + 1 < corners.size(); ++k) {
          if (CollapsesWhenWritten(position(corners[0]), position(corners[k]),
                                   position(corners[k + 1]), unit, *writtenValues)) {
            ++partCounts.collapsed;
          }
        }
      }
      const std::size_t cornerCount = corners.size();
      // A corner is at most three numbers and four separators.
      constexpr std::size_t kCornerRoom = 3 * CVelmarOutputFile::kAppendRoom + 4;
      const std::size_t room = 2 + cornerCount * kCornerRoom + 2;
      if (room > CVelmarOutputFile::kDirectRoom) {
        // A face of hundreds of corners, one number at a time.
        file.Write("f ");
        for (std::size_t k = 0; k < cornerCount; ++k) {
          const int corner = forward ? corners[k] : corners[cornerCount - 1 - k];
          const std::uint64_t local = localIndex(corner);
          file.WriteIndex(vertexOffset + local + 1);
          if (hasTexture) {
            file.Write('/');
            file.WriteIndex(textureOffset + local + 1);
            if (hasNormals) {
              file.Write('/');
              file.WriteIndex(normalOffset + local + 1);
            }
          } else if (hasNormals) {
            file.Write(std::string_view("//", 2));
            file.WriteIndex(normalOffset + local + 1);
          }
          file.Write(' ');
        }
        file.EndLine();
        continue;
      }
      char* out = file.Reserve(room);
      std::memcpy(out, "f ", 2);
      out += 2;
      for (std::size_t k = 0; k < cornerCount; ++k) {
        const int corner = forward ? corners[k] : corners[cornerCount - 1 - k];
        const std::uint64_t local = localIndex(corner);
        if (isOneIndex) {
          // "n/n/n": the number is formatted once and copied twice, byte by byte: a wide load
          // of bytes just stored one at a time would wait for them.
          char* const number = out;
          out = CVelmarOutputFile::AppendIndex(out, vertexOffset + local + 1);
          const std::size_t length = static_cast<std::size_t>(out - number);
          for (int copy = 0; copy < 2; ++copy) {
            *out++ = '/';
            for (std::size_t b = 0; b < length; ++b) {
              out[b] = number[b];
            }
            out += length;
          }
          *out++ = ' ';
          continue;
        }
        out = CVelmarOutputFile::AppendIndex(out, vertexOffset + local + 1);
        if (hasTexture) {
          *out++ = '/';
          out = CVelmarOutputFile::AppendIndex(out, textureOffset + local + 1);
          if (hasNormals) {
            *out++ = '/';
            out = CVelmarOutputFile::AppendIndex(out, normalOffset + local + 1);
          }
        } else if (hasNormals) {
          std::memcpy(out, "//", 2);
          out = CVelmarOutputFile::AppendIndex(out + 2, normalOffset + local + 1);
        }
        *out++ = ' ';
      }
      std::memcpy(out, "\r\n", 2);
      file.Commit(out + 2);
    }
  });
  for (const Counts& partCounts : counts) {
    m_statistics.faces += partCounts.faces;
    m_statistics.triangles += partCounts.triangles;
    m_statistics.lines += partCounts.lines;
    m_statistics.collapsedTriangles += partCounts.collapsed;
  }
}

}  // namespace Velmar
