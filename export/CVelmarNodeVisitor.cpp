/*
 * Walks scene nodes depth first, handing each visible node and its combined matrix to Apply. The
 * walk goes into a node's children, and then into the document an instance refers to, only when
 * Apply returns true. m_documentPath and m_nodePath hold the documents and nodes on the current
 * path. A document or node already on that path is skipped, which stops cycles. Each entry is
 * removed on the way back, so the same document or node can still be reached again through another
 * branch.
 */
#include "export/CVelmarNodeVisitor.h"

#include "scene/CVelmarDocument.h"
#include "scene/CVelmarDocumentInstance.h"
#include "scene/CVelmarSceneNode.h"
#include "scene/CVelmarTransform.h"

#include <algorithm>

namespace Velmar {

void CVelmarNodeVisitor::VisitDocument(CVelmarDocument* document, const CVelmarMatrix* matrix) {
  if (document == nullptr || matrix == nullptr) {
    return;
  }
  if (std::find(m_documentPath.begin(), m_documentPath.end(), document) != m_documentPath.end()) {
    return;
  }
  m_documentPath.push_back(document);
  std::vector<CVelmarSceneNode*> roots;
  document->GetRootNodes(roots);
  for (CVelmarSceneNode* root : roots) {
    if (root != nullptr) {
      VisitNode(root, *matrix);
    }
  }
  m_documentPath.pop_back();
}

// matrix is taken by value, so each sibling starts from the parent's matrix and not from a
// sibling's.
void CVelmarNodeVisitor::VisitNode(CVelmarSceneNode* node, CVelmarMatrix matrix) {
  if (node == nullptr || node->IsDeleted() || node->IsHidden()) {
    return;
  }
  if (!m_nodePath.insert(node).second) {
    return;
  }
  if (const CVelmarTransform* transform = node->GetTransform(); transform != nullptr) {
    // MultiplyInPlace skips a local matrix that is the identity within the tolerance.
    MultiplyInPlace(matrix, transform->GetMatrix());
  }
  // Apply receives a pointer to the matrix. The children and the instanced document get the matrix
  // as it stands after Apply returns.
  if (Apply(node, &matrix)) {
    std::vector<CVelmarSceneNode*> children;
    node->GetChildren(children);
    for (CVelmarSceneNode* child : children) {
      if (child != nullptr) {
        VisitNode(child, matrix);
      }
    }
    // The instanced document is visited after the node's own children, using the instance's
    // combined matrix as its starting matrix.
    if (auto* instance = dynamic_cast<CVelmarDocumentInstance*>(node); instance != nullptr) {
      if (CVelmarDocument* instanced = instance->GetDocument(); instanced != nullptr) {
        VisitDocument(instanced, &matrix);
      }
    }
  }
  m_nodePath.erase(node);
}

}  // namespace Velmar
