#pragma once

#include "geometry/CVelmar3DVectorsTable.h"

namespace Velmar {

class CVelmarDocument;

// The position table of a geometry.
class CVelmarVerticiesTable : public CVelmar3DVectorsTable {
 public:
  int GetType() const override { return kKindVerticiesTable; }
};

// Constructs one and adds it to `document` (null: the current document).
CVelmarVerticiesTable* CreateVerticiesTable(CVelmarDocument* document);

}  // namespace Velmar
