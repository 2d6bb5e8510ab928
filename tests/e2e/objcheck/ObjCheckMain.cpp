// Reads an OBJ file with tinyobjloader and assimp and compares their counts with the file's own
// lines; used by the scripted end-to-end runs. Exit status 0 when everything agrees.

#include "tests/e2e/ObjReadBack.h"

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: objcheck FILE.obj\n");
    return 2;
  }
  const Velmar::test::ReadBack result = Velmar::test::Check(argv[1]);
  std::printf("v=%zu f=%zu triangles=%zu materials=%zu textures=%zu\n", result.text.positions,
              result.text.faces, result.text.triangles, result.text.materials,
              result.text.textures.size());
  for (const std::string& problem : result.problems) {
    std::printf("problem: %s\n", problem.c_str());
  }
  if (result.text.faces == 0) {
    std::printf("problem: no faces\n");
    return 1;
  }
  return result.problems.empty() ? 0 : 1;
}
