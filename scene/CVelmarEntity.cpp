/*
 * Base of all document entities: it gives each entity name storage, its own ID and a deleted flag.
 * AddToDocument appends the entity to a document list and fills in the ID's document, index and
 * kind. The destructor clears every ID listed as a referrer, so those IDs stop resolving to it.
 * Write and Read keep the order: base record, own ID, deleted flag, with older records storing the
 * name last.
 */
#include "scene/CVelmarEntity.h"

#include "scene/CVelmarContext.h"
#include "scene/CVelmarDocument.h"
#include "scene/CVelmarStream.h"

namespace Velmar {

CVelmarEntity::CVelmarEntity() : CVelmarDataMembersManager(NameStorage::kOwned) {
  m_ownId.SetInactive(false);
}

// The own ID and the referrer list are not copied from `other`; the copy starts with fresh members
// until it is added to a document.
CVelmarEntity::CVelmarEntity(const CVelmarEntity& other) : CVelmarDataMembersManager(other) {
  m_ownId.SetInactive(false);
}

CVelmarEntity::~CVelmarEntity() {
  // Each referring ID loses its target and has its index set to 0, so a later resolution finds
  // nothing instead of freed memory.
  for (CVelmarID* referrer : m_referrers) {
    referrer->m_target = nullptr;
    referrer->m_index = 0;
  }
  m_referrers.clear();
}

void* CVelmarEntity::GetDataMember(int index, int& typeCode, CVelmarString& memberName,
                                   bool /*flag*/) {
  if (index == kDataMembersCountRequest) {
    // The only member of its own is the name.
    SetDataMembersCount(1);
    return nullptr;
  }
  if (index != 0) {
    return nullptr;
  }
  typeCode = kDataMemberString;
  memberName = "Name";
  // Returns null for an object without name storage.
  return GetNameStorage();
}

bool CVelmarEntity::Write(CVelmarStream& stream) {
  return CVelmarDataMembersManager::Write(stream) && WriteID(stream, m_ownId) &&
         stream.WriteBool(m_deleted);
}

bool CVelmarEntity::Read(CVelmarStream& stream) {
  // Records older than kVersionDataMembersRecord have no base record and store the name after the
  // deleted flag.
  const bool hasBaseRecord = IsReadVersionAtLeast(kVersionDataMembersRecord);
  if (hasBaseRecord && !CVelmarDataMembersManager::Read(stream)) {
    return false;
  }
  // The flag is restored as stored; propagating it (SetDeleted) would touch entities that are
  // not read yet.
  if (!ReadID(stream, m_ownId) || !stream.ReadBool(m_deleted)) {
    return false;
  }
  if (hasBaseRecord) {
    return true;
  }
  CVelmarString name;
  if (!stream.ReadString(name)) {
    return false;
  }
  SetName(name);
  return true;
}

CVelmarString CVelmarEntity::GetTypeName() const {
  return "UnKnown";
}

void CVelmarEntity::SetDeleted(bool deleted) {
  m_deleted = deleted;
}

CVelmarID CVelmarEntity::GetID() const {
  return m_ownId;
}

void CVelmarEntity::AddToDocument(CVelmarDocument* document) {
  if (document == nullptr) {
    document = CVelmarContext::Instance().GetCurrentDocument();
  }
  // Defensive: the current document always exists once the context has created one.
  if (document == nullptr) {
    return;
  }
  // The document UUID is stored before AddEntity, and the index and kind after it.
  m_ownId.m_document = document->GetUuid();
  const int index = document->AddEntity(this);
  m_ownId.m_index = index;
  m_ownId.m_kind = GetType();
  // Only an entity at a position above 0 gets itself as the ID's target. A default at position 0,
  // or an entity that AddEntity rejected with 0, gets none.
  m_ownId.Attach(index != 0 ? this : nullptr);
  // An unnamed entity is named from its type and index; with the base type name at index 3 the
  // name is "UnKnown~3".
  if (GetName().IsEmpty()) {
    SetName(GetTypeName() + "~" + CVelmarString(index));
  }
}

CVelmarDocument* CVelmarEntity::GetDocument() const {
  return CVelmarContext::Instance().FindDocument(m_ownId.m_document);
}

void CVelmarEntity::GetReferrers(std::vector<const CVelmarID*>& referrers,
                                 bool includeOwnID) const {
  for (const CVelmarID* referrer : m_referrers) {
    // With `includeOwnID` false, the entity's own ID is left out when it is among the referrers.
    if (includeOwnID || referrer != &m_ownId) {
      referrers.push_back(referrer);
    }
  }
}

}  // namespace Velmar
