#include "convert/CVelmarConversionReport.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string_view>

namespace Velmar {

namespace {

nlohmann::ordered_json Texts(const std::vector<std::string>& texts) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const std::string& text : texts) {
    list.push_back(text);
  }
  return list;
}

// Unknown values are null rather than empty strings, so that a script can tell them apart.
nlohmann::ordered_json TextOrNull(const std::string& text) {
  return text.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(text);
}

// Writes text to a new file beside path and renames it over path; empty when done, else the
// system's reason.
std::string ReplaceFile(const std::string& path, const std::string& text) {
  std::random_device device;
  std::string temporary;
  int file = -1;
  for (int attempt = 0; attempt < 100 && file < 0; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%06x", device() & 0xFFFFFFU);
    temporary = path + suffix;
    file = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (file < 0 && errno != EEXIST) {
      break;
    }
  }
  if (file < 0) {
    return std::strerror(errno);
  }
  // A report that replaces another keeps that file's permissions.
  struct stat existing {};
  if (stat(path.c_str(), &existing) == 0) {
    fchmod(file, existing.st_mode & 07777);
  }
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t written = write(file, text.data() + done, text.size() - done);
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      const std::string reason = std::strerror(written < 0 ? errno : ENOSPC);
      close(file);
      unlink(temporary.c_str());
      return reason;
    }
    done += static_cast<std::size_t>(written);
  }
  if (close(file) != 0 || std::rename(temporary.c_str(), path.c_str()) != 0) {
    const std::string reason = std::strerror(errno);
    unlink(temporary.c_str());
    return reason;
  }
  return {};
}

}  // namespace

namespace {

// An entry as bytes: numbers in 8 bytes, texts and lists with their length first.
class Packer {
 public:
  void Put(std::uint64_t value) { m_bytes.append(reinterpret_cast<const char*>(&value), 8); }
  void Put(const std::string& text) {
    Put(static_cast<std::uint64_t>(text.size()));
    m_bytes += text;
  }
  void Put(const std::vector<std::string>& texts) {
    Put(static_cast<std::uint64_t>(texts.size()));
    for (const std::string& text : texts) {
      Put(text);
    }
  }
  const std::string& GetBytes() const { return m_bytes; }

 private:
  std::string m_bytes;
};

// Reads what a Packer wrote; a short or damaged input reads as zeros and empty texts.
class Unpacker {
 public:
  explicit Unpacker(std::string_view bytes) : m_bytes(bytes) {}
  std::uint64_t Number() {
    std::uint64_t value = 0;
    if (m_bytes.size() - m_at >= 8) {
      std::memcpy(&value, m_bytes.data() + m_at, 8);
      m_at += 8;
    } else {
      m_at = m_bytes.size();
    }
    return value;
  }
  std::string Text() {
    const std::uint64_t size = Number();
    if (size > m_bytes.size() - m_at) {
      m_at = m_bytes.size();
      return {};
    }
    std::string text(m_bytes.substr(m_at, static_cast<std::size_t>(size)));
    m_at += static_cast<std::size_t>(size);
    return text;
  }
  std::vector<std::string> Texts() {
    const std::uint64_t count = Number();
    std::vector<std::string> texts;
    for (std::uint64_t i = 0; i < count && m_at < m_bytes.size(); ++i) {
      texts.push_back(Text());
    }
    return texts;
  }

 private:
  std::string_view m_bytes;
  std::size_t m_at = 0;
};

}  // namespace

std::string CVelmarConversionReport::Entry::ToBytes() const {
  Packer packer;
  packer.Put(input);
  packer.Put(version);
  packer.Put(container);
  packer.Put(static_cast<std::uint64_t>(faces));
  packer.Put(outputs);
  packer.Put(warnings);
  packer.Put(error);
  packer.Put(std::bit_cast<std::uint64_t>(seconds));
  packer.Put(format);
  packer.Put(scene ? 1 : 0);
  if (scene) {
    for (const std::uint64_t count : {scene->nodes, scene->meshes, scene->instances}) {
      packer.Put(count);
    }
  }
  packer.Put(counts ? 1 : 0);
  if (counts) {
    for (const std::uint64_t count :
         {counts->faces, counts->triangles, counts->lines, counts->vertices, counts->materials,
          counts->textures, counts->objects}) {
      packer.Put(count);
    }
  }
  packer.Put(camera ? 1 : 0);
  if (camera) {
    for (const std::array<double, 3>* point : {&camera->eye, &camera->target, &camera->up}) {
      for (const double value : *point) {
        packer.Put(std::bit_cast<std::uint64_t>(value));
      }
    }
    packer.Put(camera->isPerspective ? 1 : 0);
    packer.Put(std::bit_cast<std::uint64_t>(camera->fieldOfView));
    packer.Put(std::bit_cast<std::uint64_t>(camera->orthographicHeight));
  }
  return packer.GetBytes();
}

CVelmarConversionReport::Entry CVelmarConversionReport::Entry::FromBytes(std::string_view bytes) {
  Unpacker unpacker(bytes);
  Entry entry;
  entry.input = unpacker.Text();
  entry.version = unpacker.Text();
  entry.container = unpacker.Text();
  entry.faces = static_cast<std::int64_t>(unpacker.Number());
  entry.outputs = unpacker.Texts();
  entry.warnings = unpacker.Texts();
  entry.error = unpacker.Text();
  entry.seconds = std::bit_cast<double>(unpacker.Number());
  entry.format = unpacker.Text();
  if (unpacker.Number() != 0) {
    SceneCounts scene;
    scene.nodes = unpacker.Number();
    scene.meshes = unpacker.Number();
    scene.instances = unpacker.Number();
    entry.scene = scene;
  }
  if (unpacker.Number() != 0) {
    CVelmarObjWriter::Statistics counts{};
    counts.faces = unpacker.Number();
    counts.triangles = unpacker.Number();
    counts.lines = unpacker.Number();
    counts.vertices = unpacker.Number();
    counts.materials = unpacker.Number();
    counts.textures = unpacker.Number();
    counts.objects = unpacker.Number();
    entry.counts = counts;
  }
  if (unpacker.Number() != 0) {
    CVelmarSketchUpReader::SavedCamera camera;
    for (std::array<double, 3>* point : {&camera.eye, &camera.target, &camera.up}) {
      for (double& value : *point) {
        value = std::bit_cast<double>(unpacker.Number());
      }
    }
    camera.isPerspective = unpacker.Number() != 0;
    camera.fieldOfView = std::bit_cast<double>(unpacker.Number());
    camera.orthographicHeight = std::bit_cast<double>(unpacker.Number());
    entry.camera = camera;
  }
  return entry;
}

// Keys keep the order written here, which reads best: what went in, what came out, how long.
std::string CVelmarConversionReport::ToJson() const {
  nlohmann::ordered_json report = nlohmann::ordered_json::array();
  for (const Entry& entry : m_entries) {
    nlohmann::ordered_json model;
    model["input"] = entry.input;
    model["status"] = entry.error.empty() ? "converted" : "failed";
    model["version"] = TextOrNull(entry.version);
    model["container"] = TextOrNull(entry.container);
    model["format"] = entry.format;
    model["outputs"] = Texts(entry.outputs);
    if (entry.counts) {
      const CVelmarObjWriter::Statistics& counts = *entry.counts;
      model["counts"] = {
          {"faces", entry.faces},          {"triangles", counts.triangles},
          {"lines", counts.lines},         {"vertices", counts.vertices},
          {"materials", counts.materials}, {"textures", counts.textures},
          {"objects", counts.objects},
      };
      if (entry.scene) {
        model["counts"]["nodes"] = entry.scene->nodes;
        model["counts"]["meshes"] = entry.scene->meshes;
        model["counts"]["instances"] = entry.scene->instances;
      }
    } else {
      model["counts"] = nullptr;
    }
    if (entry.camera) {
      const CVelmarSketchUpReader::SavedCamera& camera = *entry.camera;
      model["camera"] = {
          {"eye", camera.eye},
          {"target", camera.target},
          {"up", camera.up},
          {"perspective", camera.isPerspective},
          {"fieldOfView", camera.fieldOfView},
          {"orthographicHeight", camera.orthographicHeight},
      };
    } else {
      model["camera"] = nullptr;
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

std::string CVelmarConversionReport::Write(const std::string& path) const {
  const std::string failure = ReplaceFile(path, ToJson());
  if (!failure.empty()) {
    return "cannot write the report \"" + path + "\": " + failure;
  }
  return {};
}

}  // namespace Velmar
