#include "scene/cameras/CVelmarCamera.h"

#include "scene/CVelmarDocument.h"

namespace Velmar {

CVelmarCamera* CreateCamera(CVelmarDocument* document) {
  auto* entity = new CVelmarCamera();
  entity->AddToDocument(document);
  // Every new camera becomes the current camera of its document.
  if (CVelmarDocument* owner = entity->GetDocument()) {
    owner->SetCurrentCamera(entity);
  }
  return entity;
}

}  // namespace Velmar
