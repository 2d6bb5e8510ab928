#include "convert/CVelmarSkpConversion.h"

#include "export/CVelmarObjWriter.h"
#include "scene/CVelmarBoundingBox.h"
#include "scene/CVelmarDocument.h"
#include "scene/CVelmarTransform.h"
#include "sketchup/CVelmarSketchUpReader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace Velmar {

namespace {

// The re-orientation scale and angle (-pi/2), given by their bit patterns so that no decimal
// rounding can creep in.
const double kExportScale = std::bit_cast<double>(std::uint64_t{0x3FB999999999999A});
const double kExportAngle = std::bit_cast<double>(std::uint64_t{0xBFF921FB54442D18});

}  // namespace

CVelmarString CVelmarSkpConversion::DefaultTextureFolder() {
  // The reader takes either separator; the backslashes keep the texture paths that end up in
  // the MTL file the same as on the plug-in's home platform.
  // The system's temporary folder: TMPDIR, else /tmp, with links resolved; empty when it does
  // not exist.
  const char* variable = std::getenv("TMPDIR");
  const std::filesystem::path temporary =
      variable != nullptr && *variable != '\0' ? variable : "/tmp";
  std::error_code error;
  std::string folder = std::filesystem::canonical(temporary, error).string();
  if (error) {
    folder.clear();
  }
  std::replace(folder.begin(), folder.end(), '/', '\\');
  return CVelmarString(folder);
}

CVelmarSkpConversion::ImportResult CVelmarSkpConversion::Import(
    const CVelmarString& path, const CVelmarString& textureFolder) {
  return Import(path, textureFolder, CVelmarSketchUpReader::Options());
}

CVelmarSkpConversion::ImportResult CVelmarSkpConversion::Import(
    const CVelmarString& path, const CVelmarString& textureFolder,
    const CVelmarSketchUpReader::Options& options) {
  return Read(path, options,
              [&](CVelmarSketchUpReader& reader) { reader.SetTextureFolder(textureFolder); });
}

CVelmarSkpConversion::ImportResult CVelmarSkpConversion::Import(
    const CVelmarString& path, std::function<CVelmarString()> makeTextureFolder,
    const CVelmarSketchUpReader::Options& options, bool writeTexturesLater) {
  return Read(
      path, options,
      [&](CVelmarSketchUpReader& reader) { reader.SetTextureFolder(std::move(makeTextureFolder)); },
      writeTexturesLater);
}

CVelmarSkpConversion::ImportResult CVelmarSkpConversion::Read(
    const CVelmarString& path, const CVelmarSketchUpReader::Options& options,
    const std::function<void(CVelmarSketchUpReader&)>& setTextureFolder, bool writeTexturesLater) {
  // Opening a pipe or a device would wait for a writer or read without end; only regular
  // files are models. A path that does not exist is left to the reader's own message.
  std::error_code error;
  const std::filesystem::file_status status =
      std::filesystem::status(std::filesystem::path(path.GetText()), error);
  if (!error && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status) &&
      !std::filesystem::is_directory(status)) {
    ImportResult result;
    result.error = "Could not read \"" + std::string(path.ToNarrow()) + "\": not a regular file";
    return result;
  }
  auto reader = std::make_shared<CVelmarSketchUpReader>();
  setTextureFolder(*reader);
  reader->SetOptions(options);
  reader->SetTexturesWrittenLater(writeTexturesLater);
  ImportResult result;
  result.document = reader->Read(path);
  result.error = reader->GetErrorText();
  result.warnings = reader->GetWarnings();
  if (result.document != nullptr) {
    result.details = reader->GetFileDetails();
    // The reader, and with it the library's model, lives on only for images still to write.
    if (reader->HasTexturesToWrite()) {
      result.pendingTextures = std::move(reader);
    }
  }
  return result;
}

CVelmarMatrix CVelmarSkpConversion::ReorientationMatrix(CVelmarDocument* document) {
  return PlacementMatrix(document, CVelmarPlacement());
}

CVelmarMatrix CVelmarSkpConversion::PlacementMatrix(CVelmarDocument* document,
                                                    const CVelmarPlacement& placement) {
  // p' = S * R * (p - c); the plug-in's c is the centre of the whole document's box.
  CVelmarMatrix translation;
  if (placement.origin != CVelmarPlacement::Origin::kKeep) {
    const int excluded = placement.origin == CVelmarPlacement::Origin::kModel ? kKindCamera : 0;
    const CVelmar3DVertex center = document->GetBoundingBox(excluded).GetCenter();
    translation = Translation(-center.GetX(), -center.GetY(), -center.GetZ());
  }
  const double factor = placement.scale.value_or(kExportScale);
  const CVelmarMatrix scale = Scale(factor, factor, factor);
  const CVelmarMatrix rotation =
      placement.up == CVelmarPlacement::UpAxis::kY ? RotationX(kExportAngle) : CVelmarMatrix();
  return Product(Product(scale, rotation), translation);
}

CVelmarSketchUpReader::SavedCamera CVelmarSkpConversion::PlaceCamera(
    CVelmarDocument* document, const CVelmarSketchUpReader::SavedCamera& camera,
    const CVelmarPlacement& placement) {
  const CVelmarMatrix matrix = PlacementMatrix(document, placement);
  const auto apply = [&matrix](const std::array<double, 3>& p, double w) {
    std::array<double, 3> result{};
    for (int row = 0; row < 3; ++row) {
      result[static_cast<std::size_t>(row)] = matrix.Get(row, 0) * p[0] +
                                              matrix.Get(row, 1) * p[1] +
                                              matrix.Get(row, 2) * p[2] + matrix.Get(row, 3) * w;
    }
    return result;
  };
  CVelmarSketchUpReader::SavedCamera placed = camera;
  placed.eye = apply(camera.eye, 1.0);
  placed.target = apply(camera.target, 1.0);
  placed.up = apply(camera.up, 0.0);
  const double length = std::hypot(placed.up[0], placed.up[1], placed.up[2]);
  if (length > 0.0 && std::isfinite(length)) {
    for (double& value : placed.up) {
      value /= length;
    }
  }
  placed.orthographicHeight = camera.orthographicHeight * placement.scale.value_or(kExportScale);
  return placed;
}

CVelmarSkpConversion::ExportResult CVelmarSkpConversion::Export(CVelmarDocument* document,
                                                                const CVelmarString& path) {
  return Export(document, path, CVelmarPlacement(), CVelmarObjWriter::Options());
}

CVelmarSkpConversion::ExportResult CVelmarSkpConversion::Export(
    CVelmarDocument* document, const CVelmarString& path, const CVelmarPlacement& placement,
    const CVelmarObjWriter::Options& layout) {
  CVelmarObjWriter writer;
  writer.SetOptions(layout);
  const CVelmarMatrix matrix = PlacementMatrix(document, placement);
  CVelmarTransform* transform = CreateTransform(document);
  transform->SetMatrix(matrix);
  ExportResult result;
  if (writer.Write(document, path, transform)) {
    result.figures = writer.GetStatistics();
  } else {
    result.error = writer.GetErrorText();
  }
  return result;
}

}  // namespace Velmar
