#include "app/CVelmarPlugin.h"

#include "ModalDialogDriver.h"
#include "RecordingPlugin.h"
#include "app/CVelmarPluginAboutDlg.h"
#include "app/CVelmarPluginSketchup.h"
#include "tests/convert/QtPrinters.h"

#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Velmar::CVelmarString;

TEST(CVelmarPluginRun, ModesThatShowNothing) {
  struct Row {
    const char* name;
    std::vector<std::string> arguments;
    int expected;
  };
  const Row rows[] = {
      {"no mode", {"velmar"}, -1},
      {"conversion without output path", {"velmar", "0"}, -1},
      {"conversion with an extra argument", {"velmar", "0", "out.obj", "extra"}, -1},
      {"second conversion mode without output path", {"velmar", "1"}, -1},
      {"settings without a settings dialog", {"velmar", "2"}, 0},
      {"unknown mode", {"velmar", "7"}, 0},
      {"mode text longer than one character", {"velmar", "00"}, 0},
      {"conversion mode with a suffix", {"velmar", "01", "out.obj"}, 0},
      {"empty mode", {"velmar", ""}, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    RecordingPlugin<Velmar::CVelmarPluginSketchup> plugin;
    ModalDialogDriver driver({});
    Arguments arguments(row.arguments);
    EXPECT_EQ(plugin.Run(arguments.Count(), arguments.Vector(), CVelmarString()), row.expected);
    EXPECT_TRUE(driver.SeenTitles().isEmpty());
    EXPECT_TRUE(plugin.importedPaths.empty());
    EXPECT_TRUE(plugin.conversionsDone.empty());
  }
}

TEST(CVelmarPluginRun, SettingsAreAppliedOnlyWhenAccepted) {
  struct Row {
    const char* name;
    bool accept;
    int expectedApplied;
  };
  const Row rows[] = {{"accepted", true, 1}, {"rejected", false, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    QDialog settings;
    settings.setWindowTitle(QStringLiteral("Settings"));
    RecordingPlugin<Velmar::CVelmarPluginSketchup> plugin;
    plugin.settingsDialog = &settings;
    ModalDialogDriver driver({[&row](QWidget* widget) {
      auto* dialog = qobject_cast<QDialog*>(widget);
      ASSERT_NE(dialog, nullptr);
      row.accept ? dialog->accept() : dialog->reject();
    }});
    Arguments arguments({"velmar", "2"});
    EXPECT_EQ(plugin.Run(arguments.Count(), arguments.Vector(), CVelmarString()), 0);
    EXPECT_EQ(driver.SeenTitles(), QStringList{QStringLiteral("Settings")});
    EXPECT_EQ(plugin.settingsApplied, row.expectedApplied);
  }
}

TEST(CVelmarPluginRun, AboutModeShowsTheOneAboutDialogUntilOk) {
  RecordingPlugin<Velmar::CVelmarPluginSketchup> plugin;
  Velmar::CVelmarPluginAboutDlg* about = plugin.GetAboutDialog();
  ASSERT_NE(about, nullptr);
  EXPECT_EQ(plugin.GetAboutDialog(), about);

  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    ModalDialogDriver driver({[about](QWidget* widget) {
      EXPECT_EQ(widget, about);
      auto* ok = widget->findChild<QPushButton*>(QStringLiteral("OK_pushButton"));
      ASSERT_NE(ok, nullptr);
      ok->click();
    }});
    Arguments arguments({"velmar", "4"});
    EXPECT_EQ(plugin.Run(arguments.Count(), arguments.Vector(), CVelmarString()), 0);
    EXPECT_EQ(driver.SeenTitles(), QStringList{QStringLiteral("About")});
    EXPECT_FALSE(about->isVisible());
  }
}

TEST(CVelmarPluginRun, NameAndWebPageAreStoredCopies) {
  RecordingPlugin<Velmar::CVelmarPluginSketchup> plugin;
  EXPECT_TRUE(plugin.GetPluginName().IsEmpty());
  EXPECT_TRUE(plugin.GetWebPage().IsEmpty());
  plugin.SetPluginName(CVelmarString("first"));
  plugin.SetPluginName(CVelmarString("second"));
  plugin.SetWebPage(CVelmarString("https://example.org/"));
  EXPECT_EQ(plugin.GetPluginName().ToQString(), QStringLiteral("second"));
  EXPECT_EQ(plugin.GetWebPage().ToQString(), QStringLiteral("https://example.org/"));
}

// The generic conversion of the base class: input from the command line,
// output chosen in a save dialog.
TEST(CVelmarPluginConvert, GenericConversionAsksWhereToSave) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString chosen = QDir(folder.path()).filePath(QStringLiteral("exported.txt"));

  struct Row {
    const char* name;
    bool cancel;
    int expected;
  };
  const Row rows[] = {{"saved", false, 0}, {"cancelled", true, -1}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    RecordingPlugin<Velmar::CVelmarPlugin> plugin;
    plugin.importResult = ImportedDocument();
    plugin.exportOptions = 7;
    ModalDialogDriver driver({[&](QWidget* widget) {
      auto* dialog = qobject_cast<QFileDialog*>(widget);
      ASSERT_NE(dialog, nullptr);
      EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
      EXPECT_EQ(dialog->nameFilters(), QStringList{QStringLiteral("Text files (*.txt)")});
      if (row.cancel) {
        dialog->reject();
        return;
      }
      auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      ASSERT_NE(name, nullptr);
      name->setText(chosen);
      static_cast<QDialog*>(dialog)->accept();  // public in QDialog
    }});
    Arguments arguments({"velmar", "1", "input.dat"});
    EXPECT_EQ(
        plugin.Run(arguments.Count(), arguments.Vector(), CVelmarString("Text files (*.txt)")),
        row.expected);
    EXPECT_EQ(driver.SeenTitles(), QStringList{QStringLiteral("Export File")});
    if (row.cancel) {
      EXPECT_TRUE(plugin.importedPaths.empty());
      EXPECT_TRUE(plugin.conversionsDone.empty());
      continue;
    }
    EXPECT_EQ(plugin.importedPaths, std::vector<QString>{QStringLiteral("input.dat")});
    ASSERT_EQ(plugin.exports.size(), 1u);
    EXPECT_EQ(plugin.exports[0].document, ImportedDocument());
    EXPECT_EQ(plugin.exports[0].path, chosen);
    EXPECT_EQ(plugin.exports[0].options, 7);
    ASSERT_EQ(plugin.conversionsDone.size(), 1u);
    EXPECT_EQ(plugin.conversionsDone[0].path, chosen);
    EXPECT_EQ(plugin.conversionsDone[0].mode, 1);
  }
}

}  // namespace
