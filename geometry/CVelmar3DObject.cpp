#include "geometry/CVelmar3DObject.h"

namespace Velmar {

CVelmar3DObject* Create3DObject(CVelmarDocument* document) {
  auto* entity = new CVelmar3DObject();
  entity->AddToDocument(document);
  return entity;
}

}  // namespace Velmar
