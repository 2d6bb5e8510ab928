#pragma once

#include "scene/CVelmarString.h"

namespace Velmar {

// The files that one OBJ export touches, derived from the output path the user chose.
struct CVelmarObjPaths {
  // The output path, with ".obj" appended when its file name has no extension.
  CVelmarString obj;
  // The OBJ path with the file name's extension replaced by "mtl".
  CVelmarString mtl;
  // The MTL file name without directory, as the OBJ file's "mtllib" line names it.
  CVelmarString mtlReference;
  // The output's directory with its last separator; empty when the output path has none (the
  // current directory).
  CVelmarString directory;

  // Only the file name part is looked at for extensions, so a "." in a directory name never
  // moves the MTL file into another folder. Both "/" and "\" separate directories.
  static CVelmarObjPaths FromOutputPath(const CVelmarString& outputPath);
};

}  // namespace Velmar
