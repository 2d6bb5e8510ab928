#include "convert/CVelmarCommandLineConverter.h"

#include "convert/CVelmarBatchRunner.h"
#include "convert/CVelmarSkpConversion.h"
#include "convert/CVelmarTextureStaging.h"
#include "convert/ConversionText.h"
#include "export/CVelmarObjPaths.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#ifndef VELMAR_VERSION
#define VELMAR_VERSION "unknown"
#endif

namespace Velmar {

namespace {

// Beyond this many threads the writer of a large model gains little: writing the text in order
// takes one of them.
constexpr int kMostWriterThreads = 4;

namespace fs = std::filesystem;

constexpr char kProgram[] = "skp2obj";

// Creates the folder and its parents; whether it exists as a folder afterwards.
bool MakePath(const std::string& folder) {
  std::error_code error;
  fs::create_directories(fs::path(folder), error);
  return fs::is_directory(fs::path(folder), error);
}

bool HasSkpExtension(const std::string& path) {
  return Lower(CVelmarString(fs::path(path).extension().string()).GetText()) == u".skp";
}

// A model freed takes its memory back to the system, and the next one faults it in again a page
// at a time, which on some virtual machines costs more than the conversion's own work. In a
// batch the C library keeps up to this much freed memory for the next model instead (its
// defaults: 128 KiB, growing with the blocks freed).
void KeepFreedMemoryForTheNextModel() {
#if defined(__GLIBC__)
  constexpr int kKeptBytes = 64 << 20;
  mallopt(M_TRIM_THRESHOLD, kKeptBytes);
  mallopt(M_MMAP_THRESHOLD, kKeptBytes);
#endif
}

// The OBJ of each input as the arguments name it, or why they cannot.
struct Outputs {
  std::vector<std::pair<std::string, std::string>> jobs;  // input, output
  std::string error;
};

Outputs DeriveOutputs(const std::vector<std::string>& positional,
                      const CVelmarCommandLineSettings& settings) {
  Outputs outputs;
  auto derived = [&settings](const fs::path& folder, const std::string& input) {
    const std::string name =
        fs::path(input).stem().string() + FormatExtension(settings.conversion.format);
    return (folder / (settings.isPortable ? PortableName(name) : name)).string();
  };
  if (positional.empty()) {
    outputs.error = "no input model given";
  } else if (settings.outputFolder) {
    const std::string& folder = *settings.outputFolder;
    if (folder.empty() || !MakePath(folder)) {
      outputs.error = "cannot create the output folder \"" + folder + "\"";
      return outputs;
    }
    for (const std::string& input : positional) {
      outputs.jobs.emplace_back(input, derived(folder, input));
    }
  } else if (positional.size() == 1) {
    std::error_code error;
    outputs.jobs.emplace_back(positional[0], derived(fs::current_path(error), positional[0]));
  } else if (positional.size() == 2 && !HasSkpExtension(positional[1])) {
    const std::string& output = positional[1];
    const std::string name = fs::path(output).filename().string();
    std::error_code error;
    // An existing folder, or a path ending in a separator, names where the OBJ goes.
    if (output.ends_with('/') || fs::is_directory(fs::path(output), error)) {
      if (!MakePath(output)) {
        outputs.error = "cannot create the output folder \"" + output + "\"";
        return outputs;
      }
      outputs.jobs.emplace_back(positional[0], derived(output, positional[0]));
    } else if (settings.isPortable && PortableName(name) != name) {
      outputs.error = "with --portable the output name cannot hold blanks: \"" + output + "\"";
    } else {
      outputs.jobs.emplace_back(positional[0], output);
    }
  } else {
    outputs.error = "several models need -o DIR";
  }
  return outputs;
}

}  // namespace

CVelmarCommandLineConverter::CVelmarCommandLineConverter(CVelmarTextOutput& out,
                                                         CVelmarTextOutput& error,
                                                         Progress progress)
    : m_out(out), m_error(error), m_progress(progress) {}

std::string CVelmarCommandLineConverter::HelpText() {
  return "Usage: skp2obj [options] INPUT.skp [OUTPUT.obj]\n"
         "       skp2obj [options] -o DIR INPUT.skp...\n"
         "\n"
         "Converts SketchUp models into Wavefront OBJ files with their MTL material\n"
         "libraries. Without the options that change the output it writes what the\n"
         "importer plug-in writes: the centre of the box around the model and its saved\n"
         "camera goes to the origin, the model is turned from Z-up to Y-up and scaled by\n"
         "0.1, and groups and components are not told apart.\n"
         "\n"
         "Options:\n" +
         CommandLineOptionsHelp() +
         "\n"
         "Exit status: 0 when every output was written, 1 when a model could not be\n"
         "converted (one line per model on stderr), 2 when the command line is wrong.\n"
         "What the reader left out of a model it did read is one warning line on stderr\n"
         "(\"skp2obj: INPUT: warning: ...\"); warnings do not change the exit status.\n";
}

int CVelmarCommandLineConverter::Run(const std::vector<std::string>& arguments) {
  auto usageError = [this](const std::string& message) {
    m_error.Write(std::string(kProgram) + ": " + message + " (see skp2obj --help)\n");
    m_error.Flush();
    return kExitUsage;
  };
  const CVelmarParsedCommandLine parsed = ParseCommandLine(arguments);
  if (!parsed.error.empty()) {
    return usageError(parsed.error);
  }
  const CVelmarCommandLineSettings& settings = parsed.settings;
  if (settings.isHelpAsked) {
    m_out.Write(HelpText());
    m_out.Flush();
    return kExitSuccess;
  }
  if (settings.isVersionAsked) {
    m_out.Write(std::string(kProgram) + " " + VELMAR_VERSION + "\n");
    m_out.Flush();
    return kExitSuccess;
  }
  const Outputs outputs = DeriveOutputs(parsed.positional, settings);
  if (!outputs.error.empty()) {
    return usageError(outputs.error);
  }
  CVelmarString textureFolder = CVelmarSkpConversion::DefaultTextureFolder();
  if (settings.textureFolder) {
    const std::string& folder = *settings.textureFolder;
    if (folder.empty() || !MakePath(folder)) {
      return usageError("cannot create the texture folder \"" + folder + "\"");
    }
    std::error_code error;
    std::string absolute = fs::absolute(fs::path(folder), error).lexically_normal().string();
    while (absolute.size() > 1 && absolute.ends_with('/')) {
      absolute.pop_back();
    }
    std::replace(absolute.begin(), absolute.end(), '/', '\\');
    textureFolder = CVelmarString(absolute);
  }
  Batch batch;
  for (const auto& [input, output] : outputs.jobs) {
    batch.jobs.push_back({input, output, batch.jobs.size(), nullptr, &batch.inputs});
    batch.inputs.insert(FileKey(input));
  }
  return Convert(batch, settings, textureFolder);
}

void CVelmarCommandLineConverter::SetDefaultJobCount(int count) {
  m_defaultJobCount = std::max(1, count);
}

int CVelmarCommandLineConverter::Convert(Batch& batch, const CVelmarCommandLineSettings& settings,
                                         const CVelmarString& textureFolder) {
  if (!settings.reportPath.empty() && batch.inputs.contains(FileKey(settings.reportPath))) {
    Fail("the report \"" + settings.reportPath + "\" would replace an input");
    return kExitUsage;
  }
  batch.refusals.assign(batch.jobs.size(), {});
  std::map<std::string, std::string> producedBy;  // OBJ file key -> the input converted into it
  for (std::size_t i = 0; i < batch.jobs.size(); ++i) {
    const CVelmarConversionJob& job = batch.jobs[i];
    const std::string objKey = FileKey(MainOutputFile(job.output, settings.conversion.format));
    if (const auto earlier = producedBy.find(objKey); earlier != producedBy.end()) {
      batch.refusals[i] =
          "the output \"" + job.output + "\" is also the output of \"" + earlier->second + "\"";
    } else {
      producedBy.emplace(objKey, job.input);
    }
  }
  CVelmarTextureStaging staging(textureFolder);
  for (CVelmarConversionJob& job : batch.jobs) {
    job.staging = &staging;
  }
  CVelmarConversionReport report;
  if (batch.jobs.size() >= 2) {
    KeepFreedMemoryForTheNextModel();
  }
  int failures = 0;
  const int jobCount = settings.jobCount.value_or(m_defaultJobCount);
  // The processors left to each model's writer by the models converted beside it.
  const int modelsAtOnce =
      jobCount >= 2 && batch.jobs.size() >= 2
          ? static_cast<int>(std::min(batch.jobs.size(), static_cast<std::size_t>(jobCount)))
          : 1;
  const int writerThreads =
      std::clamp(CVelmarBatchRunner::AvailableProcessors() / modelsAtOnce, 1, kMostWriterThreads);
  for (CVelmarConversionJob& job : batch.jobs) {
    job.writerThreads = writerThreads;
  }
  if (jobCount >= 2 && batch.jobs.size() >= 2) {
    staging.MakeRunFolder();
    failures = ConvertInParallel(batch, settings, jobCount, report);
  } else {
    for (std::size_t i = 0; i < batch.jobs.size(); ++i) {
      const CVelmarConversionJob& job = batch.jobs[i];
      ShowProgress(i + 1, batch.jobs.size(), job.input);
      CVelmarConversionReport::Entry entry;
      if (batch.refusals[i].empty()) {
        entry = ConvertModel(job, settings);
      } else {
        entry.input = job.input;
        entry.error = batch.refusals[i];
      }
      failures += Finish(std::move(entry), job, settings, report) ? 0 : 1;
    }
  }
  ClearProgress();
  if (!settings.reportPath.empty()) {
    if (const std::string failure = report.Write(settings.reportPath); !failure.empty()) {
      Fail(failure);
      return kExitFailure;
    }
  }
  return failures == 0 ? kExitSuccess : kExitFailure;
}

int CVelmarCommandLineConverter::ConvertInParallel(const Batch& batch,
                                                   const CVelmarCommandLineSettings& settings,
                                                   int jobCount, CVelmarConversionReport& report) {
  // Runs in a worker process; what it prints comes from its entry, in the parent.
  const CVelmarBatchRunner::Task task = [&](std::size_t index) {
    const CVelmarConversionJob& job = batch.jobs[index];
    CVelmarConversionReport::Entry entry;
    if (batch.refusals[index].empty()) {
      entry = ConvertModel(job, settings);
    } else {
      entry.input = job.input;
      entry.error = batch.refusals[index];
    }
    return CVelmarBatchRunner::Outcome{entry.error.empty(), {}, entry.ToBytes(), {}};
  };
  int failures = 0;
  // Images are published here, in the order of the models, so that same-named images replace
  // each other as in a run one by one.
  const CVelmarBatchRunner::Finished finished = [&](std::size_t index,
                                                    const CVelmarBatchRunner::Outcome& outcome) {
    const CVelmarConversionJob& job = batch.jobs[index];
    ShowProgress(index + 1, batch.jobs.size(), job.input);
    CVelmarConversionReport::Entry entry = CVelmarConversionReport::Entry::FromBytes(outcome.entry);
    if (!outcome.workerEnd.empty()) {
      entry = {};
      entry.input = job.input;
      entry.error = "the conversion process stopped: " + outcome.workerEnd;
    }
    failures += Finish(std::move(entry), job, settings, report) ? 0 : 1;
  };
  // The largest models start first, so that no worker is left with a long model at the end
  // while the others have nothing to do.
  std::vector<std::size_t> startOrder(batch.jobs.size());
  std::vector<std::uintmax_t> sizes;
  for (std::size_t i = 0; i < startOrder.size(); ++i) {
    startOrder[i] = i;
    std::error_code error;
    const std::uintmax_t size = fs::file_size(fs::path(batch.jobs[i].input), error);
    sizes.push_back(error ? 0 : size);
  }
  std::stable_sort(startOrder.begin(), startOrder.end(),
                   [&sizes](std::size_t a, std::size_t b) { return sizes[a] > sizes[b]; });
  m_out.Flush();
  m_error.Flush();
  CVelmarBatchRunner(jobCount).Run(startOrder.size(), task, finished, startOrder);
  return failures;
}

bool CVelmarCommandLineConverter::Finish(CVelmarConversionReport::Entry entry,
                                         const CVelmarConversionJob& job,
                                         const CVelmarCommandLineSettings& settings,
                                         CVelmarConversionReport& report) {
  // With --portable the OBJ refers to its own copies, not to the images published.
  const std::string unpublished = job.staging->Publish(job.index);
  if (entry.error.empty() && !settings.isPortable && !unpublished.empty()) {
    entry.error = unpublished;
  }
  // Success means every file the entry names is there.
  for (const std::string& output : entry.outputs) {
    std::error_code error;
    if (entry.error.empty() && !fs::is_regular_file(fs::path(output), error)) {
      entry.error = "\"" + output + "\" was not written";
    }
  }
  for (const std::string& warning : entry.warnings) {
    Fail(job.input + ": warning: " + warning);
  }
  const bool converted = entry.error.empty();
  if (!converted) {
    Fail(job.input + ": " + entry.error);
  }
  report.Add(std::move(entry));
  return converted;
}

void CVelmarCommandLineConverter::ShowProgress(std::size_t number, std::size_t count,
                                               const std::string& input) {
  if (m_progress != Progress::kShown) {
    return;
  }
  m_error.Write("\r" + std::string(kProgram) + ": [" + std::to_string(number) + "/" +
                std::to_string(count) + "] " + fs::path(input).filename().string() + "\x1b[K");
  m_error.Flush();
  m_progressShown = true;
}

void CVelmarCommandLineConverter::ClearProgress() {
  if (m_progressShown) {
    m_error.Write("\r\x1b[K");
    m_error.Flush();
    m_progressShown = false;
  }
}

void CVelmarCommandLineConverter::Fail(const std::string& message) {
  ClearProgress();
  m_error.Write(std::string(kProgram) + ": " + message + "\n");
  m_error.Flush();
}

}  // namespace Velmar
