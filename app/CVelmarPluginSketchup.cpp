#include "app/CVelmarPluginSketchup.h"

#include "convert/CVelmarSkpConversion.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QString>

namespace Velmar {

CVelmarDocument* CVelmarPluginSketchup::Import(CVelmarString path) {
  // The plug-in's host has no channel for warnings; the model is what counts.
  return CVelmarSkpConversion::Import(path, CVelmarSkpConversion::DefaultTextureFolder()).document;
}

void CVelmarPluginSketchup::Export(CVelmarDocument* document, CVelmarString path, int /*options*/) {
  m_exportFailed = !CVelmarSkpConversion::Export(document, path);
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
