/*
 * Gives scene objects an optional owned name, an optional type object with its id, and a list of
 * data members that callers query by index. Write and Read stream the name when there is storage
 * for it, then a presence flag, then the id and the type object. Read builds the type object with
 * the virtual CreateTypeObject and, for old versions, skips legacy strings. GetDataMember answers
 * both member lookups and the count request, whose answer lands in m_dataMembersCount for
 * GetDataMembersCount to return. GetDelegatedDataMember places another object's members after a
 * derived class's own.
 */
#include "scene/CVelmarDataMembersManager.h"

#include "scene/CVelmarStream.h"

#include <cstdint>

#include <utility>

namespace Velmar {

CVelmarDataMembersManager::CVelmarDataMembersManager(NameStorage nameStorage) {
  // Only kOwned gets name storage; without it SetName does nothing and GetName gives the shared
  // fallback.
  if (nameStorage == NameStorage::kOwned) {
    m_name = std::make_unique<CVelmarString>();
  }
}

CVelmarDataMembersManager::CVelmarDataMembersManager(const CVelmarDataMembersManager& other)
    : CVelmarObject(other) {
  CopyBaseFrom(other);
}

CVelmarDataMembersManager& CVelmarDataMembersManager::operator=(
    const CVelmarDataMembersManager& other) {
  if (this != &other) {
    CVelmarObject::operator=(other);
    CopyBaseFrom(other);
  }
  return *this;
}

CVelmarDataMembersManager::~CVelmarDataMembersManager() = default;

void CVelmarDataMembersManager::CopyBaseFrom(const CVelmarDataMembersManager& other) {
  m_typeObjectId = other.m_typeObjectId;
  // Deep copies: the legacy strings are duplicated, and the type object is rebuilt by other's
  // CreateTypeObject(true), which the base returns as null.
  m_legacyStrings.reset(
      other.m_legacyStrings ? new std::vector<CVelmarString>(*other.m_legacyStrings) : nullptr);
  m_typeObject.reset(other.m_typeObject ? other.CreateTypeObject(true) : nullptr);
  // A name is copied only when other has one; if other has none, this object keeps its own name
  // and storage.
  if (other.m_name) {
    if (!m_name) {
      m_name = std::make_unique<CVelmarString>();
    }
    *m_name = *other.m_name;
  }
}

CVelmarDataMembersManager* CVelmarDataMembersManager::Clone() const {
  return nullptr;
}

void CVelmarDataMembersManager::CopyFrom(const CVelmarDataMembersManager* /*other*/) {}

const CVelmarString& CVelmarDataMembersManager::GetName() const {
  // Created on first use and never destroyed, so references to it stay valid at exit.
  static const CVelmarString* const kNoName = new CVelmarString("error");
  return m_name ? *m_name : *kNoName;
}

void CVelmarDataMembersManager::SetName(CVelmarString name) {
  if (m_name) {
    *m_name = std::move(name);
  }
}

bool CVelmarDataMembersManager::Write(CVelmarStream& stream) {
  // Objects without name storage write no name, so the reader must use the same NameStorage to
  // stay aligned with the stream.
  if (m_name && !stream.WriteString(*m_name)) {
    return false;
  }
  if (!stream.WriteBool(m_typeObject != nullptr)) {
    return false;
  }
  if (!m_typeObject) {
    return true;
  }
  return stream.WriteInt(m_typeObjectId) && m_typeObject->Write(stream);
}

bool CVelmarDataMembersManager::Read(CVelmarStream& stream) {
  // Older data kept the name in the entity record instead (see CVelmarEntity::Read).
  if (m_name && IsReadVersionAtLeast(kVersionDataMembersRecord) && !stream.ReadString(*m_name)) {
    return false;
  }
  bool hasTypeObject = false;
  if (!stream.ReadBool(hasTypeObject)) {
    return false;
  }
  if (!hasTypeObject) {
    return true;
  }
  // Data older than kVersionWithoutLegacyStrings carries a count-prefixed list of strings before
  // the type object id.
  if (!IsReadVersionAtLeast(kVersionWithoutLegacyStrings)) {
    std::int32_t count = 0;
    if (!stream.ReadInt(count)) {
      return false;
    }
    // Each string is read and dropped, so a corrupt count is bounded by the stream's content.
    for (std::int32_t i = 0; i < count; ++i) {
      CVelmarString discarded;
      if (!stream.ReadString(discarded)) {
        return false;
      }
    }
  }
  std::int32_t typeObjectId = -1;
  if (!stream.ReadInt(typeObjectId)) {
    return false;
  }
  // With the base CreateTypeObject this is null, so a record flagged as having a type object fails
  // to read. On any failure the current type object is kept.
  std::unique_ptr<CVelmarDataMembersManager> typeObject(CreateTypeObject(false));
  if (!typeObject || !typeObject->Read(stream)) {
    return false;
  }
  SetTypeObject(std::move(typeObject), typeObjectId);
  return true;
}

void* CVelmarDataMembersManager::GetDataMember(int index, int& typeCode, CVelmarString& memberName,
                                               bool /*flag*/) {
  if (m_typeObject && index == 0) {
    typeCode = kDataMemberTypeObject;
    memberName = "Type";
    return m_typeObject.get();
  }
  if (index == kDataMembersCountRequest) {
    // Derived classes that replace the list set the count through SetDataMembersCount instead.
    m_dataMembersCount = m_typeObject ? 1 : 0;
  }
  return nullptr;
}

CVelmarDataMembersManager* CVelmarDataMembersManager::CreateTypeObject(
    bool /*copyOfCurrent*/) const {
  return nullptr;
}

int CVelmarDataMembersManager::GetDataMembersCount() {
  int typeCode = 0;
  CVelmarString memberName;
  // The count is whatever the virtual GetDataMember stored; an override that ignores the count
  // request leaves the previous value.
  GetDataMember(kDataMembersCountRequest, typeCode, memberName, false);
  return m_dataMembersCount;
}

void* CVelmarDataMembersManager::GetDataMemberInfo(int index, int* typeCode,
                                                   CVelmarString* memberName, bool flag) {
  // Here a count request resets the count to 0 and never reaches GetDataMember.
  if (index == kDataMembersCountRequest) {
    m_dataMembersCount = 0;
    return nullptr;
  }
  // The locals let callers pass null for either out pointer.
  int localCode = 0;
  CVelmarString localName;
  void* storage = GetDataMember(index, localCode, localName, flag);
  if (typeCode != nullptr) {
    *typeCode = localCode;
  }
  if (memberName != nullptr) {
    *memberName = localName;
  }
  return storage;
}

void* CVelmarDataMembersManager::GetDelegatedDataMember(int index, int ownCount,
                                                        CVelmarDataMembersManager* associated,
                                                        int& typeCode, CVelmarString& memberName,
                                                        bool flag) {
  if (index == kDataMembersCountRequest) {
    m_dataMembersCount = ownCount + (associated ? associated->GetDataMembersCount() : 0);
    return nullptr;
  }
  // Indices below ownCount belong to the derived class and are answered there, not here. Example:
  // with ownCount 3, index 4 asks the associated object for its index 1.
  if (associated == nullptr || index < ownCount) {
    return nullptr;
  }
  // The out parameters are written by GetDataMemberInfo even for an index the associated object
  // does not have, so keep ours untouched in that case.
  int delegatedCode = 0;
  CVelmarString delegatedName;
  void* storage =
      associated->GetDataMemberInfo(index - ownCount, &delegatedCode, &delegatedName, flag);
  if (storage != nullptr) {
    typeCode = delegatedCode;
    memberName = delegatedName;
  }
  return storage;
}

void CVelmarDataMembersManager::SetTypeObject(std::unique_ptr<CVelmarDataMembersManager> typeObject,
                                              int typeObjectId) {
  m_typeObject = std::move(typeObject);
  m_typeObjectId = typeObjectId;
}

}  // namespace Velmar
