#pragma once

#include "app/CVelmarCommandLineOptions.h"
#include "app/CVelmarConversionReport.h"
#include "scene/CVelmarString.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <ostream>
#include <string>

namespace Velmar {

class CVelmarDocument;

// The command-line converter: the plug-in's import and export without dialogs, for scripts and
// batch work. `skp2obj [options] INPUT.skp [OUTPUT.obj]`, or several inputs with `-o DIR`.
class CVelmarCommandLineConverter {
 public:
  enum class Progress { kHidden, kShown };

  static constexpr int kExitSuccess = 0;
  // At least one model could not be converted; the others were.
  static constexpr int kExitFailure = 1;
  // Nothing was converted: the command line is wrong or an output folder cannot be made.
  static constexpr int kExitUsage = 2;

  // `out` receives --help and --version, `error` one line per failure and, with
  // Progress::kShown, a progress line that is rewritten in place (for a terminal).
  CVelmarCommandLineConverter(std::ostream& out, std::ostream& error, Progress progress);

  // Runs the command line (arguments[0] is the program) and returns the exit status.
  int Run(const QStringList& arguments);

  static QString HelpText();

  // How many models convert at once when -j is not given; 1 unless set (skp2obj sets the
  // number of processors). Counts below 1 count as 1.
  void SetDefaultJobCount(int count);

 private:
  struct Job {
    QString input;
    QString output;
  };

  int Convert(const QList<Job>& jobs, const CVelmarString& textureFolder);
  // Converts the jobs in worker processes and adds their entries to the report; the number of
  // models that failed, or nothing when the batch cannot run that way.
  std::optional<int> ConvertInParallel(const QList<Job>& jobs, const QList<QString>& refusals,
                                       const CVelmarString& textureFolder,
                                       CVelmarConversionReport& report);
  // Texture paths into the model's own staging folder become paths into the texture folder.
  void PointTexturesOutOfStaging(CVelmarDocument* document) const;
  // The entry's error is empty when the model was converted, else the reason.
  CVelmarConversionReport::Entry ConvertOne(const Job& job, const CVelmarString& textureFolder);
  QString MakePortable(CVelmarDocument* document, const QString& objPath);
  bool IsInput(const QString& path) const;
  void ShowProgress(int number, int count, const QString& input);
  void ClearProgress();
  void Fail(const QString& message);
  // "SUBJECT: warning: TEXT" on the error stream; TEXT goes into the report.
  void Warn(const QString& subject, const QString& text);

  std::ostream& m_out;
  std::ostream& m_error;
  Progress m_progress;
  bool m_portable = false;
  int m_defaultJobCount = 1;
  int m_jobCount = 1;
  // In a worker: "\\<staging folder>\\<model number>\\" within the texture paths of its model.
  std::u16string m_stagingMarker;
  CVelmarCommandLineOptions m_options;
  // The warnings of the model being converted.
  QStringList m_warnings;
  bool m_progressShown = false;
  // Canonical paths of every input of the run, which no output may replace.
  QSet<QString> m_inputs;
};

}  // namespace Velmar
