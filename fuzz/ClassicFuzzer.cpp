// Bytes -> the classic container parser (SketchUp 3 to 2020) -> the model
// checks -> meshes and texture coordinates.

#include <cstddef>
#include <cstdint>
#include <span>

#include "FuzzMeshes.h"
#include "skpreader/ClassicParser.h"
#include "skpreader/FileHeader.h"
#include "skpreader/ModelChecks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(data), size);
  auto header = skp::ReadFileHeader(bytes);
  if (!header.IsOk() || header->container != skp::Container::kClassic) {
    return 0;
  }
  // Edges too: reading them adds work and never takes any away.
  auto model = skp::ParseClassic(bytes, *header, {.readEdges = true});
  if (model.IsOk() && skp::FinishModel(*model).IsOk()) {
    fuzz::MeshAll(*model);
  }
  return 0;
}
