#pragma once

#include "app/CVelmarPlugin.h"

namespace Velmar {

// The plug-in that converts a SketchUp model chosen by the user into the OBJ
// file whose path the host passes on the command line.
class CVelmarPluginSketchup : public CVelmarPlugin {
 public:
  // Reads the SketchUp model at `path`; null when it cannot be read (the reason
  // is in the error log).
  CVelmarDocument* Import(CVelmarString path) override;
  // Writes `document` (not null) as OBJ and MTL to `path`, centred, Y-up and scaled by 0.1;
  // `options` is unused. A failed write is logged by the writer and remembered for
  // ConvertWithDialog.
  void Export(CVelmarDocument* document, CVelmarString path, int options) override;
  // Ignored: the SketchUp plug-in takes no text from the host.
  void HandleText(QString text) override;
  // Needs exactly three arguments; argv[2] is the output path. Asks for the model
  // in an open-file dialog and returns the output path once the model was read,
  // empty on wrong arguments, cancel, a model that cannot be read (after a
  // warning box) or output files that cannot be written. `filter` is unused.
  CVelmarString ConvertWithDialog(int argc, char** argv, CVelmarString filter) override;

 private:
  // Set by Export when the files could not be written. Export keeps its signature (hosts
  // and derived plug-ins rely on it), so the outcome travels beside it; an Export replaced
  // by a derived plug-in leaves it false.
  bool m_exportFailed = false;
};

}  // namespace Velmar
