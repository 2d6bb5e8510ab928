#pragma once

#include "scene/CVelmarSceneNode.h"

namespace Velmar {

class CVelmarDocument;

// A scene node that shows a geometry with one material and texture coordinates.
class CVelmar3DObject : public CVelmarSceneNode {
 public:
  CVelmar3DObject() : CVelmarSceneNode(HideGeometryMember::kAbsent) {}
  int GetType() const override { return kKind3DObject; }
  CVelmarString GetTypeName() const override { return "3DGeom"; }

 protected:
  CVelmarID m_geometry;
  CVelmarID m_material;
  CVelmarID m_textureCoordinates;
  CVelmarID m_decal;
  CVelmarID m_decalTransform;
  CVelmarID m_decalTextureCoordinates;
};

// Constructs one and adds it to `document` (null: the current document).
CVelmar3DObject* Create3DObject(CVelmarDocument* document);

}  // namespace Velmar
