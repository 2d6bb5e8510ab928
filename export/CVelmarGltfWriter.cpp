/*
 * Writes a document as glTF, either one .glb or a .gltf with a .bin buffer and copied images.
 * Write is the only entry point. It collects the scene, places the images, lays out the buffer,
 * builds the JSON text, writes every file under a temporary name, copies the images and then
 * renames the files. Any step that fails before the renames lets the Temporaries object delete the
 * files already made. Temporaries, WriteTemporaries and Rename share the temporary names that
 * OutputPaths::Temporary derives, so they have to agree on the same OutputPaths.
 */
#include "export/CVelmarGltfWriter.h"

#include "export/CVelmarGltfBuffer.h"
#include "export/CVelmarGltfFiles.h"
#include "export/CVelmarGltfJson.h"
#include "export/CVelmarGltfScene.h"
#include "export/CVelmarGltfSceneCollector.h"
#include "export/CVelmarOutputFile.h"
#include "scene/CVelmarDocument.h"
#include "scene/CVelmarMatrix.h"
#include "scene/CVelmarTransform.h"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <limits>
#include <string>
#include <system_error>
#include <vector>

namespace Velmar {

namespace {

namespace fs = std::filesystem;
using gltf::OutputPaths;
using gltf::Scene;
using gltf::Utf8;
using gltf::WriteError;

constexpr std::uint32_t kGlbMagic = 0x46546C67;      // "glTF"
constexpr std::uint32_t kGlbJsonChunk = 0x4E4F534A;  // "JSON"
constexpr std::uint32_t kGlbBinChunk = 0x004E4942;   // "BIN\0"

// Writes the four bytes of value in the host's memory order.
void WriteU32(CVelmarOutputFile& file, std::uint32_t value) {
  gltf::WriteBytes(file, &value, 4);
}

// Pads from size up to the next multiple of 4. For example, with size 13 it writes 3 fill
// characters, and with 0 or 16 it writes none.
void WritePadding(CVelmarOutputFile& file, std::uint64_t size, char fill) {
  while (size % 4 != 0) {
    file.Write(fill);
    ++size;
  }
}

// The files one export has made under temporary names: removed unless the export keeps them.
class Temporaries {
 public:
  Temporaries() = default;
  Temporaries(const Temporaries&) = delete;
  Temporaries& operator=(const Temporaries&) = delete;
  // Each temporary that was not handed over by Keep is removed when the export ends, whether it
  // succeeded or threw.
  ~Temporaries() {
    for (const fs::path& temporary : m_paths) {
      gltf::RemoveQuietly(temporary);
    }
  }
  void Add(const fs::path& temporary) { m_paths.push_back(temporary); }
  // Forgets the paths once the files have been renamed, so the destructor removes nothing.
  void Keep() { m_paths.clear(); }

 private:
  // Copying is deleted so that only one object removes these paths.
  std::vector<fs::path> m_paths;
};

// A .glb: the header, the JSON chunk padded with blanks, then the buffer as the binary chunk.
void WriteGlb(CVelmarOutputFile& main, const Scene& scene, const std::string& text) {
  // The JSON chunk length has to match the bytes actually written: the text plus the blanks that
  // WritePadding adds.
  const std::uint64_t jsonLength = gltf::Aligned(text.size());
  const std::uint64_t binLength = scene.bufferLength;
  // This is the 12-byte header plus an 8-byte chunk header per chunk. The binary chunk is left out
  // when the buffer is empty. For example, a 16-byte JSON chunk and a 100-byte buffer give
  // 12+8+16+8+100 = 144.
  const std::uint64_t total = 12 + 8 + jsonLength + (binLength > 0 ? 8 + binLength : 0);
  // The header stores the total as 32 bits, so a larger file cannot be described.
  if (total > std::numeric_limits<std::uint32_t>::max()) {
    throw WriteError("the model needs " + std::to_string(total) +
                     " bytes, more than a .glb file can hold (4 GiB); write .gltf instead");
  }
  WriteU32(main, kGlbMagic);
  // Container version 2, as glTF 2.0 requires.
  WriteU32(main, 2);
  WriteU32(main, static_cast<std::uint32_t>(total));
  WriteU32(main, static_cast<std::uint32_t>(jsonLength));
  WriteU32(main, kGlbJsonChunk);
  main.Write(text);
  WritePadding(main, text.size(), ' ');
  if (binLength > 0) {
    WriteU32(main, static_cast<std::uint32_t>(binLength));
    WriteU32(main, kGlbBinChunk);
    gltf::WriteBuffer(main, scene);
  }
}

// Writes the main file, and the buffer of a .gltf, under their temporary names, each closed
// before the next is opened. Returns why a file cannot be opened, empty when all were written;
// throws WriteError when writing fails.
std::string WriteTemporaries(const Scene& scene, const std::string& text, const OutputPaths& paths,
                             Temporaries& made) {
  // A file that cannot be opened is reported as a message rather than thrown, so Write can fail
  // without the catch block's prefix.
  const fs::path mainTemporary = OutputPaths::Temporary(paths.main);
  CVelmarOutputFile main;
  if (!main.Open(Utf8(mainTemporary))) {
    return "couldn't open the file " + Utf8(paths.main) + " for writing";
  }
  // Registered only after a successful open, so a file that was never created is not removed.
  made.Add(mainTemporary);
  if (scene.embedsImages) {
    WriteGlb(main, scene, text);
  } else {
    main.Write(text);
  }
  if (!main.Close()) {
    throw WriteError("couldn't write the file " + Utf8(paths.main) + ": " + main.GetErrorText());
  }
  // A .glb already holds the buffer, and an empty buffer gets no .bin file.
  if (scene.embedsImages || scene.bufferLength == 0) {
    return {};
  }
  const fs::path bufferTemporary = OutputPaths::Temporary(paths.buffer);
  CVelmarOutputFile bin;
  if (!bin.Open(Utf8(bufferTemporary))) {
    return "couldn't open the file " + Utf8(paths.buffer) + " for writing";
  }
  made.Add(bufferTemporary);
  gltf::WriteBuffer(bin, scene);
  if (!bin.Close()) {
    throw WriteError("couldn't write the file " + Utf8(paths.buffer) + ": " + bin.GetErrorText());
  }
  return {};
}

// Gives the temporary files their names, the buffer of a .gltf first.
void Rename(const OutputPaths& paths, bool hasBuffer) {
  // The error_code overload clears error on success, so reusing it for the second rename is sound.
  std::error_code error;
  if (hasBuffer) {
    fs::rename(OutputPaths::Temporary(paths.buffer), paths.buffer, error);
    if (error) {
      throw WriteError("couldn't write the file " + Utf8(paths.buffer) + ": " + error.message());
    }
  }
  fs::rename(OutputPaths::Temporary(paths.main), paths.main, error);
  if (error) {
    throw WriteError("couldn't write the file " + Utf8(paths.main) + ": " + error.message());
  }
}

CVelmarGltfWriter::Statistics CountsOf(const Scene& scene) {
  CVelmarGltfWriter::Statistics statistics;
  statistics.nodes = scene.nodes.size();
  statistics.cameras = scene.cameras.size();
  statistics.materials = scene.materials.size();
  statistics.textures = scene.images.size();
  for (const Scene::Mesh& mesh : scene.meshes) {
    if (mesh.primitives.empty()) {
      continue;
    }
    ++statistics.meshes;
    for (const Scene::Primitive& primitive : mesh.primitives) {
      statistics.vertices += primitive.vertices;
      (primitive.isLines ? statistics.lines : statistics.triangles) += primitive.elements;
    }
  }
  for (const Scene::Node& node : scene.nodes) {
    if (node.mesh >= 0 && !scene.meshes[static_cast<std::size_t>(node.mesh)].primitives.empty()) {
      ++statistics.instances;
    }
  }
  return statistics;
}

}  // namespace

CVelmarGltfWriter::CVelmarGltfWriter() = default;
CVelmarGltfWriter::~CVelmarGltfWriter() = default;

bool CVelmarGltfWriter::Write(CVelmarDocument* document, CVelmarString path,
                              CVelmarTransform* transform) {
  // Resets every result first, so the getters describe this call even when it returns false early.
  // In that case the error text stays empty.
  m_writtenFiles.clear();
  m_warnings.clear();
  m_errorText.clear();
  m_statistics = Statistics();
  if (document == nullptr || path.IsEmpty()) {
    return false;
  }
  const bool isBinary = m_options.container == Options::Container::kBinary;
  const OutputPaths paths = gltf::MakePaths(path, m_options.container);
  // Declared outside the try, so the temporaries are removed when the function returns after a
  // caught failure.
  Temporaries made;
  try {
    CVelmarMatrix start;
    if (transform != nullptr) {
      start = transform->GetMatrix();
    }
    document->UpdateNormals(false);
    Scene scene;
    scene.outputFolder = paths.main.parent_path();
    scene.embedsImages = isBinary;
    gltf::CollectScene(scene, document, start, m_options, m_warnings);
    gltf::ImageCopies copies;
    if (!isBinary) {
      // Only a separate .gltf refers to images by relative URI. A .glb embeds them.
      copies = gltf::PlaceImages(scene, paths);
    }
    gltf::LayOut(scene);
    const std::string bufferUri =
        isBinary ? std::string() : gltf::UriOf(Utf8(paths.buffer.filename()));
    const std::string text = gltf::MakeDocumentText(scene, m_options, bufferUri);
    const std::string openError = WriteTemporaries(scene, text, paths, made);
    if (!openError.empty()) {
      Fail(openError);
      return false;
    }
    // Runs after the temporaries are written and before the renames, so a throw here still leaves
    // the output names untouched.
    gltf::CopyImages(scene, copies);
    const bool hasBuffer = !isBinary && scene.bufferLength > 0;
    Rename(paths, hasBuffer);
    made.Keep();
    // The main file is pushed first, as GetWrittenFiles promises.
    m_writtenFiles.push_back(Utf8(paths.main));
    if (hasBuffer) {
      m_writtenFiles.push_back(Utf8(paths.buffer));
    }
    for (const auto& copy : copies) {
      m_writtenFiles.push_back(Utf8(copy.second));
    }
    m_statistics = CountsOf(scene);
    return true;
  } catch (const std::exception& error) {
    // Any exception from collecting, laying out, writing or renaming ends up here, prefixed with
    // the main file's name. Statistics are reset so that a failed Write reports no counts.
    Fail("couldn't write the file " + Utf8(paths.main) + ": " + error.what());
    m_statistics = Statistics();
    return false;
  }
}

void CVelmarGltfWriter::Fail(const std::string& message) {
  m_errorText = message;
}

}  // namespace Velmar
