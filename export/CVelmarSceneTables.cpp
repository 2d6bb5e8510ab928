/*
 * Flattens a scene into parallel per-object lists and separate lists of materials, decals, lights
 * and light sources, leaving out any object whose written positions or normals would not be
 * finite. AddObject gives each polygons table one shared index list, splitting its quads once, and
 * gives each distinct material one position. Finiteness results are cached per table and index
 * list in m_extents and m_finiteCoordinates, so repeated placements of one geometry scan its
 * entries only once. Clear restores material entry 0 and the empty index list 0, which AddObject
 * relies on; the constructor calls it.
 */
#include "export/CVelmarSceneTables.h"

#include "export/ObjPlacement.h"
#include "geometry/CVelmar3DObject.h"
#include "geometry/CVelmarGeometry.h"
#include "geometry/CVelmarPolygonsTable.h"
#include "geometry/CVelmarTextureCoordinatesTable.h"
#include "geometry/CVelmarVerticiesNormalsTable.h"
#include "geometry/CVelmarVerticiesTable.h"
#include "scene/CVelmar3DVertex.h"
#include "scene/lights/CVelmarLightSource.h"

#include <algorithm>
#include <cmath>

namespace Velmar {

namespace {

bool IsFinite(double x, double y, double z) {
  return std::isfinite(x) && std::isfinite(y) && std::isfinite(z);
}

bool IsFinite(const CVelmarMatrix& matrix) {
  const auto& values = matrix.GetValues();
  return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

// Whether every entry of table at indices is finite once placed by matrix as the writers place
// positions: unchanged under the identity, else through ApplyMatrix.
bool ArePlacedFinite(const CVelmar3DVectorsTable& table, const std::vector<std::int32_t>& indices,
                     const CVelmarMatrix& matrix) {
  const PointPlacement placement(matrix);
  for (const std::int32_t index : indices) {
    const CVelmarPoint3 point = placement.Place(table.GetPoint(static_cast<unsigned>(index)));
    if (!IsFinite(point.x, point.y, point.z)) {
      // Stops at the first point that is not finite; an empty index list gives true.
      return false;
    }
  }
  return true;
}

// Beyond this a sum of three products and a translation might overflow.
constexpr double kSafeMagnitude = 1e300;

}  // namespace

CVelmarSceneTables::Extent CVelmarSceneTables::GetExtent(const CVelmar3DVectorsTable& table,
                                                         std::size_t indexList) {
  // The key is the table's address and the list's position, so one table under two lists gets two
  // extents. It is computed only on the first request, and Clear discards it.
  auto [entry, isNew] = m_extents.try_emplace({&table, indexList});
  if (isNew) {
    Extent& extent = entry->second;
    for (const std::int32_t index : m_indexLists[indexList]) {
      const CVelmarPoint3 point = table.GetPoint(static_cast<unsigned>(index));
      if (!IsFinite(point.x, point.y, point.z)) {
        extent.isFinite = false;
        // From here largest covers only the entries seen so far; IsPlacedFinite returns false
        // before using it.
        break;
      }
      extent.largest =
          std::max({extent.largest, std::abs(point.x), std::abs(point.y), std::abs(point.z)});
    }
  }
  return entry->second;
}

bool CVelmarSceneTables::IsPlacedFinite(const CVelmar3DVectorsTable& table, std::size_t indexList,
                                        const CVelmarMatrix& matrix) {
  // Placements of one geometry share its tables: their entries are looked at once, and a
  // placement whose matrix cannot carry the largest of them beyond the finite numbers needs no
  // look at each entry placed.
  const Extent extent = GetExtent(table, indexList);
  if (!extent.isFinite) {
    return false;
  }
  if (IsIdentity(matrix)) {
    return true;
  }
  const auto& v = matrix.GetValues();
  // Only when entries 12 to 14 are zero and entry 15 is one does the bound below apply; any other
  // matrix goes straight to the per-entry check.
  if (v[12] == 0.0 && v[13] == 0.0 && v[14] == 0.0 && v[15] == 1.0) {
    double largestValue = 0.0;
    for (int k = 0; k < 12; ++k) {
      largestValue = std::max(largestValue, std::abs(v[static_cast<std::size_t>(k)]));
    }
    // Each placed coordinate is three products plus a translation, each at most largestValue *
    // largest or largestValue. With largestValue 2 and largest 1e10 the bound is about 6e10, far
    // below kSafeMagnitude, so no entry is placed.
    if (largestValue * (3.0 * extent.largest + 1.0) < kSafeMagnitude) {
      return true;
    }
  }
  // A matrix failing the bound has each named entry placed and tested.
  return ArePlacedFinite(table, m_indexLists[indexList], matrix);
}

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
  // Entry 0 is the null material and is mapped from null, so objects without a material get index
  // 0 until SetDefaultMaterial fills it.
  m_materials.push_back(nullptr);
  m_materialPositions.emplace(nullptr, 0);
  // Index list 0 is empty and serves objects without a polygons table.
  m_indexLists.emplace_back();
  m_leftOut = LeftOut();
  m_extents.clear();
  m_finiteCoordinates.clear();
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
      // This changes the document's table, and it runs before GetUsedIndices so the indices come
      // from the triangles. It also happens for objects that are then rejected.
      polygons->SplitQuads();
      m_indexLists.push_back(polygons->GetUsedIndices());
    }
    indexList = entry->second;
  }
  // The reference is taken after any push_back, so it cannot dangle for the rest of this call.
  const std::vector<std::int32_t>& indices = m_indexLists[indexList];
  // Under a matrix other than the identity normals are normalised after turning, which gives a
  // finite direction whatever the matrix; under the identity they are written as stored.
  if (!IsFinite(matrix) || (vertices != nullptr && !IsPlacedFinite(*vertices, indexList, matrix)) ||
      (normals != nullptr && IsIdentity(matrix) && !IsPlacedFinite(*normals, indexList, matrix))) {
    ++m_leftOut.objects;
    return -1;
  }
  if (coordinates != nullptr) {
    auto [entry, isNew] = m_finiteCoordinates.try_emplace({coordinates, indexList}, true);
    if (isNew) {
      entry->second =
          std::none_of(indices.begin(), indices.end(), [coordinates](std::int32_t index) {
            // Each used vertex index is looked up in the coordinates table.
            const CVelmarTextureCoordinate* uv = coordinates->Get(static_cast<unsigned>(index));
            return !std::isfinite(uv->u) || !std::isfinite(uv->v);
          });
    }
    if (!entry->second) {
      ++m_leftOut.textureCoordinates;
      // The object is kept as if it had no texture coordinates.
      coordinates = nullptr;
    }
  }
  m_objectIndexLists.push_back(indexList);
  m_objectMatrices.push_back(matrix);
  m_geometries.push_back(geometry);
  m_textureCoordinateTables.push_back(coordinates);
  m_vertexTables.push_back(vertices);
  m_normalTables.push_back(normals);
  m_polygonTables.push_back(polygons);

  // A repeated material reuses its position, and a null material finds entry 0.
  auto [materialEntry, isNewMaterial] =
      m_materialPositions.try_emplace(material, static_cast<int>(m_materials.size()));
  if (isNewMaterial) {
    m_materials.push_back(material);
  }
  m_objectMaterialIndices.push_back(materialEntry->second);

  // The set keeps m_decals free of repeats, in first-seen order.
  if (decal != nullptr && m_decalSet.insert(decal).second) {
    m_decals.push_back(decal);
  }
  // All per-object lists have equal length, so this is the index just appended.
  const int position = static_cast<int>(m_objectMaterialIndices.size()) - 1;
  // An object added twice maps to its later position.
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
  // The source is recorded even when its light is null; lights are deduplicated like decals.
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
