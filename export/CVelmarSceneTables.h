#pragma once

#include "scene/CVelmarMatrix.h"

#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace Velmar {

class CVelmar3DObject;
class CVelmar3DVectorsTable;
class CVelmarDecal;
class CVelmarGeometry;
class CVelmarLight;
class CVelmarLightSource;
class CVelmarMaterial;
class CVelmarPolygonsTable;
class CVelmarTextureCoordinatesTable;
class CVelmarVerticiesNormalsTable;
class CVelmarVerticiesTable;

// A scene flattened for writing: parallel per-object lists (world matrix, tables, material index,
// the vertex indices its polygons use), the distinct materials, decals and lights, and the light
// sources with their world matrices. Holds pointers to entities of the document, which must
// outlive the record; owns only its matrices and index lists.
class CVelmarSceneTables {
 public:
  // Empty, except that materials holds the reserved entry 0 (null, mapped from null).
  CVelmarSceneTables();

  // What AddObject left out so that no number written is infinite or NaN.
  struct LeftOut {
    // Objects whose matrix, world positions or normals are not all finite (nested scales that
    // multiply beyond the range of a double, damaged values).
    std::uint64_t objects = 0;
    // Objects kept without their texture coordinates, which were not all finite (a texture
    // scale too small to divide by).
    std::uint64_t textureCoordinates = 0;
  };

  // Appends object with its world matrix, splits the quads of its polygons table and records the
  // vertex indices the polygons use. object must not be null. Returns the object's position, or
  // -1 when the object is left out because its matrix, or a position or normal it would write
  // (transformed as the writers do), is not finite. Texture coordinates that are not all finite
  // are left out of the object: it is kept as without any.
  int AddObject(CVelmar3DObject* object, const CVelmarMatrix& matrix);
  // Appends source with its world matrix and its light. Returns the source's position, or 0 and
  // adds nothing when source is null.
  int AddLightSource(CVelmarLightSource* source, const CVelmarMatrix& matrix);
  // Stores material as entry 0, the material of objects that have none.
  void SetDefaultMaterial(CVelmarMaterial* material) { m_materials[0] = material; }
  // Empties every list and map, then restores the reserved material entry.
  void Clear();

  const std::vector<CVelmarMatrix>& GetObjectMatrices() const { return m_objectMatrices; }
  const std::vector<CVelmarMaterial*>& GetMaterials() const { return m_materials; }
  const std::vector<int>& GetObjectMaterialIndices() const { return m_objectMaterialIndices; }
  const std::vector<CVelmarGeometry*>& GetGeometries() const { return m_geometries; }
  const std::vector<CVelmarTextureCoordinatesTable*>& GetTextureCoordinateTables() const {
    return m_textureCoordinateTables;
  }
  const std::vector<CVelmarVerticiesTable*>& GetVertexTables() const { return m_vertexTables; }
  const std::vector<CVelmarVerticiesNormalsTable*>& GetNormalTables() const {
    return m_normalTables;
  }
  const std::vector<CVelmarPolygonsTable*>& GetPolygonTables() const { return m_polygonTables; }
  const std::vector<CVelmar3DObject*>& GetObjects() const { return m_objects; }
  const std::vector<CVelmarLightSource*>& GetLightSources() const { return m_lightSources; }
  const std::vector<CVelmarLight*>& GetLights() const { return m_lights; }
  const std::vector<CVelmarMatrix>& GetLightSourceMatrices() const { return m_lightSourceMatrices; }
  const std::vector<CVelmarDecal*>& GetDecals() const { return m_decals; }
  const LeftOut& GetLeftOut() const { return m_leftOut; }
  // The distinct vertex indices that the polygons of the object at position use, ascending.
  // The position of an index in this list is the object-local number of that vertex. Objects
  // with one polygons table share one list. Precondition: position < GetObjects().size().
  const std::vector<std::int32_t>& GetObjectIndexList(std::size_t position) const {
    return m_indexLists[m_objectIndexLists[position]];
  }
  // Position of object in the per-object lists (the last one when collected twice), or -1.
  int FindObject(const CVelmar3DObject* object) const;
  // Position of material in the materials list, or -1.
  int FindMaterial(const CVelmarMaterial* material) const;

 private:
  // Of the entries of a table that an index list names: whether all are finite, and the largest
  // magnitude of their coordinates (until the first that is not finite).
  struct Extent {
    bool isFinite = true;
    double largest = 0.0;
  };
  Extent GetExtent(const CVelmar3DVectorsTable& table, std::size_t indexList);
  // Whether the entries of table that the index list names are all finite once placed by
  // matrix as the writers place them.
  bool IsPlacedFinite(const CVelmar3DVectorsTable& table, std::size_t indexList,
                      const CVelmarMatrix& matrix);

  std::vector<CVelmarMatrix> m_objectMatrices;
  std::vector<CVelmarMaterial*> m_materials;
  std::vector<int> m_objectMaterialIndices;
  std::vector<CVelmarGeometry*> m_geometries;
  std::vector<CVelmarTextureCoordinatesTable*> m_textureCoordinateTables;
  std::vector<CVelmarVerticiesTable*> m_vertexTables;
  std::vector<CVelmarVerticiesNormalsTable*> m_normalTables;
  std::vector<CVelmarPolygonsTable*> m_polygonTables;
  std::vector<CVelmar3DObject*> m_objects;
  std::vector<CVelmarLightSource*> m_lightSources;
  std::vector<CVelmarLight*> m_lights;
  std::vector<CVelmarMatrix> m_lightSourceMatrices;
  std::vector<CVelmarDecal*> m_decals;
  // Per object, the position of its list in m_indexLists; one list per polygons table, and
  // the entry 0 (empty) for objects without one.
  std::vector<std::size_t> m_objectIndexLists;
  std::vector<std::vector<std::int32_t>> m_indexLists;
  std::map<const CVelmarPolygonsTable*, std::size_t> m_indexListPositions;
  std::map<const CVelmar3DObject*, int> m_objectPositions;
  std::map<const CVelmarMaterial*, int> m_materialPositions;
  std::set<const CVelmarLight*> m_lightSet;
  std::set<const CVelmarDecal*> m_decalSet;
  LeftOut m_leftOut;
  std::map<std::pair<const CVelmar3DVectorsTable*, std::size_t>, Extent> m_extents;
  // Whether the texture coordinates an index list names are all finite, by table and list.
  std::map<std::pair<const CVelmarTextureCoordinatesTable*, std::size_t>, bool> m_finiteCoordinates;
};

}  // namespace Velmar
