// Writes the project's sample model, or a generated model of a chosen size
// for measuring the converter: skpsample [--grid QUADS | --nested ROWS] OUT.skp

#include <charconv>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string_view>

#include "tools/skpsample/SampleScene.h"
#include "tools/skpsample/SampleWriter.h"

namespace {

// Turns the command line into one model kind, an optional size and one output path, then builds
// the matching model, serializes it with WriteModel and writes the bytes to that path. Usage
// errors print the help text to stderr and exit with 2, build or write failures exit with 1, and
// help exits with 0.
constexpr const char* kUsage =
    "Usage: skpsample [--grid QUADS | --nested ROWS] OUT.skp\n"
    "\n"
    "Writes a SketchUp 2021 model. Without an option: the project's sample model\n"
    "(a textured box and a component with a hole, placed twice).\n"
    "\n"
    "Options:\n"
    "  --grid QUADS    one container holding QUADS unit squares, each its own\n"
    "                  face: 2 x QUADS triangles (500000 makes 1 M triangles)\n"
    "  --nested ROWS   placed components: ROWS rows of 10 placed cells of 500\n"
    "                  squares, each row with its own definitions: 10 000\n"
    "                  triangles per row (100 makes 1 M triangles)\n"
    "  -h, --help      show this text\n";

// Sizes up to 100 M triangles; a larger request is a typing error.
std::optional<int> ParseCount(std::string_view text, int maximum) {
  int value = 0;
  // The whole text must be consumed, so "12x" and an empty string are rejected, and negatives or
  // values above maximum fail as well.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < 0 || value > maximum) {
    return std::nullopt;
  }
  return value;
}

int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  enum class Kind { kSample, kGrid, kNested };
  Kind kind = Kind::kSample;
  int count = 0;
  const char* output = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--grid" || arg == "--nested") {
      const bool isGrid = arg == "--grid";
      const std::optional<int> value =
          i + 1 < argc ? ParseCount(argv[i + 1], isGrid ? 50'000'000 : 10'000) : std::nullopt;
      // A kind already set rejects a second size option, so "--grid 5 --nested 3" is an error.
      if (kind != Kind::kSample || !value) {
        std::fprintf(stderr, "skpsample: %s needs one whole number (%s)\n", argv[i],
                     isGrid ? "0 to 50000000" : "0 to 10000");
        return Usage();
      }
      kind = isGrid ? Kind::kGrid : Kind::kNested;
      count = *value;
      // Skips the number that was just consumed.
      ++i;
    } else if (arg.size() > 1 && arg[0] == '-') {
      std::fprintf(stderr, "skpsample: unknown option %s\n", argv[i]);
      return Usage();
    } else if (output == nullptr) {
      output = argv[i];
    } else {
      // A second path is an error.
      return Usage();
    }
  }
  if (output == nullptr) {
    return Usage();
  }
  const skp::Model model = kind == Kind::kGrid     ? skpsample::MakeGridModel(count)
                           : kind == Kind::kNested ? skpsample::MakeNestedModel(count)
                                                   : skpsample::MakeSampleModel();
  const std::vector<std::byte> bytes = skpsample::WriteModel(model);
  // WriteModel returns no bytes when the archive cannot be built.
  if (bytes.empty()) {
    std::fprintf(stderr, "skpsample: cannot build the model\n");
    return 1;
  }
  std::ofstream stream(output, std::ios::binary | std::ios::trunc);
  stream.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  // The stream is closed before it is tested, so a failed final flush also counts as a write
  // error.
  stream.close();
  if (!stream) {
    std::fprintf(stderr, "skpsample: cannot write %s\n", output);
    return 1;
  }
  return 0;
}
