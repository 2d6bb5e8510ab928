#include "app/CVelmarConversionReport.h"

#include <QSaveFile>

#include <nlohmann/json.hpp>

#include <cmath>

namespace Velmar {

namespace {

nlohmann::ordered_json Texts(const QStringList& texts) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const QString& text : texts) {
    list.push_back(text.toStdString());
  }
  return list;
}

// Unknown values are null rather than empty strings, so that a script can tell them apart.
nlohmann::ordered_json TextOrNull(const QString& text) {
  return text.isEmpty() ? nlohmann::ordered_json() : nlohmann::ordered_json(text.toStdString());
}

}  // namespace

// Keys keep the order written here, which reads best: what went in, what came out, how long.
std::string CVelmarConversionReport::ToJson() const {
  nlohmann::ordered_json report = nlohmann::ordered_json::array();
  for (const Entry& entry : m_entries) {
    nlohmann::ordered_json model;
    model["input"] = entry.input.toStdString();
    model["status"] = entry.error.isEmpty() ? "converted" : "failed";
    model["version"] = TextOrNull(entry.version);
    model["container"] = TextOrNull(entry.container);
    model["outputs"] = Texts(entry.outputs);
    if (entry.counts) {
      const CVelmarObjWriter::Statistics& counts = *entry.counts;
      model["counts"] = {
          {"faces", entry.faces},          {"triangles", counts.triangles},
          {"lines", counts.lines},         {"vertices", counts.vertices},
          {"materials", counts.materials}, {"textures", counts.textures},
          {"objects", counts.objects},
      };
    } else {
      model["counts"] = nullptr;
    }
    model["warnings"] = Texts(entry.warnings);
    model["error"] = TextOrNull(entry.error);
    // Milliseconds are all a timing of a whole model can tell.
    model["seconds"] = std::round(entry.seconds * 1000.0) / 1000.0;
    report.push_back(std::move(model));
  }
  // Invalid UTF-8 in a name cannot be written as JSON text; it is replaced, not refused.
  return report.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

QString CVelmarConversionReport::Write(const QString& path) const {
  // A report is complete or absent: the old one is replaced only once the new one is written.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    return QStringLiteral("cannot write the report \"%1\": %2").arg(path, file.errorString());
  }
  const std::string text = ToJson();
  file.write(text.data(), static_cast<qint64>(text.size()));
  if (!file.commit()) {
    return QStringLiteral("cannot write the report \"%1\": %2").arg(path, file.errorString());
  }
  return QString();
}

}  // namespace Velmar
