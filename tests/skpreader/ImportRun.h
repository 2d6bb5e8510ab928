#pragma once

// Reads a model through the import itself (sketchup/), over the reader linked into the test
// program, and returns what the import built and reported as plain figures.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "sketchup/CVelmarSketchUpReader.h"

namespace skptest {

struct ImportFigures {
  bool isRead = false;
  std::string error;  // why the read failed
  // SketchUp faces read (each placement counts), the triangles of the objects built from them,
  // and those of objects whose material names a texture file.
  std::int64_t faces = 0;
  int triangles = 0;
  int texturedTriangles = 0;
  int placements = 0;                  // group and component nodes
  std::set<std::string> materials;     // of the built objects
  std::set<std::string> textureFiles;  // written into the texture folder
  std::vector<std::string> warnings;   // as the import reports them
  std::optional<Velmar::CVelmarSketchUpReader::SavedCamera> camera;
};

using ImportOptions = Velmar::CVelmarSketchUpReader::Options;

// Imports the model file with textures into textureFolder (emptied first).
ImportFigures Import(const std::filesystem::path& model, const std::filesystem::path& textureFolder,
                     const ImportOptions& options = {});
// The same for model bytes, written to a file in textureFolder's parent.
ImportFigures ImportBytes(const std::vector<std::byte>& bytes,
                          const std::filesystem::path& textureFolder,
                          const ImportOptions& options = {});

}  // namespace skptest
