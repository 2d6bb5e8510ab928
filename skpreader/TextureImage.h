#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "skpreader/Model.h"
#include "skpreader/Status.h"

namespace skp {

enum class ImageFormat : std::uint8_t { kUnknown, kPng, kJpeg, kGif, kTiff, kBmp, kTga };

// The format from the magic bytes; TGA has none and is told by the file
// name's extension.
ImageFormat DetectImageFormat(std::span<const std::byte> bytes, std::string_view fileName);

// How a texture is written: PNG and JPEG as stored, everything else and
// every colourised texture decoded and encoded as PNG. TIFF cannot be
// decoded here and is written as stored.
struct TextureOutput {
  ImageFormat source = ImageFormat::kUnknown;
  bool isConverted = false;
  std::string extension;  // of the written file: "png", "jpg" or "tif"
};
TextureOutput PlanTextureOutput(const Material& material);

// The bytes to write for a material's texture, as PlanTextureOutput says.
// kCorrupt when the image cannot be decoded; kUnsupported when it is too
// large to convert (more than 64 Mpixels).
Result<std::vector<std::byte>> EncodeTexture(const Material& material);

}  // namespace skp
