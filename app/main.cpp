#include "app/CVelmarPluginSketchup.h"
#include "app/VelmarProduct.h"

#include <QApplication>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  // A host that passes no run mode gets success and no window.
  if (argc < 2) {
    return 0;
  }
  Q_INIT_RESOURCE(VelmarPlugin);

  Velmar::CVelmarPluginSketchup plugin;
  plugin.SetPluginName(Velmar::CVelmarString(Velmar::kPluginName));
  plugin.SetWebPage(Velmar::CVelmarString(Velmar::kProductWebPage));
  return plugin.Run(argc, argv, Velmar::CVelmarString());
}
