#pragma once

#include "scene/CVelmarEntity.h"

namespace Velmar {

class CVelmarDocument;

// The polygons of a geometry, as index lists into its parallel tables.
class CVelmarPolygonsTable : public CVelmarEntity {
 public:
  int GetType() const override { return kKindPolygonsTable; }

 protected:
  bool m_quadsSplit = false;
};

// Constructs one and adds it to `document` (null: the current document).
CVelmarPolygonsTable* CreatePolygonsTable(CVelmarDocument* document);

}  // namespace Velmar
