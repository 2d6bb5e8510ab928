#pragma once

#include "export/CVelmarGltfScene.h"
#include "export/CVelmarOutputFile.h"

#include <cstddef>
#include <string_view>

namespace Velmar::gltf {

inline void WriteBytes(CVelmarOutputFile& file, const void* data, std::size_t size) {
  file.Write(std::string_view(static_cast<const char*>(data), size));
}

// Decides where each primitive's data and each embedded image lies in the buffer, and what each
// accessor needs to say (counts, index type, bounds).
// Empty primitives are dropped, and with scene.embedsImages the images follow the geometry.
void LayOut(Scene& scene);

// Writes the buffer's content in the order LayOut placed it. Throws WriteError when an image
// cannot be read or no longer has the size it had.
void WriteBuffer(CVelmarOutputFile& file, const Scene& scene);

}  // namespace Velmar::gltf
