// skpinfo: tells what the reader finds in SketchUp models (see --help).

#include <iostream>
#include <string>
#include <vector>

#include "tools/skpinfo/ModelInfo.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv, argv + argc);
  return skpinfo::RunSkpInfo(arguments, std::cout, std::cerr);
}
