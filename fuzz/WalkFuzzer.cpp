// Bytes -> the import itself (CVelmarSketchUpReader) over the library linked into this program:
// the model is read twice, with the plug-in's options and with every option that reads more
// (hidden things, both sides, every edge, names), its textures written into a folder of this
// process that is emptied after each input. A read either fails with a message or gives a
// document whose tables agree.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "geometry/CVelmar3DObject.h"
#include "geometry/CVelmarGeometry.h"
#include "geometry/CVelmarPolygonsTable.h"
#include "geometry/CVelmarTextureCoordinatesTable.h"
#include "geometry/CVelmarVerticiesTable.h"
#include "scene/CVelmarDocument.h"
#include "scene/CVelmarEntity.h"
#include "sketchup/CVelmarSketchUpLibrary.h"
#include "sketchup/CVelmarSketchUpReader.h"
#include "tests/skpreader/ReaderApi.h"

#if defined(_WIN32)
#include <process.h>
#define VELMAR_PROCESS_ID _getpid()
#else
#include <unistd.h>
#define VELMAR_PROCESS_ID getpid()
#endif

namespace {

namespace fs = std::filesystem;

// The process's own folder for the model file and its textures, removed when the process ends.
class ProcessFolder {
 public:
  ProcessFolder()
      : m_path(fs::temp_directory_path() /
               ("skpreader_walk_fuzz_" + std::to_string(VELMAR_PROCESS_ID))) {
    fs::create_directories(m_path / "textures");
  }
  ~ProcessFolder() {
    std::error_code ignored;
    fs::remove_all(m_path, ignored);
  }
  ProcessFolder(const ProcessFolder&) = delete;
  ProcessFolder& operator=(const ProcessFolder&) = delete;

  const fs::path& Path() const { return m_path; }

 private:
  fs::path m_path;
};

const fs::path& WorkFolder() {
  static const ProcessFolder folder = [] {
    Velmar::CVelmarSketchUpLibrary::SetApplicationForTesting(skptest::GetApplication());
    return ProcessFolder();
  }();
  return folder.Path();
}

// Every polygon of every object names points of its own tables, and texture coordinates keep
// pace with the points.
void CheckTables(Velmar::CVelmarDocument* document) {
  for (int index = 1; index < document->GetEntityCount(Velmar::kKind3DObject); ++index) {
    auto* object =
        dynamic_cast<Velmar::CVelmar3DObject*>(document->GetEntity(Velmar::kKind3DObject, index));
    Velmar::CVelmarGeometry* geometry = object != nullptr ? object->GetGeometry() : nullptr;
    if (geometry == nullptr || geometry->GetVerticiesTable() == nullptr ||
        geometry->GetPolygonsTable() == nullptr) {
      continue;
    }
    const int points = geometry->GetVerticiesTable()->Count();
    Velmar::CVelmarTextureCoordinatesTable* coordinates = object->GetTextureCoordinates();
    if (coordinates != nullptr && coordinates->Count() != 0 && coordinates->Count() != points) {
      __builtin_trap();
    }
    Velmar::CVelmarPolygonsTable* polygons = geometry->GetPolygonsTable();
    for (int p = 0; p < polygons->PolygonCount(); ++p) {
      const Velmar::CVelmarPolygon* polygon = polygons->GetPolygon(static_cast<unsigned>(p));
      for (std::size_t corner = 0; corner < polygon->indices.size(); ++corner) {
        const int point = polygon->indices[corner];
        if (point < 0 || point >= points) {
          __builtin_trap();
        }
      }
    }
  }
}

void Read(const fs::path& model, const Velmar::CVelmarSketchUpReader::Options& options) {
  Velmar::CVelmarSketchUpReader reader;
  reader.SetTextureFolder(Velmar::CVelmarString((WorkFolder() / "textures").string()));
  reader.SetOptions(options);
  Velmar::CVelmarDocument* document = reader.Read(Velmar::CVelmarString(model.string()));
  if (document == nullptr) {
    if (reader.GetErrorText().empty()) {
      __builtin_trap();
    }
    return;
  }
  CheckTables(document);
  // Documents live until the process ends; emptying them keeps a long run small.
  document->Clear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path model = WorkFolder() / "input.skp";
  {
    std::ofstream file(model, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  using Options = Velmar::CVelmarSketchUpReader::Options;
  Read(model, Options());
  Options everything;
  everything.hidden = Options::Hidden::kIncluded;
  everything.names = Options::Names::kFromModel;
  everything.sides = Options::Sides::kBoth;
  everything.edges = Options::Edges::kAll;
  Read(model, everything);
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(WorkFolder() / "textures", error)) {
    fs::remove_all(entry.path(), error);
  }
  return 0;
}
