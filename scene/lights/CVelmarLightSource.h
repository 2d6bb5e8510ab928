#pragma once

#include "scene/CVelmarSceneNode.h"

namespace Velmar {

class CVelmarDocument;

// A scene node that places a light.
class CVelmarLightSource : public CVelmarSceneNode {
 public:
  CVelmarLightSource() : CVelmarSceneNode(HideGeometryMember::kPresent) {}
  int GetType() const override { return kKindLightSource; }
  CVelmarString GetTypeName() const override { return "Light Source"; }

 protected:
  CVelmarID m_light;
};

// Constructs one and adds it to `document` (null: the current document).
CVelmarLightSource* CreateLightSource(CVelmarDocument* document);

}  // namespace Velmar
