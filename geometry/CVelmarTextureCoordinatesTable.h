#pragma once

#include "scene/CVelmarEntity.h"

#include <set>

namespace Velmar {

class CVelmarDocument;

// The texture-coordinate table of a 3D object, index-parallel to its position table.
class CVelmarTextureCoordinatesTable : public CVelmarEntity {
 public:
  int GetType() const override { return kKindTextureCoordinatesTable; }

 protected:
  std::set<CVelmarID> m_owners;
};

// Constructs one and adds it to `document` (null: the current document).
CVelmarTextureCoordinatesTable* CreateTextureCoordinatesTable(CVelmarDocument* document);

}  // namespace Velmar
