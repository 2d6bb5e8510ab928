#include "ImportRun.h"

#include <fstream>
#include <system_error>

#include "ReaderApi.h"
#include "geometry/CVelmar3DObject.h"
#include "geometry/CVelmarBasicGeneralMaterial.h"
#include "geometry/CVelmarGeometry.h"
#include "geometry/CVelmarMaterial.h"
#include "geometry/CVelmarPolygonsTable.h"
#include "geometry/CVelmarTexture.h"
#include "scene/CVelmarDocument.h"
#include "scene/CVelmarEntity.h"
#include "sketchup/CVelmarSketchUpLibrary.h"

namespace skptest {

namespace {

void Collect(Velmar::CVelmarDocument* document, ImportFigures& figures) {
  for (int index = 1; index < document->GetEntityCount(Velmar::kKind3DObject); ++index) {
    auto* object =
        dynamic_cast<Velmar::CVelmar3DObject*>(document->GetEntity(Velmar::kKind3DObject, index));
    Velmar::CVelmarGeometry* geometry = object != nullptr ? object->GetGeometry() : nullptr;
    if (geometry == nullptr || geometry->GetPolygonsTable() == nullptr) {
      continue;
    }
    const int triangles = geometry->GetPolygonsTable()->PolygonCount();
    figures.triangles += triangles;
    const Velmar::CVelmarMaterial* material = object->GetMaterial();
    if (material == nullptr) {
      continue;
    }
    figures.materials.insert(material->GetName().ToNarrow());
    const Velmar::CVelmarBasicGeneralMaterial* data = material->GetGeneralData();
    if (data != nullptr && !data->GetTexture().GetFileName().IsEmpty()) {
      figures.texturedTriangles += triangles;
    }
  }
  figures.placements = document->GetEntityCount(Velmar::kKindTransformNode) - 1;
}

}  // namespace

ImportFigures Import(const std::filesystem::path& model, const std::filesystem::path& textureFolder,
                     const ImportOptions& options) {
  static const bool isLinked = [] {
    Velmar::CVelmarSketchUpLibrary::SetApplicationForTesting(GetApplication());
    return true;
  }();
  (void)isLinked;
  std::error_code ignored;
  std::filesystem::remove_all(textureFolder, ignored);
  std::filesystem::create_directories(textureFolder);
  Velmar::CVelmarSketchUpReader reader;
  reader.SetTextureFolder(Velmar::CVelmarString(textureFolder.string()));
  reader.SetOptions(options);
  ImportFigures figures;
  Velmar::CVelmarDocument* document = reader.Read(Velmar::CVelmarString(model.string()));
  figures.error = reader.GetErrorText();
  for (const Velmar::CVelmarString& warning : reader.GetWarnings()) {
    figures.warnings.emplace_back(warning.ToNarrow());
  }
  for (const auto& entry : std::filesystem::directory_iterator(textureFolder)) {
    figures.textureFiles.insert(entry.path().filename().string());
  }
  if (document == nullptr) {
    return figures;
  }
  figures.isRead = true;
  figures.faces = reader.GetFileDetails().faceCount;
  figures.camera = reader.GetFileDetails().camera;
  Collect(document, figures);
  // Documents live until the process ends; emptied, they keep the run small.
  document->Clear();
  return figures;
}

ImportFigures ImportBytes(const std::vector<std::byte>& bytes,
                          const std::filesystem::path& textureFolder,
                          const ImportOptions& options) {
  const std::filesystem::path model = textureFolder.parent_path() / "model.skp";
  std::filesystem::create_directories(model.parent_path());
  {
    std::ofstream file(model, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  return Import(model, textureFolder, options);
}

}  // namespace skptest
