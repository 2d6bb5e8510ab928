#pragma once

#include "convert/CVelmarConversionOptions.h"
#include "export/CVelmarObjWriter.h"
#include "scene/CVelmarMatrix.h"
#include "scene/CVelmarString.h"
#include "sketchup/CVelmarSketchUpReader.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Velmar {

class CVelmarDocument;

// The import and the export of a SketchUp conversion, shared by the plug-in and the
// command-line converter so that both write the same files for the same model.
class CVelmarSkpConversion {
 public:
  // The system temporary folder, where the plug-in lets the reader write texture images.
  static CVelmarString DefaultTextureFolder();

  struct ImportResult {
    // Null when the model cannot be read; `error` then says why.
    CVelmarDocument* document = nullptr;
    std::string error;
    // What the reader recovered from in a model it did read, one line each.
    std::vector<CVelmarString> warnings;
    // What the file was, for reports.
    CVelmarSketchUpReader::FileDetails details;
    // After a read asked to write its texture images later: the reader holding them, whose
    // WriteTextures writes them (null otherwise).
    std::shared_ptr<CVelmarSketchUpReader> pendingTextures;
  };

  // Reads the SketchUp model at `path` into a new document, with its texture images written
  // into `textureFolder`.
  static ImportResult Import(const CVelmarString& path, const CVelmarString& textureFolder);
  // The same, taking from the model what `options` say.
  static ImportResult Import(const CVelmarString& path, const CVelmarString& textureFolder,
                             const CVelmarSketchUpReader::Options& options);
  // The same, with the texture folder asked of makeTextureFolder (not empty) only when the model
  // has a texture to write. With writeTexturesLater the images are written when the result's
  // pendingTextures is asked to.
  static ImportResult Import(const CVelmarString& path,
                             std::function<CVelmarString()> makeTextureFolder,
                             const CVelmarSketchUpReader::Options& options,
                             bool writeTexturesLater = false);

  // The matrix that centres the whole document (cameras included) on the origin, turns it
  // from Z-up to Y-up and scales it by 0.1. An empty document is only turned and scaled.
  // `document` must not be null.
  static CVelmarMatrix ReorientationMatrix(CVelmarDocument* document);
  // The matrix that places `document` (not null) as `placement` says: p' = S * R * (p - c).
  static CVelmarMatrix PlacementMatrix(CVelmarDocument* document,
                                       const CVelmarPlacement& placement);

  // What an export wrote, or why it failed.
  struct ExportResult {
    // Empty when the files could not be written; `error` then says why.
    std::optional<CVelmarObjWriter::Statistics> figures;
    std::string error;
  };

  // The saved view in the coordinates `placement` writes `document` (not null) in: eye and
  // target through PlacementMatrix, the up direction turned with it (unit length), the parallel
  // view's height scaled; the field of view stays as the file states it.
  static CVelmarSketchUpReader::SavedCamera PlaceCamera(
      CVelmarDocument* document, const CVelmarSketchUpReader::SavedCamera& camera,
      const CVelmarPlacement& placement);

  // Writes `document` (not null) re-oriented as OBJ to `path`, with its MTL beside it. The
  // matrix is kept in a new transform entity of the document.
  static ExportResult Export(CVelmarDocument* document, const CVelmarString& path);
  // Export placed and laid out as the options say.
  static ExportResult Export(CVelmarDocument* document, const CVelmarString& path,
                             const CVelmarPlacement& placement,
                             const CVelmarObjWriter::Options& layout);

 private:
  static ImportResult Read(const CVelmarString& path, const CVelmarSketchUpReader::Options& options,
                           const std::function<void(CVelmarSketchUpReader&)>& setTextureFolder,
                           bool writeTexturesLater = false);
};

}  // namespace Velmar
