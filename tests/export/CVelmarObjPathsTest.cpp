#include "export/CVelmarObjPaths.h"

#include <gtest/gtest.h>

#include <string>

namespace Velmar {
namespace {

TEST(CVelmarObjPathsTest, DerivesTheFilesFromTheOutputPath) {
  struct Row {
    const char* name;
    const char* output;
    const char* obj;
    const char* mtl;
    const char* reference;
    const char* directory;
  };
  const Row rows[] = {
      {"no extension", "C:\\out\\model", "C:\\out\\model.obj", "C:\\out\\model.mtl", "model.mtl",
       "C:\\out\\"},
      {"other extension", "C:\\out\\model.txt", "C:\\out\\model.txt", "C:\\out\\model.mtl",
       "model.mtl", "C:\\out\\"},
      {"forward slashes", "C:/out/model.obj", "C:/out/model.obj", "C:/out/model.mtl", "model.mtl",
       "C:/out/"},
      {"posix path", "/tmp/a/scene.obj", "/tmp/a/scene.obj", "/tmp/a/scene.mtl", "scene.mtl",
       "/tmp/a/"},
      {"bare file name", "model", "model.obj", "model.mtl", "model.mtl", ""},
      {"dot in a directory name", "C:/dir.x2/model", "C:/dir.x2/model.obj", "C:/dir.x2/model.mtl",
       "model.mtl", "C:/dir.x2/"},
      {"two dots", "out/a.b.obj", "out/a.b.obj", "out/a.b.mtl", "a.b.mtl", "out/"},
      {"trailing dot", "out/model.", "out/model.obj", "out/model.mtl", "model.mtl", "out/"},
      {"root directory", "/model.obj", "/model.obj", "/model.mtl", "model.mtl", "/"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CVelmarObjPaths paths = CVelmarObjPaths::FromOutputPath(CVelmarString(row.output));
    EXPECT_EQ(std::string(paths.obj.ToNarrow()), row.obj);
    EXPECT_EQ(std::string(paths.mtl.ToNarrow()), row.mtl);
    EXPECT_EQ(std::string(paths.mtlReference.ToNarrow()), row.reference);
    EXPECT_EQ(std::string(paths.directory.ToNarrow()), row.directory);
  }
}

}  // namespace
}  // namespace Velmar
