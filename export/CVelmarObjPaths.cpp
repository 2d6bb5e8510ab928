#include "export/CVelmarObjPaths.h"

#include <string>

namespace Velmar {

namespace {

// Position just after the last "/" or "\", 0 when there is none.
std::size_t FileNameStart(const std::u16string& path) {
  std::size_t separator = path.find_last_of(u"/\\");
  return separator == std::u16string::npos ? 0 : separator + 1;
}

}  // namespace

CVelmarObjPaths CVelmarObjPaths::FromOutputPath(const CVelmarString& outputPath) {
  const std::u16string& text = outputPath.GetText();
  std::size_t nameStart = FileNameStart(text);
  CVelmarString directory(text.substr(0, nameStart));
  CVelmarString fileName(text.substr(nameStart));

  CVelmarObjPaths paths;
  if (fileName.GetExtension().IsEmpty()) {
    fileName = fileName.ReplaceExtension("obj");
  }
  CVelmarString mtlName = fileName.ReplaceExtension("mtl");
  paths.obj = directory + fileName;
  paths.mtl = directory + mtlName;
  paths.mtlReference = mtlName;
  paths.directory = directory;
  return paths;
}

}  // namespace Velmar
