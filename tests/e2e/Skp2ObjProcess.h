#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

// Runs the built skp2obj program in `workFolder` and collects what it reports.
struct Skp2ObjRun {
  int status = -1;
  QString out;
  QString error;
};

inline Skp2ObjRun RunSkp2Obj(const QStringList& arguments, const QString& workFolder) {
  QProcess process;
  process.setWorkingDirectory(workFolder);
  process.start(QStringLiteral(VELMAR_BINARY_DIR "/skp2obj"), arguments);
  Skp2ObjRun run;
  if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit) {
    ADD_FAILURE() << "skp2obj did not end normally: " << process.errorString().toStdString();
    process.kill();
    process.waitForFinished();
    return run;
  }
  run.status = process.exitCode();
  run.out = QString::fromUtf8(process.readAllStandardOutput());
  run.error = QString::fromUtf8(process.readAllStandardError());
  return run;
}
