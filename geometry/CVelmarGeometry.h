#pragma once

#include "scene/CVelmarBoundingBox.h"
#include "scene/CVelmarEntity.h"
#include "scene/CVelmarID.h"

#include <set>
#include <vector>

namespace Velmar {

class CVelmar3DObject;
class CVelmarDocument;
class CVelmarPolygonsTable;
class CVelmarVerticiesNormalsTable;
class CVelmarVerticiesTable;

// A mesh (kind 8): one position table, one normal table and one polygon table, referred to by
// ID, and the 3D objects that show it. Several geometries may share tables.
class CVelmarGeometry : public CVelmarEntity {
 public:
  CVelmarGeometry();
  ~CVelmarGeometry() override;

  int GetType() const override;
  // A change of the deleted state deactivates (or reactivates) the three table references, so
  // that tables nothing else references are soft-deleted along with the geometry.
  void SetDeleted(bool deleted) override;
  // Entity record, the position, normal and polygon table references, the owners, the bounds.
  // Reading leaves the references unresolved and active.
  bool Write(CVelmarStream& stream) override;
  bool Read(CVelmarStream& stream) override;

  // Each setter accepts null. The position and normal tables record this geometry as owner.
  void SetVerticiesTable(CVelmarVerticiesTable* table);
  void SetNormalsTable(CVelmarVerticiesNormalsTable* table);
  void SetPolygonsTable(CVelmarPolygonsTable* table);
  // Null when the reference is unset or names an entity of another class.
  CVelmarVerticiesTable* GetVerticiesTable() const;
  CVelmarVerticiesNormalsTable* GetNormalsTable() const;
  CVelmarPolygonsTable* GetPolygonsTable() const;

  // The 3D objects that show this geometry, in ID order; an owner that no longer resolves gives
  // a null entry.
  std::vector<CVelmar3DObject*> GetOwners() const;
  void AddOwner(const CVelmarEntity* owner);
  void RemoveOwner(const CVelmarEntity* owner);

  // Fills the normal table with smooth normals computed from positions and polygons, creating
  // and attaching a normal table when there is none. Without `force`, a normal table as long as
  // the position table is kept as it is. Does nothing without a position table, nor for a line
  // set without a normal table.
  void ComputeNormals(bool force);
  // Whether there are polygons and every one is a line segment (two corners).
  bool IsLineSet() const;
  // Extends the bounds by every position a polygon uses. Needs both tables; the caller marks
  // the bounds valid.
  void ComputeBounds();
  CVelmarBoundingBox& GetBounds() { return m_bounds; }
  const CVelmarBoundingBox& GetBounds() const { return m_bounds; }

 private:
  CVelmarID m_vertices;
  CVelmarID m_normals;
  CVelmarID m_polygons;
  std::set<CVelmarID> m_owners;
  CVelmarBoundingBox m_bounds;
};

// A new geometry without tables added to the document (null: the current document).
CVelmarGeometry* CreateGeometry(CVelmarDocument* document);

}  // namespace Velmar
