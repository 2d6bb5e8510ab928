#pragma once

#include "scene/CVelmarSceneNode.h"

#include <vector>

namespace Velmar {

class CVelmarDecal;
class CVelmarDocument;
class CVelmarGeometry;
class CVelmarMaterial;
class CVelmarTextureCoordinatesTable;
class CVelmarTransform;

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

}  // namespace Velmar
