#pragma once

#include "readerapi/SketchUpReaderApi.h"
#include "sketchup/CVelmarSketchUpReader.h"
#include "sketchup/CVelmarSkpCalls.h"
#include "sketchup/CVelmarSkpRef.h"

#include <cstdint>
#include <map>
#include <vector>

namespace Velmar {

class CVelmar3DObject;
class CVelmarDocument;
class CVelmarMaterial;
class CVelmarPolygonsTable;
class CVelmarTextureCoordinatesTable;
class CVelmarTransformNode;
class CVelmarVerticiesNormalsTable;
class CVelmarVerticiesTable;

enum class CVelmarFaceSide { kFront, kBack };

// One 3D object of a container, with the tables that faces are appended to.
struct CVelmarObjectTables {
  CVelmar3DObject* object = nullptr;
  CVelmarVerticiesTable* vertices = nullptr;
  CVelmarVerticiesNormalsTable* normals = nullptr;
  CVelmarPolygonsTable* polygons = nullptr;
  CVelmarTextureCoordinatesTable* textureCoordinates = nullptr;
};

// The objects of one container, one per material, in the order they were made, all under one
// parent node (null: root objects).
class CVelmarContainerObjects {
 public:
  CVelmarContainerObjects(CVelmarDocument* document, CVelmarTransformNode* parent)
      : m_document(document), m_parent(parent) {}

  // The container's object for the material (may be null), made on first use.
  CVelmarObjectTables For(CVelmarMaterial* material);
  const std::vector<CVelmarObjectTables>& InOrder() const { return m_inOrder; }

 private:
  CVelmarDocument* m_document;
  CVelmarTransformNode* m_parent;
  std::map<CVelmarMaterial*, CVelmarObjectTables> m_byMaterial;
  std::vector<CVelmarObjectTables> m_inOrder;
};

// Face meshes and edges into the tables of 3D objects; every point is counted in the budget.
class CVelmarSketchUpMeshes {
 public:
  CVelmarSketchUpMeshes(const CVelmarSkpCalls& calls, CVelmarImportBudget& budget)
      : m_calls(calls), m_budget(budget) {}

  // The face's mesh with the texture coordinates of one side (front: the front's, else the
  // back's); with a texture (index 1 and up) they come from that texture as the texture writer
  // view has it.
  CVelmarSkpRef<skp::api::Mesh> MeshOf(skp::api::Face* face, skp::api::TextureWriter* writerView,
                                       int textureIndex, bool front) const;
  // Appends the mesh's points, normals and polygons, for the back with the normals turned
  // round and the polygons wound the other way; returns its point count.
  std::int32_t AppendMesh(skp::api::Mesh* mesh, const CVelmarObjectTables& tables,
                          CVelmarFaceSide side);
  // One texture coordinate per point of the mesh, of its front or back; the table is then
  // filled up to the length of the position table.
  void AppendTextureCoordinates(skp::api::Mesh* mesh, std::int32_t pointCount, bool frontSide,
                                const CVelmarObjectTables& tables) const;
  // The container's drawn edges as one object of two-corner polygons (line segments) without
  // material, normals or texture coordinates under parent; segments that meet share their point.
  void AppendEdges(CVelmarDocument* document, skp::api::EntityContainer* container,
                   CVelmarTransformNode* parent, const CVelmarSketchUpReader::Options& options);

 private:
  const CVelmarSkpCalls& m_calls;
  CVelmarImportBudget& m_budget;
  // The corners of the polygon being appended.
  std::vector<std::int32_t> m_corners;
};

}  // namespace Velmar
