#include "scene/lights/CVelmarLight.h"

namespace Velmar {

CVelmarLight* CreateLight(CVelmarDocument* document, const CVelmarString& className) {
  // The light data of `className` is attached once the light data classes exist.
  static_cast<void>(className);
  auto* entity = new CVelmarLight();
  entity->AddToDocument(document);
  return entity;
}

}  // namespace Velmar
