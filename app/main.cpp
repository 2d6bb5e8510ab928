#include "app/CVelmarPluginSketchup.h"
#include "app/VelmarProduct.h"

#include <QApplication>
#include <QCoreApplication>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The modes that open a window. The others return their codes without a
// display; this plug-in has no settings dialog, so mode 2 shows nothing.
bool IsDialogMode(const char* mode) {
  return std::strcmp(mode, "0") == 0 || std::strcmp(mode, "1") == 0 || std::strcmp(mode, "4") == 0;
}

// Qt ends the process with abort() when no platform plug-in can be started
// (no display). The host expects -1 from a mode that could not run, and a
// user one line that says why, not Qt's diagnostics.
void QuietUntilFatal(QtMsgType type, const QMessageLogContext& /*context*/,
                     const QString& /*message*/) {
  if (type == QtFatalMsg) {
    std::fputs("velmar-skp-import: no display can be opened, so the dialog cannot be shown\n",
               stderr);
    std::fflush(stderr);
    std::_Exit(-1);
  }
}

int RunPlugin(int argc, char** argv) {
  Velmar::CVelmarPluginSketchup plugin;
  plugin.SetPluginName(Velmar::CVelmarString(Velmar::kPluginName));
  plugin.SetWebPage(Velmar::CVelmarString(Velmar::kProductWebPage));
  return plugin.Run(argc, argv, Velmar::CVelmarString());
}

}  // namespace

int main(int argc, char** argv) {
  // A host that passes no run mode gets success and no window.
  if (argc < 2) {
    return 0;
  }
  // The resource initialiser is declared in the global namespace.
  Q_INIT_RESOURCE(VelmarPlugin);
  if (!IsDialogMode(argv[1])) {
    QCoreApplication application(argc, argv);
    return RunPlugin(argc, argv);
  }
  const QtMessageHandler previous = qInstallMessageHandler(&QuietUntilFatal);
  QApplication application(argc, argv);
  qInstallMessageHandler(previous);
  return RunPlugin(argc, argv);
}
