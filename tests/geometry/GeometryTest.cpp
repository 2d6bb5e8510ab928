/*
 * Tests CVelmarGeometry together with its position, polygon and normal tables. Setting a table
 * makes the geometry that table's only owner; replacing or clearing the table drops the ownership.
 * ComputeNormals creates, resizes or keeps the normals table and smooths separate corners that
 * share a position. ComputeBounds looks only at positions that valid polygon indices reach.
 * Deleting a geometry also marks deleted any table that no other active geometry uses. MakeMesh
 * builds each case in a fresh document with positions and polygons already attached.
 */
#include "geometry/CVelmarGeometry.h"
#include "geometry/CVelmarPolygonsTable.h"
#include "geometry/CVelmarVerticiesNormalsTable.h"
#include "geometry/CVelmarVerticiesTable.h"
#include "scene/CVelmarDocument.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace Velmar {
namespace {

struct Mesh {
  CVelmarDocument* document;
  CVelmarGeometry* geometry;
  CVelmarVerticiesTable* positions;
  CVelmarPolygonsTable* polygons;
};

Mesh MakeMesh(const std::vector<CVelmar3DVertex>& points,
              const std::vector<std::vector<std::int32_t>>& faces) {
  // The three table pointers start null and are filled from the same document right below.
  Mesh mesh{CVelmarDocument::Create(true), nullptr, nullptr, nullptr};
  mesh.geometry = CreateGeometry(mesh.document);
  mesh.positions = CreateVerticiesTable(mesh.document);
  mesh.polygons = CreatePolygonsTable(mesh.document);
  for (const auto& p : points) {
    mesh.positions->Add(p.GetX(), p.GetY(), p.GetZ());
  }
  for (const auto& face : faces) {
    mesh.polygons->AddPolygonFromList(face.data(), static_cast<int>(face.size()), 0, 0, 0);
  }
  mesh.geometry->SetVerticiesTable(mesh.positions);
  mesh.geometry->SetPolygonsTable(mesh.polygons);
  return mesh;
}

void ExpectNear(const CVelmar3DVertex& actual, const CVelmar3DVertex& expected) {
  EXPECT_NEAR(actual.GetX(), expected.GetX(), 1e-6);
  EXPECT_NEAR(actual.GetY(), expected.GetY(), 1e-6);
  EXPECT_NEAR(actual.GetZ(), expected.GetZ(), 1e-6);
}

TEST(GeometryTest, TableSettersKeepOwners) {
  Mesh mesh = MakeMesh({}, {});
  EXPECT_EQ(mesh.geometry->GetVerticiesTable(), mesh.positions);
  EXPECT_EQ(mesh.geometry->GetPolygonsTable(), mesh.polygons);
  EXPECT_EQ(mesh.geometry->GetNormalsTable(), nullptr);
  ASSERT_EQ(mesh.positions->GetOwners().size(), 1u);
  // Owners holds IDs, so the single owner is compared against the geometry's ID.
  EXPECT_TRUE(*mesh.positions->GetOwners().begin() == mesh.geometry->GetID());

  CVelmarVerticiesTable* other = CreateVerticiesTable(mesh.document);
  mesh.geometry->SetVerticiesTable(other);
  // Replacing the table moves ownership: the old table has no owners and the new one has one.
  EXPECT_TRUE(mesh.positions->GetOwners().empty());
  EXPECT_EQ(other->GetOwners().size(), 1u);
  mesh.geometry->SetVerticiesTable(nullptr);
  EXPECT_EQ(mesh.geometry->GetVerticiesTable(), nullptr);
  EXPECT_TRUE(other->GetOwners().empty());
}

TEST(GeometryTest, ComputeNormalsCreatesTableAndKeepsUnusedEntries) {
  Mesh mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}}, {{0, 1, 2}});
  // With no normals table yet, ComputeNormals creates one in the geometry's document, with one
  // entry per position.
  mesh.geometry->ComputeNormals(false);
  CVelmarVerticiesNormalsTable* normals = mesh.geometry->GetNormalsTable();
  ASSERT_NE(normals, nullptr);
  EXPECT_EQ(normals->GetDocument(), mesh.document);
  EXPECT_EQ(normals->GetOwners().size(), 1u);
  ASSERT_EQ(normals->Count(), 4);
  for (unsigned i = 0; i < 3; ++i) {
    EXPECT_EQ(*normals->Get(i), CVelmar3DVertex(0, 0, 1));
  }
  // Position 3 belongs to no polygon and gets (0,1,0) instead of a computed normal.
  EXPECT_EQ(*normals->Get(3), CVelmar3DVertex(0, 1, 0)) << "unused position";
}

TEST(GeometryTest, ComputeNormalsRespectsForceAndLength) {
  struct Row {
    const char* name;
    int initialNormals;
    bool force;
    bool recomputed;
  };
  // Only an existing table of matching length with force off is kept. A forced call, or any length
  // mismatch, resizes the table to three entries and recomputes it.
  const std::vector<Row> rows = {
      {"matching length kept", 3, false, false},
      {"matching length forced", 3, true, true},
      {"too long trimmed", 5, false, true},
      {"too short grown", 1, false, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Mesh mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    CVelmarVerticiesNormalsTable* normals = CreateVerticiesNormalsTable(mesh.document);
    for (int i = 0; i < row.initialNormals; ++i) {
      normals->Add(0, 0, 0);
    }
    mesh.geometry->SetNormalsTable(normals);
    mesh.geometry->ComputeNormals(row.force);
    ASSERT_EQ(normals->Count(), 3);
    // A kept table still holds the entries Add(0,0,0) wrote, which must equal a default-built
    // CVelmar3DVertex.
    const CVelmar3DVertex expected = row.recomputed ? CVelmar3DVertex(0, 0, 1) : CVelmar3DVertex();
    for (unsigned i = 0; i < 3; ++i) {
      EXPECT_EQ(*normals->Get(i), expected);
    }
  }
}

TEST(GeometryTest, ComputeNormalsSmoothsSeparateCornersAtEqualPositions) {
  // Two triangles sharing an edge, stored with separate corners: 1~3 and 2~4.
  Mesh mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 1}},
                       {{0, 1, 2}, {3, 5, 4}});
  CVelmarVerticiesNormalsTable* normals = CreateVerticiesNormalsTable(mesh.document);
  for (int i = 0; i < 6; ++i) {
    normals->Add(0, 1, 0);
  }
  mesh.geometry->SetNormalsTable(normals);
  // Force overwrites the (0,1,0) placeholders even though the table length already matches.
  mesh.geometry->ComputeNormals(true);
  EXPECT_EQ(*normals->Get(1), *normals->Get(3));
  EXPECT_EQ(*normals->Get(2), *normals->Get(4));
  // Face normals (0,0,1) and (-1,-1,1)/sqrt(3); the shared corners get their unit average.
  const double a = 1 / std::sqrt(3.0);
  // Worked numbers: a ≈ 0.57735, so the sum of the two face normals is (-0.577,-0.577,1.577). Its
  // length is √3.155 ≈ 1.776, which gives about (-0.325,-0.325,0.888).
  const double length = std::sqrt(2 * a * a + (1 + a) * (1 + a));
  ExpectNear(*normals->Get(1), CVelmar3DVertex(-a / length, -a / length, (1 + a) / length));
  // Corner 0 lies only in the first face, so it keeps that face's own normal.
  EXPECT_EQ(*normals->Get(0), CVelmar3DVertex(0, 0, 1));
}

TEST(GeometryTest, ComputeNormalsWithoutPolygonsOnlyFixesLength) {
  Mesh mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}}, {});
  mesh.geometry->SetPolygonsTable(nullptr);
  // Without polygons, only the table length is fixed; the new entries get (0,1,0).
  mesh.geometry->ComputeNormals(false);
  ASSERT_EQ(mesh.geometry->GetNormalsTable()->Count(), 2);
  EXPECT_EQ(*mesh.geometry->GetNormalsTable()->Get(1), CVelmar3DVertex(0, 1, 0));

  CVelmarGeometry* bare = CreateGeometry(mesh.document);
  // A geometry with no position table gets no normals table, even when forced.
  bare->ComputeNormals(true);
  EXPECT_EQ(bare->GetNormalsTable(), nullptr);
}

TEST(GeometryTest, ComputeBoundsCoversUsedPositionsOnly) {
  // Indices 7 and -1 fall outside the three positions and add nothing, and position 1 is in no
  // face. The bounds are therefore (0,0,0) to (1,2,3), not out to 100.
  Mesh mesh = MakeMesh({{0, 0, 0}, {100, 100, 100}, {1, 2, 3}}, {{0, 2, 2}, {0, 7, -1}});
  mesh.geometry->ComputeBounds();
  EXPECT_EQ(mesh.geometry->GetBounds().minimum, CVelmar3DVertex(0, 0, 0));
  EXPECT_EQ(mesh.geometry->GetBounds().maximum, CVelmar3DVertex(1, 2, 3));
  // corners[7] is the corner that takes the maximum on every axis.
  EXPECT_EQ(mesh.geometry->GetBounds().corners[7], CVelmar3DVertex(1, 2, 3));
}

TEST(GeometryTest, DeletingGeometryDeletesTablesNothingElseUses) {
  Mesh mesh = MakeMesh({{0, 0, 0}}, {});
  CVelmarGeometry* sharer = CreateGeometry(mesh.document);
  sharer->SetPolygonsTable(mesh.polygons);
  // Positions are used only by this geometry and follow its deleted flag both ways. Polygons stay
  // live because sharer, which is active, still uses them.
  mesh.geometry->SetDeleted(true);
  EXPECT_TRUE(mesh.positions->IsDeleted());
  EXPECT_FALSE(mesh.polygons->IsDeleted()) << "still used by an active geometry";
  mesh.geometry->SetDeleted(false);
  EXPECT_FALSE(mesh.positions->IsDeleted());
}

}  // namespace
}  // namespace Velmar
