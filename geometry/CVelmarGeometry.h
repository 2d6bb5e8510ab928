#pragma once

#include "scene/CVelmarEntity.h"

#include <set>

namespace Velmar {

class CVelmarDocument;

// A mesh: position, normal and polygon tables, referred to by ID.
class CVelmarGeometry : public CVelmarEntity {
 public:
  int GetType() const override { return kKindGeometry; }

 protected:
  CVelmarID m_vertices;
  CVelmarID m_normals;
  CVelmarID m_polygons;
  std::set<CVelmarID> m_owners;
};

// Constructs one and adds it to `document` (null: the current document).
CVelmarGeometry* CreateGeometry(CVelmarDocument* document);

}  // namespace Velmar
