#pragma once

#include "export/CVelmarGltfScene.h"

namespace Velmar::gltf {

// Finds the image's type, size and transparency; an image of a type that glTF does not take
// is converted to PNG (a CMYK JPEG to a colour one). False when the file cannot be read as an
// image.
bool InspectImage(Scene::Image& image);

}  // namespace Velmar::gltf
