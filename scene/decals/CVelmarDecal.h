#pragma once

#include "geometry/CVelmarTexture.h"
#include "scene/CVelmar3DVertex.h"
#include "scene/CVelmarEntity.h"
#include "scene/CVelmarMatrix.h"

#include <set>
#include <vector>

namespace Velmar {

class CVelmar3DObject;
class CVelmarDocument;

// A picture (with an optional mask picture) applied to 3D objects. The decal lists the objects
// that carry it and remembers one of them, the reference object, with its world matrix at the
// time it became the reference.
class CVelmarDecal : public CVelmarEntity {
 public:
  int GetType() const override { return kKindDecal; }
  CVelmarString GetTypeName() const override { return "Decal"; }
  // CopyInto the main document.
  CVelmarDataMembersManager* Clone() const override;
  // From another decal: its name and both textures. Anything else: nothing.
  void CopyFrom(const CVelmarDataMembersManager* other) override;
  // 0 "Name", 1 the picture's "Texture Filename", 2 the mask's file name as "Mask File".
  void* GetDataMember(int index, int& typeCode, CVelmarString& memberName, bool flag) override;
  // Picture, mask, objects, ratio, placement, the two axes, reference matrix, reference object.
  // Unlike other entities, the record has no entity record in front.
  bool Write(CVelmarStream& stream) override;
  bool Read(CVelmarStream& stream) override;

  // Adds `object` (may be null); the first object becomes the reference object and its world
  // matrix the reference matrix.
  void AddObject(const CVelmar3DObject* object);
  // Removes `object` (may be null). When it was the reference object, the first remaining object
  // takes over and the reference matrix moves with it: new world * inverse(old world) * matrix.
  void RemoveObject(const CVelmar3DObject* object);
  // The objects in ID order; an ID that no longer resolves to a 3D object is left out.
  std::vector<CVelmar3DObject*> GetObjects() const;
  // A new decal in `document` (null: the main document) with this decal's name, textures, ratio,
  // placement and axes; no objects and no reference.
  CVelmarDecal* CopyInto(CVelmarDocument* document) const;

  CVelmarTexture& GetImage() { return m_image; }
  CVelmarTexture& GetMask() { return m_mask; }
  double GetRatio() const { return m_ratio; }
  void SetRatio(double ratio) { m_ratio = ratio; }
  const CVelmarMatrix& GetPlacement() const { return m_placement; }
  void SetPlacement(const CVelmarMatrix& placement) { m_placement = placement; }
  const CVelmarMatrix& GetReferenceMatrix() const { return m_referenceMatrix; }
  const CVelmarID& GetReferenceObject() const { return m_referenceObject; }
  const std::set<CVelmarID>& GetObjectIDs() const { return m_objects; }

 private:
  std::set<CVelmarID> m_objects;
  CVelmarTexture m_image;
  CVelmarTexture m_mask;
  double m_ratio = 4.0 / 3.0;
  CVelmarMatrix m_placement;
  CVelmar3DVertex m_axis1{0.0, 0.0, 1.0};
  CVelmar3DVertex m_axis2{1.0, 0.0, 0.0};
  CVelmarMatrix m_referenceMatrix;
  CVelmarID m_referenceObject;
};

// A new decal with the defaults in `document` (null: the current document).
CVelmarDecal* CreateDecal(CVelmarDocument* document);

}  // namespace Velmar
