// Bytes -> reader -> meshes and texture coordinates, through both parser
// entries: a whole model file, and a bare model.dat record tree.

#include <cstddef>
#include <cstdint>
#include <span>

#include "skpreader/FaceMesher.h"
#include "skpreader/ModelChecks.h"
#include "skpreader/ModelReader.h"
#include "skpreader/ModernParser.h"

namespace {

void MeshAll(const skp::Model& model) {
  auto meshDefinition = [](const skp::Definition& definition) {
    for (const skp::Face& face : definition.faces) {
      const skp::FaceMesh mesh = skp::TriangulateFace(face);
      const skp::TextureFrame frame = skp::GetTextureFrame(face.normal);
      for (const skp::Vec3& point : mesh.points) {
        (void)skp::ComputeUV(point, frame, face.frontPlacement ? &*face.frontPlacement : nullptr,
                             1.0, 1.0);
      }
      for (const auto& triangle : mesh.triangles) {
        for (std::int32_t corner : triangle) {
          const auto point = static_cast<std::size_t>(corner < 0 ? -corner : corner);
          if (point < 1 || point > mesh.points.size()) {
            __builtin_trap();
          }
        }
      }
    }
  };
  meshDefinition(model.root);
  for (const skp::Definition& definition : model.definitions) {
    meshDefinition(definition);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(data), size);
  if (auto model = skp::ReadModel(bytes); model.IsOk()) {
    MeshAll(*model);
  }
  skp::Model records;
  if (skp::ParseModelRecords(bytes, nullptr, records).IsOk() && skp::FinishModel(records).IsOk()) {
    MeshAll(records);
  }
  return 0;
}
