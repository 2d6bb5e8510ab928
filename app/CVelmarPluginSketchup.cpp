#include "app/CVelmarPluginSketchup.h"

#include "export/CVelmarObjWriter.h"
#include "scene/CVelmarBoundingBox.h"
#include "scene/CVelmarDocument.h"
#include "scene/CVelmarMatrix.h"
#include "scene/CVelmarTransform.h"
#include "sketchup/CVelmarSketchUpReader.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QString>

#include <bit>
#include <cmath>
#include <cstdint>

namespace Velmar {

namespace {

// The re-orientation scale and angle, given by their bit patterns so that no
// decimal rounding can creep in.
const double kExportScale = std::bit_cast<double>(std::uint64_t{0x3FB999999999999A});
const double kExportAngle = std::bit_cast<double>(std::uint64_t{0xBFF921FB54442D18});

}  // namespace

CVelmarDocument* CVelmarPluginSketchup::Import(CVelmarString path) {
  CVelmarSketchUpReader reader;
  reader.SetTextureFolder(CVelmarString(QDir::tempPath().replace(u'/', u'\\')));
  return reader.Read(path);
}

void CVelmarPluginSketchup::Export(CVelmarDocument* document, CVelmarString path, int /*options*/) {
  ExportDocument(document, path);
}

bool CVelmarPluginSketchup::ExportDocument(CVelmarDocument* document, const CVelmarString& path) {
  CVelmarObjWriter writer;
  // Centre the whole scene on the origin, turn it from Z-up to Y-up and scale
  // it by 0.1: p' = S * R * (p - c).
  const CVelmar3DVertex center = document->GetBoundingBox(0).GetCenter();
  const CVelmarMatrix translation = Translation(-center.GetX(), -center.GetY(), -center.GetZ());
  const CVelmarMatrix scale = Scale(kExportScale, kExportScale, kExportScale);
  const CVelmarMatrix rotation = RotationX(kExportAngle);
  CVelmarTransform* transform = CreateTransform(document);
  transform->SetMatrix(Product(Product(scale, rotation), translation));
  return writer.Write(document, path, transform);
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
  if (!ExportDocument(document, outputPath)) {
    return CVelmarString();
  }
  return outputPath;
}

}  // namespace Velmar
