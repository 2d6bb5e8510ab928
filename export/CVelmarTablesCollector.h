#pragma once

#include "export/CVelmarNodeVisitor.h"

namespace Velmar {

class CVelmarDocument;
class CVelmarSceneTables;

// Collects the visible 3D objects and light sources of a scene into a CVelmarSceneTables record.
class CVelmarTablesCollector final : public CVelmarNodeVisitor {
 public:
  // tables is filled, not owned, and must outlive the collector.
  explicit CVelmarTablesCollector(CVelmarSceneTables* tables) : m_tables(tables) {}

  // Adds node when it is a 3D object with a geometry or a light source. Returns false for null,
  // default (index 0), deleted and hidden nodes, true otherwise.
  bool Apply(CVelmarSceneNode* node, CVelmarMatrix* matrix) override;

 private:
  CVelmarSceneTables* m_tables;
};

// Fills tables with the scene of document as seen through matrix, then puts the document's
// default material into entry 0 of the materials. document may be null (nothing is collected).
void CollectTables(CVelmarDocument* document, const CVelmarMatrix& matrix,
                   CVelmarSceneTables& tables);

}  // namespace Velmar
