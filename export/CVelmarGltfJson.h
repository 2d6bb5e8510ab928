#pragma once

#include "export/CVelmarGltfScene.h"
#include "export/CVelmarGltfWriter.h"

#include <string>

namespace Velmar::gltf {

// The glTF JSON of a laid-out scene, compact, with the members of every object in name order.
// bufferUri names the .bin file of a .gltf; empty for a .glb, whose buffer follows the JSON.
// Names that are no UTF-8 have their bad bytes replaced.
std::string MakeDocumentText(const Scene& scene, const CVelmarGltfWriter::Options& options,
                             const std::string& bufferUri);

}  // namespace Velmar::gltf
