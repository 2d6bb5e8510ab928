/*
 * Keeps the process-wide registry: documents are owned in a map by UUID, and two UUIDs mark the
 * main and current documents. Register, reached from CVelmarDocument, stores a new document and
 * makes it current. Lookups go through FindDocument.
 */
#include "scene/CVelmarContext.h"

#include "scene/CVelmarDocument.h"

namespace Velmar {

CVelmarContext& CVelmarContext::Instance() {
  // Never destroyed: entities and IDs may be destroyed during static destruction and still ask
  // the context for their document.
  static CVelmarContext* instance = nullptr;
  if (instance == nullptr) {
    instance = new CVelmarContext();
    // GetMainDocument puts the current UUID back, so after the first call there is still no
    // current document.
    instance->GetMainDocument();
  }
  return *instance;
}

CVelmarDocument* CVelmarContext::GetMainDocument() {
  if (m_mainDocument.IsNil()) {
    // Saved and put back so that making the main document leaves the current UUID as it was, nil
    // included.
    const CVelmarUuid remembered = m_currentDocument;
    CVelmarDocument* document = CVelmarDocument::Create(false);
    m_mainDocument = document->GetUuid();
    document->Clear();
    document->CreateDefaults();
    m_currentDocument = remembered;
  }
  return FindDocument(m_mainDocument);
}

CVelmarDocument* CVelmarContext::GetCurrentDocument() {
  if (m_currentDocument.IsNil()) {
    // The result is dropped; the lookup below goes by m_currentDocument.
    CVelmarDocument::Create(true);
  }
  return FindDocument(m_currentDocument);
}

CVelmarDocument* CVelmarContext::FindDocument(const CVelmarUuid& uuid) const {
  if (uuid.IsNil()) {
    return nullptr;
  }
  const auto found = m_documents.find(uuid);
  return found == m_documents.end() ? nullptr : found->second.get();
}

CVelmarUuid CVelmarContext::RemapUuid(const CVelmarUuid& uuid) {
  const auto found = m_uuidRemap.find(uuid);
  if (found != m_uuidRemap.end()) {
    return found->second;
  }
  // Memoised, so each input UUID maps to one created UUID for the context's lifetime.
  const CVelmarUuid created = CVelmarUuid::Create();
  m_uuidRemap.emplace(uuid, created);
  return created;
}

CVelmarDocument* CVelmarContext::Register(std::unique_ptr<CVelmarDocument> document) {
  CVelmarDocument* registered = document.get();
  m_currentDocument = document->GetUuid();
  m_documents.emplace(m_currentDocument, std::move(document));
  return registered;
}

}  // namespace Velmar
