#include "geometry/CVelmarGeometry.h"

namespace Velmar {

CVelmarGeometry* CreateGeometry(CVelmarDocument* document) {
  auto* entity = new CVelmarGeometry();
  entity->AddToDocument(document);
  return entity;
}

}  // namespace Velmar
