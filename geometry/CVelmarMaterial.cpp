#include "geometry/CVelmarMaterial.h"

namespace Velmar {

CVelmarMaterial* CreateMaterial(CVelmarDocument* document) {
  auto* entity = new CVelmarMaterial();
  entity->AddToDocument(document);
  return entity;
}

}  // namespace Velmar
