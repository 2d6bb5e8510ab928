#include "scene/lights/CVelmarLightSource.h"

namespace Velmar {

CVelmarLightSource* CreateLightSource(CVelmarDocument* document) {
  auto* entity = new CVelmarLightSource();
  entity->AddToDocument(document);
  return entity;
}

}  // namespace Velmar
