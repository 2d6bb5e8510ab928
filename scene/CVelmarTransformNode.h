#pragma once

#include "scene/CVelmarSceneNode.h"

namespace Velmar {

class CVelmarDocument;

// A grouping node of the scene graph.
class CVelmarTransformNode : public CVelmarSceneNode {
 public:
  CVelmarTransformNode() : CVelmarSceneNode(HideGeometryMember::kAbsent) {}

  int GetType() const override { return kKindTransformNode; }
};

// A new transform node added to `document` (null: the current document).
CVelmarTransformNode* CreateTransformNode(CVelmarDocument* document);

}  // namespace Velmar
