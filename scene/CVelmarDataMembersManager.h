#pragma once

#include "scene/CVelmarObject.h"
#include "scene/CVelmarString.h"

#include <memory>
#include <vector>

namespace Velmar {

class CVelmarStream;

// Type codes that GetDataMember reports; the returned pointer points to storage of that kind.
inline constexpr int kDataMemberString = 1;         // CVelmarString
inline constexpr int kDataMemberColor = 2;          // CVelmarColor
inline constexpr int kDataMemberDouble = 16;        // double
inline constexpr int kDataMemberBool = 32;          // bool
inline constexpr int kDataMemberFont = 128;         // the font object of 3D text
inline constexpr int kDataMemberFileName = 256;     // CVelmarString holding a file name
inline constexpr int kDataMemberPoint = 1024;       // CVelmar3DVertex
inline constexpr int kDataMemberTypeObject = 2048;  // CVelmarDataMembersManager

// The index that asks GetDataMember for the member count instead of a member.
inline constexpr int kDataMembersCountRequest = 0x7fff;

// Base of every scene object: an optional name, data members enumerated by index, an optional
// type object shown as the member "Type", and the hooks for copying and streaming.
class CVelmarDataMembersManager : public CVelmarObject {
 public:
  enum class NameStorage { kNone, kOwned };

  explicit CVelmarDataMembersManager(NameStorage nameStorage);
  // Copies the type object id, the legacy list, a copy of the type object (made by the source's
  // CreateTypeObject) and, when the source has name storage, the name.
  CVelmarDataMembersManager(const CVelmarDataMembersManager& other);
  CVelmarDataMembersManager& operator=(const CVelmarDataMembersManager& other);
  ~CVelmarDataMembersManager() override;

  // A new copy owned by the caller (entities: owned by the document they are added to), or null
  // when the class cannot be copied.
  virtual CVelmarDataMembersManager* Clone() const;
  // Copies the state of `other` when it is of the overriding class; otherwise does nothing.
  // `other` may be null.
  virtual void CopyFrom(const CVelmarDataMembersManager* other);
  // The name; "error" for an object without name storage.
  virtual const CVelmarString& GetName() const;
  // Ignored for an object without name storage.
  virtual void SetName(CVelmarString name);
  // Write and read the object's record; false at the first stream operation that fails, with the
  // object partly written or read. The base record: the name (objects with name storage; read
  // from version 10022), whether a type object follows, and then its class id and record.
  // Reading a type object of a class that cannot create one fails.
  virtual bool Write(CVelmarStream& stream);
  virtual bool Read(CVelmarStream& stream);
  // For a valid index: sets `typeCode` and `memberName` and returns the member's storage. For
  // kDataMembersCountRequest: stores the member count (see GetDataMembersCount) and returns null.
  // For any other index: returns null and leaves the out parameters alone. `flag` is passed
  // through to delegated objects.
  virtual void* GetDataMember(int index, int& typeCode, CVelmarString& memberName, bool flag);
  // A new type object (a copy of the current one when `copyOfCurrent`), or null when the class
  // has none.
  virtual CVelmarDataMembersManager* CreateTypeObject(bool copyOfCurrent) const;

  int GetDataMembersCount();
  // Like GetDataMember, but the count request stores 0 and returns null, and either pointer may
  // be null.
  void* GetDataMemberInfo(int index, int* typeCode, CVelmarString* memberName, bool flag);

  bool HasNameStorage() const { return m_name != nullptr; }
  CVelmarDataMembersManager* GetTypeObject() const { return m_typeObject.get(); }
  int GetTypeObjectId() const { return m_typeObjectId; }

 protected:
  // Written by the count request of GetDataMember.
  void SetDataMembersCount(int count) { m_dataMembersCount = count; }
  // Shows the members of `associated` after this class's `ownCount` members: handles the count
  // request and indexes at or beyond `ownCount`. Returns null for other indexes. `associated` may
  // be null (then only the own members count).
  void* GetDelegatedDataMember(int index, int ownCount, CVelmarDataMembersManager* associated,
                               int& typeCode, CVelmarString& memberName, bool flag);
  void SetTypeObject(std::unique_ptr<CVelmarDataMembersManager> typeObject, int typeObjectId);
  // The name's storage for a data member, or null without name storage.
  CVelmarString* GetNameStorage() { return m_name.get(); }

 private:
  void CopyBaseFrom(const CVelmarDataMembersManager& other);

  int m_dataMembersCount = 0;
  std::unique_ptr<CVelmarDataMembersManager> m_typeObject;
  std::unique_ptr<std::vector<CVelmarString>> m_legacyStrings;
  int m_typeObjectId = -1;
  std::unique_ptr<CVelmarString> m_name;
};

}  // namespace Velmar
