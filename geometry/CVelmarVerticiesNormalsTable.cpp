#include "geometry/CVelmarVerticiesNormalsTable.h"

namespace Velmar {

int CVelmarVerticiesNormalsTable::GetType() const {
  return kKindVerticiesNormalsTable;
}

void CVelmarVerticiesNormalsTable::Flip() {
  const auto count = static_cast<unsigned>(Count());
  for (unsigned i = 0; i < count; ++i) {
    const CVelmarPoint3 normal = GetPoint(i);
    Set(i, CVelmar3DVertex(normal.x * -1.0, normal.y * -1.0, normal.z * -1.0));
  }
}

CVelmarVerticiesNormalsTable* CreateVerticiesNormalsTable(CVelmarDocument* document) {
  auto* table = new CVelmarVerticiesNormalsTable();
  table->AddToDocument(document);
  return table;
}

}  // namespace Velmar
