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

QStringList TextsFrom(const nlohmann::json& list) {
  QStringList texts;
  if (list.is_array()) {
    for (const nlohmann::json& text : list) {
      if (text.is_string()) {
        texts.push_back(QString::fromStdString(text.get<std::string>()));
      }
    }
  }
  return texts;
}

}  // namespace

std::string CVelmarConversionReport::EncodeEntry(const Entry& entry) {
  nlohmann::ordered_json encoded;
  encoded["input"] = entry.input.toStdString();
  encoded["version"] = entry.version.toStdString();
  encoded["container"] = entry.container.toStdString();
  encoded["faces"] = entry.faces;
  encoded["outputs"] = Texts(entry.outputs);
  if (entry.counts) {
    const CVelmarObjWriter::Statistics& counts = *entry.counts;
    encoded["counts"] = {counts.faces,     counts.triangles, counts.vertices,
                         counts.materials, counts.textures,  counts.objects};
  }
  encoded["warnings"] = Texts(entry.warnings);
  encoded["error"] = entry.error.toStdString();
  encoded["seconds"] = entry.seconds;
  return encoded.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::optional<CVelmarConversionReport::Entry> CVelmarConversionReport::DecodeEntry(
    std::string_view text) {
  const nlohmann::json encoded = nlohmann::json::parse(text, nullptr, false);
  if (!encoded.is_object()) {
    return std::nullopt;
  }
  auto textOf = [&encoded](const char* key) {
    return QString::fromStdString(encoded.value(key, std::string()));
  };
  Entry entry;
  entry.input = textOf("input");
  entry.version = textOf("version");
  entry.container = textOf("container");
  entry.faces = encoded.value("faces", std::int64_t{0});
  entry.outputs = TextsFrom(encoded.value("outputs", nlohmann::json()));
  if (const nlohmann::json counts = encoded.value("counts", nlohmann::json());
      counts.is_array() && counts.size() == 6) {
    auto count = [&counts](std::size_t index) {
      return counts[index].is_number_unsigned() ? counts[index].get<std::uint64_t>() : 0U;
    };
    entry.counts =
        CVelmarObjWriter::Statistics{count(0), count(1), count(2), count(3), count(4), count(5)};
  }
  entry.warnings = TextsFrom(encoded.value("warnings", nlohmann::json()));
  entry.error = textOf("error");
  entry.seconds = encoded.value("seconds", 0.0);
  return entry;
}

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
          {"faces", entry.faces},        {"triangles", counts.triangles},
          {"vertices", counts.vertices}, {"materials", counts.materials},
          {"textures", counts.textures}, {"objects", counts.objects},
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
