#include "geometry/CVelmarVerticiesTable.h"

namespace Velmar {

CVelmarVerticiesTable* CreateVerticiesTable(CVelmarDocument* document) {
  auto* entity = new CVelmarVerticiesTable();
  entity->AddToDocument(document);
  return entity;
}

}  // namespace Velmar
