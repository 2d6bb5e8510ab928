#pragma once

#include "export/CVelmarGltfScene.h"
#include "export/CVelmarGltfWriter.h"

#include <string>
#include <utility>
#include <vector>

namespace Velmar::gltf {

// The paths of one export: the main file, the buffer of a .gltf, the folder for images it
// copies, and the temporary names written first.
struct OutputPaths {
  fs::path main;
  fs::path buffer;
  fs::path imageFolder;
  std::string imageFolderName;

  static fs::path Temporary(const fs::path& path) {
    fs::path temporary = path;
    temporary += ".part";
    return temporary;
  }
};

// The paths for an output path as Write takes it: "\\" read as "/", and the container's
// extension appended when the name has none.
OutputPaths MakePaths(const CVelmarString& path, CVelmarGltfWriter::Options::Container container);

// URI path characters of RFC 3986 and the bytes of characters beyond ASCII stay, everything else
// is percent-encoded. glTF takes such characters as they are, and some readers (assimp) do not
// decode percent-encoded ones.
std::string UriOf(const std::string& relativePath);

using ImageCopies = std::vector<std::pair<fs::path, fs::path>>;  // (source, target)

// Gives every image of a .gltf its URI: its own relative name when it already lies beside the
// file, else a copy in the images folder. Returns the copies to make.
ImageCopies PlaceImages(Scene& scene, const OutputPaths& paths);

// Makes the copies PlaceImages chose (an image converted to PNG or JPEG is written from its
// bytes). Throws WriteError when one cannot be made.
void CopyImages(const Scene& scene, const ImageCopies& copies);

void RemoveQuietly(const fs::path& path);

}  // namespace Velmar::gltf
