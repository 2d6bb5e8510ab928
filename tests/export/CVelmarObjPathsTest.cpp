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
    const char* errorLog;
  };
  const Row rows[] = {
      {"no extension", "C:\\out\\model", "C:\\out\\model.obj", "C:\\out\\model.mtl", "model.mtl",
       "C:\\out\\error_log.txt"},
      {"other extension", "C:\\out\\model.txt", "C:\\out\\model.txt", "C:\\out\\model.mtl",
       "model.mtl", "C:\\out\\error_log.txt"},
      {"forward slashes", "C:/out/model.obj", "C:/out/model.obj", "C:/out/model.mtl", "model.mtl",
       "C:/out/error_log.txt"},
      {"posix path", "/tmp/a/scene.obj", "/tmp/a/scene.obj", "/tmp/a/scene.mtl", "scene.mtl",
       "/tmp/a/error_log.txt"},
      {"bare file name", "model", "model.obj", "model.mtl", "model.mtl", "error_log.txt"},
      {"dot in a directory name", "C:/dir.x2/model", "C:/dir.x2/model.obj", "C:/dir.x2/model.mtl",
       "model.mtl", "C:/dir.x2/error_log.txt"},
      {"two dots", "out/a.b.obj", "out/a.b.obj", "out/a.b.mtl", "a.b.mtl", "out/error_log.txt"},
      {"trailing dot", "out/model.", "out/model.obj", "out/model.mtl", "model.mtl",
       "out/error_log.txt"},
      {"root directory", "/model.obj", "/model.obj", "/model.mtl", "model.mtl", "/error_log.txt"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CVelmarObjPaths paths = CVelmarObjPaths::FromOutputPath(CVelmarString(row.output));
    EXPECT_EQ(std::string(paths.obj.ToNarrow()), row.obj);
    EXPECT_EQ(std::string(paths.mtl.ToNarrow()), row.mtl);
    EXPECT_EQ(std::string(paths.mtlReference.ToNarrow()), row.reference);
    EXPECT_EQ(std::string(paths.errorLog.ToNarrow()), row.errorLog);
  }
}

}  // namespace
}  // namespace Velmar
