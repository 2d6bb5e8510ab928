#pragma once

#include "scene/CVelmarString.h"

#include <memory>

class QDialog;
class QString;

namespace Velmar {

class CVelmarDocument;
class CVelmarPluginAboutDlg;

// The plug-in that a host starts through the command line: it dispatches the
// run mode and, for a conversion mode, turns a file into an output file.
// The order of the virtual operations is part of the plug-in's contract and
// must not change; derived plug-ins append their own after them.
class CVelmarPlugin {
 public:
  CVelmarPlugin();
  CVelmarPlugin(const CVelmarPlugin&) = delete;
  CVelmarPlugin& operator=(const CVelmarPlugin&) = delete;
  virtual ~CVelmarPlugin();

  // Reads the file at `path` into a new document; null when it cannot be read.
  // The caller owns nothing: documents live until the process ends.
  virtual CVelmarDocument* Import(CVelmarString path) = 0;
  // Writes `document` (not null) to `path`; failures are reported in the error log.
  virtual void Export(CVelmarDocument* document, CVelmarString path, int options) = 0;
  // The about dialog, created without a parent on the first call and owned by the plug-in.
  virtual CVelmarPluginAboutDlg* GetAboutDialog();
  // The settings dialog, or null when the plug-in has no settings.
  virtual QDialog* GetSettingsDialog();
  virtual void HandleText(QString text) = 0;
  // Acts on the run mode in argv[1]; returns the process exit code: 0 when the
  // mode completed or is unknown, -1 when a conversion produced no output or
  // there is no mode. `argv` holds `argc` valid C strings.
  virtual int Run(int argc, char** argv, CVelmarString filter);
  // Lets the user pick the output, converts argv[2] into it and returns the
  // chosen path; empty when nothing was written (wrong arguments, cancel, failure).
  virtual CVelmarString ConvertWithDialog(int argc, char** argv, CVelmarString filter);
  // Called after a conversion that produced `path`; `mode` is 0 or 1 after the run mode.
  virtual void OnConversionDone(CVelmarString path, int mode);
  virtual int GetExportOptions();
  virtual void ApplySettings();
  virtual CVelmarString GetPluginName();
  virtual void SetPluginName(CVelmarString name);
  virtual CVelmarString GetWebPage();
  virtual void SetWebPage(CVelmarString address);

 private:
  CVelmarString m_pluginName;
  CVelmarString m_webPage;
  std::unique_ptr<CVelmarPluginAboutDlg> m_aboutDialog;
};

}  // namespace Velmar
