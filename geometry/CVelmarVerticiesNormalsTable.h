#pragma once

#include "geometry/CVelmar3DVectorsTable.h"

namespace Velmar {

class CVelmarDocument;

// The normals of a mesh, one direction per corner (kind 128).
class CVelmarVerticiesNormalsTable : public CVelmar3DVectorsTable {
 public:
  // The corners of a flat face repeat one normal, which the table stores once.
  CVelmarVerticiesNormalsTable();

  int GetType() const override;

  // Negates every normal.
  void Flip();
};

// A new empty normal table added to the document (null: the current document).
CVelmarVerticiesNormalsTable* CreateVerticiesNormalsTable(CVelmarDocument* document);

}  // namespace Velmar
