/*
 * A normal table is a vector table whose store is built with shared repeats and reports its own
 * kind. It can reverse every normal through the store's Negate, and the creation function
 * registers a new table with a document.
 */
#include "geometry/CVelmarVerticiesNormalsTable.h"

namespace Velmar {

CVelmarVerticiesNormalsTable::CVelmarVerticiesNormalsTable()
    : CVelmar3DVectorsTable(CVelmarBasicVerticesTable::Repeats::kShared) {}

int CVelmarVerticiesNormalsTable::GetType() const {
  return kKindVerticiesNormalsTable;
}

void CVelmarVerticiesNormalsTable::Flip() {
  m_storage->Negate();
}

CVelmarVerticiesNormalsTable* CreateVerticiesNormalsTable(CVelmarDocument* document) {
  auto* table = new CVelmarVerticiesNormalsTable();
  table->AddToDocument(document);
  return table;
}

}  // namespace Velmar
