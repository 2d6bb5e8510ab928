#include "scene/curves/CVelmarBSpline.h"

namespace Velmar {

CVelmarBSpline* CreateBSpline(CVelmarDocument* document) {
  auto* entity = new CVelmarBSpline();
  entity->AddToDocument(document);
  return entity;
}

}  // namespace Velmar
