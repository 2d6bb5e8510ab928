#pragma once

#include "geometry/CVelmar3DVectorsTable.h"

namespace Velmar {

class CVelmarDocument;

// The positions of a mesh, one per corner (kind 256).
class CVelmarVerticiesTable : public CVelmar3DVectorsTable {
 public:
  int GetType() const override;
};

// A new empty position table added to the document (null: the current document).
CVelmarVerticiesTable* CreateVerticiesTable(CVelmarDocument* document);

}  // namespace Velmar
