#include "geometry/CVelmarVerticiesNormalsTable.h"

namespace Velmar {

CVelmarVerticiesNormalsTable* CreateVerticiesNormalsTable(CVelmarDocument* document) {
  auto* entity = new CVelmarVerticiesNormalsTable();
  entity->AddToDocument(document);
  return entity;
}

}  // namespace Velmar
