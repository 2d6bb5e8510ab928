/*
 * Copies and creates grouping nodes; a copy carries only the name, and each new node is added to
 * the given document.
 */
#include "scene/CVelmarTransformNode.h"

namespace Velmar {

CVelmarSceneNode* CVelmarTransformNode::CreateCopy(CVelmarDocument* document, bool /*deep*/) {
  CVelmarTransformNode* copy = CreateTransformNode(document);
  copy->SetName(GetName());
  return copy;
}

CVelmarTransformNode* CreateTransformNode(CVelmarDocument* document) {
  auto* node = new CVelmarTransformNode();
  node->AddToDocument(document);
  return node;
}

}  // namespace Velmar
