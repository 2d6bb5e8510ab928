#pragma once

#include "app/CVelmarPlugin.h"
#include "scene/CVelmarDocument.h"
#include "scene/CVelmarString.h"

#include <QDialog>
#include <QString>

#include <string>
#include <vector>

// A plug-in whose import, export and hooks only record their calls, so that the
// dispatch and the dialogs can be checked without reading or writing models.
template <class Base>
class RecordingPlugin : public Base {
 public:
  struct ExportCall {
    Velmar::CVelmarDocument* document;
    QString path;
    int options;
  };
  struct DoneCall {
    QString path;
    int mode;
  };

  // What Import returns; null makes every import fail.
  Velmar::CVelmarDocument* importResult = nullptr;
  QDialog* settingsDialog = nullptr;
  int exportOptions = 0;

  std::vector<QString> importedPaths;
  std::vector<ExportCall> exports;
  std::vector<DoneCall> conversionsDone;
  int settingsApplied = 0;

  Velmar::CVelmarDocument* Import(Velmar::CVelmarString path) override {
    importedPaths.push_back(path.ToQString());
    return importResult;
  }
  void Export(Velmar::CVelmarDocument* document, Velmar::CVelmarString path, int options) override {
    exports.push_back({document, path.ToQString(), options});
  }
  void HandleText(QString /*text*/) override {}
  QDialog* GetSettingsDialog() override { return settingsDialog; }
  void OnConversionDone(Velmar::CVelmarString path, int mode) override {
    conversionsDone.push_back({path.ToQString(), mode});
  }
  int GetExportOptions() override { return exportOptions; }
  void ApplySettings() override { ++settingsApplied; }
};

// An empty document that stands in for an imported model; documents live until the process ends.
inline Velmar::CVelmarDocument* ImportedDocument() {
  static Velmar::CVelmarDocument* const document = Velmar::CVelmarDocument::Create(false);
  return document;
}

// An argument vector that owns its strings, as main receives them.
class Arguments {
 public:
  explicit Arguments(const std::vector<std::string>& arguments) : m_storage(arguments) {
    for (std::string& argument : m_storage) {
      m_pointers.push_back(argument.data());
    }
    m_pointers.push_back(nullptr);
  }

  int Count() const { return static_cast<int>(m_storage.size()); }
  char** Vector() { return m_pointers.data(); }

 private:
  std::vector<std::string> m_storage;
  std::vector<char*> m_pointers;
};
