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
  // "error_log.txt" in the output's directory; just the file name (the current directory) when
  // the output path has no directory.
  CVelmarString errorLog;

  // Only the file name part is looked at for extensions, so a "." in a directory name never
  // moves the MTL file into another folder. Both "/" and "\" separate directories.
  static CVelmarObjPaths FromOutputPath(const CVelmarString& outputPath);
};

}  // namespace Velmar
