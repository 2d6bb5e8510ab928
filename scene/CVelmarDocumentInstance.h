#pragma once

#include "scene/CVelmarSceneNode.h"
#include "scene/CVelmarUuid.h"

namespace Velmar {

class CVelmarDocument;

// A node that places the whole scene of another document (its "Assembly").
class CVelmarDocumentInstance : public CVelmarSceneNode {
 public:
  CVelmarDocumentInstance();

  int GetType() const override { return kKindDocumentInstance; }
  // Scene node record, instanced document UUID. The UUID read is remapped; reading does not
  // register the instance with that document.
  bool Write(CVelmarStream& stream) override;
  bool Read(CVelmarStream& stream) override;
  // Besides the node's own flag: deleting the last live instance of a document deletes that
  // document's roots (auto-deleted); undeleting an instance restores them.
  void SetDeleted(bool deleted) override;
  // Nothing for a hidden or deleted instance; else the children's boxes and, unless the mask has
  // bit 2048, the boxes of the instanced document.
  void GetBoundingBoxes(std::vector<CVelmarBoundingBox>& boxes, int exclusionMask) override;
  // A new instance in `document` with this name and instanced document; with `deep`, the
  // instanced document is replaced by its duplicate (made once per process).
  CVelmarSceneNode* CreateCopy(CVelmarDocument* document, bool deep) override;
  // Imports the references of the instanced document into that document itself, once per
  // process.
  void ImportReferences(CVelmarDocument* document, int kindMask) override;

  // Instances `document` (null: nothing) and registers this node among its instances.
  void SetDocument(CVelmarDocument* document);
  // The instanced document, or null when none is set or it is not registered.
  CVelmarDocument* GetDocument() const;
  // The UUID of the instanced document; nil when there is none.
  const CVelmarUuid& GetDocumentUuid() const { return m_document; }

  // A new instance in `document` (null: the main document) with this node's name, parent and
  // children links, a copy of its transform and the same instanced document. The copy is not
  // registered among that document's instances.
  CVelmarDocumentInstance* Duplicate(CVelmarDocument* document) const;

 private:
  CVelmarUuid m_document;
};

// A new document instance added to `document` (null: the current document).
CVelmarDocumentInstance* CreateDocumentInstance(CVelmarDocument* document);

}  // namespace Velmar
