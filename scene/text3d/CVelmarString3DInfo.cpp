#include "scene/text3d/CVelmarString3DInfo.h"

namespace Velmar {

CVelmarString3DInfo* CreateString3DInfo(CVelmarDocument* document) {
  auto* entity = new CVelmarString3DInfo();
  entity->AddToDocument(document);
  return entity;
}

}  // namespace Velmar
