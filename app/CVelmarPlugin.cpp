#include "app/CVelmarPlugin.h"

#include "app/CVelmarPluginAboutDlg.h"

#include <QDialog>
#include <QFileDialog>
#include <QString>

#include <cstring>
#include <utility>

namespace Velmar {

namespace {

// Run modes are compared as whole strings: "00" or "01" select nothing.
bool IsMode(const char* argument, const char* mode) {
  return std::strcmp(argument, mode) == 0;
}

}  // namespace

CVelmarPlugin::CVelmarPlugin() = default;

CVelmarPlugin::~CVelmarPlugin() = default;

CVelmarPluginAboutDlg* CVelmarPlugin::GetAboutDialog() {
  if (!m_aboutDialog) {
    m_aboutDialog = std::make_unique<CVelmarPluginAboutDlg>(nullptr);
  }
  return m_aboutDialog.get();
}

QDialog* CVelmarPlugin::GetSettingsDialog() {
  return nullptr;
}

int CVelmarPlugin::Run(int argc, char** argv, CVelmarString filter) {
  if (argc < 2) {
    return -1;
  }
  const char* mode = argv[1];
  if (IsMode(mode, "0") || IsMode(mode, "1")) {
    const CVelmarString outputPath = ConvertWithDialog(argc, argv, std::move(filter));
    if (outputPath.IsEmpty()) {
      return -1;
    }
    OnConversionDone(outputPath, IsMode(mode, "0") ? 0 : 1);
  } else if (IsMode(mode, "2")) {
    QDialog* settings = GetSettingsDialog();
    if (settings != nullptr && settings->exec() == QDialog::Accepted) {
      ApplySettings();
    }
  } else if (IsMode(mode, "4")) {
    GetAboutDialog()->exec();
  }
  return 0;
}

CVelmarString CVelmarPlugin::ConvertWithDialog(int argc, char** argv, CVelmarString filter) {
  if (argc < 2) {
    return CVelmarString();
  }
  const CVelmarString inputPath = argc > 2 ? CVelmarString(argv[2]) : CVelmarString();
  const QString chosen = QFileDialog::getSaveFileName(nullptr, QStringLiteral("Export File"),
                                                      QString(), filter.ToQString());
  if (chosen.isEmpty()) {
    return CVelmarString();
  }
  CVelmarDocument* document = Import(inputPath);
  if (document == nullptr) {
    return CVelmarString();
  }
  CVelmarString outputPath(chosen);
  Export(document, outputPath, GetExportOptions());
  return outputPath;
}

void CVelmarPlugin::OnConversionDone(CVelmarString /*path*/, int /*mode*/) {}

int CVelmarPlugin::GetExportOptions() {
  return 0;
}

void CVelmarPlugin::ApplySettings() {}

CVelmarString CVelmarPlugin::GetPluginName() {
  return m_pluginName;
}

void CVelmarPlugin::SetPluginName(CVelmarString name) {
  m_pluginName = std::move(name);
}

CVelmarString CVelmarPlugin::GetWebPage() {
  return m_webPage;
}

void CVelmarPlugin::SetWebPage(CVelmarString address) {
  m_webPage = std::move(address);
}

}  // namespace Velmar
