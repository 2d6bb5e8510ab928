#include "sketchup/CVelmarSketchUpCamera.h"

namespace Velmar {

// TODO(#6): create the camera node once the scene model has cameras.
void CVelmarSketchUpCamera::Import(CVelmarDocument* /*document*/, const View& /*view*/) {}

}  // namespace Velmar
