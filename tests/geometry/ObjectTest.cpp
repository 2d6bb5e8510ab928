/*
 * Tests a 3D object's links to other entities in a document: its geometry, texture coordinates,
 * material and decal, and how setting or clearing each one updates the owner or user list on the
 * other entity. They also cover soft deletion passing down to a geometry and its tables, and
 * copying materials and objects between documents. Further tests check bounding boxes and the
 * detection and repair of normals on mirrored objects. Each test builds its own Scene, whose
 * helpers assemble geometry from separate position, normal and polygon tables and hang objects
 * under a single root node.
 */
#include "geometry/CVelmar3DObject.h"
#include "geometry/CVelmarGeometry.h"
#include "geometry/CVelmarMaterial.h"
#include "geometry/CVelmarPolygonsTable.h"
#include "geometry/CVelmarTextureCoordinatesTable.h"
#include "geometry/CVelmarVerticiesNormalsTable.h"
#include "geometry/CVelmarVerticiesTable.h"
#include "scene/CVelmarContext.h"
#include "scene/CVelmarDocument.h"
#include "scene/CVelmarMatrix.h"
#include "scene/CVelmarTransform.h"
#include "scene/CVelmarTransformNode.h"
#include "scene/decals/CVelmarDecal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace Velmar {
namespace {

// A document with one root transform node; objects are placed below it.
struct Scene {
  // The document must stay declared before root, because root's initializer creates the node in
  // this document.
  CVelmarDocument* document = CVelmarDocument::Create(true);
  CVelmarTransformNode* root = CreateTransformNode(document);

  // A geometry with the given corners (each with the given normal) and triangles.
  CVelmarGeometry* AddGeometry(const std::vector<CVelmar3DVertex>& points,
                               const std::vector<CVelmar3DVertex>& normals,
                               const std::vector<std::vector<std::int32_t>>& triangles) {
    // The geometry and all three of its tables are created in the scene's document.
    CVelmarGeometry* geometry = CreateGeometry(document);
    CVelmarVerticiesTable* positions = CreateVerticiesTable(document);
    CVelmarVerticiesNormalsTable* normalTable = CreateVerticiesNormalsTable(document);
    CVelmarPolygonsTable* polygons = CreatePolygonsTable(document);
    // Normals are read at the same index as points, so normals needs at least as many entries as
    // points.
    for (std::size_t i = 0; i < points.size(); ++i) {
      positions->Add(points[i].GetX(), points[i].GetY(), points[i].GetZ());
      normalTable->Add(normals[i].GetX(), normals[i].GetY(), normals[i].GetZ());
    }
    for (const auto& t : triangles) {
      // Each inner vector needs at least three indices, and only the first three are read; the
      // trailing arguments are left at zero.
      polygons->AddTriangle(t[0], t[1], t[2], 0, 0, 0);
    }
    geometry->SetVerticiesTable(positions);
    geometry->SetNormalsTable(normalTable);
    geometry->SetPolygonsTable(polygons);
    return geometry;
  }

  // The corners run counter-clockwise seen from +z: (1,0,0)×(0,1,0) gives (0,0,1). This matches
  // the stored normals, so an unmirrored object using this geometry needs no flip.
  CVelmarGeometry* AddTriangle() {
    const CVelmar3DVertex up(0, 0, 1);
    return AddGeometry({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {up, up, up}, {{0, 1, 2}});
  }

  // A mirrored object gets a Scale(-1, 1, 1) transform. Negating x reverses the winding in world
  // space, while the stored normals still point +z; this is the mismatch NeedsFlippedNormals
  // reports.
  CVelmar3DObject* AddObject(CVelmarGeometry* geometry, bool mirrored) {
    CVelmar3DObject* object = Create3DObject(document);
    object->SetParent(root);
    object->SetGeometry(geometry);
    if (mirrored) {
      CVelmarTransform* transform = CreateTransform(document);
      transform->SetMatrix(Scale(-1, 1, 1));
      object->SetTransform(transform);
    }
    return object;
  }

  // Tests read this before and after a repair to check that no geometry or normals table was
  // added.
  int Count(int kind) const { return document->GetEntityCount(kind); }
};

// Setting a reference records the object on the referenced entity, and setting nullptr removes
// that entry again.
TEST(ObjectTest, ReferencesKeepOwnersAndUsers) {
  Scene scene;
  CVelmarGeometry* geometry = scene.AddTriangle();
  CVelmar3DObject* object = scene.AddObject(geometry, false);
  EXPECT_EQ(object->GetType(), 1);
  EXPECT_EQ(object->GetTypeName(), CVelmarString("3DGeom"));
  EXPECT_EQ(object->GetGeometry(), geometry);
  EXPECT_EQ(geometry->GetOwners(), std::vector<CVelmar3DObject*>{object});

  CVelmarTextureCoordinatesTable* coordinates = CreateTextureCoordinatesTable(scene.document);
  object->SetTextureCoordinates(coordinates);
  EXPECT_EQ(object->GetTextureCoordinates(), coordinates);
  EXPECT_EQ(coordinates->GetOwners().size(), 1u);
  object->SetTextureCoordinates(nullptr);
  // Clearing the texture coordinates leaves the table with no owner entry for this object.
  EXPECT_TRUE(coordinates->GetOwners().empty());

  CVelmarMaterial* material = CreateMaterial(scene.document);
  object->SetMaterial(material);
  EXPECT_EQ(object->GetMaterial(), material);
  EXPECT_EQ(material->GetUsers().size(), 1u);
  object->SetMaterial(nullptr);
  EXPECT_EQ(object->GetMaterial(), nullptr);
  EXPECT_TRUE(material->GetUsers().empty());

  object->SetGeometry(nullptr);
  // With the geometry cleared, the triangle built above has no owners left.
  EXPECT_TRUE(geometry->GetOwners().empty());
}

// Several objects can share one decal; the decal lists them in the order they were attached.
TEST(ObjectTest, DecalAndDeletion) {
  Scene scene;
  CVelmarGeometry* geometry = scene.AddTriangle();
  CVelmar3DObject* first = scene.AddObject(geometry, false);
  CVelmar3DObject* second = scene.AddObject(nullptr, false);
  CVelmarDecal* decal = CreateDecal(scene.document);
  first->SetDecal(decal);
  second->SetDecal(decal);
  EXPECT_EQ(first->GetDecal(), decal);
  // Attaching a decal gives the object a decal transform and decal texture coordinates, created in
  // the object's own document.
  ASSERT_NE(first->GetDecalTransform(), nullptr);
  ASSERT_NE(first->GetDecalTextureCoordinates(), nullptr);
  EXPECT_EQ(first->GetDecalTransform()->GetDocument(), scene.document);
  EXPECT_EQ(decal->GetObjects(), (std::vector<CVelmar3DObject*>{first, second}));
  CVelmarTransform* decalTransform = first->GetDecalTransform();
  // Moving one object to another decal takes every object off the old one.
  CVelmarDecal* other = CreateDecal(scene.document);
  first->SetDecal(other);
  EXPECT_TRUE(decal->GetObjects().empty());
  EXPECT_EQ(first->GetDecalTransform(), decalTransform) << "an existing transform is kept";

  // Deleting the only object that uses a geometry soft-deletes the geometry and its tables.
  first->SetDeleted(true);
  EXPECT_TRUE(geometry->IsDeleted());
  EXPECT_TRUE(geometry->GetVerticiesTable()->IsDeleted());
  // Undeleting the object brings the geometry and its vertices table back as well.
  first->SetDeleted(false);
  EXPECT_FALSE(geometry->IsDeleted());
  EXPECT_FALSE(geometry->GetVerticiesTable()->IsDeleted());
}

// Assigning a material from the main document to an object in another document stores a copy in
// the object's document. The original keeps one user entry.
TEST(ObjectTest, MaterialOfMainDocumentIsCopiedIntoOtherDocument) {
  CVelmarMaterial* shared = CreateMaterial(CVelmarContext::Instance().GetMainDocument());
  shared->SetName("brick");
  Scene scene;
  CVelmar3DObject* object = scene.AddObject(nullptr, false);
  object->SetName("wall");
  object->SetMaterial(shared);
  CVelmarMaterial* material = object->GetMaterial();
  ASSERT_NE(material, nullptr);
  // The object holds a different material with the same name, living in the scene's document.
  EXPECT_NE(material, shared);
  EXPECT_EQ(material->GetDocument(), scene.document);
  EXPECT_EQ(material->GetName(), CVelmarString("brick"));
  EXPECT_EQ(shared->GetUsers().size(), 1u) << "the users entry stays with the original";

  // A copy into a third document: same name and references, material copied again only when
  // it lives in the main document (here it does not).
  CVelmarDocument* other = CVelmarDocument::Create(true);
  CVelmarGeometry* geometry = scene.AddTriangle();
  object->SetGeometry(geometry);
  // CreateCopy returns a base pointer, and the cast checks that the copy is a 3D object. The copy
  // keeps the same geometry and material pointers; nothing is duplicated at this point.
  auto* copy = dynamic_cast<CVelmar3DObject*>(object->CreateCopy(other, true));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetDocument(), other);
  EXPECT_EQ(copy->GetName(), CVelmarString("wall"));
  EXPECT_EQ(copy->GetGeometry(), geometry);
  EXPECT_EQ(copy->GetMaterial(), material);

  // Importing geometry references swaps in a geometry that lives in the copy's document. That
  // geometry has no vertices table, so the tables are not carried over by this call.
  copy->ImportReferences(other, kKindGeometry);
  ASSERT_NE(copy->GetGeometry(), nullptr);
  EXPECT_NE(copy->GetGeometry(), geometry);
  EXPECT_EQ(copy->GetGeometry()->GetDocument(), other);
  EXPECT_EQ(copy->GetGeometry()->GetVerticiesTable(), nullptr);
}

TEST(ObjectTest, BoundingBoxes) {
  Scene scene;
  CVelmar3DObject* object = scene.AddObject(scene.AddTriangle(), false);
  std::vector<CVelmarBoundingBox> boxes;
  // Asking with kKind3DObject adds no box for this object, while 0 adds one; the box spans the
  // corners from (0,0,0) to (1,1,0).
  object->GetBoundingBoxes(boxes, kKind3DObject);
  EXPECT_TRUE(boxes.empty());
  object->GetBoundingBoxes(boxes, 0);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].minimum, CVelmar3DVertex(0, 0, 0));
  EXPECT_EQ(boxes[0].maximum, CVelmar3DVertex(1, 1, 0));

  const CVelmar3DVertex up(0, 0, 1);
  CVelmar3DObject* point = scene.AddObject(
      scene.AddGeometry({{2, 2, 2}, {2, 2, 2}, {2, 2, 2}}, {up, up, up}, {{0, 1, 2}}), false);
  boxes.clear();
  point->GetBoundingBoxes(boxes, 0);
  // All three corners sit at (2,2,2), so the box would have zero size and none is added.
  EXPECT_TRUE(boxes.empty()) << "coincident positions add no box";
  object->SetHidden(true);
  // A hidden object adds no box, even one that gave a box before.
  object->GetBoundingBoxes(boxes, 0);
  EXPECT_TRUE(boxes.empty());
}

// With a single mirrored owner, the repair flips the geometry's own normals table in place. It
// returns that table as changed and creates no new geometry or normals table.
TEST(ObjectTest, MirroredObjectAloneIsFlippedInPlace) {
  Scene scene;
  CVelmarGeometry* geometry = scene.AddTriangle();
  CVelmar3DObject* object = scene.AddObject(geometry, true);
  EXPECT_TRUE(NeedsFlippedNormals(object));
  const int geometries = scene.Count(kKindGeometry);
  const int normalTables = scene.Count(kKindVerticiesNormalsTable);

  const auto changed = RepairMirroredNormals(scene.document);
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0], geometry->GetNormalsTable());
  for (unsigned i = 0; i < 3; ++i) {
    // Each stored normal (0,0,1) is negated to (0,0,-1).
    EXPECT_EQ(*geometry->GetNormalsTable()->Get(i), CVelmar3DVertex(0, 0, -1));
  }
  EXPECT_EQ(scene.Count(kKindGeometry), geometries);
  EXPECT_EQ(scene.Count(kKindVerticiesNormalsTable), normalTables);
  EXPECT_FALSE(NeedsFlippedNormals(object));
}

// When a mirrored object and a plain object share a geometry, the mirrored one keeps it and it
// receives a new, flipped normals table. The plain one moves to a new geometry that shares the
// vertices and polygons tables but keeps the original normals. The changed list holds the original
// table first, then the flipped one.
TEST(ObjectTest, SharedGeometryIsSplitBetweenMirroredAndPlainObjects) {
  Scene scene;
  CVelmarGeometry* geometry = scene.AddTriangle();
  CVelmarVerticiesNormalsTable* original = geometry->GetNormalsTable();
  CVelmar3DObject* mirrored = scene.AddObject(geometry, true);
  CVelmar3DObject* plain = scene.AddObject(geometry, false);

  const auto changed = RepairMirroredNormals(scene.document);
  ASSERT_EQ(changed.size(), 2u);
  EXPECT_EQ(changed[0], original);
  EXPECT_EQ(mirrored->GetGeometry(), geometry);
  CVelmarVerticiesNormalsTable* flipped = geometry->GetNormalsTable();
  EXPECT_EQ(changed[1], flipped);
  ASSERT_NE(flipped, original);
  EXPECT_EQ(*flipped->Get(0), CVelmar3DVertex(0, 0, -1));
  EXPECT_EQ(*original->Get(0), CVelmar3DVertex(0, 0, 1));

  CVelmarGeometry* replacement = plain->GetGeometry();
  ASSERT_NE(replacement, geometry);
  EXPECT_EQ(replacement->GetVerticiesTable(), geometry->GetVerticiesTable());
  EXPECT_EQ(replacement->GetPolygonsTable(), geometry->GetPolygonsTable());
  EXPECT_EQ(replacement->GetNormalsTable(), original);
  EXPECT_EQ(geometry->GetOwners(), std::vector<CVelmar3DObject*>{mirrored});
  EXPECT_FALSE(NeedsFlippedNormals(mirrored));
  EXPECT_FALSE(NeedsFlippedNormals(plain));
}

// Plain objects need no flip, so sharing a geometry between them changes nothing and nothing is
// returned.
TEST(ObjectTest, PlainObjectsSharingGeometryAreLeftAlone) {
  Scene scene;
  CVelmarGeometry* geometry = scene.AddTriangle();
  scene.AddObject(geometry, false);
  scene.AddObject(geometry, false);
  const int geometries = scene.Count(kKindGeometry);
  EXPECT_TRUE(RepairMirroredNormals(scene.document).empty());
  EXPECT_EQ(scene.Count(kKindGeometry), geometries);
  EXPECT_EQ(*geometry->GetNormalsTable()->Get(0), CVelmar3DVertex(0, 0, 1));
}

TEST(ObjectTest, DegenerateFirstPolygonDefersToTheNext) {
  // Polygon 0 has three equal positions and corner normals pointing down; polygon 1 is a real
  // triangle with normals up. Mirrored, polygon 1 alone says "flip"; a sum carried over from
  // polygon 0 would cancel it.
  Scene scene;
  const CVelmar3DVertex up(0, 0, 1);
  const CVelmar3DVertex down(0, 0, -1);
  CVelmarGeometry* geometry =
      scene.AddGeometry({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}, {5, 5, 5}, {5, 5, 5}},
                        {up, up, up, down, down, down}, {{3, 4, 5}, {0, 1, 2}});
  EXPECT_TRUE(NeedsFlippedNormals(scene.AddObject(geometry, true)));
  EXPECT_FALSE(NeedsFlippedNormals(scene.AddObject(geometry, false)));
  // An object without geometry never needs a flip, even when mirrored.
  EXPECT_FALSE(NeedsFlippedNormals(scene.AddObject(nullptr, true)));
}

}  // namespace
}  // namespace Velmar
