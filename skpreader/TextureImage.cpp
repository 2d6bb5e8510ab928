#include "skpreader/TextureImage.h"

// stb's implementation lives in this file only.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_WRITE_NO_STDIO
#define STBI_MAX_DIMENSIONS 65536
#define STB_IMAGE_STATIC
#define STB_IMAGE_WRITE_STATIC
#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace skp {
namespace {

constexpr long long kMaxPixels = 64LL * 1024 * 1024;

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
void Colorize(unsigned char* pixels, std::size_t count, const Material& material) {
  double sum[3] = {0.0, 0.0, 0.0};
  for (std::size_t i = 0; i < count; ++i) {
    for (std::size_t c = 0; c < 3; ++c) {
      sum[c] += pixels[4 * i + c];
    }
  }
  const double n = count > 0 ? static_cast<double>(count) : 1.0;
  const Hls mean = ToHls(std::floor(sum[0] / n) / 255.0, std::floor(sum[1] / n) / 255.0,
                         std::floor(sum[2] / n) / 255.0);
  const Hls target = ToHls(material.red / 255.0, material.green / 255.0, material.blue / 255.0);
  const double dl = target.l - mean.l;
  const double ds = (target.h < 0.0 && mean.h >= 0.0) ? -1.0 : target.s - mean.s;
  const double dh = (target.h < 0.0 ? 0.0 : target.h) - (mean.h < 0.0 ? 0.0 : mean.h);
  for (std::size_t i = 0; i < count; ++i) {
    unsigned char* p = pixels + 4 * i;
    Hls hls = ToHls(p[0] / 255.0, p[1] / 255.0, p[2] / 255.0);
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
    p[0] = static_cast<unsigned char>(std::lround(std::clamp(r, 0.0, 1.0) * 255.0));
    p[1] = static_cast<unsigned char>(std::lround(std::clamp(g, 0.0, 1.0) * 255.0));
    p[2] = static_cast<unsigned char>(std::lround(std::clamp(b, 0.0, 1.0) * 255.0));
  }
}

void AppendBytes(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<std::byte>*>(context);
  const auto* begin = static_cast<const std::byte*>(data);
  out->insert(out->end(), begin, begin + size);
}

// The JPEG decoder of the stb version we build with writes past its table
// when a Huffman table (DHT) promises more than the 256 codes the format
// allows, so such files are refused before it sees them. Tables may stand
// before any scan, so every marker segment of the file is checked, skipping
// entropy-coded data (where 0xFF is followed by 0x00 or a restart marker).
bool HasValidHuffmanTables(std::span<const std::byte> bytes) {
  auto at = [&](std::size_t i) { return std::to_integer<unsigned>(bytes[i]); };
  std::size_t i = 2;  // after SOI
  while (i + 1 < bytes.size()) {
    if (at(i) != 0xFF) {
      ++i;  // entropy-coded data
      continue;
    }
    const unsigned marker = at(i + 1);
    if (marker == 0x00 || marker == 0xFF || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01 ||
        marker == 0xD8) {
      ++i;  // stuffing, fill, restart and standalone markers
      continue;
    }
    if (marker == 0xD9) {
      return true;  // EOI
    }
    if (i + 3 >= bytes.size()) {
      return true;  // truncated: the decoder fails on its own
    }
    const std::size_t length = (at(i + 2) << 8) | at(i + 3);
    const std::size_t end = std::min(bytes.size(), i + 2 + length);
    if (marker == 0xC4) {
      // Tables: class and id, 16 counts, then their symbols.
      std::size_t table = i + 4;
      while (table + 17 <= end) {
        std::size_t codes = 0;
        for (std::size_t k = 1; k <= 16; ++k) {
          codes += at(table + k);
        }
        if (codes > 256) {
          return false;
        }
        table += 17 + codes;
      }
    }
    i = std::max(end, i + 2);
  }
  return true;
}

struct StbFree {
  void operator()(unsigned char* pixels) const { stbi_image_free(pixels); }
};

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

Result<std::vector<std::byte>> EncodeTexture(const Material& material) {
  if (!material.texture || material.texture->imageBytes.empty()) {
    return Status(StatusCode::kNoData, "material \"" + material.name + "\" has no texture image");
  }
  const std::vector<std::byte>& bytes = material.texture->imageBytes;
  const TextureOutput plan = PlanTextureOutput(material);
  if (!plan.isConverted) {
    return bytes;
  }
  if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) {
    return Status(StatusCode::kUnsupported, "texture of \"" + material.name + "\" is too large");
  }
  if (plan.source == ImageFormat::kJpeg && !HasValidHuffmanTables(bytes)) {
    return Corrupt("texture of \"" + material.name +
                   "\" cannot be decoded (a Huffman table holds more than 256 codes)");
  }
  const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
  const int size = static_cast<int>(bytes.size());
  int width = 0;
  int height = 0;
  int channels = 0;
  if (stbi_info_from_memory(data, size, &width, &height, &channels) == 0) {
    return Corrupt("texture of \"" + material.name + "\" cannot be decoded (" +
                   stbi_failure_reason() + ")");
  }
  if (width <= 0 || height <= 0 || static_cast<long long>(width) * height > kMaxPixels) {
    return Status(StatusCode::kUnsupported, "texture of \"" + material.name + "\" is " +
                                                std::to_string(width) + " x " +
                                                std::to_string(height) + " pixels, too large");
  }
  std::unique_ptr<unsigned char, StbFree> pixels(
      stbi_load_from_memory(data, size, &width, &height, &channels, 4));
  if (!pixels) {
    return Corrupt("texture of \"" + material.name + "\" cannot be decoded (" +
                   stbi_failure_reason() + ")");
  }
  if (material.kind == MaterialKind::kColorized) {
    Colorize(pixels.get(), static_cast<std::size_t>(width) * static_cast<std::size_t>(height),
             material);
  }
  std::vector<std::byte> png;
  if (stbi_write_png_to_func(&AppendBytes, &png, width, height, 4, pixels.get(), width * 4) == 0) {
    return Status(StatusCode::kFailed, "cannot encode the texture of \"" + material.name + "\"");
  }
  return png;
}

}  // namespace skp
