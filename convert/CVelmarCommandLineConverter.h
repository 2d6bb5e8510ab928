#pragma once

#include "convert/CVelmarCommandLineOptions.h"
#include "convert/CVelmarConversionReport.h"
#include "convert/CVelmarModelConversion.h"
#include "convert/CVelmarTextOutput.h"

#include <set>
#include <string>
#include <vector>

namespace Velmar {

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
  CVelmarCommandLineConverter(CVelmarTextOutput& out, CVelmarTextOutput& error, Progress progress);

  // Runs the command line (arguments[0] is the program; UTF-8) and returns the exit status.
  int Run(const std::vector<std::string>& arguments);

  static std::string HelpText();

  // How many models convert at once when -j is not given; 1 unless set (skp2obj sets the
  // number of processors). Counts below 1 count as 1.
  void SetDefaultJobCount(int count);

 private:
  // The models of a run, as the command line names them.
  struct Batch {
    std::vector<CVelmarConversionJob> jobs;
    // Why a job is refused before it is converted; empty for the jobs to convert.
    std::vector<std::string> refusals;
    std::set<std::string> inputs;
  };

  int Convert(Batch& batch, const CVelmarCommandLineSettings& settings,
              const CVelmarString& textureFolder);
  // Converts the jobs in worker processes and adds their entries to the report; the number of
  // models that failed.
  int ConvertInParallel(const Batch& batch, const CVelmarCommandLineSettings& settings,
                        int jobCount, CVelmarConversionReport& report);
  // Publishes the model's staged images, prints its warnings and error and adds the entry to the
  // report; whether the model was converted.
  bool Finish(CVelmarConversionReport::Entry entry, const CVelmarConversionJob& job,
              const CVelmarCommandLineSettings& settings, CVelmarConversionReport& report);
  void ShowProgress(std::size_t number, std::size_t count, const std::string& input);
  void ClearProgress();
  void Fail(const std::string& message);

  CVelmarTextOutput& m_out;
  CVelmarTextOutput& m_error;
  Progress m_progress;
  int m_defaultJobCount = 1;
  bool m_progressShown = false;
};

}  // namespace Velmar
