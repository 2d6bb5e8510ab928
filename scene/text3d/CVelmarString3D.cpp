#include "scene/text3d/CVelmarString3D.h"

namespace Velmar {

CVelmarString3D* CreateString3D(CVelmarDocument* document) {
  auto* entity = new CVelmarString3D();
  entity->SetNodeKind(1);
  entity->AddToDocument(document);
  return entity;
}

}  // namespace Velmar
