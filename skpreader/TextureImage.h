#pragma once

#include <cstddef>
#include <cstdint>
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

// The most pixels one image may have to be decoded.
inline constexpr std::uint64_t kMaxImagePixels = 64ULL * 1024 * 1024;

// The pixels the textures of one model may decode together. Images that
// are copied as stored cost nothing; real models decode a few Mpixels.
inline constexpr std::uint64_t kModelPixelBudget = 128ULL * 1024 * 1024;

// Decoded pixels: 8-bit red, green, blue and (with 4 channels) alpha, row
// after row.
struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t channels = 4;
  std::vector<std::uint8_t> rgba;
};

struct ImageSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The size a stored image declares, read from its header. kCorrupt when
// the header does not read; kUnsupported for TIFF.
Result<ImageSize> ReadImageSize(std::span<const std::byte> bytes, ImageFormat format);

// Decodes a stored image into 4 channels: PNG and JPEG through their
// libraries; GIF, BMP and TGA (and what has no known signature) through a
// small decoder.
// kCorrupt when the bytes do not decode; kUnsupported for TIFF and for an
// image of more than kMaxImagePixels.
Result<Image> DecodeImage(std::span<const std::byte> bytes, ImageFormat format);

// What is left of the pixels one model's textures may decode.
class PixelBudget {
 public:
  explicit PixelBudget(std::uint64_t pixels = kModelPixelBudget) : m_remaining(pixels) {}
  // Takes pixels when that many are left; false, taking nothing, otherwise.
  bool Take(std::uint64_t pixels) {
    if (pixels > m_remaining) {
      return false;
    }
    m_remaining -= pixels;
    return true;
  }
  std::uint64_t GetRemaining() const { return m_remaining; }

 private:
  std::uint64_t m_remaining;
};

// Takes from budget the pixels that converting a material's texture will
// decode; nothing for a texture written as stored. kCorrupt when the
// image's header does not read; kUnsupported when the image is larger than
// kMaxImagePixels or than what is left of budget (nothing is taken then).
Status TakeTexturePixels(const Material& material, PixelBudget& budget);

// The bytes to write for a material's texture, as PlanTextureOutput says,
// converted on up to `threads` threads (the calling one included); the
// bytes do not depend on how many. kCorrupt when the image cannot be
// decoded; kUnsupported when it is larger than kMaxImagePixels. Several
// threads may call it at once.
Result<std::vector<std::byte>> EncodeTexture(const Material& material, std::size_t threads = 1);

// Whether EncodeTexture gives the same bytes for both materials when it converts them: the
// same image bytes, format and colouring (their failures name each material).
bool IsSameConversion(const Material& a, const Material& b);

}  // namespace skp
