#pragma once

#include "geometry/CVelmarBasicMaterial.h"
#include "scene/CVelmarEntity.h"
#include "scene/CVelmarID.h"
#include "scene/CVelmarString.h"

#include <memory>
#include <set>

namespace Velmar {

class CVelmarBasicGeneralMaterial;
class CVelmarDocument;

// The appearance entity that 3D objects refer to (kind 4): a thin wrapper around material data,
// which is general material data unless replaced.
class CVelmarMaterial : public CVelmarEntity {
 public:
  CVelmarMaterial();
  ~CVelmarMaterial() override;

  int GetType() const override;
  // "Material".
  CVelmarString GetTypeName() const override;
  void SetDeleted(bool deleted) override;
  // Entity record, label, source key, users, a reserved flag, the data record (read into the
  // present data), a second reserved flag.
  bool Write(CVelmarStream& stream) override;
  bool Read(CVelmarStream& stream) override;

  // Empties the name and the label and resets the data.
  virtual void Reset();
  // The data's class name; empty when there is no data.
  virtual CVelmarString GetDataClassName() const;
  // A new material in the document (null: the main document) with this name, label and a copy
  // of the data, and no users. A copy made into the main document records where it came from
  // in its source key.
  virtual CVelmarMaterial* CopyToDocument(CVelmarDocument* document) const;

  // Both ignore a null object.
  void AddUser(const CVelmarEntity* object);
  void RemoveUser(const CVelmarEntity* object);
  const std::set<CVelmarID>& GetUsers() const { return m_users; }

  // The data (owned by the material), or null.
  CVelmarBasicMaterial* GetData() const { return m_data.get(); }
  // The data when it is general material data, else null.
  CVelmarBasicGeneralMaterial* GetGeneralData() const;
  // Replaces (and destroys) the current data; `data` may be null.
  void SetData(std::unique_ptr<CVelmarBasicMaterial> data);

  const CVelmarString& GetSourceKey() const { return m_sourceKey; }
  void SetSourceKey(const CVelmarString& key) { m_sourceKey = key; }
  const CVelmarString& GetLabel() const { return m_label; }
  void SetLabel(const CVelmarString& label) { m_label = label; }

 private:
  CVelmarString m_sourceKey;
  CVelmarString m_label;
  std::set<CVelmarID> m_users;
  std::unique_ptr<CVelmarBasicMaterial> m_data;
  bool m_reserved1 = false;
  bool m_reserved2 = false;
};

// A new light grey material added to the document (null: the current document).
CVelmarMaterial* CreateMaterial(CVelmarDocument* document);

}  // namespace Velmar
