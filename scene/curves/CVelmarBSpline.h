#pragma once

#include "scene/CVelmarSceneNode.h"

namespace Velmar {

class CVelmarDocument;

// A B-spline curve node given by control points.
class CVelmarBSpline : public CVelmarSceneNode {
 public:
  CVelmarBSpline() : CVelmarSceneNode(HideGeometryMember::kPresent) {}
  int GetType() const override { return kKindBSpline; }
  CVelmarString GetTypeName() const override { return "BSPLINE"; }

 protected:
  bool m_flag = false;
};

// Constructs one and adds it to `document` (null: the current document).
CVelmarBSpline* CreateBSpline(CVelmarDocument* document);

}  // namespace Velmar
