// Bytes -> the library's interfaces as the import uses them: open the model
// from memory, walk every entity (meshes, UV mappers, materials, texture
// indices) and write the loaded textures into a folder of this process, which
// is emptied after each input.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "readerapi/SketchUpReaderApi.h"
#include "tests/skpreader/ApiWalk.h"

#if defined(_WIN32)
#include <process.h>
#define VELMAR_PROCESS_ID _getpid()
#else
#include <unistd.h>
#define VELMAR_PROCESS_ID getpid()
#endif

namespace {

const std::filesystem::path& TextureFolder() {
  static const std::filesystem::path folder = [] {
    std::filesystem::path path = std::filesystem::temp_directory_path() /
                                 ("skpreader_walk_fuzz_" + std::to_string(VELMAR_PROCESS_ID));
    std::filesystem::create_directories(path);
    return path;
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::byte> bytes(reinterpret_cast<const std::byte*>(data),
                                     reinterpret_cast<const std::byte*>(data) + size);
  skptest::Ref<skp::api::Model> model(skptest::OpenModelFromMemory(bytes, nullptr));
  if (!model) {
    return 0;
  }
  skptest::Ref<skp::api::TextureWriter> writer;
  if (skptest::GetApplication()->CreateTextureWriter(writer.Out()) != skp::api::Status::kOk) {
    __builtin_trap();
  }
  (void)skptest::Walk(model.Get(), writer.Get());
  const std::u16string folder = TextureFolder().u16string();
  (void)writer->WriteAllTextures(folder.c_str(), 0);
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(TextureFolder(), error)) {
    std::filesystem::remove_all(entry.path(), error);
  }
  return 0;
}
