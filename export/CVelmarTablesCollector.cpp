/*
 * Walks a document's scene and hands each visible 3D object that has a geometry, and each light
 * source, to a CVelmarSceneTables record with the matrix given to Apply. CollectTables runs the
 * walk and then sets the default material.
 */
#include "export/CVelmarTablesCollector.h"

#include "export/CVelmarSceneTables.h"
#include "geometry/CVelmar3DObject.h"
#include "geometry/CVelmarMaterial.h"
#include "scene/CVelmarDocument.h"
#include "scene/lights/CVelmarLightSource.h"

namespace Velmar {

bool CVelmarTablesCollector::Apply(CVelmarSceneNode* node, CVelmarMatrix* matrix) {
  if (node == nullptr || matrix == nullptr || node->GetID().GetIndex() == 0) {
    return false;
  }
  if (node->IsDeleted() || node->IsHidden()) {
    return false;
  }
  // A node that is a 3D object is never also treated as a light source.
  if (auto* object = dynamic_cast<CVelmar3DObject*>(node); object != nullptr) {
    // An object without geometry has nothing to write; its children are still visited.
    if (object->GetGeometry() != nullptr) {
      // A return of -1 is ignored here; a rejected object shows only in the left-out count.
      m_tables->AddObject(object, *matrix);
    }
    return true;
  }
  if (auto* source = dynamic_cast<CVelmarLightSource*>(node); source != nullptr) {
    m_tables->AddLightSource(source, *matrix);
  }
  return true;
}

void CollectTables(CVelmarDocument* document, const CVelmarMatrix& matrix,
                   CVelmarSceneTables& tables) {
  if (document == nullptr) {
    return;
  }
  CVelmarTablesCollector collector(&tables);
  collector.VisitDocument(document, &matrix);
  // This runs after the walk. The entry is null unless entity 0 of the material kind is a
  // CVelmarMaterial.
  tables.SetDefaultMaterial(dynamic_cast<CVelmarMaterial*>(document->GetEntity(kKindMaterial, 0)));
}

}  // namespace Velmar
