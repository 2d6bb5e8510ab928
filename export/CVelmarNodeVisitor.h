#pragma once

#include "scene/CVelmarMatrix.h"

#include <unordered_set>
#include <vector>

namespace Velmar {

class CVelmarDocument;
class CVelmarSceneNode;

// Walks the scene graph of a document depth first, in pre-order, carrying each node's
// accumulated world matrix: a node before its children, its children before the document it
// instances. Deleted and hidden nodes are skipped with everything below them.
class CVelmarNodeVisitor {
 public:
  // Decides what to do with node, whose accumulated matrix is matrix. Returns true to descend into
  // its children and instanced document.
  virtual bool Apply(CVelmarSceneNode* node, CVelmarMatrix* matrix) = 0;
  // Visits node and its subtree; matrix is the parent's accumulated matrix.
  virtual void VisitNode(CVelmarSceneNode* node, CVelmarMatrix matrix);
  // Visits the root nodes of document, each starting from matrix. A document that is already
  // being visited further up the current path is skipped, so instancing cycles end.
  virtual void VisitDocument(CVelmarDocument* document, const CVelmarMatrix* matrix);

 protected:
  CVelmarNodeVisitor() = default;
  ~CVelmarNodeVisitor() = default;
  CVelmarNodeVisitor(const CVelmarNodeVisitor&) = default;
  CVelmarNodeVisitor& operator=(const CVelmarNodeVisitor&) = default;

 private:
  // The documents and nodes on the current path from the start, which guard against cycles in
  // documents that were not built through the graph operations (for example read from a stream).
  std::vector<const CVelmarDocument*> m_documentPath;
  std::unordered_set<const CVelmarSceneNode*> m_nodePath;
};

}  // namespace Velmar
