#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

// The exit codes the host sees from the real program, for the modes that show
// nothing. A window that opened by mistake would keep the process running on
// the offscreen platform, which the time limit turns into a failure.
TEST(VelmarSkpImportProgram, ExitCodesOfModesThatShowNothing) {
  struct Row {
    const char* name;
    QStringList arguments;
    int expectedStatus;  // -1 reaches the host as 255
  };
  const Row rows[] = {
      {"no arguments", {}, 0},
      {"conversion without output path", {QStringLiteral("0")}, 255},
      {"conversion with three further arguments",
       {QStringLiteral("0"), QStringLiteral("a.obj"), QStringLiteral("b"), QStringLiteral("c")},
       255},
      {"second conversion mode without output path", {QStringLiteral("1")}, 255},
      {"settings", {QStringLiteral("2")}, 0},
      {"unknown mode", {QStringLiteral("7")}, 0},
      {"two-character mode", {QStringLiteral("00"), QStringLiteral("a.obj")}, 0},
  };
  const QString program = QStringLiteral(VELMAR_BINARY_DIR "/velmar-skp-import");
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, row.arguments);
    ASSERT_TRUE(process.waitForStarted()) << process.errorString().toStdString();
    if (!process.waitForFinished(30000)) {
      process.kill();
      process.waitForFinished();
      ADD_FAILURE() << "the program did not end; did it show a window?";
      continue;
    }
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), row.expectedStatus);
  }
}

}  // namespace
