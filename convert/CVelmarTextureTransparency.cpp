#include "convert/CVelmarTextureTransparency.h"

// stb's decoder is compiled into this file only, with its functions kept private to it.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_MAX_DIMENSIONS 65536
#define STB_IMAGE_STATIC
#include <stb_image.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

namespace Velmar {

namespace {

struct ImageDeleter {
  void operator()(stbi_uc* pixels) const { stbi_image_free(pixels); }
};

// The file's bytes; as many as could be read when reading fails, none when it cannot be opened.
// A C stream, so that C++ streams and their locale machinery stay out of the program.
std::vector<unsigned char> ReadFile(const std::string& path) {
  std::vector<unsigned char> bytes;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    return bytes;
  }
  unsigned char buffer[1 << 16];
  for (std::size_t count; (count = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
    bytes.insert(bytes.end(), buffer, buffer + count);
  }
  std::fclose(file);
  return bytes;
}

}  // namespace

bool CVelmarTextureTransparency::HasTransparentPixels(const std::string& path) {
  const std::vector<unsigned char> bytes = ReadFile(path);
  // JPEG has no alpha: its decoding would cost the most and can tell nothing.
  if (bytes.size() < 2 || (bytes[0] == 0xFF && bytes[1] == 0xD8)) {
    return false;
  }
  if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) {
    return false;
  }
  int width = 0;
  int height = 0;
  int channels = 0;
  if (stbi_info_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width, &height,
                            &channels) == 0) {
    return false;
  }
  // Grey and colour images without alpha (a palette with a transparent entry decodes as four
  // channels, so it is looked at).
  if (channels == 1 || channels == 3) {
    const bool isPng = bytes.size() >= 8 && bytes[0] == 0x89 && bytes[1] == 'P';
    if (!isPng) {
      return false;
    }
  }
  const std::unique_ptr<stbi_uc, ImageDeleter> pixels(stbi_load_from_memory(
      bytes.data(), static_cast<int>(bytes.size()), &width, &height, &channels, 4));
  if (pixels == nullptr) {
    return false;
  }
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  for (std::size_t i = 0; i < count; ++i) {
    if (pixels.get()[4 * i + 3] != 255) {
      return true;
    }
  }
  return false;
}

}  // namespace Velmar
