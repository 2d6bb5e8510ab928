#include "export/CVelmarGltfImages.h"

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STB_IMAGE_WRITE_STATIC
#include <stb_image.h>
#include <stb_image_write.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace Velmar::gltf {

namespace {

// The number of colour components a JPEG file's frame header gives, or 0 when none is found.
// glTF viewers take only grey (1) and colour (3) JPEG images; the printing kind (4, CMYK) has to
// be converted.
int JpegComponents(std::FILE* file) {
  std::fseek(file, 2, SEEK_SET);
  for (;;) {
    int marker = std::fgetc(file);
    while (marker == 0xFF) {
      marker = std::fgetc(file);
    }
    if (marker == EOF) {
      return 0;
    }
    const int high = std::fgetc(file);
    const int low = std::fgetc(file);
    if (high == EOF || low == EOF) {
      return 0;
    }
    const long length = (high << 8) | low;
    const bool isFrame =
        marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (isFrame) {
      unsigned char header[6] = {};
      if (std::fread(header, 1, sizeof(header), file) != sizeof(header)) {
        return 0;
      }
      return header[5];
    }
    if (marker == 0xD9 || marker == 0xDA || length < 2 ||
        std::fseek(file, length - 2, SEEK_CUR) != 0) {
      return 0;
    }
  }
}

void AppendTo(void* context, void* data, int size) {
  auto* bytes = static_cast<std::vector<unsigned char>*>(context);
  const auto* begin = static_cast<const unsigned char*>(data);
  bytes->insert(bytes->end(), begin, begin + size);
}

Transparency TransparencyOf(const unsigned char* pixels, int width, int height) {
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  std::size_t transparent = 0;
  std::size_t partial = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned char alpha = pixels[4 * i + 3];
    transparent += alpha != 255 ? 1 : 0;
    partial += alpha != 255 && alpha != 0 ? 1 : 0;
  }
  if (transparent == 0) {
    return Transparency::kOpaque;
  }
  // Cut-outs (leaves, fences) keep a thin antialiased fringe of partial alpha, which a mask
  // shows well; blending, which makes every viewer sort, is for images that are partly
  // transparent over a real share of their area (glass, gauze).
  return partial * 10 > count ? Transparency::kBlend : Transparency::kMask;
}

}  // namespace

bool InspectImage(Scene::Image& image) {
  std::FILE* file = std::fopen(Utf8(image.source).c_str(), "rb");
  if (file == nullptr) {
    return false;
  }
  unsigned char head[8] = {};
  const std::size_t headSize = std::fread(head, 1, sizeof(head), file);
  static constexpr unsigned char kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (headSize == 8 && std::memcmp(head, kPng, 8) == 0) {
    image.facts.mimeType = "image/png";
  } else if (headSize >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) {
    image.facts.mimeType = "image/jpeg";
  }
  const int components = image.facts.mimeType == "image/jpeg" ? JpegComponents(file) : 0;
  const bool isPrintJpeg =
      image.facts.mimeType == "image/jpeg" && components != 1 && components != 3;
  std::fseek(file, 0, SEEK_SET);
  int width = 0;
  int height = 0;
  int channels = 0;
  bool isReadable = stbi_info_from_file(file, &width, &height, &channels) != 0;
  // Only images that can have alpha, or that have to be converted, are decoded.
  unsigned char* pixels = nullptr;
  const bool converts = image.facts.mimeType.empty() || isPrintJpeg;
  if (isReadable && (channels == 2 || channels == 4 || converts)) {
    std::fseek(file, 0, SEEK_SET);
    pixels = stbi_load_from_file(file, &width, &height, &channels, 4);
    isReadable = pixels != nullptr;
    if (pixels != nullptr && (channels == 2 || channels == 4) && !isPrintJpeg) {
      image.facts.transparency = TransparencyOf(pixels, width, height);
    }
  }
  if (isReadable && converts && pixels != nullptr) {
    if (isPrintJpeg) {
      // Colour JPEG again, at a quality that keeps a texture's detail.
      std::vector<unsigned char> rgb(static_cast<std::size_t>(width) *
                                     static_cast<std::size_t>(height) * 3);
      for (std::size_t i = 0; i < rgb.size() / 3; ++i) {
        std::memcpy(&rgb[3 * i], &pixels[4 * i], 3);
      }
      stbi_write_jpg_to_func(AppendTo, &image.converted, width, height, 3, rgb.data(), 92);
      image.facts.mimeType = "image/jpeg";
    } else {
      stbi_write_png_to_func(AppendTo, &image.converted, width, height, 4, pixels, width * 4);
      image.facts.mimeType = "image/png";
    }
    isReadable = !image.converted.empty();
  }
  stbi_image_free(pixels);
  std::fseek(file, 0, SEEK_END);
  const long size = std::ftell(file);
  std::fclose(file);
  if (!isReadable || size <= 0 || image.facts.mimeType.empty()) {
    return false;
  }
  image.facts.isReadable = true;
  image.size = image.converted.empty() ? static_cast<std::uint64_t>(size) : image.converted.size();
  return true;
}

}  // namespace Velmar::gltf
