#pragma once

#include "export/CVelmarObjPaths.h"
#include "export/CVelmarOutputFile.h"
#include "export/CVelmarWriter.h"

#include <string>

namespace Velmar {

class CVelmarSceneTables;

// Writes a document as a Wavefront OBJ file with its MTL material library beside it.
//
// Only 3D objects are written: one block of positions, normals and texture coordinates per
// object (only the entries its polygons use), then one face block per object under "usemtl".
// Lines end with CR LF; numbers use the "%g" form with three-digit exponents whatever the locale.
class CVelmarObjWriter final : public CVelmarWriter {
 public:
  CVelmarObjWriter() = default;
  ~CVelmarObjWriter() override;

  // Writes document to path (".obj" is appended when the file name has no extension) and the MTL
  // file beside it. transform may be null (identity). Returns false when document is null or path
  // empty (nothing touched), and when a file cannot be opened or written: the reason then goes to
  // "error_log.txt" in the output's directory, or in the current directory when that fails.
  // Completes the vertex normals of the document's geometries and splits its quads as a side
  // effect.
  bool Write(CVelmarDocument* document, CVelmarString path, CVelmarTransform* transform) override;

 private:
  bool OpenFiles(const CVelmarString& path);
  void NameMaterials(const CVelmarSceneTables& tables);
  CVelmarString MaterialName(const CVelmarMaterial* material) const;
  void WriteMaterials(const CVelmarSceneTables& tables);
  void WriteVertices(const CVelmarSceneTables& tables);
  void WriteNormals(const CVelmarSceneTables& tables);
  void WriteTextureCoordinates(const CVelmarSceneTables& tables);
  void WriteFaces(const CVelmarSceneTables& tables);
  bool CloseFiles();
  void LogError(const std::string& message) const;

  CVelmarOutputFile m_obj;
  CVelmarOutputFile m_mtl;
  CVelmarString m_outputPath;
  CVelmarObjPaths m_paths;
  // Makes the "map_Kd" lines carry the texture's full path.
  bool m_fullTexturePaths = true;
};

}  // namespace Velmar
