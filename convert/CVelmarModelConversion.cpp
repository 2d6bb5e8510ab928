#include "convert/CVelmarModelConversion.h"

#include "convert/CVelmarSkpConversion.h"
#include "convert/CVelmarTextureStaging.h"
#include "convert/CVelmarTextureTransparency.h"
#include "convert/ConversionText.h"
#include "export/CVelmarFileCopy.h"
#include "export/CVelmarGltfWriter.h"
#include "export/CVelmarObjPaths.h"
#include "export/ObjNumberFormat.h"
#include "geometry/CVelmarBasicGeneralMaterial.h"
#include "geometry/CVelmarMaterial.h"
#include "geometry/CVelmarTexture.h"
#include "scene/CVelmarDocument.h"
#include "scene/CVelmarEntity.h"
#include "scene/CVelmarTransform.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <system_error>
#include <vector>

namespace Velmar {

namespace {

namespace fs = std::filesystem;

// Longest error text of a model, in UTF-16 code units.
constexpr std::size_t kMaxMessage = 2000;

std::string Utf8(const CVelmarString& text) {
  return text.ToNarrow();
}

std::string WithSlashes(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

// The folder part of a path: "." when there is none.
fs::path FolderOf(const std::string& path) {
  const fs::path folder = fs::path(path).parent_path();
  return folder.empty() ? fs::path(".") : folder;
}

bool IsFile(const std::string& path) {
  std::error_code error;
  return fs::is_regular_file(fs::path(path), error);
}

// The first bytes of the message, on one line and at most kMaxMessage long.
std::string ShortMessage(const std::string& message) {
  std::u16string text =
      CVelmarString(Simplified(message.substr(0, std::min(message.size(), kMaxMessage * 4))))
          .GetText();
  if (text.size() > kMaxMessage) {
    text.resize(kMaxMessage);
    text += u"...";
  }
  return CVelmarString(text).ToNarrow();
}

// "name.png" -> "name_2.png", for the second file that would take the same name.
std::string NumberedName(const std::string& name, int number) {
  const fs::path path(name);
  return path.stem().string() + '_' + std::to_string(number) + path.extension().string();
}

// The image files the materials of document refer to, as paths a reader of the OBJ at objPath
// finds them by.
std::vector<std::string> TextureFiles(CVelmarDocument* document, const std::string& objPath) {
  std::vector<std::string> files;
  for (int index = 0; index < document->GetEntityCount(kKindMaterial); ++index) {
    auto* material = dynamic_cast<CVelmarMaterial*>(document->GetEntity(kKindMaterial, index));
    CVelmarBasicGeneralMaterial* data = material != nullptr ? material->GetGeneralData() : nullptr;
    if (data == nullptr || data->GetTexture().GetFileName().IsEmpty()) {
      continue;
    }
    std::string path = WithSlashes(Utf8(data->GetTexture().GetFullPath()));
    if (!path.starts_with('/')) {
      path = (FolderOf(objPath) / path).string();
    }
    if (std::find(files.begin(), files.end(), path) == files.end()) {
      files.push_back(path);
    }
  }
  return files;
}

struct PortableCopies {
  std::string error;  // empty when every image was copied
  std::vector<std::string> warnings;
  // The copies whose images have transparent pixels, as the materials name them.
  std::set<CVelmarString> cutOutTextures;
};

// Copies the images of the document's materials into NAME_textures/ beside the OBJ at objPath
// and points the materials at the copies by relative paths; material names lose their blanks.
PortableCopies MakePortable(CVelmarDocument* document, const std::string& objPath,
                            const std::set<std::string>& inputs) {
  PortableCopies result;
  const std::string folderName = PortableName(fs::path(objPath).stem().string()) + "_textures";
  std::error_code error;
  const fs::path folder =
      fs::absolute(fs::path(objPath), error).lexically_normal().parent_path() / folderName;
  struct Copy {
    std::string name;  // in the textures folder
    bool hasTransparentPixels = false;
  };
  std::map<std::string, Copy> copied;  // source file key -> its copy
  std::set<std::u16string> taken;
  for (int index = 0; index < document->GetEntityCount(kKindMaterial); ++index) {
    auto* material = dynamic_cast<CVelmarMaterial*>(document->GetEntity(kKindMaterial, index));
    if (material == nullptr) {
      continue;
    }
    material->SetName(CVelmarString(PortableName(Utf8(material->GetName()))));
    CVelmarBasicGeneralMaterial* data = material->GetGeneralData();
    if (data == nullptr || data->GetTexture().GetFileName().IsEmpty()) {
      continue;
    }
    // The reader records texture paths with "\" as separator.
    const std::string source = WithSlashes(Utf8(data->GetTexture().GetFullPath()));
    const std::string sourceKey = FileKey(source);
    auto found = copied.find(sourceKey);
    if (found == copied.end()) {
      if (!IsFile(source)) {
        // The library could not write this image: keep the colour, drop the reference to it.
        result.warnings.push_back("the texture \"" + source + "\" is missing; written without it");
        data->SetTextureFileName(CVelmarString());
        continue;
      }
      const std::string baseName = PortableName(fs::path(source).filename().string());
      std::string name = baseName;
      for (int number = 2; taken.contains(Lower(CVelmarString(name).GetText())); ++number) {
        name = NumberedName(baseName, number);
      }
      fs::create_directories(folder, error);
      if (!fs::is_directory(folder, error)) {
        result.error = "cannot create the texture folder \"" + folder.string() + "\"";
        return result;
      }
      const std::string target = (folder / name).string();
      if (inputs.contains(FileKey(target))) {
        result.error = "the texture copy \"" + target + "\" would replace an input";
        return result;
      }
      fs::remove(fs::path(target), error);
      if (!CopyNewFile(fs::path(source), fs::path(target), error)) {
        result.error = "cannot copy the texture \"" + source + "\" to \"" + target + "\"";
        return result;
      }
      taken.insert(Lower(CVelmarString(name).GetText()));
      found = copied
                  .emplace(sourceKey,
                           Copy{name, CVelmarTextureTransparency::HasTransparentPixels(target)})
                  .first;
    }
    data->SetTextureFileName(CVelmarString(folderName + '/' + found->second.name));
    if (found->second.hasTransparentPixels) {
      result.cutOutTextures.insert(data->GetTexture().GetFileName());
    }
  }
  return result;
}

// Writes the document as glTF to mainFile and fills the entry's counts, outputs and warnings;
// empty when written, else the reason. camera is the saved view as the reader gave it.
std::string ExportGltf(CVelmarDocument* document, const CVelmarConversionJob& job,
                       const std::string& mainFile, const CVelmarConversionOptions& options,
                       const std::optional<CVelmarSketchUpReader::SavedCamera>& camera,
                       bool isPortable, CVelmarConversionReport::Entry& entry) {
  CVelmarGltfWriter::Options gltf = options.gltf;
  gltf.rootName = CVelmarString(fs::path(job.input).stem().string());
  if (camera && !camera->isPerspective) {
    gltf.orthographicHeight = camera->orthographicHeight;
  }
  CVelmarGltfWriter writer;
  writer.SetOptions(gltf);
  CVelmarTransform* transform = CreateTransform(document);
  transform->SetMatrix(CVelmarSkpConversion::PlacementMatrix(document, options.placement));
  const bool isWritten = writer.Write(document, CVelmarString(mainFile), transform);
  entry.warnings.insert(entry.warnings.end(), writer.GetWarnings().begin(),
                        writer.GetWarnings().end());
  if (!isWritten) {
    return writer.GetErrorText().empty() ? "\"" + mainFile + "\" cannot be written"
                                         : ShortMessage(writer.GetErrorText());
  }
  const CVelmarGltfWriter::Statistics& statistics = writer.GetStatistics();
  CVelmarObjWriter::Statistics counts;
  counts.triangles = statistics.triangles;
  counts.lines = statistics.lines;
  counts.vertices = statistics.vertices;
  counts.materials = statistics.materials;
  counts.textures = statistics.textures;
  counts.objects = statistics.instances;
  entry.counts = counts;
  entry.scene = {statistics.nodes, statistics.meshes, statistics.instances};
  entry.outputs = writer.GetWrittenFiles();
  // The copies of --portable, which a .gltf refers to where they are.
  if (isPortable && gltf.container == CVelmarGltfWriter::Options::Container::kSeparate) {
    for (const std::string& texture : TextureFiles(document, mainFile)) {
      if (std::find(entry.outputs.begin(), entry.outputs.end(), texture) == entry.outputs.end()) {
        entry.outputs.push_back(texture);
      }
    }
  }
  return {};
}

}  // namespace

CVelmarConversionReport::Entry ConvertModel(const CVelmarConversionJob& job,
                                            const CVelmarCommandLineSettings& settings) {
  const auto start = std::chrono::steady_clock::now();
  CVelmarConversionReport::Entry entry;
  entry.input = job.input;
  const auto finish = [&start, &entry] {
    entry.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return entry;
  };
  const CVelmarObjPaths paths = CVelmarObjPaths::FromOutputPath(CVelmarString(job.output));
  const CVelmarConversionOptions::Format format = settings.conversion.format;
  const bool isGltf = format != CVelmarConversionOptions::Format::kObj;
  entry.format = FormatExtension(format) + 1;
  const std::string mainFile = MainOutputFile(job.output, format);
  std::vector<std::string> ownFiles = {Utf8(paths.obj), Utf8(paths.mtl)};
  if (isGltf) {
    ownFiles = {mainFile, fs::path(mainFile).replace_extension(".bin").string()};
  }
  for (const std::string& path : ownFiles) {
    if (job.inputs->contains(FileKey(path))) {
      entry.error = "the output \"" + path + "\" would replace an input";
      return entry;
    }
  }
  const CVelmarConversionOptions& options = settings.conversion;
  // An OBJ without --portable needs its images only for its MTL, which is written last: they
  // are converted while the geometry is written.
  const bool isPlainObj = !isGltf && !settings.isPortable;
  const CVelmarSkpConversion::ImportResult imported = CVelmarSkpConversion::Import(
      CVelmarString(job.input), [&job] { return job.staging->ModelFolder(job.index); },
      options.import, isPlainObj);
  CVelmarDocument* document = imported.document;
  if (document == nullptr) {
    entry.error =
        imported.error.empty() ? "the model cannot be read" : ShortMessage(imported.error);
    return finish();
  }
  entry.version = Utf8(imported.details.versionText);
  entry.container = Utf8(imported.details.container);
  entry.faces = imported.details.faceCount;
  if (imported.details.camera) {
    entry.camera =
        CVelmarSkpConversion::PlaceCamera(document, *imported.details.camera, options.placement);
  }
  for (const CVelmarString& warning : imported.warnings) {
    entry.warnings.push_back(Simplified(Utf8(warning)));
  }
  CVelmarObjWriter::Options layout = options.layout;
  layout.rootName = CVelmarString(fs::path(job.input).stem().string());
  layout.threads = job.writerThreads;
  // Whether the plug-in's digits lose triangles is worth telling.
  if (layout.precision == kObjDefaultPrecision) {
    layout.collapse = CVelmarObjWriter::Options::Collapse::kCounted;
  }
  // A .glb holds its images: copies beside it would only be clutter.
  if (settings.isPortable && format != CVelmarConversionOptions::Format::kGlb) {
    // Copied from the model's own staged images, which no other conversion can replace.
    PortableCopies copies = MakePortable(document, mainFile, *job.inputs);
    entry.error = copies.error;
    entry.warnings.insert(entry.warnings.end(), copies.warnings.begin(), copies.warnings.end());
    layout.cutOutTextures = std::move(copies.cutOutTextures);
  } else if (isGltf) {
    // glTF reads the images while it writes (to embed or copy them): it takes them where this
    // model's read staged them.
  }
  // The images of a plain OBJ, written when its writer comes to the MTL (or after a failed
  // export), with their warnings where the read would have put them.
  bool isTextured = false;
  std::string textureError;
  const auto writeTextures = [&] {
    if (isTextured) {
      return;
    }
    isTextured = true;
    if (imported.pendingTextures) {
      for (const CVelmarString& warning : imported.pendingTextures->WriteTextures()) {
        entry.warnings.push_back(Simplified(Utf8(warning)));
      }
      textureError = imported.pendingTextures->GetErrorText();
    }
    if (textureError.empty()) {
      const std::vector<std::string> leftOut =
          job.staging->PointIntoTextureFolder(document, job.index);
      entry.warnings.insert(entry.warnings.end(), leftOut.begin(), leftOut.end());
    }
  };
  if (isGltf) {
    if (entry.error.empty()) {
      entry.error = ExportGltf(document, job, mainFile, options, imported.details.camera,
                               settings.isPortable, entry);
    }
    document->Clear();
    return finish();
  }
  CVelmarSkpConversion::ExportResult exported;
  if (isPlainObj) {
    layout.beforeMaterials = writeTextures;
  }
  if (entry.error.empty()) {
    exported = CVelmarSkpConversion::Export(document, CVelmarString(job.output), options.placement,
                                            layout);
    if (!exported.figures) {
      entry.error = exported.error.empty() ? "\"" + Utf8(paths.obj) + "\" cannot be written"
                                           : ShortMessage(exported.error);
    }
  }
  if (isPlainObj) {
    writeTextures();
  }
  if (!textureError.empty()) {
    // As a read that fails: no files of the model and no figures.
    std::error_code error;
    fs::remove(fs::path(Utf8(paths.obj)), error);
    fs::remove(fs::path(Utf8(paths.mtl)), error);
    CVelmarConversionReport::Entry failed;
    failed.input = entry.input;
    failed.format = entry.format;
    failed.error = ShortMessage(textureError);
    entry = std::move(failed);
    document->Clear();
    return finish();
  }
  if (exported.figures) {
    const CVelmarObjWriter::Statistics& counts = *exported.figures;
    entry.warnings.insert(entry.warnings.end(), counts.warnings.begin(), counts.warnings.end());
    // Slivers far below the model's size vanish in most large models without anybody seeing
    // it; a share this large is parts of the model gone.
    if (counts.collapsedTriangles != 0 && counts.collapsedTriangles * 100 >= counts.triangles) {
      entry.warnings.push_back(std::to_string(counts.collapsedTriangles) + " of " +
                               std::to_string(counts.triangles) +
                               " triangles lose their area at 6 significant digits; more digits "
                               "keep them (--precision 9, up to 17)");
    }
    entry.counts = exported.figures;
    entry.outputs = {Utf8(paths.obj), Utf8(paths.mtl)};
    const std::vector<std::string> textures = TextureFiles(document, Utf8(paths.obj));
    entry.outputs.insert(entry.outputs.end(), textures.begin(), textures.end());
  }
  // Documents live until the process ends; emptying them keeps a long batch small.
  document->Clear();
  return finish();
}

}  // namespace Velmar
