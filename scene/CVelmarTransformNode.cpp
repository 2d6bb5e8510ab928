#include "scene/CVelmarTransformNode.h"

namespace Velmar {

CVelmarTransformNode* CreateTransformNode(CVelmarDocument* document) {
  auto* node = new CVelmarTransformNode();
  node->AddToDocument(document);
  return node;
}

}  // namespace Velmar
