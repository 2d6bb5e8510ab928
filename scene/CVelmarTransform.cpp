#include "scene/CVelmarTransform.h"

namespace Velmar {

CVelmarTransform* CreateTransform(CVelmarDocument* document) {
  auto* transform = new CVelmarTransform();
  transform->AddToDocument(document);
  return transform;
}

}  // namespace Velmar
