#include "convert/CVelmarCommandLineConverter.h"

#include "convert/CVelmarBatchRunner.h"
#include "convert/CVelmarCommandLineOptions.h"
#include "convert/CVelmarSkpConversion.h"
#include "export/CVelmarObjPaths.h"
#include "geometry/CVelmarBasicGeneralMaterial.h"
#include "geometry/CVelmarMaterial.h"
#include "geometry/CVelmarTexture.h"
#include "scene/CVelmarDocument.h"
#include "scene/CVelmarEntity.h"
#include "sketchup/CVelmarErrorLog.h"

#include <locale.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <stdlib.h>
#include <wctype.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string_view>
#include <utility>
#include <vector>

#ifndef VELMAR_VERSION
#define VELMAR_VERSION "unknown"
#endif

namespace Velmar {

namespace {

namespace fs = std::filesystem;

constexpr char kProgram[] = "skp2obj";
constexpr char kLogName[] = "error_log.txt";
// Longest log text repeated on the terminal, in UTF-16 code units; the whole message stays in
// the log.
constexpr std::size_t kMaxMessage = 2000;

// Texts are UTF-8 here; where a rule counts or classifies characters, it works on the UTF-16
// text the scene model keeps, so that it counts as the plug-in does.
std::u16string Utf16(const std::string& text) {
  return CVelmarString(text).GetText();
}

std::string Utf8(const std::u16string& text) {
  return CVelmarString(text).ToNarrow();
}

std::string Utf8(const CVelmarString& text) {
  return text.ToNarrow();
}

// Blanks as Unicode counts them: tab to carriage return, NEL and the space, line and paragraph
// separators.
bool IsSpace(char16_t c) {
  return c == 0x20 || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

bool IsControl(char16_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// Blanks at either end removed, every run of blanks inside made one space.
std::u16string Simplified(const std::u16string& text) {
  std::u16string out;
  bool isInBlanks = false;
  for (const char16_t c : text) {
    if (IsSpace(c)) {
      isInBlanks = true;
      continue;
    }
    if (isInBlanks && !out.empty()) {
      out.push_back(u' ');
    }
    isInBlanks = false;
    out.push_back(c);
  }
  return out;
}

std::string Simplified(const std::string& text) {
  return Utf8(Simplified(Utf16(text)));
}

// Lower case for telling names apart regardless of case.
std::u16string Lower(std::u16string text) {
  static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
  for (char16_t& c : text) {
    if (c >= u'A' && c <= u'Z') {
      c = static_cast<char16_t>(c - u'A' + u'a');
    } else if (c >= 0x80 && (c < 0xD800 || c > 0xDFFF) && unicode != nullptr) {
      const auto lower = towlower_l(static_cast<wint_t>(c), unicode);
      if (lower <= 0xFFFF && (lower < 0xD800 || lower > 0xDFFF)) {
        c = static_cast<char16_t>(lower);
      }
    }
  }
  return text;
}

// The last part of a path, after its last "/".
std::string FileName(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file name without its last "." and what follows.
std::string CompleteBaseName(const std::string& path) {
  const std::string name = FileName(path);
  const auto dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

// What follows the last "." of the file name; empty when there is none.
std::string Suffix(const std::string& path) {
  const std::string name = FileName(path);
  const auto dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

// The folder part of a path: "." when there is none.
std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) {
    return ".";
  }
  return slash == 0 ? "/" : path.substr(0, slash);
}

// name inside folder; name itself when it is absolute. One trailing "/" of folder is dropped.
std::string Join(std::string folder, const std::string& name) {
  if (name.starts_with('/')) {
    return name;
  }
  if (folder.size() > 1 && folder.ends_with('/')) {
    folder.pop_back();
  }
  if (folder.empty() || folder.ends_with('/')) {
    return folder + name;
  }
  return folder + '/' + name;
}

std::string CurrentFolder() {
  std::error_code error;
  return fs::current_path(error).string();
}

// The absolute form of path without ".", ".." or repeated and trailing separators.
std::string AbsoluteClean(const std::string& path) {
  std::error_code error;
  std::string clean = fs::absolute(fs::path(path), error).lexically_normal().string();
  while (clean.size() > 1 && clean.ends_with('/')) {
    clean.pop_back();
  }
  return clean;
}

// Creates the folder and its parents; whether it exists as a folder afterwards.
bool MakePath(const std::string& folder) {
  std::error_code error;
  fs::create_directories(fs::path(folder), error);
  return fs::is_directory(fs::path(folder), error);
}

bool IsFile(const std::string& path) {
  std::error_code error;
  return fs::is_regular_file(fs::path(path), error);
}

// The key under which two spellings of the same file compare equal.
std::string FileKey(const std::string& path) {
  std::error_code error;
  const fs::path canonical = fs::canonical(fs::path(path), error);
  return error ? AbsoluteClean(path) : canonical.string();
}

// The first bytes of the message, on one line and at most kMaxMessage long.
std::string ShortMessage(const std::string& message) {
  std::u16string text =
      Simplified(Utf16(message.substr(0, std::min(message.size(), kMaxMessage * 4))));
  if (text.size() > kMaxMessage) {
    text.resize(kMaxMessage);
    text += u"...";
  }
  return Utf8(text);
}

// The message in a log written at or after `since`, on one line; empty when there is none, so
// that an old log is never shown as the reason of a new failure.
std::string ReadFreshLog(const std::string& path, fs::file_time_type since) {
  std::error_code error;
  if (!IsFile(path) || fs::last_write_time(fs::path(path), error) < since || error) {
    return {};
  }
  // Models converted at the same time in other processes share the log of the current
  // directory: this process's own message is the one that belongs to its model.
  const CVelmarErrorLog::Written& own = CVelmarErrorLog::LastWritten();
  if (!own.file.empty() && FileKey(own.file.string()) == FileKey(path)) {
    return ShortMessage(own.message);
  }
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    return {};
  }
  std::string bytes(kMaxMessage * 4, '\0');
  file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(file.gcount()));
  return ShortMessage(bytes);
}

// Names that readers split at blanks or cut at "#" lose those characters here.
std::u16string PortableName(std::u16string name) {
  for (char16_t& c : name) {
    if (IsSpace(c) || IsControl(c) || c == u'#') {
      c = u'_';
    }
  }
  return name;
}

std::string PortableName(const std::string& name) {
  return Utf8(PortableName(Utf16(name)));
}

bool HasSkpExtension(const std::string& path) {
  return Lower(Utf16(Suffix(path))) == u"skp";
}

// "name.png" -> "name_2.png", for the second file that would take the same name.
std::string NumberedName(const std::string& name, int number) {
  const std::string suffix = Suffix(name);
  std::string base = suffix.empty() ? name : name.substr(0, name.size() - suffix.size() - 1);
  base += '_' + std::to_string(number);
  return suffix.empty() ? base : base + '.' + suffix;
}

std::string WithSlashes(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

// The image files the materials of document refer to, as paths a reader of the OBJ at objPath
// finds them by.
std::vector<std::string> TextureFiles(CVelmarDocument* document, const std::string& objPath) {
  std::vector<std::string> files;
  for (int index = 0; index < document->GetEntityCount(kKindMaterial); ++index) {
    auto* material = dynamic_cast<CVelmarMaterial*>(document->GetEntity(kKindMaterial, index));
    CVelmarBasicGeneralMaterial* data = material != nullptr ? material->GetGeneralData() : nullptr;
    if (data == nullptr || data->GetTexture().GetFileName().IsEmpty()) {
      continue;
    }
    std::string path = WithSlashes(Utf8(data->GetTexture().GetFullPath()));
    if (!path.starts_with('/')) {
      path = Join(FolderOf(objPath), path);
    }
    if (std::find(files.begin(), files.end(), path) == files.end()) {
      files.push_back(path);
    }
  }
  return files;
}

// A report entry as bytes, to come back from a worker process: numbers in 8 bytes, texts and
// lists with their length first.
class Packer {
 public:
  void Put(std::uint64_t value) { m_bytes.append(reinterpret_cast<const char*>(&value), 8); }
  void Put(const std::string& text) {
    Put(static_cast<std::uint64_t>(text.size()));
    m_bytes += text;
  }
  void Put(const std::vector<std::string>& texts) {
    Put(static_cast<std::uint64_t>(texts.size()));
    for (const std::string& text : texts) {
      Put(text);
    }
  }
  const std::string& GetBytes() const { return m_bytes; }

 private:
  std::string m_bytes;
};

// Reads what a Packer wrote; a short or damaged input reads as zeros and empty texts.
class Unpacker {
 public:
  explicit Unpacker(const std::string& bytes) : m_bytes(bytes) {}
  std::uint64_t Number() {
    std::uint64_t value = 0;
    if (m_bytes.size() - m_at >= 8) {
      std::memcpy(&value, m_bytes.data() + m_at, 8);
      m_at += 8;
    } else {
      m_at = m_bytes.size();
    }
    return value;
  }
  std::string Text() {
    const std::uint64_t size = Number();
    if (size > m_bytes.size() - m_at) {
      m_at = m_bytes.size();
      return {};
    }
    std::string text = m_bytes.substr(m_at, static_cast<std::size_t>(size));
    m_at += static_cast<std::size_t>(size);
    return text;
  }
  std::vector<std::string> Texts() {
    const std::uint64_t count = Number();
    std::vector<std::string> texts;
    for (std::uint64_t i = 0; i < count && m_at < m_bytes.size(); ++i) {
      texts.push_back(Text());
    }
    return texts;
  }

 private:
  const std::string& m_bytes;
  std::size_t m_at = 0;
};

std::string PackEntry(const CVelmarConversionReport::Entry& entry) {
  Packer packer;
  packer.Put(entry.input);
  packer.Put(entry.version);
  packer.Put(entry.container);
  packer.Put(static_cast<std::uint64_t>(entry.faces));
  packer.Put(entry.outputs);
  packer.Put(entry.warnings);
  packer.Put(entry.error);
  packer.Put(std::bit_cast<std::uint64_t>(entry.seconds));
  packer.Put(entry.counts ? 1 : 0);
  if (entry.counts) {
    const CVelmarObjWriter::Statistics& counts = *entry.counts;
    for (const std::uint64_t count : {counts.faces, counts.triangles, counts.lines, counts.vertices,
                                      counts.materials, counts.textures, counts.objects}) {
      packer.Put(count);
    }
  }
  return packer.GetBytes();
}

CVelmarConversionReport::Entry UnpackEntry(const std::string& packed) {
  Unpacker unpacker(packed);
  CVelmarConversionReport::Entry entry;
  entry.input = unpacker.Text();
  entry.version = unpacker.Text();
  entry.container = unpacker.Text();
  entry.faces = static_cast<std::int64_t>(unpacker.Number());
  entry.outputs = unpacker.Texts();
  entry.warnings = unpacker.Texts();
  entry.error = unpacker.Text();
  entry.seconds = std::bit_cast<double>(unpacker.Number());
  if (unpacker.Number() != 0) {
    CVelmarObjWriter::Statistics counts{};
    counts.faces = unpacker.Number();
    counts.triangles = unpacker.Number();
    counts.lines = unpacker.Number();
    counts.vertices = unpacker.Number();
    counts.materials = unpacker.Number();
    counts.textures = unpacker.Number();
    counts.objects = unpacker.Number();
    entry.counts = counts;
  }
  return entry;
}

}  // namespace

CVelmarCommandLineConverter::CVelmarCommandLineConverter(std::ostream& out, std::ostream& error,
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
         "(\"skp2obj: INPUT: warning: ...\"); warnings do not change the exit status.\n"
         "The reason of a failure also goes to error_log.txt: in the current directory\n"
         "when a model cannot be read, beside the output when it cannot be written.\n";
}

int CVelmarCommandLineConverter::Run(const std::vector<std::string>& arguments) {
  auto usageError = [this](const std::string& message) {
    m_error << kProgram << ": " << message << " (see skp2obj --help)\n";
    m_error.flush();
    return kExitUsage;
  };
  CVelmarParsedCommandLine parsed = ParseCommandLine(arguments);
  if (!parsed.error.empty()) {
    return usageError(parsed.error);
  }
  if (parsed.settings.isHelpAsked) {
    m_out << HelpText();
    m_out.flush();
    return kExitSuccess;
  }
  if (parsed.settings.isVersionAsked) {
    m_out << kProgram << ' ' << VELMAR_VERSION << '\n';
    m_out.flush();
    return kExitSuccess;
  }
  m_settings = std::move(parsed.settings);
  m_portable = m_settings.isPortable;
  m_jobCount = m_settings.jobCount.value_or(m_defaultJobCount);
  const std::vector<std::string>& positional = parsed.positional;
  if (positional.empty()) {
    return usageError("no input model given");
  }

  std::vector<Job> jobs;
  auto derivedOutput = [this](const std::string& folder, const std::string& input) {
    const std::string name = CompleteBaseName(input) + ".obj";
    return Join(folder, m_portable ? PortableName(name) : name);
  };
  if (m_settings.outputFolder) {
    const std::string folder = *m_settings.outputFolder;
    if (folder.empty() || !MakePath(folder)) {
      return usageError("cannot create the output folder \"" + folder + "\"");
    }
    for (const std::string& input : positional) {
      jobs.push_back({input, derivedOutput(folder, input)});
    }
  } else if (positional.size() == 1) {
    jobs.push_back({positional[0], derivedOutput(CurrentFolder(), positional[0])});
  } else if (positional.size() == 2 && !HasSkpExtension(positional[1])) {
    const std::string& output = positional[1];
    std::error_code error;
    // An existing folder, or a path ending in a separator, names where the OBJ goes.
    if (output.ends_with('/') || fs::is_directory(fs::path(output), error)) {
      if (!MakePath(output)) {
        return usageError("cannot create the output folder \"" + output + "\"");
      }
      jobs.push_back({positional[0], derivedOutput(output, positional[0])});
    } else if (m_portable && PortableName(FileName(output)) != FileName(output)) {
      return usageError("with --portable the output name cannot hold blanks: \"" + output + "\"");
    } else {
      jobs.push_back({positional[0], output});
    }
  } else {
    return usageError("several models need -o DIR");
  }

  CVelmarString textureFolder = CVelmarSkpConversion::DefaultTextureFolder();
  if (m_settings.textureFolder) {
    const std::string folder = *m_settings.textureFolder;
    if (folder.empty() || !MakePath(folder)) {
      return usageError("cannot create the texture folder \"" + folder + "\"");
    }
    std::string absolute = AbsoluteClean(folder);
    std::replace(absolute.begin(), absolute.end(), '/', '\\');
    textureFolder = CVelmarString(absolute);
  }
  return Convert(jobs, textureFolder);
}

void CVelmarCommandLineConverter::SetDefaultJobCount(int count) {
  m_defaultJobCount = std::max(1, count);
}

namespace {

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

}  // namespace

int CVelmarCommandLineConverter::Convert(const std::vector<Job>& jobs,
                                         const CVelmarString& textureFolder) {
  m_inputs.clear();
  for (const Job& job : jobs) {
    m_inputs.insert(FileKey(job.input));
  }
  if (!m_settings.reportPath.empty() && IsInput(m_settings.reportPath)) {
    Fail("the report \"" + m_settings.reportPath + "\" would replace an input");
    return kExitUsage;
  }
  // Why a job is refused before it is converted; empty for the jobs to convert.
  std::vector<std::string> refusals(jobs.size());
  std::map<std::string, std::string> producedBy;  // OBJ file key -> the input converted into it
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    const Job& job = jobs[i];
    const std::string objKey =
        FileKey(Utf8(CVelmarObjPaths::FromOutputPath(CVelmarString(job.output)).obj));
    if (const auto earlier = producedBy.find(objKey); earlier != producedBy.end()) {
      refusals[i] =
          "the output \"" + job.output + "\" is also the output of \"" + earlier->second + "\"";
    } else {
      producedBy.emplace(objKey, job.input);
    }
  }
  CVelmarConversionReport report;
  std::optional<int> failures;
  if (jobs.size() >= 2) {
    KeepFreedMemoryForTheNextModel();
  }
  if (m_jobCount >= 2 && jobs.size() >= 2) {
    failures = ConvertInParallel(jobs, refusals, textureFolder, report);
  }
  if (!failures) {
    failures = 0;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
      const Job& job = jobs[i];
      ShowProgress(static_cast<int>(i) + 1, static_cast<int>(jobs.size()), job.input);
      CVelmarConversionReport::Entry entry;
      if (refusals[i].empty()) {
        entry = ConvertOne(job, textureFolder);
      } else {
        entry.input = job.input;
        entry.error = refusals[i];
      }
      if (!entry.error.empty()) {
        Fail(job.input + ": " + entry.error);
        ++*failures;
      }
      report.Add(std::move(entry));
    }
  }
  ClearProgress();
  if (!m_settings.reportPath.empty()) {
    if (const std::string failure = report.Write(m_settings.reportPath); !failure.empty()) {
      Fail(failure);
      return kExitFailure;
    }
  }
  return *failures == 0 ? kExitSuccess : kExitFailure;
}

std::optional<int> CVelmarCommandLineConverter::ConvertInParallel(
    const std::vector<Job>& jobs, const std::vector<std::string>& refusals,
    const CVelmarString& textureFolder, CVelmarConversionReport& report) {
  // Each model writes its texture images into a folder of its own inside the texture folder;
  // they move up in the order of the models, so that same-named images replace each other as in
  // a run one by one, and a --portable copy is always made from its own model's image.
  const std::string folder = WithSlashes(Utf8(textureFolder));
  std::string pattern = Join(folder, ".skp2obj-XXXXXX");
  if (mkdtemp(pattern.data()) == nullptr) {
    return std::nullopt;
  }
  const std::string staging = pattern;
  // The staging folder goes when the batch is done, with whatever a failed worker left in it.
  struct Remover {
    std::string path;
    ~Remover() {
      std::error_code error;
      fs::remove_all(fs::path(path), error);
    }
  } remover{staging};
  const std::string stagingName = FileName(staging);
  auto stagingFolder = [&staging](std::size_t index) {
    return Join(staging, std::to_string(index));
  };

  const CVelmarBatchRunner::Task task = [&](std::size_t index) {
    const Job& job = jobs[index];
    // Runs in a worker process, whose error stream is gathered and passed on by the parent.
    std::ostringstream lines;
    std::streambuf* const errorBuffer = m_error.rdbuf(lines.rdbuf());
    CVelmarConversionReport::Entry entry;
    if (refusals[index].empty()) {
      m_stagingMarker = Utf16("\\" + stagingName + "\\" + std::to_string(index) + "\\");
      std::string own = stagingFolder(index);
      MakePath(own);
      std::replace(own.begin(), own.end(), '/', '\\');
      entry = ConvertOne(job, CVelmarString(own));
    } else {
      entry.input = job.input;
      entry.error = refusals[index];
    }
    if (!entry.error.empty()) {
      Fail(job.input + ": " + entry.error);
    }
    m_error.rdbuf(errorBuffer);
    return CVelmarBatchRunner::Outcome{entry.error.empty(), lines.str(), PackEntry(entry), {}};
  };

  int failures = 0;
  const CVelmarBatchRunner::Finished finished = [&](std::size_t index,
                                                    const CVelmarBatchRunner::Outcome& outcome) {
    const Job& job = jobs[index];
    std::error_code error;
    const fs::path own = stagingFolder(index);
    for (const auto& entry : fs::directory_iterator(own, error)) {
      fs::rename(entry.path(), fs::path(folder) / entry.path().filename(), error);
    }
    fs::remove_all(own, error);
    ShowProgress(static_cast<int>(index) + 1, static_cast<int>(jobs.size()), job.input);
    CVelmarConversionReport::Entry entry = UnpackEntry(outcome.entry);
    if (!outcome.workerEnd.empty()) {
      entry.input = job.input;
      entry.error = "the conversion process stopped: " + outcome.workerEnd;
      Fail(job.input + ": " + entry.error);
    } else if (!outcome.messages.empty()) {
      ClearProgress();
      m_error << outcome.messages;
      m_error.flush();
    }
    if (!outcome.succeeded) {
      ++failures;
    }
    report.Add(std::move(entry));
  };
  // The largest models start first, so that no worker is left with a long model at the end
  // while the others have nothing to do.
  std::vector<std::size_t> startOrder(jobs.size());
  std::vector<std::uintmax_t> sizes;
  for (std::size_t i = 0; i < startOrder.size(); ++i) {
    startOrder[i] = i;
    std::error_code error;
    const std::uintmax_t size = fs::file_size(fs::path(jobs[i].input), error);
    sizes.push_back(error ? 0 : size);
  }
  std::stable_sort(startOrder.begin(), startOrder.end(),
                   [&sizes](std::size_t a, std::size_t b) { return sizes[a] > sizes[b]; });
  m_out.flush();
  m_error.flush();
  CVelmarBatchRunner(m_jobCount).Run(startOrder.size(), task, finished, startOrder);
  return failures;
}

CVelmarConversionReport::Entry CVelmarCommandLineConverter::ConvertOne(
    const Job& job, const CVelmarString& textureFolder) {
  const auto start = std::chrono::steady_clock::now();
  const auto elapsed = [&start] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  m_warnings.clear();
  CVelmarConversionReport::Entry entry;
  entry.input = job.input;
  const CVelmarObjPaths paths = CVelmarObjPaths::FromOutputPath(CVelmarString(job.output));
  for (const CVelmarString& path : {paths.obj, paths.mtl}) {
    if (IsInput(Utf8(path))) {
      entry.error = "the output \"" + Utf8(path) + "\" would replace an input";
      return entry;
    }
  }
  // File times can lag the clock by a tick; a log older than this is not ours.
  const fs::file_time_type started = fs::file_time_type::clock::now() - std::chrono::seconds(1);
  const CVelmarConversionOptions& options = m_settings.conversion;
  const CVelmarSkpConversion::ImportResult imported =
      CVelmarSkpConversion::Import(CVelmarString(job.input), textureFolder, options.import);
  CVelmarDocument* document = imported.document;
  const std::string currentLog = Join(CurrentFolder(), kLogName);
  if (document == nullptr) {
    const std::string reason = ReadFreshLog(currentLog, started);
    entry.error = reason.empty() ? "the model cannot be read" : reason;
    entry.seconds = elapsed();
    return entry;
  }
  entry.version = Utf8(imported.details.versionText);
  entry.container = Utf8(imported.details.container);
  entry.faces = imported.details.faceCount;
  for (const CVelmarString& warning : imported.warnings) {
    Warn(job.input, Simplified(Utf8(warning)));
  }
  if (!m_portable) {
    PointTexturesOutOfStaging(document);
  }
  if (m_portable) {
    entry.error = MakePortable(document, Utf8(paths.obj));
  }
  CVelmarObjWriter::Options layout = options.layout;
  layout.rootName = CVelmarString(CompleteBaseName(job.input));
  std::optional<CVelmarObjWriter::Statistics> counts;
  if (entry.error.empty()) {
    counts = CVelmarSkpConversion::Export(document, CVelmarString(job.output), options.placement,
                                          layout);
    if (!counts) {
      entry.error = ReadFreshLog(Utf8(paths.errorLog), started);
      if (entry.error.empty()) {
        entry.error = ReadFreshLog(currentLog, started);
      }
      if (entry.error.empty()) {
        entry.error = "\"" + Utf8(paths.obj) + "\" cannot be written";
      }
    }
  }
  if (counts) {
    entry.counts = counts;
    entry.outputs = {Utf8(paths.obj), Utf8(paths.mtl)};
    const std::vector<std::string> textures = TextureFiles(document, Utf8(paths.obj));
    entry.outputs.insert(entry.outputs.end(), textures.begin(), textures.end());
  }
  entry.warnings = m_warnings;
  // Documents live until the process ends; emptying them keeps a long batch small.
  document->Clear();
  entry.seconds = elapsed();
  return entry;
}

std::string CVelmarCommandLineConverter::MakePortable(CVelmarDocument* document,
                                                      const std::string& objPath) {
  const std::string folderName = PortableName(CompleteBaseName(objPath)) + "_textures";
  const std::string objFolder = FolderOf(AbsoluteClean(objPath));
  std::map<std::string, std::string> copied;  // source file key -> name in the textures folder
  std::set<std::u16string> taken;
  for (int index = 0; index < document->GetEntityCount(kKindMaterial); ++index) {
    auto* material = dynamic_cast<CVelmarMaterial*>(document->GetEntity(kKindMaterial, index));
    if (material == nullptr) {
      continue;
    }
    material->SetName(CVelmarString(PortableName(Utf8(material->GetName()))));
    CVelmarBasicGeneralMaterial* data = material->GetGeneralData();
    if (data == nullptr || data->GetTexture().GetFileName().IsEmpty()) {
      continue;
    }
    // The reader records texture paths with "\" as separator.
    const std::string source = WithSlashes(Utf8(data->GetTexture().GetFullPath()));
    const std::string sourceKey = FileKey(source);
    auto found = copied.find(sourceKey);
    if (found == copied.end()) {
      if (!IsFile(source)) {
        // The library could not write this image: keep the colour, drop the reference to it.
        Warn(objPath, "the texture \"" + source + "\" is missing; written without it");
        data->SetTextureFileName(CVelmarString());
        continue;
      }
      const std::string baseName = PortableName(FileName(source));
      std::string name = baseName;
      for (int number = 2; taken.contains(Lower(Utf16(name))); ++number) {
        name = NumberedName(baseName, number);
      }
      if (!MakePath(Join(objFolder, folderName))) {
        return "cannot create the texture folder \"" + Join(objFolder, folderName) + "\"";
      }
      const std::string target = Join(objFolder, folderName + '/' + name);
      if (IsInput(target)) {
        return "the texture copy \"" + target + "\" would replace an input";
      }
      std::error_code error;
      fs::remove(fs::path(target), error);
      if (!fs::copy_file(fs::path(source), fs::path(target), error) || error) {
        return "cannot copy the texture \"" + source + "\" to \"" + target + "\"";
      }
      taken.insert(Lower(Utf16(name)));
      found = copied.emplace(sourceKey, name).first;
    }
    data->SetTextureFileName(CVelmarString(folderName + '/' + found->second));
  }
  return {};
}

void CVelmarCommandLineConverter::PointTexturesOutOfStaging(CVelmarDocument* document) const {
  if (m_stagingMarker.empty()) {
    return;
  }
  for (int index = 0; index < document->GetEntityCount(kKindMaterial); ++index) {
    auto* material = dynamic_cast<CVelmarMaterial*>(document->GetEntity(kKindMaterial, index));
    CVelmarBasicGeneralMaterial* data = material != nullptr ? material->GetGeneralData() : nullptr;
    if (data == nullptr) {
      continue;
    }
    std::u16string name = data->GetTexture().GetFileName().GetText();
    const std::size_t found = name.find(m_stagingMarker);
    if (found != std::u16string::npos) {
      data->SetTextureFileName(
          CVelmarString(name.substr(0, found + 1) + name.substr(found + m_stagingMarker.size())));
    }
  }
}

bool CVelmarCommandLineConverter::IsInput(const std::string& path) const {
  return m_inputs.contains(FileKey(path));
}

void CVelmarCommandLineConverter::ShowProgress(int number, int count, const std::string& input) {
  if (m_progress != Progress::kShown) {
    return;
  }
  m_error << "\r" << kProgram << ": [" << number << '/' << count << "] " << FileName(input)
          << "\x1b[K";
  m_error.flush();
  m_progressShown = true;
}

void CVelmarCommandLineConverter::ClearProgress() {
  if (m_progressShown) {
    m_error << "\r\x1b[K";
    m_error.flush();
    m_progressShown = false;
  }
}

void CVelmarCommandLineConverter::Fail(const std::string& message) {
  ClearProgress();
  m_error << kProgram << ": " << message << '\n';
  m_error.flush();
}

void CVelmarCommandLineConverter::Warn(const std::string& subject, const std::string& text) {
  m_warnings.push_back(text);
  Fail(subject + ": warning: " + text);
}

}  // namespace Velmar
