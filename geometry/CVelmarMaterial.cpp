/*
 * Implements a document entity that pairs a name and label with owned material data (general
 * material data by default) and keeps a set of the IDs of entities that use it. CopyToDocument
 * builds a fresh material through CreateMaterial and carries over the name, label and data, plus a
 * source key for copies made into the main document. Write and Read walk the same field order.
 * Read decodes the data record into whatever data object is present, so its presence and kind must
 * match what was written.
 */
#include "geometry/CVelmarMaterial.h"

#include "geometry/CVelmarBasicGeneralMaterial.h"
#include "scene/CVelmarContext.h"
#include "scene/CVelmarDocument.h"
#include "scene/CVelmarStream.h"

namespace Velmar {

CVelmarMaterial::CVelmarMaterial() : m_data(std::make_unique<CVelmarBasicGeneralMaterial>()) {}

CVelmarMaterial::~CVelmarMaterial() = default;

int CVelmarMaterial::GetType() const {
  return kKindMaterial;
}

CVelmarString CVelmarMaterial::GetTypeName() const {
  return "Material";
}

// Calls the base only when the state actually changes, so repeating the current state does
// nothing.
void CVelmarMaterial::SetDeleted(bool deleted) {
  if (deleted != IsDeleted()) {
    CVelmarEntity::SetDeleted(deleted);
  }
}

void CVelmarMaterial::Reset() {
  SetName(CVelmarString());
  m_label = CVelmarString();
  if (m_data) {
    m_data->Reset();
  }
}

CVelmarString CVelmarMaterial::GetDataClassName() const {
  return m_data ? m_data->GetClassName() : CVelmarString();
}

CVelmarMaterial* CVelmarMaterial::CopyToDocument(CVelmarDocument* document) const {
  CVelmarContext& context = CVelmarContext::Instance();
  CVelmarDocument* mainDocument = context.GetMainDocument();
  if (document == nullptr) {
    document = mainDocument;
  }
  // The new material starts with the default general data from its constructor and is replaced
  // only when this material has data, so a copy of a material without data still has general data.
  CVelmarMaterial* copy = CreateMaterial(document);
  copy->SetName(GetName());
  copy->m_label = m_label;
  if (document == mainDocument) {
    if (GetDocument() == mainDocument) {
      copy->m_sourceKey = m_sourceKey;
    } else {
      // The key joins the type number, the source document's UUID and the entity index with
      // underscores, which names the original across documents.
      const CVelmarID id = GetID();
      copy->m_sourceKey = CVelmarString(GetType()) + "_" + id.GetDocumentUuid().ToString() + "_" +
                          CVelmarString(id.GetIndex());
    }
  }
  if (m_data) {
    copy->m_data = m_data->Duplicate();
  }
  return copy;
}

void CVelmarMaterial::AddUser(const CVelmarEntity* object) {
  // m_users is a set, so repeated adds keep a single entry.
  if (object != nullptr) {
    m_users.insert(object->GetID());
  }
}

void CVelmarMaterial::RemoveUser(const CVelmarEntity* object) {
  if (object != nullptr) {
    m_users.erase(object->GetID());
  }
}

CVelmarBasicGeneralMaterial* CVelmarMaterial::GetGeneralData() const {
  return dynamic_cast<CVelmarBasicGeneralMaterial*>(m_data.get());
}

void CVelmarMaterial::SetData(std::unique_ptr<CVelmarBasicMaterial> data) {
  m_data = std::move(data);
}

CVelmarMaterial* CreateMaterial(CVelmarDocument* document) {
  auto* material = new CVelmarMaterial();
  material->AddToDocument(document);
  return material;
}

bool CVelmarMaterial::Write(CVelmarStream& stream) {
  if (!CVelmarEntity::Write(stream) || !stream.WriteString(m_label) ||
      !stream.WriteString(m_sourceKey) ||
      !stream.WriteInt(static_cast<std::int32_t>(m_users.size()))) {
    return false;
  }
  for (const CVelmarID& user : m_users) {
    if (!WriteID(stream, user)) {
      return false;
    }
  }
  return stream.WriteBool(m_reserved1) && (!m_data || m_data->Write(stream)) &&
         stream.WriteBool(m_reserved2);
}

bool CVelmarMaterial::Read(CVelmarStream& stream) {
  std::int32_t users = 0;
  if (!CVelmarEntity::Read(stream) || !stream.ReadString(m_label) ||
      !stream.ReadString(m_sourceKey) || !stream.ReadInt(users)) {
    return false;
  }
  // A negative count reads no users, and the IDs read are merged into the current set rather than
  // replacing it.
  for (std::int32_t i = 0; i < users; ++i) {
    CVelmarID user;
    if (!ReadID(stream, user)) {
      return false;
    }
    m_users.insert(user);
  }
  return stream.ReadBool(m_reserved1) && (!m_data || m_data->Read(stream)) &&
         stream.ReadBool(m_reserved2);
}

}  // namespace Velmar
