#pragma once

#include "tools/skpsample/SampleScene.h"
#include "tools/skpsample/SampleWriter.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

// Writes `model` as a .skp file at `path` with the project's own container writer.
inline void WriteModelFile(const QString& path,
                           const skp::Model& model = skpsample::MakeSampleModel()) {
  const std::vector<std::byte> bytes = skpsample::WriteModel(model);
  ASSERT_FALSE(bytes.empty());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
}

inline QByteArray ReadBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The lines of a CRLF text file, without their line ends.
inline QStringList ReadLines(const QString& path) {
  QStringList lines = QString::fromUtf8(ReadBytes(path)).split(QStringLiteral("\r\n"));
  if (!lines.isEmpty() && lines.last().isEmpty()) {
    lines.removeLast();
  }
  return lines;
}

inline int CountPrefixed(const QStringList& lines, const QString& prefix) {
  int count = 0;
  for (const QString& line : lines) {
    count += line.startsWith(prefix) ? 1 : 0;
  }
  return count;
}

// Points the system temporary folder, where conversions write their texture images, at
// `folder` while it lives.
class ScopedTemporaryFolder {
 public:
  explicit ScopedTemporaryFolder(const QString& folder) : m_old(qgetenv("TMPDIR")) {
    qputenv("TMPDIR", folder.toLocal8Bit());
  }
  ~ScopedTemporaryFolder() {
    if (m_old.isEmpty()) {
      qunsetenv("TMPDIR");
    } else {
      qputenv("TMPDIR", m_old);
    }
  }
  ScopedTemporaryFolder(const ScopedTemporaryFolder&) = delete;
  ScopedTemporaryFolder& operator=(const ScopedTemporaryFolder&) = delete;

 private:
  QByteArray m_old;
};

// Makes `folder` the current directory (where read errors are logged) while it lives.
class ScopedCurrentFolder {
 public:
  explicit ScopedCurrentFolder(const QString& folder) : m_old(QDir::currentPath()) {
    EXPECT_TRUE(QDir::setCurrent(folder));
  }
  ~ScopedCurrentFolder() { QDir::setCurrent(m_old); }
  ScopedCurrentFolder(const ScopedCurrentFolder&) = delete;
  ScopedCurrentFolder& operator=(const ScopedCurrentFolder&) = delete;

 private:
  QString m_old;
};
