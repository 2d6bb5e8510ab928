#pragma once

#include "scene/CVelmarString.h"
#include "sketchup/CVelmarReader.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Velmar {

// Reads a SketchUp model through the reader library into a new document:
// camera, groups and component instances as transform nodes, faces as one 3D
// object per material and container, materials with their texture files
// (written into the texture folder).
class CVelmarSketchUpReader final : public CVelmarReader {
 public:
  // What a read takes from the model beyond what the plug-in shows. The defaults are the
  // plug-in's read.
  struct Options {
    // Hidden groups, instances and faces, and those on hidden tags (layers).
    enum class Hidden { kSkipped, kIncluded };
    // kFromModel: each group's and instance's node is named after it: its own name, else for
    // an instance its definition's, else "Group" or "Component".
    enum class Names { kGenerated, kFromModel };
    // kOmitted: no image is written and no material refers to one.
    enum class Textures { kWritten, kOmitted };
    // kBoth: every face is also read as its back side, a second polygon with the reversed
    // winding, the back material and the back texture coordinates.
    enum class Sides { kFront, kBoth };
    // kLoose: drawn edges that bound no face, as line segments; kAll: every drawn edge. Drawn:
    // neither hidden nor soft nor on a hidden tag, unless hidden things are included.
    enum class Edges { kNone, kLoose, kAll };
    // kSmooth: faces joined by smooth edges are shaded as one surface, as SketchUp draws them:
    // each corner's normal is the average of those of the faces meeting there across smooth
    // edges. kFaces: every corner has its face's normal.
    enum class Normals { kFaces, kSmooth };

    // The most work a read may take, counted in triangles of the output: every triangle counts
    // one and every placement of a group or component kPlacementTriangles, as it costs about as
    // much memory. A model that would take more is refused before its placements are expanded.
    static constexpr std::int64_t kDefaultMaxTriangles = 2'500'000;
    static constexpr std::int64_t kPlacementTriangles = 10;

    Hidden hidden = Hidden::kSkipped;
    Names names = Names::kGenerated;
    Textures textures = Textures::kWritten;
    Sides sides = Sides::kFront;
    Edges edges = Edges::kNone;
    // At least 1.
    std::int64_t maxTriangles = kDefaultMaxTriangles;
    Normals normals = Normals::kFaces;
  };

  // The view the model was saved with, in the model's coordinates (inches, Z up).
  struct SavedCamera {
    std::array<double, 3> eye{};
    std::array<double, 3> target{};
    std::array<double, 3> up{};
    bool isPerspective = true;
    double fieldOfView = 0.0;         // degrees, as the file states it
    double orthographicHeight = 0.0;  // inches; the height a parallel view shows
  };

  // What the model file is, for reports; set by a successful Read.
  struct FileDetails {
    CVelmarString versionText;  // e.g. "{21.0.339}"; empty when the library does not tell
    CVelmarString container;    // "classic", "archive" or empty
    // SketchUp faces read into the document (each placement of a component counts).
    std::int64_t faceCount = 0;
    // Empty when the model has no saved view.
    std::optional<SavedCamera> camera;
  };

  CVelmarSketchUpReader();
  ~CVelmarSketchUpReader();
  CVelmarSketchUpReader(const CVelmarSketchUpReader&) = delete;
  CVelmarSketchUpReader& operator=(const CVelmarSketchUpReader&) = delete;

  // Where the library writes the model's textures. The folder is created when
  // its parent exists; when it cannot be made, no textures are written.
  void SetTextureFolder(CVelmarString folder);
  // As SetTextureFolder, but the folder is asked of makeFolder (not empty) only when a Read
  // loads a texture, once for that Read: a model without textures leaves the disk alone.
  void SetTextureFolder(std::function<CVelmarString()> makeFolder);
  void SetOptions(const Options& options);
  const FileDetails& GetFileDetails() const;

  // Returns null on any failure: a missing file or library, or an error of
  // the library while reading; GetErrorText then says why. A failed read
  // leaves no document behind.
  CVelmarDocument* Read(CVelmarString path) override;

  // With later set, a successful Read leaves the texture images unwritten until WriteTextures,
  // holding what the library read meanwhile, so that the work after the read (writing the
  // geometry) runs beside the images' conversion.
  void SetTexturesWrittenLater(bool later);
  // Writes the images the last Read left unwritten and points the document's materials at them;
  // the warnings of those left out, one line each (what the read itself would have added to
  // GetWarnings). On failure GetErrorText says why and the materials keep their colours. Does
  // nothing when nothing is left to write.
  std::vector<CVelmarString> WriteTextures();
  // Whether the last Read left images for WriteTextures (it loaded at least one texture).
  bool HasTexturesToWrite() const;

  // Why the last Read returned null, one line; empty after a successful read.
  const std::string& GetErrorText() const;

  // What the library recovered from while reading the model of the last
  // successful Read (an entity it could not decode and left out, a missing
  // texture image), one line each; empty after a failed read.
  const std::vector<CVelmarString>& GetWarnings() const;

 private:
  struct ReaderState;

  std::unique_ptr<ReaderState> m_state;
};

}  // namespace Velmar
