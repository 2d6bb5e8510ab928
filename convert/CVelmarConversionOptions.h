#pragma once

#include "export/CVelmarGltfWriter.h"
#include "export/CVelmarObjWriter.h"
#include "sketchup/CVelmarSketchUpReader.h"

#include <optional>

namespace Velmar {

// Where the model lands in the output file: its scale, up axis and origin. The defaults are the
// plug-in's placement.
struct CVelmarPlacement {
  // kPlugin: the centre of the box around the whole document, saved camera included;
  // kModel: the centre of the box around the geometry only; kKeep: SketchUp's own origin.
  enum class Origin { kPlugin, kModel, kKeep };
  // kY: SketchUp's Z axis becomes Y (Y becomes -Z); kZ: the axes stay as drawn.
  enum class UpAxis { kY, kZ };

  // Output length per inch; empty: the plug-in's 0.1.
  std::optional<double> scale;
  UpAxis up = UpAxis::kY;
  Origin origin = Origin::kPlugin;
};

// Everything a conversion of one model can vary; the defaults write the plug-in's files.
struct CVelmarConversionOptions {
  CVelmarSketchUpReader::Options import;
  CVelmarPlacement placement;
  // Its rootName is filled in per model.
  CVelmarObjWriter::Options layout;
  // kGltf: a .gltf file with its .bin buffer and images beside it; kGlb: one binary file.
  enum class Format { kObj, kGltf, kGlb };
  Format format = Format::kObj;
  // For glTF; its container follows the format and its rootName is filled in per model.
  CVelmarGltfWriter::Options gltf;
};

}  // namespace Velmar
