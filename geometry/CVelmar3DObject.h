#pragma once

#include "scene/CVelmarBoundingBox.h"
#include "scene/CVelmarSceneNode.h"

#include <vector>

namespace Velmar {

class CVelmarDecal;
class CVelmarDocument;
class CVelmarGeometry;
class CVelmarMaterial;
class CVelmarTextureCoordinatesTable;
class CVelmarTransform;
class CVelmarVerticiesNormalsTable;

// A scene node that shows one geometry with one material (kind 1). Its texture-coordinate table
// is index-parallel to the geometry's position table. All links are IDs; the object owns none
// of the entities it names.
class CVelmar3DObject : public CVelmarSceneNode {
 public:
  CVelmar3DObject();
  // Leaves the material's users; the geometry and texture-coordinate owners are not updated.
  ~CVelmar3DObject() override;

  int GetType() const override;
  // "3DGeom".
  CVelmarString GetTypeName() const override;
  // A change of the deleted state also deactivates (or reactivates) the six references.
  void SetDeleted(bool deleted) override;
  // Scene node record, then the geometry, material, texture-coordinate, decal, decal-transform
  // and decal-texture-coordinate references; reading leaves them unresolved and active.
  bool Write(CVelmarStream& stream) override;
  bool Read(CVelmarStream& stream) override;
  // Nothing for a hidden or deleted object; otherwise the children's boxes and, unless the mask
  // has bit 1, the box of the geometry's used positions (computed once and cached).
  void GetBoundingBoxes(std::vector<CVelmarBoundingBox>& boxes, int exclusionMask) override;
  // A new 3D object in the document with this object's name and references.
  CVelmarSceneNode* CreateCopy(CVelmarDocument* document, bool deep) override;
  // Points the material, geometry and decal at copies in the document (kinds 4, 8, 4096 of the
  // mask); each source entity is copied once per process.
  void ImportReferences(CVelmarDocument* document, int kindMask) override;
  // Takes over the references and the name of `other` (which may be null: then everything is
  // cleared).
  virtual void AssignFrom(const CVelmar3DObject* other);

  // Each setter accepts null and keeps the back-links of the entities it names.
  void SetGeometry(CVelmarGeometry* geometry);
  // A material of the main document set on an object of another document is replaced by a copy
  // made in the object's document.
  void SetMaterial(CVelmarMaterial* material);
  void SetTextureCoordinates(CVelmarTextureCoordinatesTable* table);
  // Setting a decal gives the object a decal transform and decal texture coordinates when it
  // has none.
  void SetDecal(CVelmarDecal* decal);
  void SetDecalTransform(CVelmarTransform* transform);
  void SetDecalTextureCoordinates(CVelmarTextureCoordinatesTable* table);

  // Null when unset or when the reference names an entity of another class.
  CVelmarGeometry* GetGeometry() const;
  CVelmarMaterial* GetMaterial() const;
  CVelmarTextureCoordinatesTable* GetTextureCoordinates() const;
  CVelmarDecal* GetDecal() const;
  CVelmarTransform* GetDecalTransform() const;
  CVelmarTextureCoordinatesTable* GetDecalTextureCoordinates() const;

 private:
  CVelmarID m_geometry;
  CVelmarID m_material;
  CVelmarID m_textureCoordinates;
  CVelmarID m_decal;
  CVelmarID m_decalTransform;
  CVelmarID m_decalTextureCoordinates;
};

// A new 3D object without references added to the document (null: the current document).
CVelmar3DObject* Create3DObject(CVelmarDocument* document);

// Whether the object's normals point against its faces as placed in the world (the object's
// world matrix mirrors it). Decided by the first polygon that is not degenerate. False for an
// object without geometry or with an empty position, normal or polygon table.
bool NeedsFlippedNormals(CVelmar3DObject* object);

// Makes the normals of every 3D object of the document point the right way as placed:
// normal tables used only by mirrored objects are flipped in place; a table shared by mirrored
// and unmirrored objects is copied and flipped for the mirrored ones, and the unmirrored ones
// get new geometries that keep the original table. Returns the normal tables changed or
// created.
std::vector<CVelmarVerticiesNormalsTable*> RepairMirroredNormals(CVelmarDocument* document);

}  // namespace Velmar
