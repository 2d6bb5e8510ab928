// Bytes -> the 2021+ container parser -> meshes and texture coordinates,
// through both of its entries: a whole model file (only when its header
// names the 2021+ container; the classic parser has its own target), and a
// bare model.dat record tree.

#include <cstddef>
#include <cstdint>
#include <span>

#include "FuzzMeshes.h"
#include "skpreader/FileHeader.h"
#include "skpreader/ModelChecks.h"
#include "skpreader/ModelReader.h"
#include "skpreader/ModernParser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(data), size);
  // Edges too: reading them adds work and never takes any away.
  const skp::ReadOptions options{.readEdges = true};
  if (auto header = skp::ReadFileHeader(bytes);
      header.IsOk() && header->container == skp::Container::kModern) {
    if (auto model = skp::ReadModel(bytes, options); model.IsOk()) {
      fuzz::MeshAll(*model);
    }
    return 0;
  }
  skp::Model records;
  if (skp::ParseModelRecords(bytes, nullptr, records, options).IsOk() &&
      skp::FinishModel(records).IsOk()) {
    fuzz::MeshAll(records);
  }
  return 0;
}
