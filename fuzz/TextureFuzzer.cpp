// Bytes -> a material's texture image -> the decision how it is written and
// the conversion to PNG (decoding, colourising and encoding).
// Input: byte 0 chooses the material kind, the colourise kind and the
// recorded file name's extension; bytes 1 to 3 are the colour; the rest is
// the stored image.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "skpreader/Model.h"
#include "skpreader/TextureImage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) {
    return 0;
  }
  static constexpr std::array<const char*, 8> kExtensions = {"png", "jpg", "tga", "bmp",
                                                             "gif", "tif", "TGA", ""};
  const std::uint8_t choice = data[0];
  skp::Material material;
  material.name = "fuzzed";
  material.kind = (choice & 1) != 0 ? skp::MaterialKind::kColorized : skp::MaterialKind::kTextured;
  material.colorizeKind = (choice & 2) != 0 ? skp::ColorizeKind::kTint : skp::ColorizeKind::kShift;
  material.red = data[1];
  material.green = data[2];
  material.blue = data[3];
  skp::Texture texture;
  const char* extension = kExtensions[(choice >> 2) & 7];
  texture.fileName = std::string("image") + (*extension != '\0' ? "." : "") + extension;
  const auto* image = reinterpret_cast<const std::byte*>(data + 4);
  texture.imageBytes.assign(image, image + (size - 4));
  material.texture = std::move(texture);

  const skp::TextureOutput plan = skp::PlanTextureOutput(material);
  skp::PixelBudget budget;
  static_cast<void>(skp::TakeTexturePixels(material, budget));
  auto encoded = skp::EncodeTexture(material);
  if (encoded.IsOk() && plan.isConverted) {
    // What was converted must be a PNG, as the written name says.
    const std::array<std::byte, 4> png = {std::byte{0x89}, std::byte{'P'}, std::byte{'N'},
                                          std::byte{'G'}};
    if (encoded->size() < png.size() || !std::equal(png.begin(), png.end(), encoded->begin())) {
      __builtin_trap();
    }
  }
  return 0;
}
