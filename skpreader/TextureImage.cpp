#include "skpreader/TextureImage.h"

#include <libdeflate.h>
#include <spng.h>
#include <turbojpeg.h>
#include <zlib.h>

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
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <system_error>
#include <thread>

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

// Runs work(band) for every band in [0, bands) on up to threads threads,
// the calling one included; each band on one thread.
template <typename Work>
void ForEachBand(std::size_t bands, std::size_t threads, const Work& work) {
  std::atomic<std::size_t> next{0};
  auto run = [&] {
    for (std::size_t band = next++; band < bands; band = next++) {
      work(band);
    }
  };
  std::vector<std::thread> helpers;
  for (std::size_t t = 1; t < std::min(threads, bands); ++t) {
    try {
      helpers.emplace_back(run);
    } catch (const std::system_error&) {
      break;  // fewer threads do the same work
    }
  }
  run();
  for (std::thread& helper : helpers) {
    helper.join();
  }
}

// The rows of an image cut into bands of about the same number of rows,
// none smaller than minimumBytes of pixels unless the image is; at most
// most bands.
struct Bands {
  std::size_t count = 1;
  std::uint32_t rowsEach = 0;
  std::uint32_t First(std::size_t band) const {
    return static_cast<std::uint32_t>(band) * rowsEach;
  }
};

Bands CutIntoBands(std::uint32_t rows, std::size_t rowBytes, std::size_t minimumBytes,
                   std::size_t most) {
  const std::size_t minimumRows =
      std::max<std::size_t>(1, minimumBytes / std::max<std::size_t>(1, rowBytes));
  const std::size_t count =
      std::clamp<std::size_t>(rows / minimumRows, 1, std::max<std::size_t>(1, most));
  Bands bands;
  bands.rowsEach = static_cast<std::uint32_t>((rows + count - 1) / count);
  bands.count = bands.rowsEach == 0 ? 1 : (rows + bands.rowsEach - 1) / bands.rowsEach;
  return bands;
}

// Pixels one thread colourises at least: smaller images take one.
constexpr std::size_t kMinColorizeBandPixels = 256 * 1024;

// Colourised materials show a recoloured copy of their image: each pixel's
// hue is replaced (tint) or shifted, and lightness and saturation move by
// the difference between the target colour and the image's mean colour.
// A pixel's new colour depends on its colour alone, and images hold few
// colours, mostly in runs: each colour is worked out once and kept, for
// the next pixel and in a small table of recent colours, one table per
// band of pixels. Pixels are `stride` bytes apart (3 or 4), red first.
void Colorize(std::uint8_t* pixels, std::size_t count, std::size_t stride, const Material& material,
              std::size_t threads) {
  const std::size_t bandCount =
      std::clamp<std::size_t>(count / kMinColorizeBandPixels, 1, std::max<std::size_t>(1, threads));
  const std::size_t perBand = (count + bandCount - 1) / bandCount;
  auto bandRange = [&](std::size_t band) {
    const std::size_t begin = std::min(count, band * perBand);
    return std::pair<std::size_t, std::size_t>(begin, std::min(count, begin + perBand));
  };
  std::vector<std::array<std::uint64_t, 3>> sums(bandCount, {0, 0, 0});
  ForEachBand(bandCount, threads, [&](std::size_t band) {
    const auto [begin, end] = bandRange(band);
    // Locals: stores through a byte pointer could change anything reached
    // through a reference, which would be read again for every pixel.
    const std::uint8_t* p = pixels + stride * begin;
    const std::uint8_t* const last = pixels + stride * end;
    const std::size_t step = stride;
    std::uint64_t red = 0;
    std::uint64_t green = 0;
    std::uint64_t blue = 0;
    for (; p != last; p += step) {
      red += p[0];
      green += p[1];
      blue += p[2];
    }
    sums[band] = {red, green, blue};
  });
  std::uint64_t sum[3] = {0, 0, 0};
  for (const auto& bandSum : sums) {
    for (std::size_t c = 0; c < 3; ++c) {
      sum[c] += bandSum[c];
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
  // The same quotients as dividing each channel by 255, looked up.
  std::array<double, 256> fraction{};
  for (std::size_t value = 0; value < fraction.size(); ++value) {
    fraction[value] = static_cast<double>(value) / 255.0;
  }
  auto recolour = [&](std::uint32_t rgb) {
    Hls hls = ToHls(fraction[rgb & 0xFF], fraction[(rgb >> 8) & 0xFF], fraction[rgb >> 16]);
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
      // Rounded half away from zero, as lround does, without its call: the
      // fraction of a value in [0, 255] is exact.
      const double scaled = std::clamp(value, 0.0, 1.0) * 255.0;
      const auto whole = static_cast<std::uint32_t>(scaled);
      return scaled - whole >= 0.5 ? whole + 1 : whole;
    };
    return channel(r) | (channel(g) << 8) | (channel(b) << 16);
  };
  ForEachBand(bandCount, threads, [&](std::size_t band) {
    // Keys are 24-bit colours, so the empty mark is no colour.
    constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
    struct Slot {
      std::uint32_t key = kEmpty;
      std::uint32_t value = 0;
    };
    const auto [begin, end] = bandRange(band);
    // One slot for every one or two pixels of the band, from 1 k to 128 k (1 MiB): a
    // photograph holds a distinct colour for every few pixels, and a colour pushed out of its
    // slot by another is worked out again when it comes back.
    const unsigned slotBits =
        std::clamp<unsigned>(static_cast<unsigned>(std::bit_width(end - begin)), 11, 18) - 1;
    std::vector<Slot> slots(std::size_t{1} << slotBits);
    std::uint32_t lastKey = kEmpty;
    std::uint32_t lastValue = 0;
    std::uint8_t* const last = pixels + stride * end;
    const std::size_t step = stride;
    for (std::uint8_t* p = pixels + stride * begin; p != last; p += step) {
      const std::uint32_t key = p[0] | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16);
      if (key != lastKey) {
        Slot& slot = slots[(key * 0x9E3779B1u) >> (32 - slotBits)];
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
  });
}

struct TurboJpegFree {
  void operator()(void* handle) const { tjDestroy(handle); }
};
using TurboJpeg = std::unique_ptr<void, TurboJpegFree>;

struct SpngFree {
  void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};
using Spng = std::unique_ptr<spng_ctx, SpngFree>;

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
  Image image{header.width, header.height, 4, {}};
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

// Decodes into red, green, blue and, with withAlpha, an opaque alpha.
Result<Image> DecodeJpeg(std::span<const std::byte> bytes, bool withAlpha) {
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
  // Ink images (CMYK, YCCK) come out as ink and are turned into light
  // below. The accurate transform is the one whose pixels are nearest to
  // those of the decoder this one replaced; a progressive image may have
  // at most 500 scans, which bounds the work a small file can ask for.
  const bool isInk = colorSpace == TJCS_CMYK || colorSpace == TJCS_YCCK;
  const std::size_t decodedChannels = isInk || withAlpha ? 4 : 3;
  Image image{size->width, size->height, withAlpha ? 4U : 3U, {}};
  image.rgba.resize(std::size_t{image.width} * image.height * decodedChannels);
  const int pixelFormat = isInk ? TJPF_CMYK : (withAlpha ? TJPF_RGBA : TJPF_RGB);
  if (tjDecompress2(handle.get(), AsBytes(bytes), static_cast<unsigned long>(bytes.size()),
                    image.rgba.data(), static_cast<int>(image.width),
                    static_cast<int>(image.width * decodedChannels), static_cast<int>(image.height),
                    pixelFormat, TJFLAG_ACCURATEDCT | TJFLAG_LIMITSCANS) != 0 &&
      tjGetErrorCode(handle.get()) != TJERR_WARNING) {
    // A warning (damaged or missing data) still gives every pixel.
    return JpegError(handle.get());
  }
  if (isInk) {
    // Stored ink is inverted: 255 is no ink, so a channel's light is its
    // value scaled by the black channel's. Without alpha the pixels close
    // up in place: each moves to where an earlier one was.
    const std::size_t pixels = std::size_t{image.width} * image.height;
    for (std::size_t i = 0; i < pixels; ++i) {
      const std::uint8_t* in = &image.rgba[4 * i];
      std::uint8_t* out = &image.rgba[image.channels * i];
      const std::uint8_t black = in[3];
      const std::uint8_t r = Scale(in[0], black);
      const std::uint8_t g = Scale(in[1], black);
      const std::uint8_t b = Scale(in[2], black);
      out[0] = r;
      out[1] = g;
      out[2] = b;
      if (withAlpha) {
        out[3] = 255;
      }
    }
    image.rgba.resize(pixels * image.channels);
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
  Image image{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), 4, {}};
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

void PutBigEndian(std::vector<std::byte>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    out.push_back(static_cast<std::byte>((value >> shift) & 0xFF));
  }
}

// Bytes of rows one deflate stream takes at least (smaller images are one),
// and the most streams an image is cut into. The cut depends on the image
// alone, so the file does not depend on the threads that wrote it.
constexpr std::size_t kMinDeflateBandBytes = 128 * 1024;
constexpr std::size_t kMaxDeflateBands = 8;
// Bytes of filtered rows handed to deflate at once (or one row, if longer).
constexpr std::size_t kDeflateChunkBytes = 64 * 1024;

// One band of rows, compressed on its own: a deflate stream that starts
// with no history and ends on a byte boundary, so the bands joined in order
// are one stream. The band carries the Adler-32 of its filtered rows and
// the CRC-32 of what it compressed to.
struct DeflatedBand {
  std::vector<std::byte> data;
  uLong adler = 0;
  uLong crc = 0;
  std::size_t inputBytes = 0;
  int error = Z_OK;
};

void DeflateBand(const std::uint8_t* rows, std::size_t rowBytes, std::uint32_t rowCount,
                 bool isLast, DeflatedBand& band) {
  z_stream stream{};
  // Level 1 without row filters: the fastest setting, chosen by measuring
  // the colourised textures of the sample models (about 5 % larger files
  // than the slowest settings, in a fifth of the time or less). Raw
  // deflate: the zlib header and checksum wrap the joined bands.
  band.error = deflateInit2(&stream, 1, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  if (band.error != Z_OK) {
    return;
  }
  band.inputBytes = std::size_t{rowCount} * (rowBytes + 1);
  band.data.resize(deflateBound(&stream, static_cast<uLong>(band.inputBytes)) + 64);
  stream.next_out = reinterpret_cast<Bytef*>(band.data.data());
  stream.avail_out = static_cast<uInt>(band.data.size());
  band.adler = adler32(0L, Z_NULL, 0);
  auto feed = [&](const Bytef* input, std::size_t size, int flush) {
    stream.next_in = const_cast<Bytef*>(input);
    stream.avail_in = static_cast<uInt>(size);
    for (;;) {
      if (stream.avail_out == 0) {
        const std::size_t used = band.data.size();
        band.data.resize(used + used / 2 + 4096);
        stream.next_out = reinterpret_cast<Bytef*>(band.data.data() + used);
        stream.avail_out = static_cast<uInt>(band.data.size() - used);
      }
      const int result = deflate(&stream, flush);
      if (result == Z_STREAM_END) {
        return true;
      }
      if (result != Z_OK && result != Z_BUF_ERROR) {
        band.error = result;
        return false;
      }
      // Done when the input is in and, for a flush, all of it is out.
      if (stream.avail_in == 0 && (flush == Z_NO_FLUSH || stream.avail_out != 0)) {
        return true;
      }
    }
  };
  // Rows go to deflate with their filter bytes, a run of whole rows at a
  // time: a call per row costs more than the compression of a short one.
  const std::size_t lineBytes = rowBytes + 1;
  const std::size_t rowsEach = std::max<std::size_t>(1, kDeflateChunkBytes / lineBytes);
  std::vector<Bytef> chunk(std::min<std::size_t>(rowsEach, rowCount) * lineBytes);
  for (std::uint32_t row = 0; row < rowCount && band.error == Z_OK;) {
    const auto count = static_cast<std::uint32_t>(std::min<std::size_t>(rowsEach, rowCount - row));
    for (std::uint32_t k = 0; k < count; ++k) {
      Bytef* line = chunk.data() + k * lineBytes;
      line[0] = 0;  // no filter
      std::memcpy(line + 1, rows + std::size_t{row + k} * rowBytes, rowBytes);
    }
    row += count;
    const std::size_t size = std::size_t{count} * lineBytes;
    band.adler = adler32_z(band.adler, chunk.data(), size);
    const bool isFinal = row == rowCount;
    if (!feed(chunk.data(), size, isFinal ? (isLast ? Z_FINISH : Z_SYNC_FLUSH) : Z_NO_FLUSH)) {
      break;
    }
  }
  band.data.resize(band.data.size() - stream.avail_out);
  deflateEnd(&stream);
  band.crc = crc32_z(0L, reinterpret_cast<const Bytef*>(band.data.data()), band.data.size());
}

// Filtered rows up to this size are deflated by libdeflate in one call, on
// one thread: on the colourised textures of the sample models it takes a
// third to a half of zlib's time at the fastest level of each. Larger
// images are deflated by zlib in bands side by side (above), which
// libdeflate, writing only whole streams, cannot join.
constexpr std::size_t kMaxWholeDeflateBytes = 1024 * 1024;

struct CompressorFree {
  void operator()(libdeflate_compressor* compressor) const {
    libdeflate_free_compressor(compressor);
  }
};

void DeflateWhole(const std::uint8_t* rows, std::size_t rowBytes, std::uint32_t rowCount,
                  DeflatedBand& band) {
  const std::size_t lineBytes = rowBytes + 1;
  band.inputBytes = std::size_t{rowCount} * lineBytes;
  std::vector<std::uint8_t> lines(band.inputBytes);
  for (std::uint32_t row = 0; row < rowCount; ++row) {
    std::uint8_t* line = lines.data() + row * lineBytes;
    line[0] = 0;  // no filter
    std::memcpy(line + 1, rows + std::size_t{row} * rowBytes, rowBytes);
  }
  // Level 1: the fastest; its files are a little larger than zlib's.
  const std::unique_ptr<libdeflate_compressor, CompressorFree> compressor(
      libdeflate_alloc_compressor(1));
  if (!compressor) {
    band.error = Z_MEM_ERROR;
    return;
  }
  band.data.resize(libdeflate_deflate_compress_bound(compressor.get(), lines.size()));
  const std::size_t size = libdeflate_deflate_compress(compressor.get(), lines.data(), lines.size(),
                                                       band.data.data(), band.data.size());
  if (size == 0) {
    band.error = Z_BUF_ERROR;
    return;
  }
  band.data.resize(size);
  band.adler = adler32_z(adler32(0L, Z_NULL, 0), lines.data(), lines.size());
  band.crc = crc32_z(0L, reinterpret_cast<const Bytef*>(band.data.data()), band.data.size());
}

// A PNG of 8-bit RGB or RGBA pixels without row filters, its image data
// deflated whole when small, else in bands side by side on up to threads
// threads, one IDAT chunk per band. Opaque images are written without
// alpha.
Result<std::vector<std::byte>> EncodePng(Image& image, std::size_t threads) {
  const std::size_t pixels = std::size_t{image.width} * image.height;
  if (image.channels == 4) {
    bool isOpaque = true;
    for (std::size_t i = 0; i < pixels && isOpaque; ++i) {
      isOpaque = image.rgba[4 * i + 3] == 255;
    }
    if (isOpaque) {
      // In place: each pixel moves to where an earlier one was.
      std::uint8_t* data = image.rgba.data();
      for (std::size_t i = 0; i < pixels; ++i) {
        data[3 * i] = data[4 * i];
        data[3 * i + 1] = data[4 * i + 1];
        data[3 * i + 2] = data[4 * i + 2];
      }
      image.rgba.resize(3 * pixels);
      image.channels = 3;
    }
  }
  const std::size_t rowBytes = std::size_t{image.width} * image.channels;
  const Bands bands =
      CutIntoBands(image.height, rowBytes + 1, kMinDeflateBandBytes, kMaxDeflateBands);
  std::vector<DeflatedBand> deflated;
  if (std::size_t{image.height} * (rowBytes + 1) <= kMaxWholeDeflateBytes) {
    // One stream, whatever the cut into bands would have been: a band left
    // empty would still be joined into the checksum and written as a chunk.
    deflated.resize(1);
    DeflateWhole(image.rgba.data(), rowBytes, image.height, deflated[0]);
  } else {
    deflated.resize(bands.count);
    ForEachBand(bands.count, threads, [&](std::size_t band) {
      const std::uint32_t first = bands.First(band);
      const std::uint32_t rows = std::min(image.height - first, bands.rowsEach);
      DeflateBand(image.rgba.data() + first * rowBytes, rowBytes, rows, band + 1 == bands.count,
                  deflated[band]);
    });
  }
  std::size_t total = 8 + 25 + 12;
  uLong adler = adler32(0L, Z_NULL, 0);
  for (const DeflatedBand& band : deflated) {
    if (band.error != Z_OK) {
      return Status(StatusCode::kFailed,
                    std::string("cannot encode the image as PNG: deflate: ") +
                        (band.error == Z_MEM_ERROR ? "out of memory" : "failed"));
    }
    adler = adler32_combine(adler, band.adler, static_cast<z_off_t>(band.inputBytes));
    total += 12 + band.data.size();
  }
  total += 2 + 4;
  std::vector<std::byte> out;
  out.reserve(total);
  for (int value : {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A}) {
    out.push_back(static_cast<std::byte>(value));
  }
  // A chunk: length, type, data and the CRC-32 of type and data.
  auto chunkCrc = [&](std::size_t typeAt) {
    return crc32_z(0L, reinterpret_cast<const Bytef*>(out.data() + typeAt), out.size() - typeAt);
  };
  PutBigEndian(out, 13);
  const std::size_t headerAt = out.size();
  for (char c : std::string_view("IHDR")) {
    out.push_back(static_cast<std::byte>(c));
  }
  PutBigEndian(out, image.width);
  PutBigEndian(out, image.height);
  for (int value : {8, image.channels == 4 ? 6 : 2, 0, 0, 0}) {
    out.push_back(static_cast<std::byte>(value));
  }
  PutBigEndian(out, static_cast<std::uint32_t>(chunkCrc(headerAt)));
  for (std::size_t b = 0; b < deflated.size(); ++b) {
    const DeflatedBand& band = deflated[b];
    const bool isFirst = b == 0;
    const bool isLast = b + 1 == deflated.size();
    PutBigEndian(
        out, static_cast<std::uint32_t>(band.data.size() + (isFirst ? 2 : 0) + (isLast ? 4 : 0)));
    const std::size_t typeAt = out.size();
    for (char c : std::string_view("IDAT")) {
      out.push_back(static_cast<std::byte>(c));
    }
    if (isFirst) {
      // Deflate with a 32 KiB window, the fastest level's mark.
      out.push_back(std::byte{0x78});
      out.push_back(std::byte{0x01});
    }
    uLong crc = chunkCrc(typeAt);
    crc = crc32_combine(crc, band.crc, static_cast<z_off_t>(band.data.size()));
    out.insert(out.end(), band.data.begin(), band.data.end());
    if (isLast) {
      const std::size_t adlerAt = out.size();
      PutBigEndian(out, static_cast<std::uint32_t>(adler));
      crc = crc32_z(crc, reinterpret_cast<const Bytef*>(out.data() + adlerAt), 4);
    }
    PutBigEndian(out, static_cast<std::uint32_t>(crc));
  }
  PutBigEndian(out, 0);
  const std::size_t endAt = out.size();
  for (char c : std::string_view("IEND")) {
    out.push_back(static_cast<std::byte>(c));
  }
  PutBigEndian(out, static_cast<std::uint32_t>(chunkCrc(endAt)));
  return out;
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
      return DecodeJpeg(bytes, true);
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

Result<std::vector<std::byte>> EncodeTexture(const Material& material, std::size_t threads) {
  if (!material.texture || material.texture->imageBytes.empty()) {
    return Status(StatusCode::kNoData, "material \"" + material.name + "\" has no texture image");
  }
  const std::vector<std::byte>& bytes = material.texture->imageBytes;
  const TextureOutput plan = PlanTextureOutput(material);
  if (!plan.isConverted) {
    return bytes;
  }
  threads = std::max<std::size_t>(1, threads);
  // JPEG has no alpha: its pixels are decoded without it.
  auto image = plan.source == ImageFormat::kJpeg ? DecodeJpeg(bytes, false)
                                                 : DecodeImage(bytes, plan.source);
  if (!image.IsOk()) {
    return Status(image.GetStatus().GetCode(), TextureName(material) + " cannot be decoded (" +
                                                   image.GetStatus().GetMessage() + ")");
  }
  if (material.kind == MaterialKind::kColorized) {
    Colorize(image->rgba.data(), std::size_t{image->width} * image->height, image->channels,
             material, threads);
  }
  auto png = EncodePng(*image, threads);
  if (!png.IsOk()) {
    return Status(png.GetStatus().GetCode(),
                  TextureName(material) + ": " + png.GetStatus().GetMessage());
  }
  return png;
}

bool IsSameConversion(const Material& a, const Material& b) {
  if (!a.texture || !b.texture || a.kind != b.kind) {
    return false;
  }
  const TextureOutput plan = PlanTextureOutput(a);
  if (!plan.isConverted || plan.source != PlanTextureOutput(b).source) {
    return false;
  }
  const bool isColorized = a.kind == MaterialKind::kColorized;
  if (isColorized && (a.colorizeKind != b.colorizeKind || a.red != b.red || a.green != b.green ||
                      a.blue != b.blue)) {
    return false;
  }
  return a.texture->imageBytes == b.texture->imageBytes;
}

}  // namespace skp
