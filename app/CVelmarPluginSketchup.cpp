#include "app/CVelmarPluginSketchup.h"

#include "app/CVelmarErrorLog.h"
#include "convert/CVelmarSkpConversion.h"
#include "convert/CVelmarTextureStaging.h"
#include "export/CVelmarObjPaths.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QString>

namespace Velmar {

// The host learns why a conversion failed only from "error_log.txt": a failed read leaves it in
// the current directory, a failed write beside the output (in the current directory when that
// folder cannot take it). It has no channel for warnings; the model is what counts.
CVelmarDocument* CVelmarPluginSketchup::Import(CVelmarString path) {
  // The images are staged in a folder of this conversion's own and moved into the temporary
  // folder whole, so that conversions running at the same time never share a file.
  const CVelmarTextureStaging staging(CVelmarSkpConversion::DefaultTextureFolder());
  const CVelmarSkpConversion::ImportResult imported =
      CVelmarSkpConversion::Import(path, staging.ModelFolder(0));
  if (imported.document == nullptr) {
    CVelmarErrorLog::Write(imported.error);
    return nullptr;
  }
  staging.PointIntoTextureFolder(imported.document, 0);
  staging.Publish(0);
  return imported.document;
}

void CVelmarPluginSketchup::Export(CVelmarDocument* document, CVelmarString path, int /*options*/) {
  const CVelmarSkpConversion::ExportResult exported = CVelmarSkpConversion::Export(document, path);
  m_exportFailed = !exported.figures;
  if (m_exportFailed && !exported.error.empty()) {
    const CVelmarString folder = CVelmarObjPaths::FromOutputPath(path).directory;
    if (folder.IsEmpty() || !CVelmarErrorLog::Write(exported.error, folder.ToNarrow())) {
      CVelmarErrorLog::Write(exported.error);
    }
  }
}

void CVelmarPluginSketchup::HandleText(QString /*text*/) {}

CVelmarString CVelmarPluginSketchup::ConvertWithDialog(int argc, char** argv,
                                                       CVelmarString /*filter*/) {
  if (argc != 3) {
    return CVelmarString();
  }
  CVelmarString outputPath(argv[2]);
  // getOpenFileName accepts only an existing file.
  const QString chosen =
      QFileDialog::getOpenFileName(nullptr, QStringLiteral("Import Google Sketchup File"),
                                   QString(), QStringLiteral("Google Sketchup File ( *.skp )"));
  if (chosen.isEmpty()) {
    return CVelmarString();
  }
  CVelmarDocument* document = Import(CVelmarString(chosen));
  if (document == nullptr) {
    QMessageBox::warning(nullptr, QStringLiteral("Import Faild"),
                         QStringLiteral("The selected file cannot be imported."), QMessageBox::Ok);
    return CVelmarString();
  }
  // A failed write must not be reported to the host as a conversion.
  m_exportFailed = false;
  Export(document, outputPath, 0);
  if (m_exportFailed) {
    return CVelmarString();
  }
  return outputPath;
}

}  // namespace Velmar
