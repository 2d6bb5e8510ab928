#pragma once

#include "scene/CVelmarSceneNode.h"

namespace Velmar {

class CVelmarDocument;

// A grouping node of the scene graph.
class CVelmarTransformNode : public CVelmarSceneNode {
 public:
  CVelmarTransformNode() : CVelmarSceneNode(HideGeometryMember::kAbsent) {}

  int GetType() const override { return kKindTransformNode; }
  // A new transform node in `document` with this node's name.
  CVelmarSceneNode* CreateCopy(CVelmarDocument* document, bool deep) override;
};

// A new transform node added to `document` (null: the current document).
CVelmarTransformNode* CreateTransformNode(CVelmarDocument* document);

}  // namespace Velmar
