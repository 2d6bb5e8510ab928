#include "geometry/CVelmarVerticiesNormalsTable.h"

namespace Velmar {

int CVelmarVerticiesNormalsTable::GetType() const {
  return kKindVerticiesNormalsTable;
}

void CVelmarVerticiesNormalsTable::Flip() {
  const auto count = static_cast<unsigned>(Count());
  for (unsigned i = 0; i < count; ++i) {
    const CVelmar3DVertex* normal = Get(i);
    Set(i, CVelmar3DVertex(normal->GetX() * -1.0, normal->GetY() * -1.0, normal->GetZ() * -1.0));
  }
}

CVelmarVerticiesNormalsTable* CreateVerticiesNormalsTable(CVelmarDocument* document) {
  auto* table = new CVelmarVerticiesNormalsTable();
  table->AddToDocument(document);
  return table;
}

}  // namespace Velmar
