#include "sketchup/CVelmarSketchUpMeshes.h"

#include "geometry/CVelmar3DObject.h"
#include "geometry/CVelmarGeometry.h"
#include "geometry/CVelmarPolygonsTable.h"
#include "geometry/CVelmarTextureCoordinatesTable.h"
#include "geometry/CVelmarVerticiesNormalsTable.h"
#include "geometry/CVelmarVerticiesTable.h"
#include "scene/CVelmarDocument.h"
#include "scene/CVelmarTransformNode.h"

#include <algorithm>
#include <cstddef>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace Velmar {

using skp::api::Status;

CVelmarObjectTables CVelmarContainerObjects::For(CVelmarMaterial* material) {
  const auto found = m_byMaterial.find(material);
  if (found != m_byMaterial.end()) {
    return found->second;
  }
  CVelmarObjectTables tables;
  tables.object = Create3DObject(m_document);
  CVelmarGeometry* geometry = CreateGeometry(m_document);
  tables.vertices = CreateVerticiesTable(m_document);
  geometry->SetVerticiesTable(tables.vertices);
  tables.normals = CreateVerticiesNormalsTable(m_document);
  geometry->SetNormalsTable(tables.normals);
  tables.polygons = CreatePolygonsTable(m_document);
  geometry->SetPolygonsTable(tables.polygons);
  tables.object->SetGeometry(geometry);
  tables.textureCoordinates = CreateTextureCoordinatesTable(m_document);
  tables.object->SetTextureCoordinates(tables.textureCoordinates);
  tables.object->SetMaterial(material);
  tables.object->SetParent(m_parent);
  m_byMaterial.emplace(material, tables);
  m_inOrder.push_back(tables);
  return tables;
}

CVelmarSkpRef<skp::api::Mesh> CVelmarSketchUpMeshes::MeshOf(skp::api::Face* face,
                                                            skp::api::TextureWriter* writerView,
                                                            int textureIndex, bool front) const {
  // The other side's coordinates are never read: asking for one side halves their cost.
  const std::int32_t flags =
      skp::api::kMeshPoints | (front ? skp::api::kMeshFrontUV : skp::api::kMeshBackUV);
  CVelmarSkpRef<skp::api::Mesh> mesh;
  if (textureIndex < 1) {
    m_calls.Check(face->GetMesh(flags, writerView, mesh.Put()), "Face::GetMesh");
  } else {
    CVelmarSkpRef<skp::api::UVMapper> mapper;
    m_calls.Check(face->GetUVMapper(1, 1, writerView, textureIndex, mapper.Put()),
                  "Face::GetUVMapper");
    m_calls.Check(face->GetMeshFromUVMapper(mapper.Get(), flags, mesh.Put()),
                  "Face::GetMeshFromUVMapper");
  }
  if (!mesh) {
    m_calls.Fail("Face::GetMesh", Status::kNoData);
  }
  return mesh;
}

std::int32_t CVelmarSketchUpMeshes::AppendMesh(skp::api::Mesh* mesh,
                                               const CVelmarObjectTables& tables,
                                               CVelmarFaceSide side) {
  const int base = tables.vertices->Count();
  std::int32_t pointCount = 0;
  m_calls.Check(mesh->GetPointCount(&pointCount), "Mesh::GetPointCount");
  if (pointCount < 0) {
    pointCount = 0;
  }
  m_budget.CountPoints(pointCount);
  for (std::int32_t i = 1; i <= pointCount; ++i) {
    skp::api::Point3 p{};
    m_calls.Check(mesh->GetPoint(i, &p), "Mesh::GetPoint");
    tables.vertices->Add(p.x, p.y, p.z);
  }
  for (std::int32_t i = 1; i <= pointCount; ++i) {
    skp::api::Point3 n{};
    m_calls.Check(mesh->GetNormal(i, &n), "Mesh::GetNormal");
    if (side == CVelmarFaceSide::kBack) {
      n = {-n.x, -n.y, -n.z};
    }
    tables.normals->Add(n.x, n.y, n.z);
  }
  std::int32_t polygonCount = 0;
  m_calls.Check(mesh->GetPolygonCount(&polygonCount), "Mesh::GetPolygonCount");
  // The corners of one polygon, kept for the next: a mesh's polygons are triangles.
  std::vector<std::int32_t>& corners = m_corners;
  for (std::int32_t i = 1; i <= polygonCount; ++i) {
    std::int32_t cornerCount = 0;
    m_calls.Check(mesh->GetPolygonCornerCount(i, &cornerCount), "Mesh::GetPolygonCornerCount");
    corners.clear();
    for (std::int32_t j = 1; j <= cornerCount; ++j) {
      std::int32_t corner = 0;
      m_calls.Check(mesh->GetPolygonCorner(i, j, &corner), "Mesh::GetPolygonCorner");
      // The sign only marks a hidden edge. A corner naming no point of this
      // mesh would silently join another face's points.
      const std::int64_t point = corner < 0 ? -static_cast<std::int64_t>(corner) : corner;
      if (point < 1 || point > pointCount) {
        m_calls.Refuse("a face mesh has corner " + std::to_string(corner) + " but " +
                       std::to_string(pointCount) + " points");
      }
      corners.push_back(static_cast<int>(point) + base - 1);
    }
    if (corners.size() >= 3) {
      if (side == CVelmarFaceSide::kBack) {
        // The back runs the other way round, so that its winding agrees with its normal as a
        // front face's does: whatever later reads the winding (the mirrored-normals repair, the
        // writer) treats both sides alike.
        std::reverse(corners.begin(), corners.end());
      }
      tables.polygons->AddPolygonFromList(corners.data(), static_cast<int>(corners.size()), 0, 0,
                                          0);
    } else {
      // Fewer than three corners: the polygon keeps three indices, the missing ones 0, and
      // counts the corners it has.
      CVelmarPolygon* polygon = tables.polygons->AddPolygon(0, 0, 0);
      std::copy(corners.begin(), corners.end(), polygon->indices.begin());
      polygon->count = static_cast<std::int32_t>(corners.size());
    }
  }
  return pointCount;
}

void CVelmarSketchUpMeshes::AppendTextureCoordinates(skp::api::Mesh* mesh, std::int32_t pointCount,
                                                     bool frontSide,
                                                     const CVelmarObjectTables& tables) const {
  const int targetCount = tables.vertices->Count();
  for (std::int32_t i = 1; i <= pointCount; ++i) {
    skp::api::Point3 uv{};
    if (frontSide) {
      m_calls.Check(mesh->GetFrontUV(i, &uv), "Mesh::GetFrontUV");
    } else {
      m_calls.Check(mesh->GetBackUV(i, &uv), "Mesh::GetBackUV");
    }
    tables.textureCoordinates->Add(uv.x, uv.y);
  }
  while (tables.textureCoordinates->Count() < targetCount) {
    tables.textureCoordinates->Add(0.0, 0.0);
  }
}

void CVelmarSketchUpMeshes::AppendEdges(CVelmarDocument* document,
                                        skp::api::EntityContainer* container,
                                        CVelmarTransformNode* parent,
                                        const CVelmarSketchUpReader::Options& options) {
  using Options = CVelmarSketchUpReader::Options;
  const auto edges = m_calls.QueryOptional<skp::api::EntityEdges>(
      container, skp::api::kEntityEdgesId, "QueryInterface(entity edges)");
  if (!edges) {
    return;
  }
  std::int32_t count = 0;
  m_calls.Check(edges->GetEdgeCount(&count), "EntityEdges::GetEdgeCount");
  std::int32_t skipped = skp::api::kEdgeHidden | skp::api::kEdgeOnHiddenTag | skp::api::kEdgeSoft;
  if (options.hidden == Options::Hidden::kIncluded) {
    skipped = 0;
  }
  if (options.edges == Options::Edges::kLoose) {
    skipped |= skp::api::kEdgeBoundsFace;
  }
  CVelmarVerticiesTable* vertices = nullptr;
  CVelmarPolygonsTable* polygons = nullptr;
  std::map<std::tuple<double, double, double>, std::int32_t> pointIndices;
  const auto pointIndex = [&](const skp::api::Point3& p) {
    const auto [entry, isNew] =
        pointIndices.try_emplace({p.x, p.y, p.z}, static_cast<std::int32_t>(vertices->Count()));
    if (isNew) {
      m_budget.CountPoints(1);
      vertices->Add(p.x, p.y, p.z);
    }
    return entry->second;
  };
  for (std::int32_t i = 0; i < count; ++i) {
    skp::api::EdgeData edge{};
    m_calls.Check(edges->GetEdge(i, &edge), "EntityEdges::GetEdge");
    m_budget.CountVisits(1);
    if ((edge.flags & skipped) != 0) {
      continue;
    }
    if (polygons == nullptr) {
      CVelmar3DObject* object = Create3DObject(document);
      CVelmarGeometry* geometry = CreateGeometry(document);
      vertices = CreateVerticiesTable(document);
      geometry->SetVerticiesTable(vertices);
      polygons = CreatePolygonsTable(document);
      geometry->SetPolygonsTable(polygons);
      object->SetGeometry(geometry);
      object->SetParent(parent);
    }
    const std::int32_t ends[2] = {pointIndex(edge.start), pointIndex(edge.end)};
    if (ends[0] != ends[1]) {
      polygons->AddPolygonFromList(ends, 2, 0, 0, 0);
    }
  }
}

}  // namespace Velmar
