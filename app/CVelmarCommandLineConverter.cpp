/*
 * Runs the skp2obj command line from arguments to exit status. Run reads the options, turns the
 * positional arguments into input/output jobs, picks the texture folder and hands over to Convert.
 * Convert records every input so that no output replaces one, and refuses jobs whose OBJ another
 * job already writes. It then converts the jobs either in worker processes through
 * CVelmarBatchRunner or one by one in this process, and writes the optional report. ConvertOne
 * imports one model, reports its warnings, repoints or copies its textures, exports it and fills a
 * report entry, taking a failure's reason from a fresh error_log.txt. m_inputs, m_warnings,
 * m_stagingMarker and m_progressShown carry state between these steps.
 */
#include "app/CVelmarCommandLineConverter.h"

#include "app/CVelmarBatchRunner.h"
#include "app/CVelmarSkpConversion.h"
#include "export/CVelmarObjPaths.h"
#include "geometry/CVelmarBasicGeneralMaterial.h"
#include "geometry/CVelmarMaterial.h"
#include "geometry/CVelmarTexture.h"
#include "scene/CVelmarDocument.h"
#include "scene/CVelmarEntity.h"
#include "sketchup/CVelmarErrorLog.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QTemporaryDir>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <utility>
#include <vector>

#ifndef VELMAR_VERSION
// Used by --version when the build defines no version.
#define VELMAR_VERSION "unknown"
#endif

namespace Velmar {

namespace {

// Starts every line on the error stream and the --version line.
constexpr char kProgram[] = "skp2obj";
// Name of the log that ConvertOne looks for, both in the current directory and beside the output.
constexpr char kLogName[] = "error_log.txt";
// Longest log text repeated on the terminal; the whole message stays in the log.
constexpr qsizetype kMaxMessage = 2000;

// QString::toStdString yields UTF-8, so non-ASCII file names reach the streams as UTF-8 bytes.
std::string ToStd(const QString& text) {
  return text.toStdString();
}

// The key under which two spellings of the same file compare equal.
QString FileKey(const QString& path) {
  const QFileInfo info(path);
  const QString canonical = info.canonicalFilePath();
  return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

// The message in a log written at or after `since`, on one line; empty when there is none, so
// that an old log is never shown as the reason of a new failure.
QString ReadFreshLog(const QString& path, const QDateTime& since) {
  const QFileInfo info(path);
  if (!info.isFile() || info.lastModified() < since) {
    return QString();
  }
  QString text;
  // Models converted at the same time in other processes share the log of the current
  // directory: this process's own message is the one that belongs to its model.
  const CVelmarErrorLog::Written& own = CVelmarErrorLog::LastWritten();
  // The two paths go through FileKey, so a relative and an absolute spelling of the same log still
  // match.
  if (!own.file.empty() &&
      FileKey(QString::fromStdU16String(own.file.u16string())) == FileKey(path)) {
    text = QString::fromUtf8(own.message.data(),
                             static_cast<qsizetype>(std::min<std::size_t>(
                                 own.message.size(), static_cast<std::size_t>(kMaxMessage) * 4)))
               .simplified();
  } else {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
      return QString();
    }
    text = QString::fromUtf8(file.read(kMaxMessage * 4)).simplified();
  }
  if (text.size() > kMaxMessage) {
    text = text.left(kMaxMessage) + QStringLiteral("...");
  }
  return text;
}

// Names that readers split at blanks or cut at "#" lose those characters here.
QString PortableName(QString name) {
  for (QChar& c : name) {
    if (c.isSpace() || c.category() == QChar::Other_Control || c == u'#') {
      c = u'_';
    }
  }
  return name;
}

// Compared without regard to case, so "B.SKP" counts. Run uses this to tell a second input from an
// output name.
bool HasSkpExtension(const QString& path) {
  return QFileInfo(path).suffix().compare(QStringLiteral("skp"), Qt::CaseInsensitive) == 0;
}

// "name.png" -> "name_2.png", for the second file that would take the same name.
QString NumberedName(const QString& name, int number) {
  const QFileInfo info(name);
  const QString suffix = info.suffix();
  QString base = suffix.isEmpty() ? name : name.left(name.size() - suffix.size() - 1);
  base += QLatin1Char('_') + QString::number(number);
  return suffix.isEmpty() ? base : base + QLatin1Char('.') + suffix;
}

// The image files the materials of document refer to, as paths a reader of the OBJ at objPath
// finds them by.
QStringList TextureFiles(CVelmarDocument* document, const QString& objPath) {
  QStringList files;
  for (int index = 0; index < document->GetEntityCount(kKindMaterial); ++index) {
    auto* material = dynamic_cast<CVelmarMaterial*>(document->GetEntity(kKindMaterial, index));
    CVelmarBasicGeneralMaterial* data = material != nullptr ? material->GetGeneralData() : nullptr;
    if (data == nullptr || data->GetTexture().GetFileName().IsEmpty()) {
      continue;
    }
    QString path = data->GetTexture().GetFullPath().ToQString().replace(u'\\', u'/');
    if (QFileInfo(path).isRelative()) {
      path = QFileInfo(objPath).dir().filePath(path);
    }
    if (!files.contains(path)) {
      files.append(path);
    }
  }
  return files;
}

// A report entry as bytes, to come back from a worker process.
std::string PackEntry(const CVelmarConversionReport::Entry& entry) {
  QByteArray bytes;
  QDataStream stream(&bytes, QIODevice::WriteOnly);
  stream << entry.input << entry.version << entry.container << qint64{entry.faces} << entry.outputs
         << entry.warnings << entry.error << entry.seconds << entry.counts.has_value();
  if (entry.counts) {
    const CVelmarObjWriter::Statistics& counts = *entry.counts;
    stream << quint64{counts.faces} << quint64{counts.triangles} << quint64{counts.lines}
           << quint64{counts.vertices} << quint64{counts.materials} << quint64{counts.textures}
           << quint64{counts.objects};
  }
  return bytes.toStdString();
}

// Reads back what PackEntry wrote, in the same order. The seven counts are read only when the flag
// says they were written, so an entry without counts keeps counts empty.
CVelmarConversionReport::Entry UnpackEntry(const std::string& packed) {
  const QByteArray bytes = QByteArray::fromStdString(packed);
  QDataStream stream(bytes);
  CVelmarConversionReport::Entry entry;
  bool hasCounts = false;
  qint64 faces = 0;
  stream >> entry.input >> entry.version >> entry.container >> faces >> entry.outputs >>
      entry.warnings >> entry.error >> entry.seconds >> hasCounts;
  entry.faces = faces;
  if (hasCounts) {
    quint64 faceLines = 0, triangles = 0, lines = 0, vertices = 0, materials = 0, textures = 0,
            objects = 0;
    stream >> faceLines >> triangles >> lines >> vertices >> materials >> textures >> objects;
    entry.counts = CVelmarObjWriter::Statistics{faceLines, triangles, lines,  vertices,
                                                materials, textures,  objects};
  }
  return entry;
}

}  // namespace

// Only references to the streams are kept, so both must outlive the converter.
CVelmarCommandLineConverter::CVelmarCommandLineConverter(std::ostream& out, std::ostream& error,
                                                         Progress progress)
    : m_out(out), m_error(error), m_progress(progress) {}

// Built from three pieces, so the conversion options of CVelmarCommandLineOptions appear between
// --portable and -h.
QString CVelmarCommandLineConverter::HelpText() {
  return QStringLiteral(
             "Usage: skp2obj [options] INPUT.skp [OUTPUT.obj]\n"
             "       skp2obj [options] -o DIR INPUT.skp...\n"
             "\n"
             "Converts SketchUp models into Wavefront OBJ files with their MTL material\n"
             "libraries. Without the options that change the output it writes what the\n"
             "importer plug-in writes: the centre of the box around the model and its saved\n"
             "camera goes to the origin, the model is turned from Z-up to Y-up and scaled by\n"
             "0.1, and groups and components are not told apart.\n"
             "\n"
             "Options:\n"
             "  -o, --output-dir DIR   write each INPUT as DIR/NAME.obj (DIR is created when\n"
             "                         missing); without it, OUTPUT defaults to NAME.obj in\n"
             "                         the current directory; an OUTPUT that is a folder (or\n"
             "                         ends in \"/\") receives NAME.obj, and \".obj\" is\n"
             "                         appended to an OUTPUT without extension\n"
             "  --texture-dir DIR      where the texture images are written (default: the\n"
             "                         system temporary folder, as the plug-in)\n"
             "  --portable             copy the textures into NAME_textures/ beside each OBJ\n"
             "                         and refer to them by relative paths; material and file\n"
             "                         names get no spaces\n") +
         CVelmarCommandLineOptions::HelpText() +
         QStringLiteral(
             "  -h, --help             show this text\n"
             "  -v, --version          show the version\n"
             "\n"
             "Exit status: 0 when every output was written, 1 when a model could not be\n"
             "converted (one line per model on stderr), 2 when the command line is wrong.\n"
             "What the reader left out of a model it did read is one warning line on stderr\n"
             "(\"skp2obj: INPUT: warning: ...\"); warnings do not change the exit status.\n"
             "The reason of a failure also goes to error_log.txt: in the current directory\n"
             "when a model cannot be read, beside the output when it cannot be written.\n");
}

// --help and --version are answered before any other check, so they return 0 even alongside bad
// options. Job building has four cases. With -o, any number of inputs go into DIR. A single input
// gives NAME.obj in the current directory. Two arguments whose second lacks ".skp" make the second
// the output. Anything else is a usage error; for example, "skp2obj a.skp b.skp" exits with 2.
int CVelmarCommandLineConverter::Run(const QStringList& arguments) {
  QCommandLineParser parser;
  const QCommandLineOption helpOption({QStringLiteral("h"), QStringLiteral("help")}, QString());
  const QCommandLineOption versionOption({QStringLiteral("v"), QStringLiteral("version")},
                                         QString());
  const QCommandLineOption outputDirOption({QStringLiteral("o"), QStringLiteral("output-dir")},
                                           QString(), QStringLiteral("DIR"));
  const QCommandLineOption textureDirOption(QStringLiteral("texture-dir"), QString(),
                                            QStringLiteral("DIR"));
  const QCommandLineOption portableOption(QStringLiteral("portable"), QString());
  const QCommandLineOption jobsOption({QStringLiteral("j"), QStringLiteral("jobs")}, QString(),
                                      QStringLiteral("N"));
  parser.addOptions({helpOption, versionOption, outputDirOption, textureDirOption, portableOption});
  parser.addOptions(CVelmarCommandLineOptions::Declare());
  parser.addOption(jobsOption);

  // Returns kExitUsage so that each call site can return its result directly.
  auto usageError = [this](const QString& message) {
    m_error << kProgram << ": " << ToStd(message) << " (see skp2obj --help)\n";
    m_error.flush();
    return kExitUsage;
  };
  if (!parser.parse(CVelmarCommandLineOptions::Respell(arguments))) {
    return usageError(parser.errorText());
  }
  if (parser.isSet(helpOption)) {
    m_out << ToStd(HelpText());
    m_out.flush();
    return kExitSuccess;
  }
  if (parser.isSet(versionOption)) {
    m_out << kProgram << ' ' << VELMAR_VERSION << '\n';
    m_out.flush();
    return kExitSuccess;
  }
  m_portable = parser.isSet(portableOption);
  // Reset on each Run, so a -j from an earlier call does not carry over.
  m_jobCount = m_defaultJobCount;
  if (parser.isSet(jobsOption)) {
    bool isNumber = false;
    // "-j 0", "-j -3" and "-j two" are all refused with exit status 2.
    m_jobCount = parser.value(jobsOption).toInt(&isNumber);
    if (!isNumber || m_jobCount < 1) {
      return usageError(QStringLiteral("-j needs a number of models above 0, not \"%1\"")
                            .arg(parser.value(jobsOption)));
    }
  }
  CVelmarCommandLineOptions::Parsed options = CVelmarCommandLineOptions::Read(parser);
  if (!options.error.isEmpty()) {
    return usageError(options.error);
  }
  m_options = std::move(options.options);
  const QStringList positional = parser.positionalArguments();
  if (positional.isEmpty()) {
    return usageError(QStringLiteral("no input model given"));
  }

  QList<Job> jobs;
  // completeBaseName drops only the last suffix: "house.v2.skp" becomes "house.v2.obj", and with
  // --portable "my house.skp" becomes "my_house.obj".
  auto derivedOutput = [this](const QDir& folder, const QString& input) {
    QString name = QFileInfo(input).completeBaseName() + QStringLiteral(".obj");
    return folder.filePath(m_portable ? PortableName(name) : name);
  };
  if (parser.isSet(outputDirOption)) {
    const QString folder = parser.value(outputDirOption);
    // mkpath also succeeds when the folder already exists; an empty -o value is refused rather
    // than taken as the current directory.
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
      return usageError(QStringLiteral("cannot create the output folder \"%1\"").arg(folder));
    }
    for (const QString& input : positional) {
      jobs.append({input, derivedOutput(QDir(folder), input)});
    }
  } else if (positional.size() == 1) {
    jobs.append({positional[0], derivedOutput(QDir::current(), positional[0])});
  } else if (positional.size() == 2 && !HasSkpExtension(positional[1])) {
    const QString output = positional[1];
    // An existing folder, or a path ending in a separator, names where the OBJ goes.
    if (output.endsWith(u'/') || QFileInfo(output).isDir()) {
      if (!QDir().mkpath(output)) {
        return usageError(QStringLiteral("cannot create the output folder \"%1\"").arg(output));
      }
      jobs.append({positional[0], derivedOutput(QDir(output), positional[0])});
    } else if (m_portable &&
               PortableName(QFileInfo(output).fileName()) != QFileInfo(output).fileName()) {
      return usageError(
          QStringLiteral("with --portable the output name cannot hold blanks: \"%1\"").arg(output));
    } else {
      jobs.append({positional[0], output});
    }
  } else {
    return usageError(QStringLiteral("several models need -o DIR"));
  }

  CVelmarString textureFolder = CVelmarSkpConversion::DefaultTextureFolder();
  if (parser.isSet(textureDirOption)) {
    const QString folder = parser.value(textureDirOption);
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
      return usageError(QStringLiteral("cannot create the texture folder \"%1\"").arg(folder));
    }
    // Made absolute and written with "\" separators, the form the reader uses in texture paths.
    textureFolder = CVelmarString(QDir(folder).absolutePath().replace(u'/', u'\\'));
  }
  return Convert(jobs, textureFolder);
}

void CVelmarCommandLineConverter::SetDefaultJobCount(int count) {
  // Clamps the count: 0 or a negative count becomes 1.
  m_defaultJobCount = std::max(1, count);
}

// m_inputs is filled before anything is written, so every IsInput check (report, OBJ, MTL, texture
// copies) sees all the inputs of the run, not only those already converted. The parallel path runs
// only with -j of at least 2 and at least two jobs. When it returns nothing, the serial loop below
// does the whole batch. The report is written even when models failed, and a report that cannot be
// written makes the exit status 1.
int CVelmarCommandLineConverter::Convert(const QList<Job>& jobs,
                                         const CVelmarString& textureFolder) {
  m_inputs.clear();
  for (const Job& job : jobs) {
    m_inputs.insert(FileKey(job.input));
  }
  if (!m_options.reportPath.isEmpty() && IsInput(m_options.reportPath)) {
    Fail(QStringLiteral("the report \"%1\" would replace an input").arg(m_options.reportPath));
    return kExitUsage;
  }
  // Why a job is refused before it is converted; empty for the jobs to convert.
  QList<QString> refusals(jobs.size());
  QHash<QString, QString> producedBy;  // OBJ file key -> the input that was converted into it
  // The first job that claims an OBJ keeps it. For example, "-o out a.skp sub/a.skp" derives
  // out/a.obj twice, so the second job is refused and names "a.skp" as the earlier input.
  for (qsizetype i = 0; i < jobs.size(); ++i) {
    const Job& job = jobs[i];
    const QString objKey =
        FileKey(CVelmarObjPaths::FromOutputPath(CVelmarString(job.output)).obj.ToQString());
    if (const auto earlier = producedBy.constFind(objKey); earlier != producedBy.constEnd()) {
      refusals[i] = QStringLiteral("the output \"%1\" is also the output of \"%2\"")
                        .arg(job.output, earlier.value());
    } else {
      producedBy.insert(objKey, job.input);
    }
  }
  CVelmarConversionReport report;
  std::optional<int> failures;
  if (m_jobCount >= 2 && jobs.size() >= 2) {
    failures = ConvertInParallel(jobs, refusals, textureFolder, report);
  }
  if (!failures) {
    failures = 0;
    // In-process conversion: progress, conversion and report entries follow job order, and refused
    // jobs still get an entry with their reason.
    for (qsizetype i = 0; i < jobs.size(); ++i) {
      const Job& job = jobs[i];
      ShowProgress(static_cast<int>(i) + 1, static_cast<int>(jobs.size()), job.input);
      CVelmarConversionReport::Entry entry;
      if (refusals[i].isEmpty()) {
        entry = ConvertOne(job, textureFolder);
      } else {
        entry.input = job.input;
        entry.error = refusals[i];
      }
      if (!entry.error.isEmpty()) {
        Fail(job.input + QStringLiteral(": ") + entry.error);
        ++*failures;
      }
      report.Add(std::move(entry));
    }
  }
  ClearProgress();
  if (!m_options.reportPath.isEmpty()) {
    if (const QString failure = report.Write(m_options.reportPath); !failure.isEmpty()) {
      Fail(failure);
      return kExitFailure;
    }
  }
  return *failures == 0 ? kExitSuccess : kExitFailure;
}

// QTemporaryDir fills in the XXXXXX and removes the staging folder when it goes out of scope. If
// that folder cannot be made, nullopt sends Convert to its serial loop.
std::optional<int> CVelmarCommandLineConverter::ConvertInParallel(
    const QList<Job>& jobs, const QList<QString>& refusals, const CVelmarString& textureFolder,
    CVelmarConversionReport& report) {
  // Each model writes its texture images into a folder of its own inside the texture folder;
  // they move up in the order of the models, so that same-named images replace each other as in
  // a run one by one, and a --portable copy is always made from its own model's image.
  const QString folder = textureFolder.ToQString().replace(u'\\', u'/');
  QTemporaryDir staging(QDir(folder).filePath(QStringLiteral(".skp2obj-XXXXXX")));
  if (!staging.isValid()) {
    return std::nullopt;
  }
  const QString stagingName = QFileInfo(staging.path()).fileName();
  auto stagingFolder = [&staging](std::size_t index) {
    return QDir(staging.path()).filePath(QString::number(index));
  };

  // m_error is pointed at a string buffer for the whole task, so lines written by Fail and Warn in
  // ConvertOne are returned as the outcome's messages. The original buffer is put back before
  // returning. m_stagingMarker is set before ConvertOne so that PointTexturesOutOfStaging can
  // strip this model's staging folder from its texture paths.
  const CVelmarBatchRunner::Task task = [&](std::size_t index) {
    const Job& job = jobs[static_cast<qsizetype>(index)];
    // Runs in a worker process, whose error stream is gathered and passed on by the parent.
    std::ostringstream lines;
    std::streambuf* const errorBuffer = m_error.rdbuf(lines.rdbuf());
    CVelmarConversionReport::Entry entry;
    if (refusals[static_cast<qsizetype>(index)].isEmpty()) {
      m_stagingMarker =
          (u'\\' + stagingName + u'\\' + QString::number(index) + u'\\').toStdU16String();
      const QString own = stagingFolder(index);
      QDir().mkpath(own);
      entry = ConvertOne(job, CVelmarString(QString(own).replace(u'/', u'\\')));
    } else {
      entry.input = job.input;
      entry.error = refusals[static_cast<qsizetype>(index)];
    }
    if (!entry.error.isEmpty()) {
      Fail(job.input + QStringLiteral(": ") + entry.error);
    }
    m_error.rdbuf(errorBuffer);
    return CVelmarBatchRunner::Outcome{entry.error.isEmpty(), lines.str(), PackEntry(entry), {}};
  };

  int failures = 0;
  // Moves this model's images from staging/INDEX up into the texture folder and removes the
  // folder. File-system errors are collected in `error` and not reported. An outcome with
  // workerEnd set replaces the unpacked entry with an error, and its captured messages are not
  // printed. Otherwise the progress line is cleared first, so the worker's lines start on a clean
  // line.
  const CVelmarBatchRunner::Finished finished = [&](std::size_t index,
                                                    const CVelmarBatchRunner::Outcome& outcome) {
    const Job& job = jobs[static_cast<qsizetype>(index)];
    std::error_code error;
    const std::filesystem::path own = stagingFolder(index).toStdU16String();
    for (const auto& entry : std::filesystem::directory_iterator(own, error)) {
      std::filesystem::rename(
          entry.path(), std::filesystem::path(folder.toStdU16String()) / entry.path().filename(),
          error);
    }
    std::filesystem::remove_all(own, error);
    ShowProgress(static_cast<int>(index) + 1, static_cast<int>(jobs.size()), job.input);
    CVelmarConversionReport::Entry entry = UnpackEntry(outcome.entry);
    if (!outcome.workerEnd.empty()) {
      entry.input = job.input;
      entry.error = QStringLiteral("the conversion process stopped: ") +
                    QString::fromStdString(outcome.workerEnd);
      Fail(job.input + QStringLiteral(": ") + entry.error);
    } else if (!outcome.messages.empty()) {
      ClearProgress();
      m_error << outcome.messages;
      m_error.flush();
    }
    // The failure count comes from the outcome's succeeded flag, not from the unpacked entry's
    // error.
    if (!outcome.succeeded) {
      ++failures;
    }
    report.Add(std::move(entry));
  };
  // The largest models start first, so that no worker is left with a long model at the end
  // while the others have nothing to do.
  std::vector<std::size_t> startOrder(static_cast<std::size_t>(jobs.size()));
  std::vector<qint64> sizes;
  for (std::size_t i = 0; i < startOrder.size(); ++i) {
    startOrder[i] = i;
    sizes.push_back(QFileInfo(jobs[static_cast<qsizetype>(i)].input).size());
  }
  // stable_sort keeps job order among equal sizes. Sizes [5, 20, 5] give the start order [1, 0,
  // 2]. An input that does not exist has size 0 and starts last.
  std::stable_sort(startOrder.begin(), startOrder.end(),
                   [&sizes](std::size_t a, std::size_t b) { return sizes[a] > sizes[b]; });
  // Flushes text written so far before the workers start.
  m_out.flush();
  m_error.flush();
  CVelmarBatchRunner(m_jobCount).Run(startOrder.size(), task, finished, startOrder);
  return failures;
}

// The OBJ and MTL paths are checked against the inputs before anything is read, and such an early
// return leaves seconds at 0. When the import fails, the reason comes from the current directory's
// log. When the export fails, the log beside the output is tried first, then the current
// directory's, then a generic message. An error from MakePortable skips the export, so the entry
// gets neither counts nor outputs.
CVelmarConversionReport::Entry CVelmarCommandLineConverter::ConvertOne(
    const Job& job, const CVelmarString& textureFolder) {
  QElapsedTimer timer;
  timer.start();
  m_warnings.clear();
  CVelmarConversionReport::Entry entry;
  entry.input = job.input;
  const CVelmarObjPaths paths = CVelmarObjPaths::FromOutputPath(CVelmarString(job.output));
  for (const CVelmarString& path : {paths.obj, paths.mtl}) {
    if (IsInput(path.ToQString())) {
      entry.error =
          QStringLiteral("the output \"%1\" would replace an input").arg(path.ToQString());
      return entry;
    }
  }
  // File times can lag the clock by a tick; a log older than this is not ours.
  const QDateTime started = QDateTime::currentDateTime().addSecs(-1);
  const CVelmarConversionOptions& options = m_options.conversion;
  const CVelmarSkpConversion::ImportResult imported =
      CVelmarSkpConversion::Import(CVelmarString(job.input), textureFolder, options.import);
  CVelmarDocument* document = imported.document;
  if (document == nullptr) {
    const QString reason = ReadFreshLog(QDir::current().filePath(kLogName), started);
    entry.error = reason.isEmpty() ? QStringLiteral("the model cannot be read") : reason;
    entry.seconds = static_cast<double>(timer.nsecsElapsed()) * 1e-9;
    return entry;
  }
  entry.version = imported.details.versionText.ToQString();
  entry.container = imported.details.container.ToQString();
  entry.faces = imported.details.faceCount;
  for (const CVelmarString& warning : imported.warnings) {
    Warn(job.input, warning.ToQString().simplified());
  }
  // Serial runs leave m_stagingMarker empty, so this step changes nothing there. With --portable
  // the staging paths stay, so copies are taken from this model's own staged images.
  if (!m_portable) {
    PointTexturesOutOfStaging(document);
  }
  if (m_portable) {
    entry.error = MakePortable(document, paths.obj.ToQString());
  }
  CVelmarObjWriter::Options layout = options.layout;
  // The input's base name, e.g. "house" for "house.skp", names the object of the loose faces with
  // --objects.
  layout.rootName = CVelmarString(QFileInfo(job.input).completeBaseName());
  std::optional<CVelmarObjWriter::Statistics> counts;
  if (entry.error.isEmpty()) {
    counts = CVelmarSkpConversion::Export(document, CVelmarString(job.output), options.placement,
                                          layout);
    if (!counts) {
      entry.error = ReadFreshLog(paths.errorLog.ToQString(), started);
      if (entry.error.isEmpty()) {
        entry.error = ReadFreshLog(QDir::current().filePath(kLogName), started);
      }
      if (entry.error.isEmpty()) {
        entry.error = QStringLiteral("\"%1\" cannot be written").arg(paths.obj.ToQString());
      }
    }
  }
  // Outputs are listed only after a successful export: OBJ, MTL, then each texture file once.
  if (counts) {
    entry.counts = counts;
    entry.outputs = {paths.obj.ToQString(), paths.mtl.ToQString()};
    entry.outputs += TextureFiles(document, paths.obj.ToQString());
  }
  entry.warnings = m_warnings;
  // Documents live until the process ends; emptying them keeps a long batch small.
  document->Clear();
  entry.seconds = static_cast<double>(timer.nsecsElapsed()) * 1e-9;
  return entry;
}

// Every material is renamed through PortableName, textured or not. Each source image is copied
// once, keyed by FileKey, and materials sharing it share the copy. The first copy error is
// returned at once, leaving the remaining materials untouched. The textures folder is created only
// when an image is copied.
QString CVelmarCommandLineConverter::MakePortable(CVelmarDocument* document,
                                                  const QString& objPath) {
  const QFileInfo obj(objPath);
  const QString folderName = PortableName(obj.completeBaseName()) + QStringLiteral("_textures");
  const QDir objFolder = obj.absoluteDir();
  QHash<QString, QString> copied;  // source file key -> name in the textures folder
  QSet<QString> taken;
  for (int index = 0; index < document->GetEntityCount(kKindMaterial); ++index) {
    auto* material = dynamic_cast<CVelmarMaterial*>(document->GetEntity(kKindMaterial, index));
    if (material == nullptr) {
      continue;
    }
    material->SetName(CVelmarString(PortableName(material->GetName().ToQString())));
    CVelmarBasicGeneralMaterial* data = material->GetGeneralData();
    if (data == nullptr || data->GetTexture().GetFileName().IsEmpty()) {
      continue;
    }
    // The reader records texture paths with "\" as separator.
    const QString source = data->GetTexture().GetFullPath().ToQString().replace(u'\\', u'/');
    const QString sourceKey = FileKey(source);
    auto found = copied.constFind(sourceKey);
    if (found == copied.constEnd()) {
      if (!QFileInfo(source).isFile()) {
        // The library could not write this image: keep the colour, drop the reference to it.
        Warn(objPath,
             QStringLiteral("the texture \"%1\" is missing; written without it").arg(source));
        data->SetTextureFileName(CVelmarString());
        continue;
      }
      const QString baseName = PortableName(QFileInfo(source).fileName());
      QString name = baseName;
      // Names are compared in lower case, so sources "Wood.png" and "wood.png" from different
      // folders become "Wood.png" and "wood_2.png".
      for (int number = 2; taken.contains(name.toLower()); ++number) {
        name = NumberedName(baseName, number);
      }
      if (!objFolder.mkpath(folderName)) {
        return QStringLiteral("cannot create the texture folder \"%1\"")
            .arg(objFolder.filePath(folderName));
      }
      const QString target = objFolder.filePath(folderName + QLatin1Char('/') + name);
      if (IsInput(target)) {
        return QStringLiteral("the texture copy \"%1\" would replace an input").arg(target);
      }
      // QFile::copy does not overwrite an existing file, so an old copy from an earlier run is
      // removed first.
      QFile::remove(target);
      if (!QFile::copy(source, target)) {
        return QStringLiteral("cannot copy the texture \"%1\" to \"%2\"").arg(source, target);
      }
      taken.insert(name.toLower());
      found = copied.insert(sourceKey, name);
    }
    // The new file name is relative and uses "/", which TextureFiles later resolves against the
    // OBJ's folder.
    data->SetTextureFileName(CVelmarString(folderName + QLatin1Char('/') + found.value()));
  }
  return QString();
}

// Cuts the marker out of each texture file name and keeps its leading backslash. With the marker
// "\.skp2obj-Ab12C3\3\", the name "C:\tmp\.skp2obj-Ab12C3\3\wood.png" becomes "C:\tmp\wood.png",
// where ConvertInParallel moves the image.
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

// Goes through FileKey, so differently spelled paths to an input are still caught.
bool CVelmarCommandLineConverter::IsInput(const QString& path) const {
  return m_inputs.contains(FileKey(path));
}

// "\r" returns to the start of the line and "\x1b[K" erases the rest of it, so a shorter name
// leaves nothing of a longer one behind. m_progressShown tells ClearProgress there is a line to
// wipe.
void CVelmarCommandLineConverter::ShowProgress(int number, int count, const QString& input) {
  if (m_progress != Progress::kShown) {
    return;
  }
  m_error << "\r" << kProgram << ": [" << number << '/' << count << "] "
          << ToStd(QFileInfo(input).fileName()) << "\x1b[K";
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

// Clears the progress line first so that the message does not end up after it on the same line.
void CVelmarCommandLineConverter::Fail(const QString& message) {
  ClearProgress();
  m_error << kProgram << ": " << ToStd(message) << '\n';
  m_error.flush();
}

// Only the text, without the subject, goes to m_warnings and from there into the report entry. In
// MakePortable the subject is the OBJ path, not the input.
void CVelmarCommandLineConverter::Warn(const QString& subject, const QString& text) {
  m_warnings.append(text);
  Fail(subject + QStringLiteral(": warning: ") + text);
}

}  // namespace Velmar
