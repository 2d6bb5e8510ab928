#pragma once

#include "scene/CVelmarEntity.h"
#include "scene/lights/CVelmarBasicLight.h"

#include <memory>
#include <set>

namespace Velmar {

class CVelmarDocument;
class CVelmarLightSource;

// A light: its parameters (light data of one kind), shown in the scene by the light sources that
// refer to it. Several light sources may share one light.
class CVelmarLight : public CVelmarEntity {
 public:
  int GetType() const override { return kKindLight; }
  CVelmarString GetTypeName() const override { return "Light"; }
  // A CloneLight copy of the data (light data, not a light), or null without data.
  CVelmarDataMembersManager* Clone() const override;
  // Light data given: the data becomes a CloneLight copy of it. Anything else: nothing.
  void CopyFrom(const CVelmarDataMembersManager* other) override;
  // The data's members only; none without data.
  void* GetDataMember(int index, int& typeCode, CVelmarString& memberName, bool flag) override;
  // Entity record, key, users, the data's class name, the data record. A light without data
  // writes an empty class name and no data record, and reads back without data. Reading a class
  // name no light data belongs to fails, since the data record cannot be passed over.
  bool Write(CVelmarStream& stream) override;
  bool Read(CVelmarStream& stream) override;

  // The data's class name; empty without data.
  virtual CVelmarString GetDataClassName() const;
  // A new light in `document` (null: the main document) with this light's name and a CloneLight
  // copy of its data; copied into the main document it also keeps this light's key.
  virtual CVelmarLight* CopyInto(CVelmarDocument* document) const;

  // The stored key for a light of the main document; otherwise "8192_<document UUID>_<index>",
  // which names the light's origin.
  CVelmarString GetKey() const;
  void AddUser(const CVelmarLightSource* source);
  void RemoveUser(const CVelmarLightSource* source);
  const std::set<CVelmarID>& GetUsers() const { return m_users; }
  // May be null.
  CVelmarBasicLight* GetData() const { return m_data.get(); }
  void SetData(std::unique_ptr<CVelmarBasicLight> data) { m_data = std::move(data); }

 private:
  CVelmarString m_key;
  std::set<CVelmarID> m_users;
  std::unique_ptr<CVelmarBasicLight> m_data;
};

// A new light in `document` (null: the current document) with new data of the kind named
// `className` (see CreateLightData); without data when no kind has that name.
CVelmarLight* CreateLight(CVelmarDocument* document, const CVelmarString& className);

}  // namespace Velmar
