#include "geometry/CVelmarImage.h"

#include "scene/CVelmarDocument.h"

namespace Velmar {

CVelmarImage* CreateImage(CVelmarDocument* document) {
  auto* entity = new CVelmarImage();
  entity->AddToDocument(document);
  // The newest image is always its document's default image.
  if (CVelmarDocument* owner = entity->GetDocument()) {
    owner->SetDefaultImage(entity);
  }
  return entity;
}

}  // namespace Velmar
