#pragma once

#include "scene/CVelmarDataMembersManager.h"
#include "scene/CVelmarID.h"

#include <set>
#include <vector>

namespace Velmar {

class CVelmarDocument;

// Kind bits of the entity classes, as returned by GetType. A kind mask is an int with several set.
inline constexpr int kKind3DObject = 1;
inline constexpr int kKindCamera = 2;
inline constexpr int kKindMaterial = 4;
inline constexpr int kKindGeometry = 8;
inline constexpr int kKindPolygonsTable = 16;
inline constexpr int kKindTextureCoordinatesTable = 32;
inline constexpr int kKindTransform = 64;
inline constexpr int kKindVerticiesNormalsTable = 128;
inline constexpr int kKindVerticiesTable = 256;
inline constexpr int kKindImage = 512;
inline constexpr int kKindTransformNode = 1024;
inline constexpr int kKindDocumentInstance = 2048;
inline constexpr int kKindDecal = 4096;
inline constexpr int kKindLight = 8192;
inline constexpr int kKindBSpline = 16384;
inline constexpr int kKindLightSource = 32768;
inline constexpr int kKindChar3D = 65536;
inline constexpr int kKindString3D = 131072;
inline constexpr int kKindString3DInfo = 262144;

// An object owned by a document and referred to by CVelmarID values. Entities never point at
// each other; they hold IDs.
class CVelmarEntity : public CVelmarDataMembersManager {
 public:
  CVelmarEntity();
  // Copies the name and the rest of the data-members part; the copy belongs to no document.
  CVelmarEntity(const CVelmarEntity& other);
  CVelmarEntity& operator=(const CVelmarEntity&) = delete;
  // Clears every ID that refers to this entity (index 0, no cached target).
  ~CVelmarEntity() override;

  // The base record (read from version 10022), own ID, deleted flag; before version 10022 the
  // name followed instead. The own ID is read unresolved.
  bool Write(CVelmarStream& stream) override;
  bool Read(CVelmarStream& stream) override;
  // One member: 0 "Name".
  void* GetDataMember(int index, int& typeCode, CVelmarString& memberName, bool flag) override;
  // The kind bit of the class.
  virtual int GetType() const = 0;
  virtual CVelmarString GetTypeName() const;
  virtual void SetDeleted(bool deleted);

  // A copy of the own ID (the copy is inactive). Null until the entity is added to a document.
  CVelmarID GetID() const;
  // Appends the entity to `document` (null: the context's current document), fills the own ID
  // and, when the name is empty, names it type name + "~" + index.
  void AddToDocument(CVelmarDocument* document);
  // The document named by the own ID, or null.
  CVelmarDocument* GetDocument() const;
  // Appends the IDs whose cached target is this entity, in address order.
  void GetReferrers(std::vector<const CVelmarID*>& referrers, bool includeOwnID) const;
  bool IsDeleted() const { return m_deleted; }
  bool IsAutoDeleted() const { return m_autoDeleted; }

 private:
  friend class CVelmarID;
  friend class CVelmarDocument;

  bool m_deleted = false;
  CVelmarID m_ownId;
  std::set<CVelmarID*> m_referrers;
  bool m_autoDeleted = false;
  // Active referrers other than the own ID, so that soft deletion needs no scan of the set.
  int m_activeReferrers = 0;
};

}  // namespace Velmar
