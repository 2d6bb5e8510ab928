#pragma once

#include "convert/CVelmarCommandLineOptions.h"
#include "convert/CVelmarConversionReport.h"
#include "scene/CVelmarString.h"

#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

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

  // Runs the command line (arguments[0] is the program; UTF-8) and returns the exit status.
  int Run(const std::vector<std::string>& arguments);

  static std::string HelpText();

  // How many models convert at once when -j is not given; 1 unless set (skp2obj sets the
  // number of processors). Counts below 1 count as 1.
  void SetDefaultJobCount(int count);

 private:
  // Paths as given or derived, UTF-8.
  struct Job {
    std::string input;
    std::string output;
  };

  int Convert(const std::vector<Job>& jobs, const CVelmarString& textureFolder);
  // Converts the jobs in worker processes and adds their entries to the report; the number of
  // models that failed, or nothing when the batch cannot run that way.
  std::optional<int> ConvertInParallel(const std::vector<Job>& jobs,
                                       const std::vector<std::string>& refusals,
                                       const CVelmarString& textureFolder,
                                       CVelmarConversionReport& report);
  // Texture paths into the model's own staging folder become paths into the texture folder.
  void PointTexturesOutOfStaging(CVelmarDocument* document) const;
  // The entry's error is empty when the model was converted, else the reason.
  CVelmarConversionReport::Entry ConvertOne(const Job& job, const CVelmarString& textureFolder);
  std::string MakePortable(CVelmarDocument* document, const std::string& objPath);
  bool IsInput(const std::string& path) const;
  void ShowProgress(int number, int count, const std::string& input);
  void ClearProgress();
  void Fail(const std::string& message);
  // "SUBJECT: warning: TEXT" on the error stream; TEXT goes into the report.
  void Warn(const std::string& subject, const std::string& text);

  std::ostream& m_out;
  std::ostream& m_error;
  Progress m_progress;
  bool m_portable = false;
  int m_defaultJobCount = 1;
  int m_jobCount = 1;
  // In a worker: "\\<staging folder>\\<model number>\\" within the texture paths of its model.
  std::u16string m_stagingMarker;
  CVelmarCommandLineSettings m_settings;
  // The warnings of the model being converted.
  std::vector<std::string> m_warnings;
  bool m_progressShown = false;
  // Canonical paths of every input of the run, which no output may replace.
  std::set<std::string> m_inputs;
};

}  // namespace Velmar
