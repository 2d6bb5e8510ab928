/*
 * Implements a mesh entity that refers to its position, normal and polygon tables by ID and
 * resolves each one whenever it is asked for, so a table is found through the document rather than
 * held by pointer. The position and normal setters move this geometry's owner entry from the old
 * table to the new one, while the polygon setter only swaps the reference. Changing the deleted
 * state switches all three references inactive or active. ComputeNormals and ComputeBounds read
 * the resolved tables to fill the normal table and extend the stored box. Write and Read use one
 * fixed order: entity record, the three IDs, the owners and then the bounds.
 */
#include "geometry/CVelmarGeometry.h"

#include "geometry/CVelmar3DObject.h"
#include "geometry/CVelmarNormalMesh.h"
#include "geometry/CVelmarPolygonsTable.h"
#include "geometry/CVelmarVerticiesNormalsTable.h"
#include "geometry/CVelmarVerticiesTable.h"
#include "scene/CVelmarContext.h"
#include "scene/CVelmarDocument.h"
#include "scene/CVelmarStream.h"

#include <algorithm>
#include <limits>
#include <span>

namespace Velmar {

CVelmarGeometry::CVelmarGeometry() = default;

CVelmarGeometry::~CVelmarGeometry() = default;

int CVelmarGeometry::GetType() const {
  return kKindGeometry;
}

void CVelmarGeometry::SetDeleted(bool deleted) {
  // An unchanged state returns here, so a repeated call never reaches the base class or the
  // references a second time.
  if (deleted == IsDeleted()) {
    return;
  }
  CVelmarEntity::SetDeleted(deleted);
  m_vertices.SetInactive(deleted);
  m_normals.SetInactive(deleted);
  m_polygons.SetInactive(deleted);
}

void CVelmarGeometry::SetVerticiesTable(CVelmarVerticiesTable* table) {
  // The old table has to be resolved while the reference still names it; after Reset it would
  // resolve to null and the old table would keep this geometry as a stale owner.
  if (auto* old = GetVerticiesTable()) {
    old->RemoveOwner(this);
  }
  // The reset comes before the null check, so a null argument leaves the reference unset.
  m_vertices.Reset();
  if (table != nullptr) {
    m_vertices = table->GetID();
    m_vertices.SetInactive(false);
    table->AddOwner(this);
  }
}

void CVelmarGeometry::SetNormalsTable(CVelmarVerticiesNormalsTable* table) {
  if (auto* old = GetNormalsTable()) {
    old->RemoveOwner(this);
  }
  m_normals.Reset();
  if (table != nullptr) {
    m_normals = table->GetID();
    m_normals.SetInactive(false);
    table->AddOwner(this);
  }
}

void CVelmarGeometry::SetPolygonsTable(CVelmarPolygonsTable* table) {
  // Unlike the other two setters, this one neither adds nor removes an owner entry on the polygon
  // table.
  m_polygons.Reset();
  if (table != nullptr) {
    m_polygons = table->GetID();
    m_polygons.SetInactive(false);
  }
}

CVelmarVerticiesTable* CVelmarGeometry::GetVerticiesTable() const {
  return m_vertices.ResolveAs<CVelmarVerticiesTable>();
}

CVelmarVerticiesNormalsTable* CVelmarGeometry::GetNormalsTable() const {
  return m_normals.ResolveAs<CVelmarVerticiesNormalsTable>();
}

CVelmarPolygonsTable* CVelmarGeometry::GetPolygonsTable() const {
  return m_polygons.ResolveAs<CVelmarPolygonsTable>();
}

std::vector<CVelmar3DObject*> CVelmarGeometry::GetOwners() const {
  std::vector<CVelmar3DObject*> owners;
  owners.reserve(m_owners.size());
  // Entries follow the set's order and there is one per stored ID; an ID that no longer resolves
  // still takes its place as a null entry.
  for (const CVelmarID& owner : m_owners) {
    owners.push_back(owner.ResolveAs<CVelmar3DObject>());
  }
  return owners;
}

void CVelmarGeometry::AddOwner(const CVelmarEntity* owner) {
  if (owner != nullptr) {
    // The owners are a set of IDs, so adding the same owner twice keeps a single entry.
    m_owners.insert(owner->GetID());
  }
}

void CVelmarGeometry::RemoveOwner(const CVelmarEntity* owner) {
  if (owner != nullptr) {
    m_owners.erase(owner->GetID());
  }
}

bool CVelmarGeometry::IsLineSet() const {
  const CVelmarPolygonsTable* polygons = GetPolygonsTable();
  if (polygons == nullptr || polygons->PolygonCount() == 0) {
    return false;
  }
  // Any polygon whose corner count is not two, such as a triangle among line segments, makes the
  // whole table count as not a line set.
  for (int p = 0; p < polygons->PolygonCount(); ++p) {
    if (polygons->GetPolygon(static_cast<unsigned>(p))->indices.size() != 2) {
      return false;
    }
  }
  return true;
}

void CVelmarGeometry::ComputeNormals(bool force) {
  CVelmarVerticiesTable* positions = GetVerticiesTable();
  if (positions == nullptr) {
    return;
  }
  CVelmarVerticiesNormalsTable* normals = GetNormalsTable();
  // Only a missing normal table is skipped for line sets; a line set that already has one is still
  // resized and recomputed below.
  if (normals == nullptr && IsLineSet()) {
    return;
  }
  if (normals == nullptr) {
    // The new table is placed in the document that holds the position table, which is found
    // through that table's document UUID.
    CVelmarDocument* document =
        CVelmarContext::Instance().FindDocument(positions->GetID().GetDocumentUuid());
    normals = CreateVerticiesNormalsTable(document);
    SetNormalsTable(normals);
  }
  const int count = positions->Count();
  // Without force, equal counts count as up to date: 100 positions and 100 normals return here,
  // while 100 positions and 98 normals go on.
  if (!force && normals->Count() == count) {
    return;
  }
  // Padding with (0, 1, 0) and trimming make the table exactly as long as the position table, so
  // every position index has a normal entry.
  while (normals->Count() < count) {
    normals->Add(0.0, 1.0, 0.0);
  }
  while (normals->Count() > count) {
    normals->RemoveLast();
  }

  const CVelmarPolygonsTable* polygons = GetPolygonsTable();
  if (polygons == nullptr) {
    // Without polygons the resized table keeps its placeholder and earlier entries and nothing is
    // recomputed.
    return;
  }
  std::vector<CVelmarFloat3> meshPositions;
  std::vector<CVelmarFloat3> meshNormals;
  meshPositions.reserve(static_cast<std::size_t>(count));
  meshNormals.reserve(static_cast<std::size_t>(count));
  // Doubles are narrowed to float for the corner-normal routine and widened again when the results
  // are written back.
  auto toFloat = [](const CVelmarPoint3& v) {
    return CVelmarFloat3{static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)};
  };
  for (unsigned i = 0; i < static_cast<unsigned>(count); ++i) {
    meshPositions.push_back(toFloat(positions->GetPoint(i)));
    meshNormals.push_back(toFloat(normals->GetPoint(i)));
  }
  std::vector<std::span<const int>> faces;
  faces.reserve(static_cast<std::size_t>(polygons->PolygonCount()));
  for (unsigned p = 0; p < static_cast<unsigned>(polygons->PolygonCount()); ++p) {
    // Each face is a span over the polygon's own index storage, so the polygon table must stay
    // unchanged until the loop below has finished.
    faces.emplace_back(polygons->GetPolygon(p)->indices);
  }
  // Only the indices that come back are overwritten; every other entry keeps its earlier or
  // placeholder value.
  for (const auto& [index, normal] : ComputeCornerNormals(meshPositions, meshNormals, faces)) {
    normals->Set(static_cast<unsigned>(index), CVelmar3DVertex(normal[0], normal[1], normal[2]));
  }
}

void CVelmarGeometry::ComputeBounds() {
  const CVelmarPolygonsTable* polygons = GetPolygonsTable();
  const CVelmarVerticiesTable* positions = GetVerticiesTable();
  if (polygons == nullptr || positions == nullptr) {
    return;
  }
  // An index outside the position table names no position; it must not pull the box towards
  // the origin, which is what the table's default entry would do.
  // The box of the used positions is gathered in plain numbers and then extends the bounds by
  // its two corners, which gives the same box as extending by every position.
  const int count = positions->Count();
  // Because the low corner starts at +infinity and the high corner at -infinity, the first used
  // position sets both corners.
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  bool hasPoint = false;
  CVelmarPoint3 low{kInfinity, kInfinity, kInfinity};
  CVelmarPoint3 high{-kInfinity, -kInfinity, -kInfinity};
  // Corners that share a position visit it again, which leaves the box as it is.
  const int polygonCount = polygons->PolygonCount();
  for (int polygon = 0; polygon < polygonCount; ++polygon) {
    for (const std::int32_t index : polygons->GetPolygon(static_cast<unsigned>(polygon))->indices) {
      // With 3 positions, a polygon {0, 5, 2} adds only positions 0 and 2; the out-of-range index
      // 5 is skipped.
      if (index >= 0 && index < count) {
        const CVelmarPoint3 p = positions->GetPoint(static_cast<unsigned>(index));
        hasPoint = true;
        low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
        high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
      }
    }
  }
  // Without this guard, a table in which no index is valid would extend the bounds by infinite
  // corners.
  if (hasPoint) {
    m_bounds.Extend(CVelmar3DVertex(low.x, low.y, low.z));
    m_bounds.Extend(CVelmar3DVertex(high.x, high.y, high.z));
  }
  // This is called even when no position was used.
  m_bounds.UpdateCorners();
}

CVelmarGeometry* CreateGeometry(CVelmarDocument* document) {
  auto* geometry = new CVelmarGeometry();
  // The document pointer goes to AddToDocument unchanged, null included.
  geometry->AddToDocument(document);
  return geometry;
}

bool CVelmarGeometry::Write(CVelmarStream& stream) {
  // The && chain stops at the first failing write, which can leave a partial record in the stream;
  // Read expects the same field order.
  return CVelmarEntity::Write(stream) && WriteID(stream, m_vertices) &&
         WriteID(stream, m_normals) && WriteID(stream, m_polygons) &&
         WriteOwnerIDs(stream, m_owners) && WriteBoundingBox(stream, m_bounds);
}

bool CVelmarGeometry::Read(CVelmarStream& stream) {
  if (!CVelmarEntity::Read(stream)) {
    return false;
  }
  // The three IDs are read in the order Write stores them, and each is marked active whatever the
  // stream held.
  for (CVelmarID* reference : {&m_vertices, &m_normals, &m_polygons}) {
    if (!ReadID(stream, *reference)) {
      return false;
    }
    reference->SetInactive(false);
  }
  return ReadOwnerIDs(stream, m_owners) && ReadBoundingBox(stream, m_bounds);
}

}  // namespace Velmar
