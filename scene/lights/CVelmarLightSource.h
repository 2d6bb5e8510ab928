#pragma once

#include "scene/CVelmarSceneNode.h"

namespace Velmar {

class CVelmarDocument;
class CVelmarLight;

// A scene node that places a light.
class CVelmarLightSource : public CVelmarSceneNode {
 public:
  CVelmarLightSource() : CVelmarSceneNode(HideGeometryMember::kPresent) {}
  int GetType() const override { return kKindLightSource; }
  CVelmarString GetTypeName() const override { return "Light Source"; }

  // The light placed by this node, or null when the reference is unset or names another class.
  CVelmarLight* GetLight() const;

 protected:
  CVelmarID m_light;
};

// Constructs one and adds it to `document` (null: the current document).
CVelmarLightSource* CreateLightSource(CVelmarDocument* document);

}  // namespace Velmar
