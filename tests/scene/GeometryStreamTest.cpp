/*
 * Writes each geometry record type to the memory stream helpers and reads it back: images,
 * materials, geometry with its position, normal and polygon tables, texture coordinates and 3D
 * objects. Two further tests check stream format details: polygons with fewer than three indices,
 * and material shaders that are read only above version 10016. The Triangle helper builds a
 * complete geometry in the document shared by all cases.
 */
#include "MemoryStream.h"
#include "geometry/CVelmar3DObject.h"
#include "geometry/CVelmarBasicGeneralMaterial.h"
#include "geometry/CVelmarGeometry.h"
#include "geometry/CVelmarImage.h"
#include "geometry/CVelmarMaterial.h"
#include "geometry/CVelmarPolygonsTable.h"
#include "geometry/CVelmarTextureCoordinatesTable.h"
#include "geometry/CVelmarVerticiesNormalsTable.h"
#include "geometry/CVelmarVerticiesTable.h"
#include "scene/CVelmarContext.h"
#include "scene/CVelmarDocument.h"
#include "scene/decals/CVelmarDecal.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace Velmar {
namespace {

using test::CMemoryStream;
using test::ReadVersionScope;
using test::RecordOf;

CVelmarDocument* Document() {
  // Static local: one document created on first use and shared by every case in this file.
  static CVelmarDocument* const kDocument = CVelmarDocument::Create(true);
  return kDocument;
}

// Builds three positions, a (0, 0, 1) normal for each, and one triangle over indices 0, 1 and 2;
// bounds are computed after the tables are attached so they cover the positions.
CVelmarGeometry* Triangle() {
  CVelmarVerticiesTable* positions = CreateVerticiesTable(Document());
  positions->Add(0, 0, 0);
  positions->Add(1, 0, 0);
  positions->Add(0, 2, 0);
  CVelmarVerticiesNormalsTable* normals = CreateVerticiesNormalsTable(Document());
  for (int i = 0; i < 3; ++i) {
    normals->Add(0, 0, 1);
  }
  CVelmarPolygonsTable* polygons = CreatePolygonsTable(Document());
  polygons->AddTriangle(0, 1, 2, 1, 7, 8);
  CVelmarGeometry* geometry = CreateGeometry(Document());
  geometry->SetVerticiesTable(positions);
  geometry->SetNormalsTable(normals);
  geometry->SetPolygonsTable(polygons);
  geometry->ComputeBounds();
  return geometry;
}

TEST(GeometryStreamTest, RecordsRoundTripAndReportEveryFailure) {
  const ReadVersionScope version(CVelmarContext::kCurrentVersion);
  struct Case {
    std::string name;
    test::RecordFactory original;
    test::RecordFactory fresh;
  };
  const std::vector<Case> cases = {
      {"image",
       [] {
         CVelmarImage* image = CreateImage(Document());
         image->SetSize(640, 480);
         return RecordOf(image);
       },
       [] { return RecordOf(CreateImage(Document())); }},
      {"material",
       [] {
         CVelmarMaterial* material = CreateMaterial(Document());
         material->SetLabel("label");
         material->SetSourceKey("key");
         CVelmarBasicGeneralMaterial* data = material->GetGeneralData();
         data->SetDiffuse({0.1, 0.2, 0.3, 1});
         data->SetAlpha(0.5);
         data->SetTextureFileName("C:/t/wood.png");
         data->GetShaders().SetPixelShader("pixel");
         data->GetShaders().SetShaderAttribute(3);
         // Attaching the material to an object means it is recorded while an object uses it, not
         // in isolation.
         Create3DObject(Document())->SetMaterial(material);
         return RecordOf(material);
       },
       [] { return RecordOf(CreateMaterial(Document())); }},
      {"geometry and its tables", [] { return RecordOf(Triangle()); },
       [] { return RecordOf(CreateGeometry(Document())); }},
      {"positions", [] { return RecordOf(Triangle()->GetVerticiesTable()); },
       [] { return RecordOf(CreateVerticiesTable(Document())); }},
      {"normals", [] { return RecordOf(Triangle()->GetNormalsTable()); },
       [] { return RecordOf(CreateVerticiesNormalsTable(Document())); }},
      {"polygons",
       [] {
         CVelmarPolygonsTable* polygons = Triangle()->GetPolygonsTable();
         const std::int32_t quad[] = {0, 1, 2, 3};
         // A four-index polygon is added after the triangle, so the record holds polygons of two
         // sizes.
         polygons->AddPolygonFromList(quad, 4, 0, -1, 2);
         return RecordOf(polygons);
       },
       [] { return RecordOf(CreatePolygonsTable(Document())); }},
      {"texture coordinates",
       [] {
         CVelmarTextureCoordinatesTable* table = CreateTextureCoordinatesTable(Document());
         table->Add(0.25, 0.75);
         table->Add(-1, 2);
         Create3DObject(Document())->SetTextureCoordinates(table);
         return RecordOf(table);
       },
       [] { return RecordOf(CreateTextureCoordinatesTable(Document())); }},
      {"3D object",
       [] {
         CVelmar3DObject* object = Create3DObject(Document());
         object->SetGeometry(Triangle());
         object->SetMaterial(CreateMaterial(Document()));
         object->SetTextureCoordinates(CreateTextureCoordinatesTable(Document()));
         object->SetDecal(CreateDecal(Document()));
         return RecordOf(object);
       },
       [] { return RecordOf(Create3DObject(Document())); }},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    test::ExpectRoundTrip(row.original, row.fresh);
    test::ExpectEveryStreamFailureReported(row.original, row.fresh);
  }
}

TEST(GeometryStreamTest, PolygonRecordHoldsCountIndicesAndReadingPadsToThree) {
  CVelmarPolygonsTable* polygons = CreatePolygonsTable(Document());
  CVelmarPolygon* partial = polygons->AddPolygon(0, 0, 0);
  partial->indices[0] = 4;
  partial->indices[1] = 5;
  // A polygon whose count is 2 is written with that count and its indices.
  partial->count = 2;
  CMemoryStream stream;
  ASSERT_TRUE(polygons->Write(stream));
  const ReadVersionScope version(CVelmarContext::kCurrentVersion);
  CVelmarPolygonsTable* copy = CreatePolygonsTable(Document());
  ASSERT_TRUE(copy->Read(stream));
  // Nothing left unread shows the reader consumed exactly what was written.
  EXPECT_EQ(stream.GetUnreadSize(), 0U);
  ASSERT_EQ(copy->PolygonCount(), 1);
  const CVelmarPolygon* read = copy->GetPolygon(0);
  EXPECT_EQ(read->count, 2);
  ASSERT_EQ(read->indices.size(), 3U);
  EXPECT_EQ(read->indices[1], 5);
  // On read the index list is padded to three entries, the extra one 0, while the count stays 2.
  EXPECT_EQ(read->indices[2], 0);
}

TEST(GeometryStreamTest, MaterialShadersAreReadAboveVersion10016) {
  CVelmarBasicGeneralMaterial material;
  material.GetShaders().SetVertexShader("vertex");
  material.SetTextureFileName("a/b.png");
  // The same record is read at two versions: at 10016 the shaders are skipped, leaving data
  // unread, and at 10017 they are read and everything is consumed.
  for (const int readVersion : {10016, 10017}) {
    SCOPED_TRACE(readVersion);
    CMemoryStream stream;
    ASSERT_TRUE(material.Write(stream));
    const ReadVersionScope version(readVersion);
    CVelmarBasicGeneralMaterial copy;
    ASSERT_TRUE(copy.Read(stream));
    EXPECT_EQ(copy.GetTexture().GetFileName(), material.GetTexture().GetFileName());
    EXPECT_EQ(copy.GetShaders().GetVertexShader().IsEmpty(), readVersion == 10016);
    EXPECT_EQ(stream.GetUnreadSize() == 0, readVersion == 10017);
  }
}

}  // namespace
}  // namespace Velmar
