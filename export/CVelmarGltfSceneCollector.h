#pragma once

#include "export/CVelmarGltfScene.h"
#include "export/CVelmarGltfWriter.h"

#include <string>
#include <vector>

namespace Velmar {
class CVelmarDocument;
}

namespace Velmar::gltf {

// Fills an empty scene from the document: the root node (named by the options, placed by start
// without its uniform scale, which goes into the lengths), one node per group and component
// instance that is shown, meshes shared by the placements that show the same content, the
// materials and images they use and the current camera. A texture that cannot be used adds a
// line to warnings. Throws WriteError when groups nest too deep.
void CollectScene(Scene& scene, CVelmarDocument* document, const CVelmarMatrix& start,
                  const CVelmarGltfWriter::Options& options, std::vector<std::string>& warnings);

}  // namespace Velmar::gltf
