// The installed program as a script uses it: exit statuses, messages and the files left behind.
#include "tests/e2e/ObjReadBack.h"
#include "tests/e2e/Skp2ObjProcess.h"
#include "tools/skpsample/SampleScene.h"
#include "tools/skpsample/SampleWriter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>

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
