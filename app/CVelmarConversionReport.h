#pragma once

#include "export/CVelmarObjWriter.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Velmar {

// The JSON report of a command-line run: one object per model, in the order converted.
class CVelmarConversionReport {
 public:
  struct Entry {
    QString input;
    QString version;         // as the file's header records it; empty when unknown
    QString container;       // "classic" or "archive"; empty when unknown
    std::int64_t faces = 0;  // SketchUp faces read
    QStringList outputs;
    // What was written; empty when the model failed.
    std::optional<CVelmarObjWriter::Statistics> counts;
    QStringList warnings;
    QString error;  // empty when the model was converted
    double seconds = 0.0;
  };

  void Add(Entry entry) { m_entries.push_back(std::move(entry)); }
  // The report as JSON text (an array of objects, two-space indented, ending in a newline).
  std::string ToJson() const;
  // Writes ToJson to path; empty when written, else the reason.
  QString Write(const QString& path) const;

 private:
  std::vector<Entry> m_entries;
};

}  // namespace Velmar
