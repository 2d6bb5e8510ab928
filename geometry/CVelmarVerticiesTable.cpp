/*
 * Gives the vector table the position-table kind, plus a function that creates one and adds it to
 * a document.
 */
#include "geometry/CVelmarVerticiesTable.h"

namespace Velmar {

int CVelmarVerticiesTable::GetType() const {
  return kKindVerticiesTable;
}

CVelmarVerticiesTable* CreateVerticiesTable(CVelmarDocument* document) {
  auto* table = new CVelmarVerticiesTable();
  table->AddToDocument(document);
  return table;
}

}  // namespace Velmar
