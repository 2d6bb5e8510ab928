#pragma once

#include "scene/CVelmarString.h"
#include "sketchup/CVelmarReader.h"

#include <memory>
#include <vector>

namespace Velmar {

// Reads a SketchUp model through the reader library into a new document:
// camera, groups and component instances as transform nodes, faces as one 3D
// object per material and container, materials with their texture files
// (written into the texture folder).
class CVelmarSketchUpReader final : public CVelmarReader {
 public:
  CVelmarSketchUpReader();
  ~CVelmarSketchUpReader();
  CVelmarSketchUpReader(const CVelmarSketchUpReader&) = delete;
  CVelmarSketchUpReader& operator=(const CVelmarSketchUpReader&) = delete;

  // Where the library writes the model's textures. The folder is created when
  // its parent exists; when it cannot be made, no textures are written.
  void SetTextureFolder(CVelmarString folder);

  // Returns null on any failure: a missing file or library, or an error of
  // the library while reading; "error_log.txt" in the current directory then
  // holds the reason. A failed read leaves no document behind.
  CVelmarDocument* Read(CVelmarString path) override;

  // What the library recovered from while reading the model of the last
  // successful Read (an entity it could not decode and left out, a missing
  // texture image), one line each; empty after a failed read.
  const std::vector<CVelmarString>& GetWarnings() const;

 private:
  struct ReaderState;

  std::unique_ptr<ReaderState> m_state;
};

}  // namespace Velmar
