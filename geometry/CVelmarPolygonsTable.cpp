#include "geometry/CVelmarPolygonsTable.h"

namespace Velmar {

CVelmarPolygonsTable* CreatePolygonsTable(CVelmarDocument* document) {
  auto* entity = new CVelmarPolygonsTable();
  entity->AddToDocument(document);
  return entity;
}

}  // namespace Velmar
