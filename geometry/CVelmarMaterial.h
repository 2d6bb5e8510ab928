#pragma once

#include "scene/CVelmarEntity.h"

#include <set>

namespace Velmar {

class CVelmarDocument;

// The appearance shared by the polygons of the 3D objects that use it.
class CVelmarMaterial : public CVelmarEntity {
 public:
  int GetType() const override { return kKindMaterial; }
  CVelmarString GetTypeName() const override { return "Material"; }

 protected:
  CVelmarString m_sourceKey;
  CVelmarString m_label;
  std::set<CVelmarID> m_users;
  bool m_reserved1 = false;
  bool m_reserved2 = false;
};

// Constructs one and adds it to `document` (null: the current document).
CVelmarMaterial* CreateMaterial(CVelmarDocument* document);

}  // namespace Velmar
