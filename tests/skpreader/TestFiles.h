#pragma once

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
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

}  // namespace skptest
