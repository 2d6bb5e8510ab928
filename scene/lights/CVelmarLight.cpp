/*
 * An entity that owns optional light data, a key string and the set of light-source IDs that use
 * it. Data-member queries go to the data; Write streams the entity record, key, user IDs, the
 * data's class name (empty when there is none) and the data record, and Read reverses this,
 * creating the data through CreateLightData. CopyInto and CreateLight use the same factory.
 */
#include "scene/lights/CVelmarLight.h"

#include "scene/CVelmarContext.h"
#include "scene/CVelmarDocument.h"
#include "scene/CVelmarStream.h"
#include "scene/lights/CVelmarLightSource.h"

#include <cstdint>
#include <utility>

namespace Velmar {

// The copy is of the light data only, not of the light entity, and is null when there is no data.
CVelmarDataMembersManager* CVelmarLight::Clone() const {
  return m_data ? m_data->CloneLight().release() : nullptr;
}

// Only light data is accepted; anything else leaves m_data unchanged.
void CVelmarLight::CopyFrom(const CVelmarDataMembersManager* other) {
  if (const auto* data = dynamic_cast<const CVelmarBasicLight*>(other)) {
    m_data = data->CloneLight();
  }
}

void* CVelmarLight::GetDataMember(int index, int& typeCode, CVelmarString& memberName, bool flag) {
  return GetDelegatedDataMember(index, 0, m_data.get(), typeCode, memberName, flag);
}

bool CVelmarLight::Write(CVelmarStream& stream) {
  // The stored key is written as it is, not the value GetKey would derive.
  if (!CVelmarEntity::Write(stream) || !stream.WriteString(m_key) ||
      !stream.WriteInt(static_cast<std::int32_t>(m_users.size()))) {
    return false;
  }
  for (const CVelmarID& user : m_users) {
    if (!WriteID(stream, user)) {
      return false;
    }
  }
  // An empty name marks a light without data, and Read then clears the data.
  if (!stream.WriteString(GetDataClassName())) {
    return false;
  }
  return !m_data || m_data->Write(stream);
}

bool CVelmarLight::Read(CVelmarStream& stream) {
  std::int32_t users = 0;
  // User IDs are added to the current set without clearing it, and duplicates collapse.
  if (!CVelmarEntity::Read(stream) || !stream.ReadString(m_key) || !stream.ReadInt(users)) {
    return false;
  }
  for (std::int32_t i = 0; i < users; ++i) {
    CVelmarID user;
    if (!ReadID(stream, user)) {
      return false;
    }
    m_users.insert(user);
  }
  CVelmarString className;
  if (!stream.ReadString(className)) {
    return false;
  }
  if (className.IsEmpty()) {
    m_data.reset();
    return true;
  }
  // The record carries no length, so data of an unknown kind cannot be skipped: the read stops
  // here and the light keeps its previous data.
  std::unique_ptr<CVelmarBasicLight> data = CreateLightData(className);
  if (!data || !data->Read(stream)) {
    return false;
  }
  // Kept as read, extra values included, so that a light survives a save and load unchanged.
  m_data = std::move(data);
  return true;
}

CVelmarString CVelmarLight::GetDataClassName() const {
  return m_data ? m_data->GetClassName() : CVelmarString();
}

CVelmarLight* CVelmarLight::CopyInto(CVelmarDocument* document) const {
  CVelmarDocument* main = CVelmarContext::Instance().GetMainDocument();
  if (document == nullptr) {
    document = main;
  }
  CVelmarLight* copy = CreateLight(document, GetDataClassName());
  copy->SetName(GetName());
  // Outside the main document GetKey ignores m_key and derives one from the ID, so the key is
  // copied only there; users are never copied.
  if (document == main) {
    copy->m_key = GetKey();
  }
  copy->m_data = m_data ? m_data->CloneLight() : nullptr;
  return copy;
}

CVelmarString CVelmarLight::GetKey() const {
  CVelmarDocument* document = GetDocument();
  // A light outside the main document, or in no document at all, gets a derived key: the kind, an
  // underscore, the document's UUID text, an underscore and the index, such as index 7 ending the
  // key in "_7".
  if (document != nullptr && document == CVelmarContext::Instance().GetMainDocument()) {
    return m_key;
  }
  const CVelmarID id = GetID();
  return CVelmarString(kKindLight) + "_" + id.GetDocumentUuid().ToString() + "_" +
         CVelmarString(id.GetIndex());
}

void CVelmarLight::AddUser(const CVelmarLightSource* source) {
  // Null is ignored; adding a present ID or removing an absent one changes nothing.
  if (source != nullptr) {
    m_users.insert(source->GetID());
  }
}

void CVelmarLight::RemoveUser(const CVelmarLightSource* source) {
  if (source != nullptr) {
    m_users.erase(source->GetID());
  }
}

CVelmarLight* CreateLight(CVelmarDocument* document, const CVelmarString& className) {
  auto* light = new CVelmarLight();
  // An empty or unknown class name gives null data, so the light is created without data; the data
  // is set before the light joins the document.
  light->SetData(CreateLightData(className));
  light->AddToDocument(document);
  return light;
}

}  // namespace Velmar
