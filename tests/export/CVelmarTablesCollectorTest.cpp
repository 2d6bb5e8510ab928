#include "export/CVelmarTablesCollector.h"

#include "ExportTestScene.h"
#include "export/CVelmarSceneTables.h"
#include "scene/CVelmarDocumentInstance.h"
#include "scene/cameras/CVelmarCamera.h"
#include "scene/lights/CVelmarLightSource.h"

#include <gtest/gtest.h>

#include <vector>

namespace Velmar {
namespace {

using test::AddGroup;
using test::AddObject;
using test::Mesh;
using test::Triangle;

CVelmarMaterial* DefaultMaterial(CVelmarDocument* document) {
  return dynamic_cast<CVelmarMaterial*>(document->GetEntity(kKindMaterial, 0));
}

Mesh Polygons(std::vector<std::vector<std::int32_t>> polygons) {
  Mesh mesh;
  mesh.positions.assign(13, {0, 0, 0});
  mesh.polygons = std::move(polygons);
  return mesh;
}

TEST(CVelmarTablesCollectorTest, CollectsObjectsWithDistinctMaterials) {
  CVelmarDocument* document = CVelmarDocument::Create(true);
  CVelmarMaterial* shared = CreateMaterial(document);
  CVelmar3DObject* first = AddObject(document, Triangle(false), shared);
  CVelmar3DObject* second = AddObject(document, Triangle(true), shared);
  CVelmar3DObject* bare = AddObject(document, Triangle(false));

  CVelmarSceneTables tables;
  CollectTables(document, CVelmarMatrix(), tables);
  ASSERT_EQ(tables.GetObjects(), (std::vector<CVelmar3DObject*>{first, second, bare}));
  EXPECT_EQ(tables.GetMaterials(),
            (std::vector<CVelmarMaterial*>{DefaultMaterial(document), shared}));
  EXPECT_EQ(tables.GetObjectMaterialIndices(), (std::vector<int>{1, 1, 0}));
  EXPECT_EQ(tables.GetTextureCoordinateTables()[0], nullptr);
  EXPECT_EQ(tables.GetTextureCoordinateTables()[1], second->GetTextureCoordinates());
  EXPECT_EQ(tables.GetVertexTables()[2], bare->GetGeometry()->GetVerticiesTable());
  EXPECT_EQ(tables.FindObject(second), 1);
  EXPECT_EQ(tables.FindMaterial(nullptr), 0);
}

TEST(CVelmarTablesCollectorTest, IndexListsAndQuadSplit) {
  struct Row {
    const char* name;
    std::vector<std::vector<std::int32_t>> polygons;
    std::vector<std::int32_t> used;
    std::vector<std::vector<std::int32_t>> afterCollection;
  };
  const std::vector<Row> rows = {
      {"quad", {{1, 2, 3, 4}}, {1, 2, 3, 4}, {{1, 2, 3, 4}, {1, 4, 3}}},
      {"shared corners", {{5, 9, 7}, {7, 9, 12}}, {5, 7, 9, 12}, {{5, 9, 7}, {7, 9, 12}}},
      {"no polygons", {}, {}, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CVelmarDocument* document = CVelmarDocument::Create(true);
    CVelmar3DObject* object = AddObject(document, Polygons(row.polygons));
    for (int pass = 0; pass < 2; ++pass) {
      CVelmarSceneTables tables;
      CollectTables(document, CVelmarMatrix(), tables);
      ASSERT_EQ(tables.GetObjects().size(), 1u);
      EXPECT_EQ(tables.GetObjectIndexList(0), row.used);
      const CVelmarPolygonsTable* polygons = object->GetGeometry()->GetPolygonsTable();
      std::vector<std::vector<std::int32_t>> stored;
      for (int p = 0; p < polygons->PolygonCount(); ++p) {
        const CVelmarIndexList& indices = polygons->GetPolygon(static_cast<unsigned>(p))->indices;
        stored.emplace_back(indices.begin(), indices.end());
      }
      EXPECT_EQ(stored, row.afterCollection) << "pass " << pass;
    }
  }
}

TEST(CVelmarTablesCollectorTest, AccumulatesMatricesAndSkipsHiddenSubtrees) {
  CVelmarDocument* document = CVelmarDocument::Create(true);
  CVelmarSceneNode* outer = AddGroup(document, Translation(1, 0, 0));
  CVelmarSceneNode* inner = AddGroup(document, Scale(2, 2, 2), outer);
  CVelmarSceneNode* identity = AddGroup(document, CVelmarMatrix(), inner);
  CVelmar3DObject* deep = AddObject(document, Triangle(false), nullptr, identity);
  CVelmar3DObject* direct = AddObject(document, Triangle(false), nullptr, outer);
  CVelmarSceneNode* hidden = AddGroup(document, CVelmarMatrix(), outer);
  hidden->SetHidden(true);
  AddObject(document, Triangle(false), nullptr, hidden);
  CVelmarSceneNode* deleted = AddGroup(document, CVelmarMatrix(), outer);
  AddObject(document, Triangle(false), nullptr, deleted);
  deleted->SetDeleted(true);
  CVelmar3DObject* hiddenObject = AddObject(document, Triangle(false), nullptr, outer);
  hiddenObject->SetHidden(true);

  const CVelmarMatrix start = Translation(0, 0, 5);
  CVelmarSceneTables tables;
  CollectTables(document, start, tables);
  // Pre-order: a node before its children, children in insertion order.
  ASSERT_EQ(tables.GetObjects(), (std::vector<CVelmar3DObject*>{deep, direct}));
  EXPECT_EQ(tables.GetObjectMatrices()[0],
            Product(Product(start, Translation(1, 0, 0)), Scale(2, 2, 2)));
  EXPECT_EQ(tables.GetObjectMatrices()[1], Product(start, Translation(1, 0, 0)));
}

TEST(CVelmarTablesCollectorTest, DocumentInstancesCollectTheirDocumentEachTime) {
  CVelmarDocument* component = CVelmarDocument::Create(true);
  CVelmar3DObject* part = AddObject(component, Triangle(false));
  CVelmarDocument* document = CVelmarDocument::Create(true);
  for (double x : {1.0, 2.0}) {
    CVelmarDocumentInstance* instance = CreateDocumentInstance(document);
    CVelmarTransform* transform = CreateTransform(document);
    transform->SetMatrix(Translation(x, 0, 0));
    instance->SetTransform(transform);
    instance->SetDocument(component);
  }
  CVelmarSceneTables tables;
  CollectTables(document, CVelmarMatrix(), tables);
  ASSERT_EQ(tables.GetObjects(), (std::vector<CVelmar3DObject*>{part, part}));
  EXPECT_EQ(tables.GetObjectMatrices()[0], Translation(1, 0, 0));
  EXPECT_EQ(tables.GetObjectMatrices()[1], Translation(2, 0, 0));
  EXPECT_EQ(tables.GetGeometries()[0], tables.GetGeometries()[1]);
  EXPECT_EQ(tables.FindObject(part), 1);
}

TEST(CVelmarTablesCollectorTest, InstancingCycleEnds) {
  CVelmarDocument* first = CVelmarDocument::Create(true);
  CVelmarDocument* second = CVelmarDocument::Create(true);
  CVelmar3DObject* a = AddObject(first, Triangle(false));
  CVelmar3DObject* b = AddObject(second, Triangle(false));
  CreateDocumentInstance(first)->SetDocument(second);
  CreateDocumentInstance(second)->SetDocument(first);
  CVelmarSceneTables tables;
  CollectTables(first, CVelmarMatrix(), tables);
  EXPECT_EQ(tables.GetObjects(), (std::vector<CVelmar3DObject*>{a, b}));
}

TEST(CVelmarTablesCollectorTest, CollectsLightSourcesButNotCameras) {
  CVelmarDocument* document = CVelmarDocument::Create(true);
  CVelmarCamera* camera = CreateCamera(document);
  CVelmarLightSource* source = CreateLightSource(document);
  CVelmar3DObject* underCamera = AddObject(document, Triangle(false), nullptr, camera);
  CVelmarSceneTables tables;
  CollectTables(document, Translation(1, 2, 3), tables);
  EXPECT_EQ(tables.GetObjects(), (std::vector<CVelmar3DObject*>{underCamera}));
  EXPECT_EQ(tables.GetLightSources(), (std::vector<CVelmarLightSource*>{source}));
  ASSERT_EQ(tables.GetLightSourceMatrices().size(), 1u);
  EXPECT_EQ(tables.GetLightSourceMatrices()[0], Translation(1, 2, 3));
  EXPECT_EQ(tables.GetMaterials(), (std::vector<CVelmarMaterial*>{DefaultMaterial(document)}));
}

TEST(CVelmarTablesCollectorTest, SkipsObjectsWithoutGeometryButVisitsTheirChildren) {
  CVelmarDocument* document = CVelmarDocument::Create(true);
  CVelmar3DObject* empty = Create3DObject(document);
  CVelmar3DObject* child = AddObject(document, Triangle(false), nullptr, empty);
  CVelmarSceneTables tables;
  CollectTables(document, CVelmarMatrix(), tables);
  EXPECT_EQ(tables.GetObjects(), (std::vector<CVelmar3DObject*>{child}));
}

}  // namespace
}  // namespace Velmar
