/*
 * Keeps the set of object IDs a decal is applied to, plus one reference object whose world matrix
 * anchors the decal; AddObject and RemoveObject keep that reference in step with the set. Write
 * and Read stream the two textures, the object IDs as a count followed by each ID, then ratio,
 * placement, axes and the reference, in one fixed order that both must share. Clone and CopyInto
 * build a fresh decal through CreateDecal that carries the appearance but no objects.
 * GetDataMember exposes the entity's member and the two texture file names.
 */
#include "scene/decals/CVelmarDecal.h"

#include "geometry/CVelmar3DObject.h"
#include "scene/CVelmarContext.h"
#include "scene/CVelmarStream.h"

#include <cstdint>

namespace Velmar {

namespace {

// Added to the two texture entries, so a count request reports 3, matching indices 0 to 2 below.
constexpr int kOwnMembers = 1;

// The world matrix of an object as placed, its own transform included. Computing it changes
// nothing, but the scene node offers it only on non-const nodes.
CVelmarMatrix WorldMatrixOf(const CVelmar3DObject* object) {
  return const_cast<CVelmar3DObject*>(object)->GetWorldMatrix(true);
}

}  // namespace

// Passing null makes CopyInto fall back to the main document; the returned decal is already added
// there by CreateDecal.
CVelmarDataMembersManager* CVelmarDecal::Clone() const {
  return CopyInto(nullptr);
}

// The objects, ratio, placement, axes and reference of this decal stay as they were.
void CVelmarDecal::CopyFrom(const CVelmarDataMembersManager* other) {
  if (const auto* decal = dynamic_cast<const CVelmarDecal*>(other)) {
    SetName(decal->GetName());
    m_image = decal->m_image;
    m_mask = decal->m_mask;
  }
}

void* CVelmarDecal::GetDataMember(int index, int& typeCode, CVelmarString& memberName, bool flag) {
  switch (index) {
    case 0:
      return CVelmarEntity::GetDataMember(index, typeCode, memberName, flag);
    case 1:
      return m_image.GetDataMember(0, typeCode, memberName, flag);
    case 2: {
      void* storage = m_mask.GetDataMember(0, typeCode, memberName, flag);
      // The mask is a texture like the picture, so without the rename both entries would carry the
      // texture's own member name.
      memberName = "Mask File";
      return storage;
    }
    case kDataMembersCountRequest:
      SetDataMembersCount(kOwnMembers + 2);
      return nullptr;
    default:
      return nullptr;
  }
}

// Fields are written in set order, so the IDs come out sorted; a failed write returns false at
// once and leaves a partial record in the stream.
bool CVelmarDecal::Write(CVelmarStream& stream) {
  if (!m_image.Write(stream) || !m_mask.Write(stream) ||
      !stream.WriteInt(static_cast<std::int32_t>(m_objects.size()))) {
    return false;
  }
  for (const CVelmarID& object : m_objects) {
    if (!WriteID(stream, object)) {
      return false;
    }
  }
  return stream.WriteDouble(m_ratio) && WriteMatrix(stream, m_placement) &&
         WriteVertex(stream, m_axis1) && WriteVertex(stream, m_axis2) &&
         WriteMatrix(stream, m_referenceMatrix) && WriteID(stream, m_referenceObject);
}

// Read IDs are inserted into the current set without clearing it first, and a count of zero or
// less reads no IDs.
bool CVelmarDecal::Read(CVelmarStream& stream) {
  std::int32_t count = 0;
  if (!m_image.Read(stream) || !m_mask.Read(stream) || !stream.ReadInt(count)) {
    return false;
  }
  for (std::int32_t i = 0; i < count; ++i) {
    CVelmarID object;
    if (!ReadID(stream, object)) {
      return false;
    }
    m_objects.insert(object);
  }
  return stream.ReadDouble(m_ratio) && ReadMatrix(stream, m_placement) &&
         ReadVertex(stream, m_axis1) && ReadVertex(stream, m_axis2) &&
         ReadMatrix(stream, m_referenceMatrix) && ReadID(stream, m_referenceObject);
}

void CVelmarDecal::AddObject(const CVelmar3DObject* object) {
  if (object == nullptr) {
    return;
  }
  // Checked before inserting, so only the first object of an empty decal becomes the reference;
  // re-adding a present ID changes nothing.
  if (m_objects.empty()) {
    m_referenceObject = object->GetID();
    m_referenceMatrix = WorldMatrixOf(object);
  }
  m_objects.insert(object->GetID());
}

void CVelmarDecal::RemoveObject(const CVelmar3DObject* object) {
  // An object that is not in the set, or a null one, leaves everything unchanged.
  if (object == nullptr || m_objects.erase(object->GetID()) == 0) {
    return;
  }
  // When the last object goes, the reference ID and matrix are left as they were.
  if (m_objects.empty() || !(object->GetID() == m_referenceObject)) {
    return;
  }
  // The smallest remaining ID in set order becomes the new reference.
  const CVelmarID& next = *m_objects.begin();
  m_referenceObject = next;
  // The decal keeps its place in the world: the matrix is carried from the old reference
  // object's frame to the new one's. An unresolved successor counts as placed at the origin.
  const auto* successor = next.ResolveAs<CVelmar3DObject>();
  const CVelmarMatrix newWorld = successor != nullptr ? WorldMatrixOf(successor) : CVelmarMatrix();
  // Example: old reference translated by (5,0,0), successor at the origin; the stored matrix is
  // premultiplied by a translation of (-5,0,0). The removed object's pointer is still used for its
  // world matrix.
  m_referenceMatrix = Product(Product(newWorld, Inverse(WorldMatrixOf(object))), m_referenceMatrix);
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

// Resolving null here means CreateDecal always receives a document, the main one when none is
// given.
CVelmarDecal* CVelmarDecal::CopyInto(CVelmarDocument* document) const {
  if (document == nullptr) {
    document = CVelmarContext::Instance().GetMainDocument();
  }
  CVelmarDecal* copy = CreateDecal(document);
  copy->SetName(GetName());
  copy->m_image = m_image;
  copy->m_mask = m_mask;
  copy->m_ratio = m_ratio;
  copy->m_placement = m_placement;
  copy->m_axis1 = m_axis1;
  copy->m_axis2 = m_axis2;
  return copy;
}

// The decal starts with the member defaults (ratio 4/3, axes (0,0,1) and (1,0,0)) and is added to
// `document` before it is returned.
CVelmarDecal* CreateDecal(CVelmarDocument* document) {
  auto* decal = new CVelmarDecal();
  decal->AddToDocument(document);
  return decal;
}

}  // namespace Velmar
