// skp2obj: converts SketchUp models to OBJ + MTL from the command line (see --help).

#include "app/CVelmarCommandLineConverter.h"

#include <QCoreApplication>

#ifdef _WIN32
#include <io.h>
#define VELMAR_STDERR_IS_TERMINAL() (_isatty(_fileno(stderr)) != 0)
#else
#include <unistd.h>
#define VELMAR_STDERR_IS_TERMINAL() (isatty(STDERR_FILENO) != 0)
#endif

#include <cstdio>
#include <iostream>

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  const auto progress = VELMAR_STDERR_IS_TERMINAL()
                            ? Velmar::CVelmarCommandLineConverter::Progress::kShown
                            : Velmar::CVelmarCommandLineConverter::Progress::kHidden;
  Velmar::CVelmarCommandLineConverter converter(std::cout, std::cerr, progress);
  return converter.Run(QCoreApplication::arguments());
}
