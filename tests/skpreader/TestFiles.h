#pragma once

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace skptest {

inline std::filesystem::path FixturePath(const std::string& name) {
  return std::filesystem::path(VELMAR_FIXTURES_DIR) / "skp" / name;
}

inline std::vector<std::byte> ReadBytes(const std::filesystem::path& path) {
  // One read, not a call per byte: sample models are megabytes, and the
  // sanitizer builds pay for every call.
  std::ifstream stream(path, std::ios::binary | std::ios::ate);
  const std::streamoff size = stream ? static_cast<std::streamoff>(stream.tellg()) : 0;
  std::vector<std::byte> bytes(size > 0 ? static_cast<std::size_t>(size) : 0);
  stream.seekg(0);
  stream.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(stream.gcount()));
  return bytes;
}

// A path under the system's temporary folder, named after `stem` with a random suffix, so two
// runs of the suite on one machine never share a folder. Nothing is created.
inline std::filesystem::path UniqueTempPath(const std::string& stem) {
  std::random_device random;
  return std::filesystem::temp_directory_path() / (stem + "_" + std::to_string(random()));
}

}  // namespace skptest
