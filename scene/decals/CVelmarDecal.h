#pragma once

#include "scene/CVelmarEntity.h"

#include <set>

namespace Velmar {

class CVelmarDocument;

// A picture projected onto 3D objects.
class CVelmarDecal : public CVelmarEntity {
 public:
  int GetType() const override { return kKindDecal; }
  CVelmarString GetTypeName() const override { return "Decal"; }

 protected:
  std::set<CVelmarID> m_objects;
  double m_ratio = 4.0 / 3.0;
  CVelmarID m_referenceObject;
};

// Constructs one and adds it to `document` (null: the current document).
CVelmarDecal* CreateDecal(CVelmarDocument* document);

}  // namespace Velmar
