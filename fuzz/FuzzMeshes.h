#pragma once

// What the import asks of every face of a parsed model: its triangulation and
// the texture coordinates of its points. A corner outside the mesh stops the
// fuzzer, since the import would index past its tables.

#include <cstddef>
#include <cstdint>

#include "skpreader/FaceMesher.h"
#include "skpreader/Model.h"

namespace fuzz {

inline void MeshDefinition(const skp::Model& model, const skp::Definition& definition) {
  for (const skp::Face& face : definition.faces) {
    const skp::FaceMesh mesh = skp::TriangulateFace(definition, face);
    const skp::TextureFrame frame = skp::GetTextureFrame(face.normal);
    for (const skp::Vec3& point : mesh.points) {
      (void)skp::ComputeUV(point, frame, skp::GetPlacement(model, face.frontPlacement), 1.0, 1.0);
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
}

inline void MeshAll(const skp::Model& model) {
  MeshDefinition(model, model.root);
  for (const skp::Definition& definition : model.definitions) {
    MeshDefinition(model, definition);
  }
}

}  // namespace fuzz
