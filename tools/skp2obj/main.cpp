// skp2obj: converts SketchUp models to OBJ + MTL from the command line (see --help).

#include "convert/CVelmarBatchRunner.h"
#include "convert/CVelmarCommandLineConverter.h"

#ifdef _WIN32
#include <io.h>
#define VELMAR_STDERR_IS_TERMINAL() (_isatty(_fileno(stderr)) != 0)
#else
#include <unistd.h>
#define VELMAR_STDERR_IS_TERMINAL() (isatty(STDERR_FILENO) != 0)
#endif

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  // No GUI toolkit at all: the conversion needs neither an event loop nor a locale, and loading
  // one was most of the start-up of a small model. Arguments are taken as UTF-8.
  const std::vector<std::string> arguments(argv, argv + argc);
  const auto progress = VELMAR_STDERR_IS_TERMINAL()
                            ? Velmar::CVelmarCommandLineConverter::Progress::kShown
                            : Velmar::CVelmarCommandLineConverter::Progress::kHidden;
  // C streams, not std::cout and std::cerr: the C++ streams would bring their locale machinery
  // into the program and set it up at every start.
  Velmar::CVelmarTextOutput out(stdout);
  Velmar::CVelmarTextOutput error(stderr);
  Velmar::CVelmarCommandLineConverter converter(out, error, progress);
  converter.SetDefaultJobCount(Velmar::CVelmarBatchRunner::AvailableProcessors());
  return converter.Run(arguments);
}
