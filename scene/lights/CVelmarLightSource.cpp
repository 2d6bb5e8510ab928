#include "scene/lights/CVelmarLightSource.h"

#include "scene/lights/CVelmarLight.h"

namespace Velmar {

CVelmarLight* CVelmarLightSource::GetLight() const {
  return m_light.ResolveAs<CVelmarLight>();
}

CVelmarLightSource* CreateLightSource(CVelmarDocument* document) {
  auto* entity = new CVelmarLightSource();
  entity->AddToDocument(document);
  return entity;
}

}  // namespace Velmar
