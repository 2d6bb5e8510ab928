#pragma once

#include "geometry/CVelmar3DVectorsTable.h"

namespace Velmar {

class CVelmarDocument;

// The vertex-normal table of a geometry, index-parallel to its position table.
class CVelmarVerticiesNormalsTable : public CVelmar3DVectorsTable {
 public:
  int GetType() const override { return kKindVerticiesNormalsTable; }
};

// Constructs one and adds it to `document` (null: the current document).
CVelmarVerticiesNormalsTable* CreateVerticiesNormalsTable(CVelmarDocument* document);

}  // namespace Velmar
