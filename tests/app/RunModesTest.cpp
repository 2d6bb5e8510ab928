#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <optional>

namespace {

struct Finished {
  int status = 0;
  QByteArray errorText;
};

// Runs the real program; nullopt (after a failure) when it did not end.
std::optional<Finished> RunProgram(const QStringList& arguments,
                                   const QProcessEnvironment& environment) {
  QProcess process;
  process.setProcessEnvironment(environment);
  process.start(QStringLiteral(VELMAR_BINARY_DIR "/velmar-skp-import"), arguments);
  if (!process.waitForStarted()) {
    ADD_FAILURE() << process.errorString().toStdString();
    return std::nullopt;
  }
  if (!process.waitForFinished(30000)) {
    process.kill();
    process.waitForFinished();
    ADD_FAILURE() << "the program did not end; did it show a window?";
    return std::nullopt;
  }
  EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << process.readAllStandardError().data();
  return Finished{process.exitCode(), process.readAllStandardError()};
}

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
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::optional<Finished> finished = RunProgram(row.arguments, environment);
    if (finished) {
      EXPECT_EQ(finished->status, row.expectedStatus);
    }
  }
}

// Without a display (no X or Wayland display to connect to) the modes that
// show nothing still answer, and the dialog modes fail with one line instead
// of Qt's abort.
TEST(VelmarSkpImportProgram, WithoutADisplay) {
  struct Row {
    const char* name;
    QStringList arguments;
    int expectedStatus;
    bool expectsMessage;
  };
  const Row rows[] = {
      {"no arguments", {}, 0, false},
      {"settings", {QStringLiteral("2")}, 0, false},
      {"unknown mode", {QStringLiteral("7")}, 0, false},
      {"conversion", {QStringLiteral("0"), QStringLiteral("a.obj")}, 255, true},
      {"second conversion mode", {QStringLiteral("1"), QStringLiteral("a.obj")}, 255, true},
      {"about", {QStringLiteral("4")}, 255, true},
  };
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.remove(QStringLiteral("DISPLAY"));
  environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::optional<Finished> finished = RunProgram(row.arguments, environment);
    if (!finished) {
      continue;
    }
    EXPECT_EQ(finished->status, row.expectedStatus);
    if (row.expectsMessage) {
      EXPECT_EQ(finished->errorText,
                "velmar-skp-import: no display can be opened, so the dialog cannot be shown\n");
    } else {
      EXPECT_TRUE(finished->errorText.isEmpty()) << finished->errorText.data();
    }
  }
}

}  // namespace
