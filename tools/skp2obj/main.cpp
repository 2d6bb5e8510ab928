// skp2obj: converts SketchUp models to OBJ + MTL from the command line (see --help).

#include "app/CVelmarBatchRunner.h"
#include "app/CVelmarCommandLineConverter.h"

#include <QString>
#include <QStringList>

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
  // No application object: the conversion needs neither an event loop nor the locale and plug-in
  // set-up it brings, and skipping them is most of the start-up of a small model. Arguments are
  // UTF-8 here, as the application object would also read them.
  QStringList arguments;
  arguments.reserve(argc);
  for (int i = 0; i < argc; ++i) {
    arguments.append(QString::fromLocal8Bit(argv[i]));
  }
  const auto progress = VELMAR_STDERR_IS_TERMINAL()
                            ? Velmar::CVelmarCommandLineConverter::Progress::kShown
                            : Velmar::CVelmarCommandLineConverter::Progress::kHidden;
  Velmar::CVelmarCommandLineConverter converter(std::cout, std::cerr, progress);
  converter.SetDefaultJobCount(Velmar::CVelmarBatchRunner::AvailableProcessors());
  return converter.Run(arguments);
}
