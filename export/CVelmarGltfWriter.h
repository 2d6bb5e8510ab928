#pragma once

#include "export/CVelmarWriter.h"
#include "scene/CVelmarString.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Velmar {

// Writes a document as glTF 2.0: a binary .glb file, or a .gltf file with its .bin buffer and
// the texture images beside it.
//
// The scene keeps its hierarchy: one root node (named after the model, holding its loose faces
// and carrying the placement of the whole scene) and under it one node per group and component
// instance with its own transform. The 3D objects directly under a node form its mesh, one
// primitive per object; nodes whose objects show the same tables with the same materials (the
// placements of one component definition) refer to one mesh, so the file grows with the
// definitions, not with the placements. Lengths are written in the unit the placement scales to
// (metres in practice): its uniform scale is taken out of the root's matrix and applied to
// positions and translations, so that no node scales its content. The current camera becomes a
// camera node under the root, perspective or orthographic as the options say. Materials are
// metallic-roughness materials from the diffuse colour (made linear), the opacity and the texture
// image, which is embedded or copied unchanged.
class CVelmarGltfWriter final : public CVelmarWriter {
 public:
  struct Options {
    // kBinary: one .glb file. kSeparate: a .gltf file, a .bin file beside it and the texture
    // images under relative URIs (images not already beside it are copied into
    // NAME_textures/).
    enum class Container { kBinary, kSeparate };
    // kDoubleSided: the faces are seen from both sides, as SketchUp shows a face without its
    // back. kBackCopies: the document holds each face's back as a polygon of its own, so the
    // materials are one-sided.
    enum class Sides { kDoubleSided, kBackCopies };
    Container container = Container::kBinary;
    Sides sides = Sides::kDoubleSided;
    // The root node's name; empty gives "model".
    CVelmarString rootName;
    // How the document's current camera projects: empty for a perspective view, else the
    // height a parallel view shows, in the document's units.
    std::optional<double> orthographicHeight;
  };

  // What the last Write put into the file.
  struct Statistics {
    std::uint64_t nodes = 0;      // every node: the root, one per placement, the camera
    std::uint64_t meshes = 0;     // distinct meshes
    std::uint64_t instances = 0;  // nodes that show a mesh
    std::uint64_t triangles = 0;  // in the meshes, each counted once
    std::uint64_t lines = 0;      // line segments (edges), each counted once
    std::uint64_t vertices = 0;   // vertices of the meshes, each counted once
    std::uint64_t materials = 0;
    std::uint64_t textures = 0;  // images
    std::uint64_t cameras = 0;
  };

  CVelmarGltfWriter();
  ~CVelmarGltfWriter() override;

  void SetOptions(const Options& options) { m_options = options; }
  const Statistics& GetStatistics() const { return m_statistics; }
  // Every file the last successful Write made, the main file first (UTF-8 paths).
  const std::vector<std::string>& GetWrittenFiles() const { return m_writtenFiles; }
  // What the last Write left out (a texture image that is missing or cannot be read), one
  // line each.
  const std::vector<std::string>& GetWarnings() const { return m_warnings; }
  // Why the last Write failed, one line; empty after a Write that succeeded.
  const std::string& GetErrorText() const { return m_errorText; }

  // Writes document to path (".glb" or ".gltf" is appended when the file name has no
  // extension). transform may be null (identity); its matrix must be a rotation, a uniform
  // scale and a translation. Returns false when document is null or path empty (nothing
  // touched), and when a file cannot be written: GetErrorText then says why. The files are written
  // under temporary names and renamed when complete, so a failure leaves nothing under the output
  // names.
  bool Write(CVelmarDocument* document, CVelmarString path, CVelmarTransform* transform) override;

 private:
  void Fail(const std::string& message);

  Options m_options;
  Statistics m_statistics;
  std::vector<std::string> m_writtenFiles;
  std::vector<std::string> m_warnings;
  std::string m_errorText;
};

}  // namespace Velmar
