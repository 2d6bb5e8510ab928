#pragma once

#include "scene/CVelmarSceneNode.h"
#include "scene/CVelmarUuid.h"

namespace Velmar {

class CVelmarDocument;

// A node that places the whole scene of another document.
class CVelmarDocumentInstance : public CVelmarSceneNode {
 public:
  CVelmarDocumentInstance() : CVelmarSceneNode(HideGeometryMember::kAbsent) { m_nodeKind = 1; }

  int GetType() const override { return kKindDocumentInstance; }

  // The UUID of the instanced document; nil when there is none.
  const CVelmarUuid& GetDocumentUuid() const { return m_document; }

 private:
  CVelmarUuid m_document;
};

// A new document instance added to `document` (null: the current document).
CVelmarDocumentInstance* CreateDocumentInstance(CVelmarDocument* document);

}  // namespace Velmar
