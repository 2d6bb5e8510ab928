#pragma once

#include "export/CVelmarObjPaths.h"
#include "export/CVelmarOutputFile.h"
#include "export/CVelmarSceneTables.h"
#include "export/CVelmarWriter.h"
#include "geometry/CVelmarBasicTable.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Velmar {

// Writes a document as a Wavefront OBJ file with its MTL material library beside it.
//
// Only 3D objects are written: one block of positions, normals and texture coordinates per
// object (only the entries its polygons use), then one face block per object under "usemtl".
// Lines end with CR LF; numbers use the "%g" form with three-digit exponents whatever the locale.
class CVelmarObjWriter final : public CVelmarWriter {
 public:
  // How the file is laid out; the defaults write the plug-in's file.
  struct Options {
    // kPerNode: the objects are written in blocks, one per scene node that holds them (a group or
    // component instance), each block opened by "o NAME" with the node's name (blanks and
    // control characters as "_") made unique, so that importers make one object of each; objects
    // without a parent node form one block named rootName. kNone: one block without "o" line.
    enum class Objects { kNone, kPerNode };
    Objects objects = Objects::kNone;
    CVelmarString rootName;
    // Texture files, as the materials name them, whose images have transparent pixels: their
    // materials also get "map_d" with the same image, so that readers cut the faces out.
    std::set<CVelmarString> cutOutTextures;
    // Significant digits of positions, normals and texture coordinates (1 to 17).
    int precision = 6;
    // kCounted: Statistics::collapsedTriangles counts the triangles that have an area but lose
    // it once their corners are written with precision digits (a large model's small details).
    enum class Collapse { kUnchecked, kCounted };
    Collapse collapse = Collapse::kUnchecked;
    // Threads that format a large model's lines, parts of it at a time, while the parts are
    // written in order: the file is the same with any number. Small models use one.
    int threads = 1;
    // When set, called once the geometry is written and before the materials are: what the
    // materials name (their texture files) may be finished meanwhile.
    std::function<void()> beforeMaterials;
  };

  // What the last Write put into the files.
  struct Statistics {
    std::uint64_t faces = 0;      // "f" lines
    std::uint64_t triangles = 0;  // a face of n corners counts n - 2
    std::uint64_t lines = 0;      // "l" lines (edges)
    std::uint64_t vertices = 0;   // "v" lines
    std::uint64_t materials = 0;  // "newmtl" blocks
    std::uint64_t textures = 0;   // "map_Kd" lines
    std::uint64_t objects = 0;    // blocks with faces or lines ("o" lines with Objects::kPerNode)
    // What was left out so that every number written is finite, one line each.
    std::vector<std::string> warnings;
    // With Options::Collapse::kCounted: triangles (a face of n corners has n - 2) without area
    // as written that have one as computed.
    std::uint64_t collapsedTriangles = 0;
  };

  CVelmarObjWriter() = default;
  ~CVelmarObjWriter() override;

  void SetOptions(const Options& options) { m_options = options; }
  const Statistics& GetStatistics() const { return m_statistics; }
  // Why the last Write failed, one line; empty after a Write that succeeded.
  const std::string& GetErrorText() const { return m_errorText; }

  // Writes document to path (".obj" is appended when the file name has no extension) and the MTL
  // file beside it. transform may be null (identity). Returns false when document is null or path
  // empty (nothing touched), and when a file cannot be opened or written: GetErrorText then
  // says why.
  // Completes the vertex normals of the document's geometries and splits its quads as a side
  // effect.
  bool Write(CVelmarDocument* document, CVelmarString path, CVelmarTransform* transform) override;

 private:
  bool OpenFiles(const CVelmarString& path);
  void ReportLeftOut(const CVelmarSceneTables::LeftOut& leftOut);
  void NameMaterials(const CVelmarSceneTables& tables);
  CVelmarString MaterialName(const CVelmarMaterial* material) const;
  void WriteMaterials(const CVelmarSceneTables& tables);
  // Positions in the per-object lists of the tables, written together.
  struct Block {
    CVelmarString name;
    std::vector<std::size_t> objects;
  };
  std::vector<Block> MakeBlocks(const CVelmarSceneTables& tables) const;
  // The objects by block, in the order they were collected.
  std::vector<Block> GroupObjects(const CVelmarSceneTables& tables) const;
  // A stretch of the lines of one object: of its index list, or of its polygons for faces.
  struct Part {
    std::size_t position;  // in Block::objects
    std::size_t begin;
    std::size_t end;
  };
  enum class Lines { kVertices, kNormals, kTextureCoordinates, kFaces };
  // Vertex lines; faces half as many.
  static constexpr std::size_t kItemsPerPart = 4096;
  // Blocks with fewer lines (faces count twice) are formatted on the calling thread.
  static constexpr std::uint64_t kThreadedItems = 65536;
  std::vector<Part> MakeParts(const CVelmarSceneTables& tables, const Block& block,
                              Lines lines) const;
  // Calls writePart(file, p) for every part p and writes what it wrote in order; items (the
  // lines of all parts, faces counting twice) decide whether threads help. Defined in
  // CVelmarObjWriterParts.h, which the files writing lines include.
  template <typename WritePart>
  void WriteParts(const std::vector<Part>& parts, std::uint64_t items, const WritePart& writePart);
  void WriteVertices(const CVelmarSceneTables& tables, const Block& block);
  void WriteNormals(const CVelmarSceneTables& tables, const Block& block);
  void WriteTextureCoordinates(const CVelmarSceneTables& tables, const Block& block);
  void WriteFaces(const CVelmarSceneTables& tables, const Block& block);
  bool CloseFiles();
  void Fail(const std::string& message);

  CVelmarOutputFile m_obj;
  CVelmarOutputFile m_mtl;
  CVelmarString m_outputPath;
  CVelmarObjPaths m_paths;
  // Makes the "map_Kd" lines carry the texture's full path.
  bool m_fullTexturePaths = true;
  Options m_options;
  Statistics m_statistics;
  std::string m_errorText;
  // Numbers of the "v", "vt" and "vn" lines written before the current block.
  std::uint64_t m_vertexOffset = 0;
  std::uint64_t m_textureOffset = 0;
  std::uint64_t m_normalOffset = 0;
  // Per object of the current block, the largest magnitude of a coordinate its "v" lines
  // wrote (for the collapse check of its faces).
  std::vector<double> m_placedLargest;
  // The memory files that threads format parts into.
  std::vector<std::unique_ptr<CVelmarOutputFile>> m_partFiles;
};

}  // namespace Velmar
