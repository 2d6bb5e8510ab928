// The images of the sample models decode to the pixels of the decoder that
// read PNG and JPEG before the packaged libraries did.

#include <gtest/gtest.h>

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_NO_STDIO
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#include <stb_image.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "TestFiles.h"
#include "skpreader/ModelReader.h"
#include "skpreader/TextureImage.h"

namespace {

struct StbFree {
  void operator()(unsigned char* pixels) const { stbi_image_free(pixels); }
};

// JPEG decoders need not agree to the last bit: the format leaves the
// rounding of the inverse transform, of chroma upsampling and of the colour
// conversion to the decoder. Measured over the samples' JPEG textures, the
// libraries differ from the earlier decoder by at most 3 levels in at most
// 7 % of the channel values (mostly 4:2:0 images; 4:4:4 ones by 1 or 2).
constexpr int kMaxJpegDifference = 3;
constexpr double kMaxJpegDifferingShare = 0.10;

// Reading every model is slow under the sanitizers: there the images of
// every tenth model are compared.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kModelStride = 10;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr int kModelStride = 10;
#else
constexpr int kModelStride = 1;
#endif
#else
constexpr int kModelStride = 1;
#endif

TEST(TexturePixels, SampleImagesDecodeAsBefore) {
  const std::filesystem::path folder = skptest::FixturePath("");
  if (!std::filesystem::exists(folder)) {
    GTEST_SKIP() << "no shared fixtures at " << VELMAR_FIXTURES_DIR;
  }
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() == ".skp") {
      files.push_back(entry.path());
    }
  }
  std::sort(files.begin(), files.end());
  std::set<std::size_t> seen;
  int pngs = 0;
  int jpegs = 0;
  int models = 0;
  for (const std::filesystem::path& file : files) {
    if (models++ % kModelStride != 0) {
      continue;
    }
    const std::vector<std::byte> bytes = skptest::ReadBytes(file);
    auto model = skp::ReadModel(bytes);
    if (!model.IsOk()) {
      continue;
    }
    for (const skp::Material& material : model->materials) {
      if (!material.texture || material.texture->imageBytes.empty()) {
        continue;
      }
      const std::vector<std::byte>& image = material.texture->imageBytes;
      const std::string_view text(reinterpret_cast<const char*>(image.data()), image.size());
      if (!seen.insert(std::hash<std::string_view>{}(text)).second) {
        continue;
      }
      const skp::ImageFormat format = skp::DetectImageFormat(image, material.texture->fileName);
      if (format != skp::ImageFormat::kPng && format != skp::ImageFormat::kJpeg) {
        continue;
      }
      SCOPED_TRACE(file.filename().string() + ": " + material.texture->fileName);
      int width = 0;
      int height = 0;
      int channels = 0;
      std::unique_ptr<unsigned char, StbFree> before(
          stbi_load_from_memory(reinterpret_cast<const unsigned char*>(image.data()),
                                static_cast<int>(image.size()), &width, &height, &channels, 4));
      ASSERT_TRUE(before) << stbi_failure_reason();
      auto after = skp::DecodeImage(image, format);
      ASSERT_TRUE(after.IsOk()) << after.GetStatus().GetMessage();
      ASSERT_EQ(after->width, static_cast<std::uint32_t>(width));
      ASSERT_EQ(after->height, static_cast<std::uint32_t>(height));
      const std::size_t count = after->rgba.size();
      ASSERT_EQ(count, std::size_t{after->width} * after->height * 4);
      if (format == skp::ImageFormat::kPng) {
        ++pngs;
        EXPECT_TRUE(std::equal(after->rgba.begin(), after->rgba.end(), before.get()));
        continue;
      }
      ++jpegs;
      int largest = 0;
      std::size_t differing = 0;
      for (std::size_t i = 0; i < count; ++i) {
        const int difference = std::abs(int{after->rgba[i]} - int{before.get()[i]});
        largest = std::max(largest, difference);
        differing += difference != 0 ? 1 : 0;
      }
      EXPECT_LE(largest, kMaxJpegDifference);
      EXPECT_LE(static_cast<double>(differing) / static_cast<double>(count),
                kMaxJpegDifferingShare);
    }
  }
  // The samples hold a few dozen PNG and a few hundred JPEG images.
  EXPECT_GT(pngs, 10 / kModelStride);
  EXPECT_GT(jpegs, 100 / kModelStride);
}

}  // namespace
