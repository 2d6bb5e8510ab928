#include "geometry/CVelmar3DObject.h"

#include "geometry/CVelmarGeometry.h"
#include "geometry/CVelmarMaterial.h"
#include "geometry/CVelmarPolygonsTable.h"
#include "geometry/CVelmarTextureCoordinatesTable.h"
#include "geometry/CVelmarVerticiesNormalsTable.h"
#include "geometry/CVelmarVerticiesTable.h"
#include "scene/CVelmarContext.h"
#include "scene/CVelmarDocument.h"
#include "scene/CVelmarMatrix.h"
#include "scene/CVelmarTransform.h"
#include "scene/decals/CVelmarDecal.h"

#include <algorithm>
#include <map>
#include <set>

namespace Velmar {

CVelmar3DObject::CVelmar3DObject() : CVelmarSceneNode(HideGeometryMember::kAbsent) {}

CVelmar3DObject::~CVelmar3DObject() {
  if (CVelmarMaterial* material = GetMaterial()) {
    material->RemoveUser(this);
  }
}

int CVelmar3DObject::GetType() const {
  return kKind3DObject;
}

CVelmarString CVelmar3DObject::GetTypeName() const {
  return "3DGeom";
}

void CVelmar3DObject::SetDeleted(bool deleted) {
  if (deleted == IsDeleted()) {
    return;
  }
  CVelmarSceneNode::SetDeleted(deleted);
  for (CVelmarID* reference : {&m_geometry, &m_material, &m_textureCoordinates, &m_decal,
                               &m_decalTransform, &m_decalTextureCoordinates}) {
    reference->SetInactive(deleted);
  }
}

void CVelmar3DObject::AssignFrom(const CVelmar3DObject* other) {
  SetGeometry(other != nullptr ? other->GetGeometry() : nullptr);
  SetMaterial(other != nullptr ? other->GetMaterial() : nullptr);
  SetName(other != nullptr ? other->GetName() : CVelmarString());
  SetTextureCoordinates(other != nullptr ? other->GetTextureCoordinates() : nullptr);
  SetDecalTransform(other != nullptr ? other->GetDecalTransform() : nullptr);
  SetDecalTextureCoordinates(other != nullptr ? other->GetDecalTextureCoordinates() : nullptr);
  SetDecal(other != nullptr ? other->GetDecal() : nullptr);
}

void CVelmar3DObject::SetGeometry(CVelmarGeometry* geometry) {
  if (CVelmarGeometry* old = GetGeometry()) {
    old->RemoveOwner(this);
  }
  m_geometry = geometry != nullptr ? geometry->GetID() : CVelmarID();
  m_geometry.SetInactive(false);
  if (geometry != nullptr) {
    geometry->AddOwner(this);
  }
}

void CVelmar3DObject::SetMaterial(CVelmarMaterial* material) {
  if (CVelmarMaterial* old = GetMaterial()) {
    old->RemoveUser(this);
  }
  CVelmarID value;
  if (material != nullptr) {
    material->AddUser(this);
    value = material->GetID();
    CVelmarDocument* mainDocument = CVelmarContext::Instance().GetMainDocument();
    CVelmarDocument* ownDocument = GetDocument();
    if (ownDocument != mainDocument && material->GetDocument() == mainDocument) {
      value = material->CopyToDocument(ownDocument)->GetID();
    }
  }
  m_material = value;
  m_material.SetInactive(false);
}

void CVelmar3DObject::SetTextureCoordinates(CVelmarTextureCoordinatesTable* table) {
  CVelmarTextureCoordinatesTable* old = GetTextureCoordinates();
  m_textureCoordinates.SetInactive(true);
  m_textureCoordinates = table != nullptr ? table->GetID() : CVelmarID();
  m_textureCoordinates.SetInactive(false);
  if (old != nullptr) {
    old->RemoveOwner(this);
  }
  if (table != nullptr) {
    table->AddOwner(this);
  }
}

void CVelmar3DObject::SetDecal(CVelmarDecal* decal) {
  CVelmarDecal* old = GetDecal();
  if (old != nullptr && old != decal) {
    for (CVelmar3DObject* object : old->GetObjects()) {
      old->RemoveObject(object);
    }
  }
  if (decal != nullptr) {
    decal->AddObject(this);
    if (m_decalTransform.IsNull()) {
      SetDecalTransform(CreateTransform(GetDocument()));
      SetDecalTextureCoordinates(CreateTextureCoordinatesTable(GetDocument()));
    }
  }
  m_decal = decal != nullptr ? decal->GetID() : CVelmarID();
}

void CVelmar3DObject::SetDecalTransform(CVelmarTransform* transform) {
  m_decalTransform.SetInactive(true);
  m_decalTransform.Reset();
  if (transform != nullptr) {
    m_decalTransform = transform->GetID();
    m_decalTransform.SetInactive(false);
  }
}

void CVelmar3DObject::SetDecalTextureCoordinates(CVelmarTextureCoordinatesTable* table) {
  m_decalTextureCoordinates.SetInactive(true);
  m_decalTextureCoordinates.Reset();
  if (table != nullptr) {
    m_decalTextureCoordinates = table->GetID();
    m_decalTextureCoordinates.SetInactive(false);
  }
}

CVelmarGeometry* CVelmar3DObject::GetGeometry() const {
  return m_geometry.ResolveAs<CVelmarGeometry>();
}

CVelmarMaterial* CVelmar3DObject::GetMaterial() const {
  return m_material.ResolveAs<CVelmarMaterial>();
}

CVelmarTextureCoordinatesTable* CVelmar3DObject::GetTextureCoordinates() const {
  return m_textureCoordinates.ResolveAs<CVelmarTextureCoordinatesTable>();
}

CVelmarDecal* CVelmar3DObject::GetDecal() const {
  return m_decal.ResolveAs<CVelmarDecal>();
}

CVelmarTransform* CVelmar3DObject::GetDecalTransform() const {
  return m_decalTransform.ResolveAs<CVelmarTransform>();
}

CVelmarTextureCoordinatesTable* CVelmar3DObject::GetDecalTextureCoordinates() const {
  return m_decalTextureCoordinates.ResolveAs<CVelmarTextureCoordinatesTable>();
}

CVelmar3DObject* Create3DObject(CVelmarDocument* document) {
  auto* object = new CVelmar3DObject();
  object->AddToDocument(document);
  return object;
}

}  // namespace Velmar
