#pragma once

#include "scene/CVelmarUuid.h"

#include <map>
#include <memory>

namespace Velmar {

class CVelmarDocument;

// Process-wide registry of documents by UUID, with the current and main documents and the
// stream format versions. Created on first use, never destroyed; not thread-safe.
class CVelmarContext {
 public:
  static constexpr int kCurrentVersion = 10027;

  CVelmarContext(const CVelmarContext&) = delete;
  CVelmarContext& operator=(const CVelmarContext&) = delete;

  // The context; the first call also creates the main document.
  static CVelmarContext& Instance();

  // The first document, with its defaults. Creating it leaves the current document unchanged.
  CVelmarDocument* GetMainDocument();
  // The document that entity creation without a document uses; created with its defaults when
  // there is none.
  CVelmarDocument* GetCurrentDocument();
  // The registered document, or null for the nil UUID or an unknown one.
  CVelmarDocument* FindDocument(const CVelmarUuid& uuid) const;
  // The new UUID that stands for `uuid` in data being read: the same input always gives the same
  // output, different inputs different outputs.
  CVelmarUuid RemapUuid(const CVelmarUuid& uuid);

  int GetCurrentVersion() const { return m_currentVersion; }
  int GetReadVersion() const { return m_readVersion; }
  void SetReadVersion(int version) { m_readVersion = version; }

 private:
  friend class CVelmarDocument;

  CVelmarContext() = default;
  // Takes ownership of a new document, registers it under its UUID (which must be new) and makes
  // it current. Returns the document.
  CVelmarDocument* Register(std::unique_ptr<CVelmarDocument> document);

  CVelmarUuid m_currentDocument;
  CVelmarUuid m_mainDocument;
  std::map<CVelmarUuid, std::unique_ptr<CVelmarDocument>> m_documents;
  std::map<CVelmarUuid, CVelmarUuid> m_uuidRemap;
  int m_currentVersion = kCurrentVersion;
  int m_readVersion = 0;
};

}  // namespace Velmar
