// skp2obj: converts SketchUp models to OBJ + MTL from the command line (see --help).

#include "app/CVelmarCommandLineConverter.h"

#include <QCoreApplication>

#include <unistd.h>

#include <iostream>

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  const auto progress = isatty(STDERR_FILENO) != 0
                            ? Velmar::CVelmarCommandLineConverter::Progress::kShown
                            : Velmar::CVelmarCommandLineConverter::Progress::kHidden;
  Velmar::CVelmarCommandLineConverter converter(std::cout, std::cerr, progress);
  return converter.Run(QCoreApplication::arguments());
}
