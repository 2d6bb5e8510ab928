#include "scene/text3d/CVelmarChar3D.h"

namespace Velmar {

CVelmarChar3D* CreateChar3D(CVelmarDocument* document) {
  auto* entity = new CVelmarChar3D();
  entity->AddToDocument(document);
  return entity;
}

}  // namespace Velmar
