#include "export/CVelmarSceneTables.h"

#include "geometry/CVelmar3DObject.h"
#include "geometry/CVelmarGeometry.h"
#include "geometry/CVelmarPolygonsTable.h"
#include "scene/lights/CVelmarLightSource.h"

namespace Velmar {

CVelmarSceneTables::CVelmarSceneTables() {
  Clear();
}

void CVelmarSceneTables::Clear() {
  m_objectMatrices.clear();
  m_materials.clear();
  m_objectMaterialIndices.clear();
  m_geometries.clear();
  m_textureCoordinateTables.clear();
  m_vertexTables.clear();
  m_normalTables.clear();
  m_polygonTables.clear();
  m_objects.clear();
  m_lightSources.clear();
  m_lights.clear();
  m_lightSourceMatrices.clear();
  m_decals.clear();
  m_objectIndexLists.clear();
  m_indexLists.clear();
  m_indexListPositions.clear();
  m_objectPositions.clear();
  m_materialPositions.clear();
  m_lightSet.clear();
  m_decalSet.clear();
  m_materials.push_back(nullptr);
  m_materialPositions.emplace(nullptr, 0);
  m_indexLists.emplace_back();
}

int CVelmarSceneTables::AddObject(CVelmar3DObject* object, const CVelmarMatrix& matrix) {
  CVelmarDecal* decal = object->GetDecal();
  CVelmarMaterial* material = object->GetMaterial();
  CVelmarGeometry* geometry = object->GetGeometry();
  CVelmarTextureCoordinatesTable* coordinates = object->GetTextureCoordinates();
  CVelmarVerticiesTable* vertices = geometry != nullptr ? geometry->GetVerticiesTable() : nullptr;
  CVelmarVerticiesNormalsTable* normals =
      geometry != nullptr ? geometry->GetNormalsTable() : nullptr;
  CVelmarPolygonsTable* polygons = geometry != nullptr ? geometry->GetPolygonsTable() : nullptr;

  std::size_t indexList = 0;
  if (polygons != nullptr) {
    // Placements of one geometry name one polygons table: its quads are split and its used
    // indices listed once.
    auto [entry, isNewTable] = m_indexListPositions.try_emplace(polygons, m_indexLists.size());
    if (isNewTable) {
      polygons->SplitQuads();
      m_indexLists.push_back(polygons->GetUsedIndices());
    }
    indexList = entry->second;
  }
  m_objectIndexLists.push_back(indexList);
  m_objectMatrices.push_back(matrix);
  m_geometries.push_back(geometry);
  m_textureCoordinateTables.push_back(coordinates);
  m_vertexTables.push_back(vertices);
  m_normalTables.push_back(normals);
  m_polygonTables.push_back(polygons);

  auto [materialEntry, isNewMaterial] =
      m_materialPositions.try_emplace(material, static_cast<int>(m_materials.size()));
  if (isNewMaterial) {
    m_materials.push_back(material);
  }
  m_objectMaterialIndices.push_back(materialEntry->second);

  if (decal != nullptr && m_decalSet.insert(decal).second) {
    m_decals.push_back(decal);
  }
  const int position = static_cast<int>(m_objectMaterialIndices.size()) - 1;
  m_objectPositions[object] = position;
  m_objects.push_back(object);
  return position;
}

int CVelmarSceneTables::AddLightSource(CVelmarLightSource* source, const CVelmarMatrix& matrix) {
  if (source == nullptr) {
    return 0;
  }
  m_lightSourceMatrices.push_back(matrix);
  m_lightSources.push_back(source);
  if (CVelmarLight* light = source->GetLight();
      light != nullptr && m_lightSet.insert(light).second) {
    m_lights.push_back(light);
  }
  return static_cast<int>(m_lightSources.size()) - 1;
}

int CVelmarSceneTables::FindObject(const CVelmar3DObject* object) const {
  auto found = m_objectPositions.find(object);
  return found != m_objectPositions.end() ? found->second : -1;
}

int CVelmarSceneTables::FindMaterial(const CVelmarMaterial* material) const {
  auto found = m_materialPositions.find(material);
  return found != m_materialPositions.end() ? found->second : -1;
}

}  // namespace Velmar
