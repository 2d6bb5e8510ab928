#include "skpreader/TextureImage.h"

#include <spng.h>
#include <turbojpeg.h>

// The small decoder reads only the formats that no packaged library here
// reads; its implementation lives in this file only.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_ONLY_BMP
#define STBI_ONLY_GIF
#define STBI_ONLY_TGA
#define STBI_MAX_DIMENSIONS 65536
#define STB_IMAGE_STATIC
#include <stb_image.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

namespace skp {
namespace {

bool StartsWith(std::span<const std::byte> bytes, std::initializer_list<int> magic) {
  if (bytes.size() < magic.size()) {
    return false;
  }
  std::size_t i = 0;
  for (int value : magic) {
    if (bytes[i++] != static_cast<std::byte>(value)) {
      return false;
    }
  }
  return true;
}

std::string LowerExtension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  const std::size_t slash = name.find_last_of("/\\");
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
    return {};
  }
  std::string extension(name.substr(dot + 1));
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension;
}

struct Hls {
  double h;  // 0..1, or -1 for no hue
  double l;
  double s;
};

Hls ToHls(double r, double g, double b) {
  const double maximum = std::max({r, g, b});
  const double minimum = std::min({r, g, b});
  Hls out{-1.0, (maximum + minimum) / 2.0, 0.0};
  const double delta = maximum - minimum;
  if (delta < 1e-12) {
    return out;
  }
  out.s = out.l <= 0.5 ? delta / (maximum + minimum) : delta / (2.0 - maximum - minimum);
  double h = 0.0;
  if (maximum == r) {
    h = (g - b) / delta;
  } else if (maximum == g) {
    h = 2.0 + (b - r) / delta;
  } else {
    h = 4.0 + (r - g) / delta;
  }
  h /= 6.0;
  out.h = h < 0.0 ? h + 1.0 : h;
  return out;
}

double HueChannel(double m1, double m2, double h) {
  h = h - std::floor(h);
  if (h < 1.0 / 6.0) {
    return m1 + (m2 - m1) * h * 6.0;
  }
  if (h < 0.5) {
    return m2;
  }
  if (h < 2.0 / 3.0) {
    return m1 + (m2 - m1) * (2.0 / 3.0 - h) * 6.0;
  }
  return m1;
}

void FromHls(const Hls& hls, double& r, double& g, double& b) {
  if (hls.s <= 0.0 || hls.h < 0.0) {
    r = g = b = hls.l;
    return;
  }
  const double m2 = hls.l <= 0.5 ? hls.l * (1.0 + hls.s) : hls.l + hls.s - hls.l * hls.s;
  const double m1 = 2.0 * hls.l - m2;
  r = HueChannel(m1, m2, hls.h + 1.0 / 3.0);
  g = HueChannel(m1, m2, hls.h);
  b = HueChannel(m1, m2, hls.h - 1.0 / 3.0);
}

// Colourised materials show a recoloured copy of their image: each pixel's
// hue is replaced (tint) or shifted, and lightness and saturation move by
// the difference between the target colour and the image's mean colour.
// A pixel's new colour depends on its colour alone, and images hold few
// colours, mostly in runs: each colour is worked out once and kept, for
// the next pixel and in a small table of recent colours.
void Colorize(std::uint8_t* pixels, std::size_t count, const Material& material) {
  std::uint64_t sum[3] = {0, 0, 0};
  for (std::size_t i = 0; i < count; ++i) {
    for (std::size_t c = 0; c < 3; ++c) {
      sum[c] += pixels[4 * i + c];
    }
  }
  const double n = count > 0 ? static_cast<double>(count) : 1.0;
  const Hls mean = ToHls(std::floor(static_cast<double>(sum[0]) / n) / 255.0,
                         std::floor(static_cast<double>(sum[1]) / n) / 255.0,
                         std::floor(static_cast<double>(sum[2]) / n) / 255.0);
  const Hls target = ToHls(material.red / 255.0, material.green / 255.0, material.blue / 255.0);
  const double dl = target.l - mean.l;
  const double ds = (target.h < 0.0 && mean.h >= 0.0) ? -1.0 : target.s - mean.s;
  const double dh = (target.h < 0.0 ? 0.0 : target.h) - (mean.h < 0.0 ? 0.0 : mean.h);
  auto recolour = [&](std::uint32_t rgb) {
    Hls hls = ToHls((rgb & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb >> 16) / 255.0);
    if (material.colorizeKind == ColorizeKind::kTint) {
      hls.h = target.h;
    } else {
      hls.h = (hls.h < 0.0 ? -1.0 / 360.0 : hls.h) + dh;
    }
    hls.l = std::clamp(hls.l + dl, 0.01, 1.0);
    hls.s = std::clamp(hls.s + ds, 0.0, 1.0);
    double r = 0.0;
    double g = 0.0;
    double b = 0.0;
    FromHls(hls, r, g, b);
    auto channel = [](double value) {
      return static_cast<std::uint32_t>(std::lround(std::clamp(value, 0.0, 1.0) * 255.0));
    };
    return channel(r) | (channel(g) << 8) | (channel(b) << 16);
  };
  // Keys are 24-bit colours, so the empty mark is no colour.
  constexpr unsigned kSlotBits = 14;
  constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
  struct Slot {
    std::uint32_t key = kEmpty;
    std::uint32_t value = 0;
  };
  std::vector<Slot> slots(std::size_t{1} << kSlotBits);
  std::uint32_t lastKey = kEmpty;
  std::uint32_t lastValue = 0;
  for (std::size_t i = 0; i < count; ++i) {
    std::uint8_t* p = pixels + 4 * i;
    const std::uint32_t key = p[0] | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16);
    if (key != lastKey) {
      Slot& slot = slots[(key * 0x9E3779B1u) >> (32 - kSlotBits)];
      if (slot.key != key) {
        slot.key = key;
        slot.value = recolour(key);
      }
      lastKey = key;
      lastValue = slot.value;
    }
    p[0] = static_cast<std::uint8_t>(lastValue);
    p[1] = static_cast<std::uint8_t>(lastValue >> 8);
    p[2] = static_cast<std::uint8_t>(lastValue >> 16);
  }
}

struct TurboJpegFree {
  void operator()(void* handle) const { tjDestroy(handle); }
};
using TurboJpeg = std::unique_ptr<void, TurboJpegFree>;

struct SpngFree {
  void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};
using Spng = std::unique_ptr<spng_ctx, SpngFree>;

struct MallocFree {
  void operator()(void* data) const { std::free(data); }
};

struct StbFree {
  void operator()(unsigned char* pixels) const { stbi_image_free(pixels); }
};

const unsigned char* AsBytes(std::span<const std::byte> bytes) {
  return reinterpret_cast<const unsigned char*>(bytes.data());
}

// Ancillary chunks (text, colour profiles) are kept in memory while a PNG
// is read, inflated when they are compressed: this bounds them.
constexpr std::size_t kMaxPngChunkMemory = 16 * 1024 * 1024;

// A PNG reader that, like the decoder it replaces, takes the pixels even
// when a checksum does not match: a damaged checksum alone should not cost
// a texture.
Result<Spng> OpenPng(std::span<const std::byte> bytes) {
  Spng context(spng_ctx_new(SPNG_CTX_IGNORE_ADLER32));
  if (!context) {
    return Status(StatusCode::kFailed, "cannot start the PNG decoder");
  }
  spng_set_crc_action(context.get(), SPNG_CRC_USE, SPNG_CRC_USE);
  spng_set_chunk_limits(context.get(), std::numeric_limits<std::uint32_t>::max() >> 1,
                        kMaxPngChunkMemory);
  spng_set_png_buffer(context.get(), bytes.data(), bytes.size());
  return context;
}

Status PngError(int error) {
  return Corrupt(std::string("PNG: ") + spng_strerror(error));
}

Status JpegError(void* handle) {
  return Corrupt(std::string("JPEG: ") + tjGetErrorStr2(handle));
}

Result<ImageSize> ReadPngSize(std::span<const std::byte> bytes) {
  auto context = OpenPng(bytes);
  if (!context.IsOk()) {
    return context.GetStatus();
  }
  spng_ihdr header{};
  if (const int error = spng_get_ihdr(context->get(), &header); error != 0) {
    return PngError(error);
  }
  return ImageSize{header.width, header.height};
}

Result<ImageSize> ReadJpegSize(std::span<const std::byte> bytes, void* handle, int* colorSpace) {
  int width = 0;
  int height = 0;
  int subsampling = 0;
  if (tjDecompressHeader3(handle, AsBytes(bytes), static_cast<unsigned long>(bytes.size()), &width,
                          &height, &subsampling, colorSpace) != 0 ||
      width <= 0 || height <= 0) {
    return JpegError(handle);
  }
  return ImageSize{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
}

TurboJpeg OpenJpeg() {
  return TurboJpeg(tjInitDecompress());
}

// No image format packs more pixels into a byte than deflate's largest
// ratio (1032 to 1) over 1-bit pixels; LZW, run lengths and JPEG's
// entropy codes pack fewer. An image that declares more for its bytes is
// damaged, and decoding it would be work its file does not pay for.
constexpr std::uint64_t kMaxPixelsPerByte = 1032 * 8;

Status CheckPixels(const ImageSize& size, std::size_t bytes) {
  const std::uint64_t pixels = std::uint64_t{size.width} * size.height;
  const std::string dimensions =
      std::to_string(size.width) + " x " + std::to_string(size.height) + " pixels";
  if (pixels == 0 || pixels > kMaxImagePixels) {
    return Status(StatusCode::kUnsupported,
                  "the image is " + dimensions + ", too large to convert");
  }
  if (pixels > kMaxPixelsPerByte * bytes) {
    return Corrupt("the image declares " + dimensions + ", more than its " + std::to_string(bytes) +
                   " bytes can hold");
  }
  return Status::Ok();
}

Result<Image> DecodePng(std::span<const std::byte> bytes) {
  auto context = OpenPng(bytes);
  if (!context.IsOk()) {
    return context.GetStatus();
  }
  spng_ihdr header{};
  if (const int error = spng_get_ihdr(context->get(), &header); error != 0) {
    return PngError(error);
  }
  Image image{header.width, header.height, {}};
  if (Status checked = CheckPixels({image.width, image.height}, bytes.size()); !checked.IsOk()) {
    return checked;
  }
  std::size_t size = 0;
  if (const int error = spng_decoded_image_size(context->get(), SPNG_FMT_RGBA8, &size);
      error != 0) {
    return PngError(error);
  }
  image.rgba.resize(size);
  if (const int error = spng_decode_image(context->get(), image.rgba.data(), size, SPNG_FMT_RGBA8,
                                          SPNG_DECODE_TRNS);
      error != 0) {
    return PngError(error);
  }
  return image;
}

// Multiplies two 8-bit values as fractions of 255, rounded.
std::uint8_t Scale(std::uint8_t value, std::uint8_t by) {
  const unsigned product = unsigned{value} * by + 128;
  return static_cast<std::uint8_t>((product + (product >> 8)) >> 8);
}

Result<Image> DecodeJpeg(std::span<const std::byte> bytes) {
  TurboJpeg handle = OpenJpeg();
  if (!handle) {
    return Status(StatusCode::kFailed, "cannot start the JPEG decoder");
  }
  int colorSpace = 0;
  auto size = ReadJpegSize(bytes, handle.get(), &colorSpace);
  if (!size.IsOk()) {
    return size.GetStatus();
  }
  if (Status checked = CheckPixels(*size, bytes.size()); !checked.IsOk()) {
    return checked;
  }
  Image image{size->width, size->height, {}};
  image.rgba.resize(std::size_t{image.width} * image.height * 4);
  // Ink images (CMYK, YCCK) come out as ink and are turned into light
  // below. The accurate transform is the one whose pixels are nearest to
  // those of the decoder this one replaced; a progressive image may have
  // at most 500 scans, which bounds the work a small file can ask for.
  const bool isInk = colorSpace == TJCS_CMYK || colorSpace == TJCS_YCCK;
  if (tjDecompress2(handle.get(), AsBytes(bytes), static_cast<unsigned long>(bytes.size()),
                    image.rgba.data(), static_cast<int>(image.width),
                    static_cast<int>(image.width * 4), static_cast<int>(image.height),
                    isInk ? TJPF_CMYK : TJPF_RGBA, TJFLAG_ACCURATEDCT | TJFLAG_LIMITSCANS) != 0 &&
      tjGetErrorCode(handle.get()) != TJERR_WARNING) {
    // A warning (damaged or missing data) still gives every pixel.
    return JpegError(handle.get());
  }
  if (isInk) {
    // Stored ink is inverted: 255 is no ink, so a channel's light is its
    // value scaled by the black channel's.
    for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
      std::uint8_t* p = &image.rgba[i];
      const std::uint8_t black = p[3];
      p[0] = Scale(p[0], black);
      p[1] = Scale(p[1], black);
      p[2] = Scale(p[2], black);
      p[3] = 255;
    }
  }
  return image;
}

Result<Image> DecodeSmall(std::span<const std::byte> bytes) {
  if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    return Status(StatusCode::kUnsupported, "the image file is too large");
  }
  const int size = static_cast<int>(bytes.size());
  int width = 0;
  int height = 0;
  int channels = 0;
  if (stbi_info_from_memory(AsBytes(bytes), size, &width, &height, &channels) == 0) {
    return Corrupt(stbi_failure_reason());
  }
  Image image{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), {}};
  if (Status checked = CheckPixels({image.width, image.height}, bytes.size()); !checked.IsOk()) {
    return checked;
  }
  std::unique_ptr<unsigned char, StbFree> pixels(
      stbi_load_from_memory(AsBytes(bytes), size, &width, &height, &channels, 4));
  if (!pixels) {
    return Corrupt(stbi_failure_reason());
  }
  image.rgba.assign(pixels.get(), pixels.get() + std::size_t{image.width} * image.height * 4);
  return image;
}

// PNG with the fastest setting of the library: no row filter and the
// first compression level, chosen by measuring the colourised textures of
// the sample models (about 5 % larger files than the slowest settings, in
// a fifth of the time or less). Opaque images are written without alpha.
Result<std::vector<std::byte>> EncodePng(Image& image) {
  const std::size_t pixels = std::size_t{image.width} * image.height;
  bool isOpaque = true;
  for (std::size_t i = 0; i < pixels && isOpaque; ++i) {
    isOpaque = image.rgba[4 * i + 3] == 255;
  }
  if (isOpaque) {
    // In place: each pixel moves to where an earlier one was.
    for (std::size_t i = 0; i < pixels; ++i) {
      std::memmove(&image.rgba[3 * i], &image.rgba[4 * i], 3);
    }
    image.rgba.resize(3 * pixels);
  }
  Spng context(spng_ctx_new(SPNG_CTX_ENCODER));
  if (!context) {
    return Status(StatusCode::kFailed, "cannot start the PNG encoder");
  }
  spng_set_option(context.get(), SPNG_ENCODE_TO_BUFFER, 1);
  spng_set_option(context.get(), SPNG_IMG_COMPRESSION_LEVEL, 1);
  spng_set_option(context.get(), SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_NONE);
  spng_ihdr header{};
  header.width = image.width;
  header.height = image.height;
  header.bit_depth = 8;
  header.color_type = isOpaque ? SPNG_COLOR_TYPE_TRUECOLOR : SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  int error = spng_set_ihdr(context.get(), &header);
  if (error == 0) {
    error = spng_encode_image(context.get(), image.rgba.data(), image.rgba.size(), SPNG_FMT_PNG,
                              SPNG_ENCODE_FINALIZE);
  }
  std::size_t length = 0;
  std::unique_ptr<void, MallocFree> buffer(
      error == 0 ? spng_get_png_buffer(context.get(), &length, &error) : nullptr);
  if (error != 0 || !buffer) {
    return Status(StatusCode::kFailed,
                  std::string("cannot encode the image as PNG: ") + spng_strerror(error));
  }
  const auto* begin = static_cast<const std::byte*>(buffer.get());
  return std::vector<std::byte>(begin, begin + length);
}

std::string Mpixels(std::uint64_t pixels) {
  const std::uint64_t tenths = (pixels * 10 + (1 << 19)) >> 20;
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

std::string TextureName(const Material& material) {
  return "texture of \"" + material.name + "\"";
}

}  // namespace

ImageFormat DetectImageFormat(std::span<const std::byte> bytes, std::string_view fileName) {
  if (StartsWith(bytes, {0x89, 'P', 'N', 'G'})) {
    return ImageFormat::kPng;
  }
  if (StartsWith(bytes, {0xFF, 0xD8, 0xFF})) {
    return ImageFormat::kJpeg;
  }
  if (StartsWith(bytes, {'G', 'I', 'F', '8'})) {
    return ImageFormat::kGif;
  }
  if (StartsWith(bytes, {'I', 'I', '*', 0}) || StartsWith(bytes, {'M', 'M', 0, '*'})) {
    return ImageFormat::kTiff;
  }
  if (StartsWith(bytes, {'B', 'M'})) {
    return ImageFormat::kBmp;
  }
  if (LowerExtension(fileName) == "tga") {
    return ImageFormat::kTga;
  }
  return ImageFormat::kUnknown;
}

TextureOutput PlanTextureOutput(const Material& material) {
  TextureOutput plan;
  if (!material.texture) {
    return plan;
  }
  plan.source = DetectImageFormat(material.texture->imageBytes, material.texture->fileName);
  const bool isColorized = material.kind == MaterialKind::kColorized;
  if (plan.source == ImageFormat::kTiff) {
    plan.extension = "tif";
  } else if (plan.source == ImageFormat::kJpeg && !isColorized) {
    plan.extension = "jpg";
  } else {
    plan.isConverted = isColorized || plan.source != ImageFormat::kPng;
    plan.extension = "png";
  }
  return plan;
}

Result<ImageSize> ReadImageSize(std::span<const std::byte> bytes, ImageFormat format) {
  switch (format) {
    case ImageFormat::kPng:
      return ReadPngSize(bytes);
    case ImageFormat::kJpeg: {
      TurboJpeg handle = OpenJpeg();
      if (!handle) {
        return Status(StatusCode::kFailed, "cannot start the JPEG decoder");
      }
      int colorSpace = 0;
      return ReadJpegSize(bytes, handle.get(), &colorSpace);
    }
    case ImageFormat::kTiff:
      return Status(StatusCode::kUnsupported, "TIFF images are not decoded");
    default:
      break;
  }
  if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    return Status(StatusCode::kUnsupported, "the image file is too large");
  }
  int width = 0;
  int height = 0;
  int channels = 0;
  if (stbi_info_from_memory(AsBytes(bytes), static_cast<int>(bytes.size()), &width, &height,
                            &channels) == 0) {
    return Corrupt(stbi_failure_reason());
  }
  return ImageSize{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
}

Result<Image> DecodeImage(std::span<const std::byte> bytes, ImageFormat format) {
  switch (format) {
    case ImageFormat::kPng:
      return DecodePng(bytes);
    case ImageFormat::kJpeg:
      return DecodeJpeg(bytes);
    case ImageFormat::kTiff:
      return Status(StatusCode::kUnsupported, "TIFF images are not decoded");
    default:
      return DecodeSmall(bytes);
  }
}

Status TakeTexturePixels(const Material& material, PixelBudget& budget) {
  if (!material.texture || material.texture->imageBytes.empty()) {
    return Status::Ok();
  }
  const TextureOutput plan = PlanTextureOutput(material);
  if (!plan.isConverted) {
    return Status::Ok();
  }
  auto size = ReadImageSize(material.texture->imageBytes, plan.source);
  if (!size.IsOk()) {
    return Status(size.GetStatus().GetCode(), TextureName(material) + " cannot be decoded (" +
                                                  size.GetStatus().GetMessage() + ")");
  }
  const std::string dimensions =
      std::to_string(size->width) + " x " + std::to_string(size->height) + " pixels";
  const std::uint64_t pixels = std::uint64_t{size->width} * size->height;
  if (pixels > kMaxImagePixels) {
    return Status(StatusCode::kUnsupported,
                  TextureName(material) + " is " + dimensions + ", too large");
  }
  if (Status checked = CheckPixels(*size, material.texture->imageBytes.size()); !checked.IsOk()) {
    return Status(checked.GetCode(),
                  TextureName(material) + " cannot be decoded (" + checked.GetMessage() + ")");
  }
  if (!budget.Take(pixels)) {
    return Status(StatusCode::kUnsupported,
                  TextureName(material) + " is " + dimensions + ", more than the " +
                      Mpixels(budget.GetRemaining()) + " Mpixels left of the " +
                      Mpixels(kModelPixelBudget) + " that one model's textures may decode");
  }
  return Status::Ok();
}

Result<std::vector<std::byte>> EncodeTexture(const Material& material) {
  if (!material.texture || material.texture->imageBytes.empty()) {
    return Status(StatusCode::kNoData, "material \"" + material.name + "\" has no texture image");
  }
  const std::vector<std::byte>& bytes = material.texture->imageBytes;
  const TextureOutput plan = PlanTextureOutput(material);
  if (!plan.isConverted) {
    return bytes;
  }
  auto image = DecodeImage(bytes, plan.source);
  if (!image.IsOk()) {
    return Status(image.GetStatus().GetCode(), TextureName(material) + " cannot be decoded (" +
                                                   image.GetStatus().GetMessage() + ")");
  }
  if (material.kind == MaterialKind::kColorized) {
    Colorize(image->rgba.data(), std::size_t{image->width} * image->height, material);
  }
  auto png = EncodePng(*image);
  if (!png.IsOk()) {
    return Status(png.GetStatus().GetCode(),
                  TextureName(material) + ": " + png.GetStatus().GetMessage());
  }
  return png;
}

}  // namespace skp
