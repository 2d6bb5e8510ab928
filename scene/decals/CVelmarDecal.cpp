#include "scene/decals/CVelmarDecal.h"

#include "geometry/CVelmar3DObject.h"
#include "scene/CVelmarContext.h"

namespace Velmar {

void CVelmarDecal::AddObject(const CVelmar3DObject* object) {
  if (object != nullptr) {
    m_objects.insert(object->GetID());
  }
}

void CVelmarDecal::RemoveObject(const CVelmar3DObject* object) {
  if (object != nullptr) {
    m_objects.erase(object->GetID());
  }
}

std::vector<CVelmar3DObject*> CVelmarDecal::GetObjects() const {
  std::vector<CVelmar3DObject*> objects;
  for (const CVelmarID& id : m_objects) {
    if (auto* object = id.ResolveAs<CVelmar3DObject>()) {
      objects.push_back(object);
    }
  }
  return objects;
}

CVelmarDecal* CVelmarDecal::CopyInto(CVelmarDocument* document) const {
  if (document == nullptr) {
    document = CVelmarContext::Instance().GetMainDocument();
  }
  CVelmarDecal* copy = CreateDecal(document);
  copy->SetName(GetName());
  copy->m_ratio = m_ratio;
  return copy;
}

CVelmarDecal* CreateDecal(CVelmarDocument* document) {
  auto* entity = new CVelmarDecal();
  entity->AddToDocument(document);
  return entity;
}

}  // namespace Velmar
