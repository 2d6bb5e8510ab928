#include "app/CVelmarPluginSketchup.h"

#include "ModalDialogDriver.h"
#include "RecordingPlugin.h"
#include "tests/convert/QtPrinters.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Velmar::CVelmarString;
using Plugin = RecordingPlugin<Velmar::CVelmarPluginSketchup>;

// Checks the open-file dialog and either cancels it or picks `path` as a person
// typing it would.
ModalDialogDriver::Step PickModel(const QString& path) {
  return [path](QWidget* widget) {
    auto* dialog = qobject_cast<QFileDialog*>(widget);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptOpen);
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
    EXPECT_EQ(dialog->nameFilters(), QStringList{QStringLiteral("Google Sketchup File ( *.skp )")});
    if (path.isEmpty()) {
      dialog->reject();
      return;
    }
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    name->setText(path);
    static_cast<QDialog*>(dialog)->accept();  // public in QDialog
  };
}

QString CreateFile(const QTemporaryDir& folder, const QString& name) {
  const QString path = QDir(folder.path()).filePath(name);
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("model");
  return path;
}

TEST(CVelmarPluginSketchupConvert, ChosenModelIsWrittenToTheOutputPathUnchanged) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  struct Row {
    const char* name;
    const char* mode;
    QString modelName;
    const char* outputPath;
    int expectedFlag;
  };
  const Row rows[] = {
      {"mode 0", "0", QStringLiteral("model.skp"), "out/scene.obj", 0},
      {"mode 1", "1", QStringLiteral("house.SKP"), "scene", 1},
      {"path outside Latin-1", "0", QStringLiteral("mod\u00e8le \u6a21\u578b.skp"),
       "C:\\out\\scene.dat", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const QString model = CreateFile(folder, row.modelName);
    Plugin plugin;
    plugin.importResult = ImportedDocument();
    ModalDialogDriver driver({PickModel(model)});
    Arguments arguments({"velmar", row.mode, row.outputPath});
    // The filter given by the host is not the SketchUp dialog's.
    EXPECT_EQ(plugin.Run(arguments.Count(), arguments.Vector(), CVelmarString("Text (*.txt)")), 0);
    EXPECT_EQ(driver.SeenTitles(), QStringList{QStringLiteral("Import Google Sketchup File")});
    EXPECT_EQ(plugin.importedPaths, std::vector<QString>{model});
    ASSERT_EQ(plugin.exports.size(), 1u);
    EXPECT_EQ(plugin.exports[0].document, ImportedDocument());
    EXPECT_EQ(plugin.exports[0].path, QString::fromUtf8(row.outputPath));
    EXPECT_EQ(plugin.exports[0].options, 0);
    ASSERT_EQ(plugin.conversionsDone.size(), 1u);
    EXPECT_EQ(plugin.conversionsDone[0].path, QString::fromUtf8(row.outputPath));
    EXPECT_EQ(plugin.conversionsDone[0].mode, row.expectedFlag);
  }
}

TEST(CVelmarPluginSketchupConvert, CancelEndsWithoutImport) {
  Plugin plugin;
  plugin.importResult = ImportedDocument();
  ModalDialogDriver driver({PickModel(QString())});
  Arguments arguments({"velmar", "0", "out.obj"});
  EXPECT_EQ(plugin.Run(arguments.Count(), arguments.Vector(), CVelmarString()), -1);
  EXPECT_EQ(driver.SeenTitles(), QStringList{QStringLiteral("Import Google Sketchup File")});
  EXPECT_TRUE(plugin.importedPaths.empty());
  EXPECT_TRUE(plugin.exports.empty());
  EXPECT_TRUE(plugin.conversionsDone.empty());
}

TEST(CVelmarPluginSketchupConvert, FailedImportShowsTheWarningBox) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString model = CreateFile(folder, QStringLiteral("broken.skp"));
  Plugin plugin;  // Import answers null
  ModalDialogDriver driver({PickModel(model), [](QWidget* widget) {
                              auto* box = qobject_cast<QMessageBox*>(widget);
                              ASSERT_NE(box, nullptr);
                              EXPECT_EQ(box->icon(), QMessageBox::Warning);
                              EXPECT_EQ(box->text(),
                                        QStringLiteral("The selected file cannot be imported."));
                              EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
                              EXPECT_EQ(box->buttons().size(), 1);
                              box->button(QMessageBox::Ok)->click();
                            }});
  Arguments arguments({"velmar", "0", "out.obj"});
  EXPECT_EQ(plugin.Run(arguments.Count(), arguments.Vector(), CVelmarString()), -1);
  EXPECT_EQ(driver.SeenTitles(), (QStringList{QStringLiteral("Import Google Sketchup File"),
                                              QStringLiteral("Import Faild")}));
  EXPECT_EQ(plugin.importedPaths, std::vector<QString>{model});
  EXPECT_TRUE(plugin.exports.empty());
  EXPECT_TRUE(plugin.conversionsDone.empty());
}

}  // namespace
