// Writes the project's sample model: skpsample OUT.skp

#include <cstdio>
#include <fstream>

#include "tools/skpsample/SampleScene.h"
#include "tools/skpsample/SampleWriter.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: skpsample OUT.skp\n");
    return 2;
  }
  const std::vector<std::byte> bytes = skpsample::WriteModel(skpsample::MakeSampleModel());
  if (bytes.empty()) {
    std::fprintf(stderr, "skpsample: cannot build the model\n");
    return 1;
  }
  std::ofstream stream(argv[1], std::ios::binary | std::ios::trunc);
  stream.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  stream.close();
  if (!stream) {
    std::fprintf(stderr, "skpsample: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
