#pragma once

#include "scene/CVelmarEntity.h"

#include <set>

namespace Velmar {

class CVelmarDocument;

// The parameters of a light, shown in the scene by light sources.
class CVelmarLight : public CVelmarEntity {
 public:
  int GetType() const override { return kKindLight; }
  CVelmarString GetTypeName() const override { return "Light"; }

 protected:
  CVelmarString m_key;
  std::set<CVelmarID> m_users;
};

// Constructs one and adds it to `document` (null: the current document).
CVelmarLight* CreateLight(CVelmarDocument* document, const CVelmarString& className);

}  // namespace Velmar
