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
#include "scene/CVelmarStream.h"
#include "scene/CVelmarTransform.h"
#include "scene/decals/CVelmarDecal.h"

#include <algorithm>
#include <map>
#include <set>

namespace Velmar {

namespace {

// Copies made by ImportReferences, kept for the whole process so that an entity shared by
// several copied objects is copied only once.
std::map<const CVelmarEntity*, CVelmarEntity*>& ImportedCopies(int kind) {
  static std::map<int, std::map<const CVelmarEntity*, CVelmarEntity*>> copies;
  return copies[kind];
}

// Lexicographic order of points, x first.
bool LessPoint(const CVelmar3DVertex& a, const CVelmar3DVertex& b) {
  if (a.GetX() != b.GetX()) {
    return a.GetX() < b.GetX();
  }
  if (a.GetY() != b.GetY()) {
    return a.GetY() < b.GetY();
  }
  return a.GetZ() < b.GetZ();
}

double Dot(const CVelmar3DVertex& a, const CVelmar3DVertex& b) {
  return a.GetX() * b.GetX() + a.GetY() * b.GetY() + a.GetZ() * b.GetZ();
}

CVelmar3DVertex Transformed(const CVelmarMatrix& m, const CVelmar3DVertex& p) {
  CVelmar3DVertex result = p;
  result.TransformPoint(m);
  return result;
}

CVelmar3DVertex Normalized(const CVelmar3DVertex& v) {
  CVelmar3DVertex result = v;
  result.Normalize();
  return result;
}

}  // namespace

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

void CVelmar3DObject::GetBoundingBoxes(std::vector<CVelmarBoundingBox>& boxes, int exclusionMask) {
  if (IsHidden() || IsDeleted()) {
    return;
  }
  CVelmarSceneNode::GetBoundingBoxes(boxes, exclusionMask);
  if ((exclusionMask & kKind3DObject) != 0) {
    return;
  }
  CVelmarGeometry* geometry = GetGeometry();
  if (geometry == nullptr) {
    return;
  }
  CVelmarBoundingBox& bounds = geometry->GetBounds();
  if (!bounds.isValid) {
    geometry->ComputeBounds();
    bounds.isValid = true;
  }
  // A box whose corners coincide (or that no polygon filled) has no extent to add.
  if (LessPoint(bounds.minimum, bounds.maximum)) {
    boxes.push_back(bounds);
  }
}

CVelmarSceneNode* CVelmar3DObject::CreateCopy(CVelmarDocument* document, bool /*deep*/) {
  CVelmar3DObject* copy = Create3DObject(document);
  copy->AssignFrom(this);
  return copy;
}

void CVelmar3DObject::ImportReferences(CVelmarDocument* document, int kindMask) {
  if ((kindMask & kKindMaterial) != 0) {
    if (CVelmarMaterial* material = GetMaterial()) {
      auto& copies = ImportedCopies(kKindMaterial);
      auto found = copies.find(material);
      if (found == copies.end()) {
        found = copies.emplace(material, material->CopyToDocument(document)).first;
      }
      SetMaterial(static_cast<CVelmarMaterial*>(found->second));
    }
  }
  if ((kindMask & kKindGeometry) != 0) {
    if (CVelmarGeometry* geometry = GetGeometry()) {
      auto& copies = ImportedCopies(kKindGeometry);
      auto found = copies.find(geometry);
      if (found == copies.end()) {
        CVelmarDocument* target =
            document != nullptr ? document : CVelmarContext::Instance().GetMainDocument();
        found = copies.emplace(geometry, CreateGeometry(target)).first;
      }
      SetGeometry(static_cast<CVelmarGeometry*>(found->second));
    }
  }
  if ((kindMask & kKindDecal) != 0) {
    if (CVelmarDecal* decal = GetDecal()) {
      auto& copies = ImportedCopies(kKindDecal);
      auto found = copies.find(decal);
      if (found == copies.end()) {
        found = copies.emplace(decal, decal->CopyInto(document)).first;
      }
      CVelmarTransform* transform = GetDecalTransform();
      CVelmarTextureCoordinatesTable* coordinates = GetDecalTextureCoordinates();
      decal->RemoveObject(this);
      m_decal.Reset();
      SetDecal(static_cast<CVelmarDecal*>(found->second));
      SetDecalTransform(transform != nullptr ? transform->CloneInto(document) : nullptr);
      SetDecalTextureCoordinates(
          coordinates != nullptr ? CopyTextureCoordinatesTable(coordinates, document) : nullptr);
    }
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

bool NeedsFlippedNormals(CVelmar3DObject* object) {
  const CVelmarGeometry* geometry = object != nullptr ? object->GetGeometry() : nullptr;
  if (geometry == nullptr) {
    return false;
  }
  const CVelmarVerticiesTable* positions = geometry->GetVerticiesTable();
  const CVelmarVerticiesNormalsTable* normals = geometry->GetNormalsTable();
  const CVelmarPolygonsTable* polygons = geometry->GetPolygonsTable();
  if (positions == nullptr || normals == nullptr || polygons == nullptr ||
      positions->Count() == 0 || normals->Count() == 0 || polygons->PolygonCount() == 0) {
    return false;
  }
  const CVelmarMatrix world = object->GetWorldMatrix(true);
  const CVelmar3DVertex origin = Transformed(world, CVelmar3DVertex());
  CVelmar3DVertex average;
  CVelmar3DVertex face;
  for (unsigned p = 0; p < static_cast<unsigned>(polygons->PolygonCount()); ++p) {
    const auto& indices = polygons->GetPolygon(p)->indices;
    if (indices.size() < 3) {
      continue;
    }
    std::array<CVelmar3DVertex, 3> corners;
    CVelmar3DVertex sum;
    for (std::size_t k = 0; k < 3; ++k) {
      const auto index = static_cast<unsigned>(indices[k]);
      corners[k] = Transformed(world, *positions->Get(index));
      sum = Add(sum, Normalized(Subtract(Transformed(world, *normals->Get(index)), origin)));
    }
    average = Normalized(Scale(1.0 / 3.0, sum));
    face = Normalized(Cross(Subtract(corners[1], corners[0]), Subtract(corners[2], corners[0])));
    // Normalize marks a vector it cannot normalise with length 0.85: a degenerate polygon.
    if (face.Length() >= 0.9) {
      break;
    }
  }
  return Dot(average, face) < 0.0;
}

std::vector<CVelmarVerticiesNormalsTable*> RepairMirroredNormals(CVelmarDocument* document) {
  std::vector<CVelmarVerticiesNormalsTable*> result;
  if (document == nullptr) {
    return result;
  }
  std::vector<CVelmar3DObject*> objects;
  std::vector<CVelmarSceneNode*> roots;
  document->GetRootNodes(roots);
  for (CVelmarSceneNode* root : roots) {
    std::set<CVelmarEntity*> collected;
    root->CollectNodes(collected, kKind3DObject);
    for (CVelmarEntity* entity : collected) {
      if (auto* object = dynamic_cast<CVelmar3DObject*>(entity)) {
        objects.push_back(object);
      }
    }
  }

  struct Group {
    std::vector<CVelmar3DObject*> flipped;
    std::vector<CVelmar3DObject*> plain;
  };
  // Keyed by the table's ID so that the visiting order does not depend on addresses.
  std::map<CVelmarID, std::pair<CVelmarVerticiesNormalsTable*, Group>> groups;
  for (CVelmar3DObject* object : objects) {
    CVelmarGeometry* geometry = object->GetGeometry();
    if (geometry == nullptr) {
      continue;
    }
    geometry->ComputeNormals(false);
    CVelmarVerticiesNormalsTable* table = geometry->GetNormalsTable();
    if (table == nullptr) {
      continue;
    }
    auto& entry = groups[table->GetID()];
    entry.first = table;
    (NeedsFlippedNormals(object) ? entry.second.flipped : entry.second.plain).push_back(object);
  }

  for (auto& [id, entry] : groups) {
    CVelmarVerticiesNormalsTable* table = entry.first;
    Group& group = entry.second;
    if (group.flipped.empty()) {
      continue;
    }
    if (group.plain.empty()) {
      table->Flip();
      result.push_back(table);
      continue;
    }
    CVelmarVerticiesNormalsTable* flippedTable = CreateVerticiesNormalsTable(table->GetDocument());
    for (unsigned i = 0; i < static_cast<unsigned>(table->Count()); ++i) {
      const CVelmarPoint3 normal = table->GetPoint(i);
      flippedTable->Add(normal.x, normal.y, normal.z);
    }
    flippedTable->Flip();
    std::sort(group.flipped.begin(), group.flipped.end());
    std::set<CVelmarGeometry*> treated;
    for (CVelmar3DObject* object : group.flipped) {
      CVelmarGeometry* geometry = object->GetGeometry();
      if (geometry == nullptr || !treated.insert(geometry).second) {
        continue;
      }
      geometry->SetNormalsTable(flippedTable);
      CVelmarGeometry* replacement = nullptr;
      for (CVelmar3DObject* owner : geometry->GetOwners()) {
        if (owner == nullptr ||
            std::binary_search(group.flipped.begin(), group.flipped.end(), owner)) {
          continue;
        }
        if (replacement == nullptr) {
          replacement = CreateGeometry(geometry->GetDocument());
          replacement->SetVerticiesTable(geometry->GetVerticiesTable());
          replacement->SetNormalsTable(table);
          replacement->SetPolygonsTable(geometry->GetPolygonsTable());
        }
        owner->SetGeometry(replacement);
      }
    }
    result.push_back(table);
    result.push_back(flippedTable);
  }
  return result;
}

bool CVelmar3DObject::Write(CVelmarStream& stream) {
  return CVelmarSceneNode::Write(stream) && WriteID(stream, m_geometry) &&
         WriteID(stream, m_material) && WriteID(stream, m_textureCoordinates) &&
         WriteID(stream, m_decal) && WriteID(stream, m_decalTransform) &&
         WriteID(stream, m_decalTextureCoordinates);
}

bool CVelmar3DObject::Read(CVelmarStream& stream) {
  if (!CVelmarSceneNode::Read(stream)) {
    return false;
  }
  for (CVelmarID* reference : {&m_geometry, &m_material, &m_textureCoordinates, &m_decal,
                               &m_decalTransform, &m_decalTextureCoordinates}) {
    if (!ReadID(stream, *reference)) {
      return false;
    }
    reference->SetInactive(false);
  }
  return true;
}

}  // namespace Velmar
