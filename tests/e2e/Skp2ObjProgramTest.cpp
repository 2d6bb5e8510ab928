// The installed program as a script uses it: exit statuses, messages and the files left behind.
#include "tests/e2e/ObjReadBack.h"
#include "tests/e2e/Skp2ObjProcess.h"
#include "tools/skpsample/SampleScene.h"
#include "tools/skpsample/SampleWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

namespace {

TEST(Skp2ObjProgram, ExitStatusTellsWhetherEveryOutputWasWritten) {
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  const QDir folder(root.path());
  for (const char* name : {"work", "out", "textures", "shared/checker.png"}) {
    ASSERT_TRUE(folder.mkpath(QString::fromLatin1(name)));
  }
  const QString sample = folder.filePath(QStringLiteral("sample.skp"));
  {
    const std::vector<std::byte> bytes = skpsample::WriteModel(skpsample::MakeSampleModel());
    QFile file(sample);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
  }
  // A textured material whose image is missing: the reader warns and goes on.
  const QString warned = folder.filePath(QStringLiteral("warned.skp"));
  {
    skp::Model model = skpsample::MakeSampleModel();
    model.materials[0].texture->imageBytes.clear();
    const std::vector<std::byte> bytes = skpsample::WriteModel(model);
    QFile file(warned);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
  }
  const QString broken = folder.filePath(QStringLiteral("broken.skp"));
  {
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("SketchUp? no");
  }
  const QString out = folder.filePath(QStringLiteral("out"));
  const QString textures = folder.filePath(QStringLiteral("textures"));
  // A texture folder shared with others, where a folder has the texture's name.
  const QString shared = folder.filePath(QStringLiteral("shared"));

  struct Row {
    const char* name;
    QStringList arguments;
    int status;
    const char* outStart;
    int errorLines;
    QStringList written;  // files expected in "out" afterwards (cumulative)
    QString error;        // the whole error output, when the row names it
  };
  const Row rows[] = {
      {"help", {QStringLiteral("--help")}, 0, "Usage: skp2obj", 0, {}, {}},
      {"version", {QStringLiteral("--version")}, 0, "skp2obj ", 0, {}, {}},
      {"no input", {}, 2, "", 1, {}, {}},
      {"one model",
       {QStringLiteral("--texture-dir"), textures, sample, out + QStringLiteral("/one.obj")},
       0,
       "",
       0,
       {QStringLiteral("one.mtl"), QStringLiteral("one.obj")},
       {}},
      {"a model read with a warning is written",
       {QStringLiteral("--texture-dir"), textures, QStringLiteral("-o"), out, warned},
       0,
       "",
       1,
       {QStringLiteral("one.mtl"), QStringLiteral("one.obj"), QStringLiteral("warned.mtl"),
        QStringLiteral("warned.obj")},
       QStringLiteral("skp2obj: %1: warning: material \"Checker\": the texture image is missing\n")
           .arg(warned)},
      {"one bad model among good ones",
       {QStringLiteral("--portable"), QStringLiteral("--texture-dir"), textures,
        QStringLiteral("-o"), out, broken, sample},
       1,
       "",
       1,
       {QStringLiteral("one.mtl"), QStringLiteral("one.obj"), QStringLiteral("sample.mtl"),
        QStringLiteral("sample.obj"), QStringLiteral("sample_textures"),
        QStringLiteral("warned.mtl"), QStringLiteral("warned.obj")},
       {}},
      {"a texture whose name is taken costs only its map",
       {QStringLiteral("--texture-dir"), shared, sample, out + QStringLiteral("/taken.obj")},
       0,
       "",
       1,
       {QStringLiteral("one.mtl"), QStringLiteral("one.obj"), QStringLiteral("sample.mtl"),
        QStringLiteral("sample.obj"), QStringLiteral("sample_textures"),
        QStringLiteral("taken.mtl"), QStringLiteral("taken.obj"), QStringLiteral("warned.mtl"),
        QStringLiteral("warned.obj")},
       QStringLiteral("skp2obj: %1: warning: texture \"checker.png\" of material \"Checker\" was "
                      "not written (a folder of that name is in the way); the material keeps its "
                      "colour\n")
           .arg(sample)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    QFile::remove(folder.filePath(QStringLiteral("work/error_log.txt")));
    const Skp2ObjRun run = RunSkp2Obj(row.arguments, folder.filePath(QStringLiteral("work")));
    EXPECT_EQ(run.status, row.status) << run.error.toStdString();
    const QString outStart = QString::fromLatin1(row.outStart);
    EXPECT_EQ(run.out.left(outStart.size()), outStart);
    // No progress line: the error output is not a terminal here.
    EXPECT_EQ(run.error.count(u'\n'), row.errorLines) << run.error.toStdString();
    EXPECT_FALSE(run.error.contains(u'\r'));
    if (!row.error.isEmpty()) {
      EXPECT_EQ(run.error, row.error);
      // Warnings are no failure: no log is left behind.
      EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("work/error_log.txt"))));
    }
    EXPECT_EQ(QDir(out).entryList(QDir::NoDotAndDotDot | QDir::AllEntries, QDir::Name),
              row.written);
  }
  EXPECT_TRUE(
      Velmar::test::Check(std::filesystem::path(out.toStdString()) / "one.obj").problems.empty());
  EXPECT_TRUE(Velmar::test::Check(std::filesystem::path(out.toStdString()) / "warned.obj")
                  .problems.empty());

  const Velmar::test::ReadBack taken =
      Velmar::test::Check(std::filesystem::path(out.toStdString()) / "taken.obj");
  EXPECT_TRUE(taken.problems.empty()) << taken.problems.front();
  EXPECT_TRUE(taken.text.textures.empty());
  EXPECT_GT(taken.text.faces, 0u);

  const Velmar::test::ReadBack portable =
      Velmar::test::Check(std::filesystem::path(out.toStdString()) / "sample.obj");
  EXPECT_TRUE(portable.problems.empty()) << portable.problems.front();
  ASSERT_EQ(portable.text.textures.size(), 1u);
  EXPECT_EQ(portable.text.textures[0].rfind("sample_textures/", 0), 0u);
}

// Libraries are found beside the program or where the system keeps them, never in the folder
// it is run from: files named like the libraries it loads, planted there, change nothing. The
// face with a hole loads the tessellator's library too.
TEST(Skp2ObjProgram, LibrariesInTheWorkingFolderAreNotLoaded) {
  const std::filesystem::path model =
      std::filesystem::path(VELMAR_FIXTURES_DIR) / "skp" / "synthetic-17-face-with-hole.skp";
  if (!std::filesystem::exists(model)) {
    GTEST_SKIP() << model << " is missing";
  }
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  const QDir folder(root.path());
  for (const char* name : {"libz.so.1", "libminizip.so.1", "libpugixml.so.1", "libGLU.so.1",
                           "libOpenGL.so.0", "libstdc++.so.6", "libQt6Core.so.6"}) {
    QFile planted(folder.filePath(QString::fromLatin1(name)));
    ASSERT_TRUE(planted.open(QIODevice::WriteOnly));
    planted.write("not a library");
  }
  const Skp2ObjRun run =
      RunSkp2Obj({QString::fromStdString(model.string()), QStringLiteral("out.obj")}, root.path());
  EXPECT_EQ(run.status, 0) << run.error.toStdString();
  const Velmar::test::ReadBack written =
      Velmar::test::Check(std::filesystem::path(root.path().toStdString()) / "out.obj");
  EXPECT_TRUE(written.problems.empty()) << written.problems.front();
  EXPECT_GT(written.text.faces, 0u);
}

}  // namespace

// Conversions started at the same time on one machine share the system temporary folder, and
// their models share a texture name: each stages its images in a folder of its own, so every
// copy beside every OBJ is the image of its own model, whole, as in a run one at a time.
TEST(Skp2ObjProgram, ConcurrentConversionsKeepTheirOwnTextures) {
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  const QDir folder(root.path());
  ASSERT_TRUE(folder.mkpath(QStringLiteral("temporary")));
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("TMPDIR"), folder.filePath(QStringLiteral("temporary")));
  // Images large enough that writing one takes a while; all are called "checker.png".
  const int sizes[] = {256, 384, 512, 640};
  QStringList models;
  for (const int size : sizes) {
    skp::Model model = skpsample::MakeSampleModel();
    model.materials[0].texture->imageBytes = skpsample::MakeCheckerPng(size);
    models.push_back(folder.filePath(QStringLiteral("model%1.skp").arg(size)));
    const std::vector<std::byte> bytes = skpsample::WriteModel(model);
    QFile file(models.back());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
  }
  auto start = [&](const QString& model, const QString& out) {
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(environment);
    process->setWorkingDirectory(root.path());
    process->start(QStringLiteral(VELMAR_BINARY_DIR "/skp2obj"),
                   {QStringLiteral("--portable"), QStringLiteral("-o"), out, model});
    return process;
  };
  auto texture = [](const QString& out, const QString& model) {
    QFile file(QDir(out).filePath(QFileInfo(model).completeBaseName() +
                                  QStringLiteral("_textures/checker.png")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  };
  auto finish = [](QProcess& process) {
    EXPECT_TRUE(process.waitForFinished(120000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
  };

  const QString alone = folder.filePath(QStringLiteral("alone"));
  std::vector<QByteArray> expected;
  for (const QString& model : models) {
    finish(*start(model, alone));
    expected.push_back(texture(alone, model));
    ASSERT_FALSE(expected.back().isEmpty());
  }
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    const QString out = folder.filePath(QStringLiteral("round%1").arg(round));
    std::vector<std::unique_ptr<QProcess>> running;
    for (const QString& model : models) {
      running.push_back(start(model, out));
    }
    for (std::size_t i = 0; i < running.size(); ++i) {
      finish(*running[i]);
      const QString& model = models[static_cast<qsizetype>(i)];
      EXPECT_EQ(texture(out, model), expected[i]) << model.toStdString();
    }
  }
  // Nothing staged is left behind in the shared folder.
  EXPECT_EQ(QDir(folder.filePath(QStringLiteral("temporary")))
                .entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
            QStringList{QStringLiteral("checker.png")});
}
