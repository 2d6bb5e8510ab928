#include "scene/decals/CVelmarDecal.h"

namespace Velmar {

CVelmarDecal* CreateDecal(CVelmarDocument* document) {
  auto* entity = new CVelmarDecal();
  entity->AddToDocument(document);
  return entity;
}

}  // namespace Velmar
