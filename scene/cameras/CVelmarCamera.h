#pragma once

#include "scene/CVelmarSceneNode.h"

namespace Velmar {

class CVelmarDocument;

// A camera node; it looks along its local -Z axis with +Y up.
class CVelmarCamera : public CVelmarSceneNode {
 public:
  CVelmarCamera() : CVelmarSceneNode(HideGeometryMember::kPresent) {}
  int GetType() const override { return kKindCamera; }
  double GetTargetDistance() const { return m_targetDistance; }

 protected:
  double m_targetDistance = 1.0;
};

// Constructs one and adds it to `document` (null: the current document).
CVelmarCamera* CreateCamera(CVelmarDocument* document);

}  // namespace Velmar
