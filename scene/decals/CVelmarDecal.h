#pragma once

#include "scene/CVelmarEntity.h"

#include <set>
#include <vector>

namespace Velmar {

class CVelmar3DObject;
class CVelmarDocument;

// A picture projected onto 3D objects.
class CVelmarDecal : public CVelmarEntity {
 public:
  int GetType() const override { return kKindDecal; }
  CVelmarString GetTypeName() const override { return "Decal"; }

  // The 3D objects the decal is applied to. Each ignores a null object.
  void AddObject(const CVelmar3DObject* object);
  void RemoveObject(const CVelmar3DObject* object);
  // The objects in ID order; an ID that no longer resolves to a 3D object is left out.
  std::vector<CVelmar3DObject*> GetObjects() const;
  // A new decal in `document` (null: the main document) with this decal's name and ratio and no
  // objects.
  CVelmarDecal* CopyInto(CVelmarDocument* document) const;

 protected:
  std::set<CVelmarID> m_objects;
  double m_ratio = 4.0 / 3.0;
  CVelmarID m_referenceObject;
};

// Constructs one and adds it to `document` (null: the current document).
CVelmarDecal* CreateDecal(CVelmarDocument* document);

}  // namespace Velmar
