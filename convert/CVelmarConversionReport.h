#pragma once

#include "export/CVelmarObjWriter.h"
#include "sketchup/CVelmarSketchUpReader.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Velmar {

// The JSON report of a command-line run: one object per model, in the order converted.
class CVelmarConversionReport {
 public:
  struct Entry {
    // Texts are UTF-8.
    std::string input;
    std::string version;     // as the file's header records it; empty when unknown
    std::string container;   // "classic" or "archive"; empty when unknown
    std::int64_t faces = 0;  // SketchUp faces read
    std::vector<std::string> outputs;
    // What was written; empty when the model failed.
    std::optional<CVelmarObjWriter::Statistics> counts;
    // "obj", "gltf" or "glb".
    std::string format = "obj";
    // For glTF: the nodes, the distinct meshes and the nodes that show one.
    struct SceneCounts {
      std::uint64_t nodes = 0;
      std::uint64_t meshes = 0;
      std::uint64_t instances = 0;
    };
    std::optional<SceneCounts> scene;
    // The saved view in the output's coordinates; empty when the model has none.
    std::optional<CVelmarSketchUpReader::SavedCamera> camera;
    std::vector<std::string> warnings;
    std::string error;  // empty when the model was converted
    double seconds = 0.0;

    // The entry as bytes, to come back from a worker process, and back; bytes that are short or
    // damaged read as zeros and empty texts.
    std::string ToBytes() const;
    static Entry FromBytes(std::string_view bytes);
  };

  void Add(Entry entry) { m_entries.push_back(std::move(entry)); }
  // The report as JSON text (an array of objects, two-space indented, ending in a newline).
  std::string ToJson() const;
  // Writes ToJson to path, replacing a file there only once the whole report is written;
  // empty when written, else the reason.
  std::string Write(const std::string& path) const;

 private:
  std::vector<Entry> m_entries;
};

}  // namespace Velmar
