#include "geometry/CVelmarTextureCoordinatesTable.h"

namespace Velmar {

CVelmarTextureCoordinatesTable* CreateTextureCoordinatesTable(CVelmarDocument* document) {
  auto* entity = new CVelmarTextureCoordinatesTable();
  entity->AddToDocument(document);
  return entity;
}

}  // namespace Velmar
