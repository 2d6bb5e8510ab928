/*
 * A scene node that names another document by UUID and resolves it through the context on each
 * use, so a document that is gone reads as null. SetDocument keeps the instanced document's set of
 * instances in step with this link. Deleting, box gathering, copying and reference import all act
 * on the instanced document, and the copy and import paths share CVelmarImportMaps so that each
 * instanced document is duplicated or imported once.
 */
#include "scene/CVelmarDocumentInstance.h"

#include "scene/CVelmarContext.h"
#include "scene/CVelmarDocument.h"
#include "scene/CVelmarImportMaps.h"
#include "scene/CVelmarStream.h"
#include "scene/CVelmarTransform.h"

#include <algorithm>

namespace Velmar {

CVelmarDocumentInstance::CVelmarDocumentInstance() : CVelmarSceneNode(HideGeometryMember::kAbsent) {
  SetNodeKind(1);
}

bool CVelmarDocumentInstance::Write(CVelmarStream& stream) {
  // The UUID is written only when the base record succeeds; Read follows the same order.
  return CVelmarSceneNode::Write(stream) && WriteUuid(stream, m_document);
}

bool CVelmarDocumentInstance::Read(CVelmarStream& stream) {
  return CVelmarSceneNode::Read(stream) && ReadUuid(stream, m_document);
}

void CVelmarDocumentInstance::SetDeleted(bool deleted) {
  // The instance's own flag is set first, so the all_of check below already counts this instance
  // as deleted.
  CVelmarSceneNode::SetDeleted(deleted);
  CVelmarDocument* instanced = GetDocument();
  if (instanced == nullptr) {
    return;
  }
  // Each nested call changes the state of at least one root, so a document that instances itself
  // still comes to rest.
  if (deleted) {
    std::vector<CVelmarDocumentInstance*> instances;
    instanced->GetInstances(instances);
    // all_of is true for an empty list, so an instance that is not registered with its document
    // (such as a Duplicate copy) still deletes that document's roots.
    if (std::all_of(
            instances.begin(), instances.end(),
            [](const CVelmarDocumentInstance* instance) { return instance->IsDeleted(); })) {
      instanced->SetAllRootsDeleted(true);
    }
  } else {
    // Undeleting restores the roots whether or not other instances are still deleted.
    instanced->SetAllRootsDeleted(false);
  }
}

void CVelmarDocumentInstance::GetBoundingBoxes(std::vector<CVelmarBoundingBox>& boxes,
                                               int exclusionMask) {
  if (IsHidden() || IsDeleted()) {
    return;
  }
  CVelmarSceneNode::GetBoundingBoxes(boxes, exclusionMask);
  if ((exclusionMask & kKindDocumentInstance) == 0) {
    if (CVelmarDocument* instanced = GetDocument()) {
      // The instance's own transform is applied by its parent, as for any child.
      instanced->CollectBoundingBoxes(boxes, exclusionMask);
    }
  }
}

CVelmarSceneNode* CVelmarDocumentInstance::CreateCopy(CVelmarDocument* document, bool deep) {
  CVelmarDocumentInstance* copy = CreateDocumentInstance(document);
  copy->SetName(GetName());
  CVelmarDocument* instanced = GetDocument();
  // A shallow copy keeps pointing at the same instanced document.
  if (deep && instanced != nullptr) {
    auto& documents = CVelmarImportMaps::Instance().documents;
    auto entry = documents.find(instanced);
    if (entry == documents.end()) {
      // The map makes every instance of the same document in a deep copy share one duplicate.
      entry = documents.emplace(instanced, instanced->Duplicate()).first;
    }
    instanced = entry->second;
  }
  // SetDocument registers the copy among the instanced document's instances.
  copy->SetDocument(instanced);
  return copy;
}

void CVelmarDocumentInstance::ImportReferences(CVelmarDocument* /*document*/, int kindMask) {
  CVelmarDocument* instanced = GetDocument();
  if (instanced == nullptr) {
    return;
  }
  // Entered before the walk, not after it, so that a document that instances itself is walked
  // once instead of without end.
  if (CVelmarImportMaps::Instance().documents.emplace(instanced, instanced).second) {
    instanced->ImportReferences(instanced, kindMask);
  }
}

void CVelmarDocumentInstance::SetDocument(CVelmarDocument* document) {
  // The link to the old document is removed first, so that document stops listing this node.
  if (CVelmarDocument* old = GetDocument()) {
    old->RemoveInstance(this);
  }
  // The UUID is reset first, so a null `document` leaves no link at all.
  m_document = CVelmarUuid();
  if (document != nullptr) {
    m_document = document->GetUuid();
    document->AddInstance(this);
  }
}

CVelmarDocument* CVelmarDocumentInstance::GetDocument() const {
  return CVelmarContext::Instance().FindDocument(m_document);
}

CVelmarDocumentInstance* CVelmarDocumentInstance::Duplicate(CVelmarDocument* document) const {
  if (document == nullptr) {
    document = CVelmarContext::Instance().GetMainDocument();
  }
  CVelmarDocumentInstance* copy = CreateDocumentInstance(document);
  copy->SetName(GetName());
  // Only the parent and child IDs are copied, with each child link set active; the child nodes
  // themselves are not duplicated.
  copy->m_parent = GetParentID();
  for (const CVelmarID& child : GetChildIDs()) {
    copy->m_children.push_back(child);
    copy->m_children.back().SetInactive(false);
  }
  if (const CVelmarTransform* transform = GetTransform()) {
    copy->SetTransform(transform->CloneInto(document));
  }
  // The UUID is assigned directly rather than through SetDocument, which is why the copy is not
  // registered.
  copy->m_document = m_document;
  return copy;
}

CVelmarDocumentInstance* CreateDocumentInstance(CVelmarDocument* document) {
  auto* instance = new CVelmarDocumentInstance();
  instance->AddToDocument(document);
  return instance;
}

}  // namespace Velmar
