#include "app/CVelmarPluginSketchup.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QString>

namespace Velmar {

CVelmarDocument* CVelmarPluginSketchup::Import(CVelmarString /*path*/) {
  return nullptr;
}

void CVelmarPluginSketchup::Export(CVelmarDocument* /*document*/, CVelmarString /*path*/,
                                   int /*options*/) {}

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
  Export(document, outputPath, 0);
  return outputPath;
}

}  // namespace Velmar
