#include "SketchUpImportFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace importtest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr int kRed = 0;
constexpr int kWood = 1;

fake::Model WithMaterials() {
  fake::Model model;
  model.materials = {{u"Red", true, false, 0x0000FFu}, {u"Wood", true, true, 0x204080u}};
  return model;
}

std::vector<std::string> CallsMentioning(const std::string& word) {
  std::vector<std::string> result;
  for (const std::string& call : fake::Calls()) {
    if (call.find(word) != std::string::npos) {
      result.push_back(call);
    }
  }
  return result;
}

// A hidden face, group or instance (named "hidden", textured) before a shown
// one of its kind: only the shown ones arrive, and nothing of the hidden
// element is asked for beyond its visibility, in either walk.
TEST_F(ImportTest, HiddenElementsAreSkippedInBothWalks) {
  struct Row {
    const char* name;
    void (*hide)(fake::Model& model, const fake::Face& inside);
    std::size_t nodes;  // of the shown group or instance
  };
  const Row rows[] = {
      {"face",
       [](fake::Model& model, const fake::Face& inside) {
         fake::Face hidden = inside;
         hidden.name = "hidden";
         hidden.visible = false;
         model.root.faces.insert(model.root.faces.begin(), hidden);
       },
       0},
      {"group",
       [](fake::Model& model, const fake::Face& inside) {
         fake::Group hidden;
         hidden.name = "hidden";
         hidden.visible = false;
         hidden.material = kWood;
         hidden.texture = 5;
         hidden.content.faces = {inside};
         model.root.groups = {hidden, fake::Group{}};
       },
       1},
      {"instance",
       [](fake::Model& model, const fake::Face& inside) {
         model.definitions = {fake::Container{{inside}, {}, {}}};
         fake::Instance hidden;
         hidden.name = "hidden";
         hidden.visible = false;
         hidden.material = kWood;
         hidden.texture = 5;
         fake::Instance shown;
         shown.name = "shown instance";
         shown.definition = 1;
         model.definitions.push_back(fake::Container{});
         model.root.instances = {hidden, shown};
       },
       1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    fake::Model model = WithMaterials();
    fake::Face shown = Triangle("shown", 2.0);
    shown.frontMaterial = kRed;
    model.root.faces = {shown};
    fake::Face inside = Triangle("inside");
    inside.frontMaterial = kWood;
    inside.frontTexture = 3;
    row.hide(model, inside);

    Velmar::CVelmarDocument* document = Read(model);
    ASSERT_NE(document, nullptr) << Log();
    const auto objects = Objects(document);
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(Nodes(document).size(), row.nodes);
    EXPECT_EQ(NameOf(objects[0]->GetMaterial()), "Red");
    EXPECT_THAT(Positions(objects[0]), ElementsAre(Vec3{0, 0, 2}, Vec3{1, 0, 2}, Vec3{0, 1, 2}));
    EXPECT_THAT(CallsMentioning("hidden"), ElementsAre("IsVisible hidden", "IsVisible hidden"));
    EXPECT_THAT(CallsMentioning("inside"), IsEmpty());
    EXPECT_THAT(CallsStartingWith("Load"), IsEmpty());
  }
}

TEST_F(ImportTest, FacesInheritMaterialAndTextureIndexThroughNestedGroups) {
  struct Row {
    const char* name;
    int innerMaterial;
    const char* expectedMaterial;
  } rows[] = {
      {"inner group without material: the outer textured material", -1, "Wood"},
      {"inner group with a plain material: its material, the outer index", kRed, "Red"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    fake::Model model = WithMaterials();
    fake::Group inner;
    inner.name = "inner";
    inner.material = row.innerMaterial;
    inner.content.faces = {Triangle("bare")};
    fake::Group outer;
    outer.name = "outer";
    outer.material = kWood;
    outer.texture = 5;
    outer.content.groups = {inner};
    model.root.groups = {outer};

    Velmar::CVelmarDocument* document = Read(model);
    ASSERT_NE(document, nullptr) << Log();
    const auto objects = Objects(document);
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(NameOf(objects[0]->GetMaterial()), row.expectedMaterial);
    EXPECT_THAT(CallsStartingWith("GetUVMapper"),
                ElementsAre("GetUVMapper bare front=1 back=1 texture=5"));
    // No material of its own: the back side of the mapped mesh.
    EXPECT_THAT(UVs(objects[0]), ElementsAre(UV{10.6, 10.7}, UV{10.8, 10.9}, UV{11.0, 11.1}));
    const auto nodes = Nodes(document);
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(objects[0]->GetParent(false), nodes[1]);
    EXPECT_EQ(nodes[1]->GetParent(false), nodes[0]);
    EXPECT_EQ(nodes[0]->GetParent(false), nullptr);
  }
}

// Placements of one definition under the same inherited material share its tables; each has
// its own node and object. A placement that paints the definition differently gets its own
// tables, and a mirrored one its own normals, turned to face the right way as placed.
TEST_F(ImportTest, PlacementsOfADefinitionShareItsTables) {
  fake::Model model = WithMaterials();
  fake::Face painted = Triangle("painted");
  painted.frontMaterial = kRed;
  model.definitions = {fake::Container{{painted, Triangle("bare")}, {}, {}}};
  for (int i = 1; i <= 4; ++i) {
    fake::Instance instance;
    instance.transform = Translate(10.0 * i, 0, 0);
    model.root.instances.push_back(instance);
  }
  model.root.instances[2].material = kWood;
  model.root.instances[3].transform[0] = -1;

  Velmar::CVelmarDocument* document = Read(model);
  ASSERT_NE(document, nullptr) << Log();
  const auto nodes = Nodes(document);
  const auto objects = Objects(document);
  ASSERT_EQ(nodes.size(), 4u);
  ASSERT_EQ(objects.size(), 8u);
  for (std::size_t i = 0; i < objects.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(objects[i]->GetParent(false), nodes[i / 2]);
    EXPECT_THAT(Positions(objects[i]), ElementsAre(Vec3{0, 0, 0}, Vec3{1, 0, 0}, Vec3{0, 1, 0}));
    const Vec3 normal = i < 6 ? Vec3{0, 0, 1} : Vec3{0, 0, -1};
    EXPECT_THAT(Normals(objects[i]), ElementsAre(normal, normal, normal));
  }
  EXPECT_EQ(NameOf(objects[3]->GetMaterial()), "(none)");
  EXPECT_EQ(NameOf(objects[4]->GetMaterial()), "Red");
  EXPECT_EQ(NameOf(objects[5]->GetMaterial()), "Wood");
  // The painted face's object and the bare face's object of the first two placements.
  for (std::size_t first : {0u, 1u}) {
    SCOPED_TRACE(first);
    EXPECT_EQ(objects[first + 2]->GetGeometry(), objects[first]->GetGeometry());
    EXPECT_EQ(objects[first + 2]->GetTextureCoordinates(), objects[first]->GetTextureCoordinates());
    EXPECT_EQ(objects[first + 6]->GetGeometry()->GetVerticiesTable(),
              objects[first]->GetGeometry()->GetVerticiesTable());
    EXPECT_NE(objects[first + 6]->GetGeometry()->GetNormalsTable(),
              objects[first]->GetGeometry()->GetNormalsTable());
  }
  EXPECT_NE(objects[4]->GetGeometry()->GetVerticiesTable(),
            objects[0]->GetGeometry()->GetVerticiesTable());
  EXPECT_NE(objects[5]->GetGeometry()->GetVerticiesTable(),
            objects[1]->GetGeometry()->GetVerticiesTable());
  // Meshed once per face and material handed down: in the first walk to count the triangles
  // (points only), in the second to build the tables (with one side's coordinates).
  EXPECT_EQ(CallsStartingWith("GetMesh painted flags=1").size(), 2u);
  EXPECT_EQ(CallsStartingWith("GetMesh painted flags=").size(), 4u);
  EXPECT_EQ(CallsStartingWith("GetMesh ").size(), 8u);
  EXPECT_EQ(Materials(document).size(), 2u);
}

TEST_F(ImportTest, TransformValuesArriveColumnByColumn) {
  fake::Model model;
  fake::Group group;
  for (int i = 0; i < 16; ++i) {
    group.transform[static_cast<std::size_t>(i)] = i;
  }
  model.root.groups = {group};
  Velmar::CVelmarDocument* document = Read(model);
  ASSERT_NE(document, nullptr) << Log();
  const auto nodes = Nodes(document);
  ASSERT_EQ(nodes.size(), 1u);
  const Velmar::CVelmarMatrix& matrix = nodes[0]->GetTransform()->GetMatrix();
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 4; ++column) {
      EXPECT_EQ(matrix.Get(row, column), 4 * column + row) << row << ", " << column;
    }
  }
}

TEST_F(ImportTest, LooseFacesBecomeRootObjectsOnePerMaterial) {
  fake::Model model = WithMaterials();
  fake::Face red = Triangle("red");
  red.frontMaterial = kRed;
  fake::Face bare = Triangle("bare");
  model.root.faces = {red, bare, red};

  Velmar::CVelmarDocument* document = Read(model);
  ASSERT_NE(document, nullptr) << Log();
  const auto objects = Objects(document);
  ASSERT_EQ(objects.size(), 2u);
  EXPECT_THAT(Nodes(document), IsEmpty());
  EXPECT_EQ(NameOf(objects[0]->GetMaterial()), "Red");
  EXPECT_EQ(objects[1]->GetMaterial(), nullptr);
  for (auto* object : objects) {
    EXPECT_EQ(object->GetParent(false), nullptr);
  }
  EXPECT_EQ(Positions(objects[0]).size(), 6u);
  // A face without any material takes front-side UVs of the plain mesh.
  EXPECT_THAT(UVs(objects[1]), ElementsAre(UV{0.1, 0.2}, UV{0.3, 0.4}, UV{0.5, 0.6}));
}

TEST_F(ImportTest, FacesOfOneMaterialShareAnObjectWithOffsetIndices) {
  fake::Model model = WithMaterials();
  fake::Face first;
  first.name = "first";
  first.frontMaterial = kRed;
  for (int i = 0; i < 10; ++i) {
    first.mesh.points.push_back({double(i), 0, 0});
    first.mesh.normals.push_back({0, 0, 2});
    first.mesh.frontUV.push_back({double(i), 1, 1});
  }
  first.mesh.polygons = {{1, 2, 3, 4}, {-1, 5, 6}};
  fake::Face second;
  second.name = "second";
  second.frontMaterial = kRed;
  for (int i = 0; i < 5; ++i) {
    second.mesh.points.push_back({double(i), 1, 0});
    second.mesh.normals.push_back({0, 0, 1});
    second.mesh.frontUV.push_back({double(i), 2, 1});
  }
  second.mesh.polygons = {{-5, 1, 2}};
  model.root.faces = {first, second};

  Velmar::CVelmarDocument* document = Read(model);
  ASSERT_NE(document, nullptr) << Log();
  const auto objects = Objects(document);
  ASSERT_EQ(objects.size(), 1u);
  EXPECT_THAT(Polygons(objects[0]),
              ElementsAre(std::vector<int>{0, 1, 2, 3}, std::vector<int>{0, 4, 5},
                          std::vector<int>{14, 10, 11}));
  EXPECT_EQ(Positions(objects[0]).size(), 15u);
  EXPECT_EQ(Positions(objects[0])[10], (Vec3{0, 1, 0}));
  // Normals are taken as given, not normalised.
  EXPECT_EQ(Normals(objects[0])[0], (Vec3{0, 0, 2}));
  EXPECT_EQ(UVs(objects[0]).size(), 15u);
  EXPECT_EQ(UVs(objects[0])[14], (UV{4, 2}));
}

TEST_F(ImportTest, FaceMaterialChoosesMaterialMeshAndUVSide) {
  const std::vector<UV> frontPlain = {{0.1, 0.2}, {0.3, 0.4}, {0.5, 0.6}};
  const std::vector<UV> backPlain = {{0.6, 0.7}, {0.8, 0.9}, {1.0, 1.1}};
  const std::vector<UV> frontMapped = {{10.1, 10.2}, {10.3, 10.4}, {10.5, 10.6}};
  const std::vector<UV> backMapped = {{10.6, 10.7}, {10.8, 10.9}, {11.0, 11.1}};
  struct Row {
    const char* name;
    int front, back, frontTexture, backTexture;
    int groupMaterial, groupTexture;
    const char* material;
    const char* mapper;  // the UV mapper call, or "" for the plain mesh
    const char* mesh;    // the mesh call of the second walk: with the side's coordinates only
    std::vector<UV> uvs;
  } rows[] = {
      {"textured front", kWood, -1, 3, 0, -1, 0, "Wood", "GetUVMapper f front=1 back=1 texture=3",
       "GetMeshFromUVMapper f flags=3", frontMapped},
      {"plain front, textured back", kRed, kWood, 0, 4, -1, 0, "Wood",
       "GetUVMapper f front=1 back=1 texture=4", "GetMeshFromUVMapper f flags=5", backMapped},
      {"plain front, no back", kRed, -1, 0, 0, -1, 0, "Red", "", "GetMesh f flags=3", frontPlain},
      {"plain back only", -1, kRed, 0, 0, -1, 0, "Red", "", "GetMesh f flags=5", backPlain},
      {"no material in a textured group", -1, -1, 0, 0, kWood, 5, "Wood",
       "GetUVMapper f front=1 back=1 texture=5", "GetMeshFromUVMapper f flags=5", backMapped},
      {"no material anywhere", -1, -1, 0, 0, -1, 0, "(none)", "", "GetMesh f flags=3", frontPlain},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    fake::Model model = WithMaterials();
    fake::Face face = Triangle("f");
    face.frontMaterial = row.front;
    face.backMaterial = row.back;
    face.frontTexture = row.frontTexture;
    face.backTexture = row.backTexture;
    fake::Group group;
    group.material = row.groupMaterial;
    group.texture = row.groupTexture;
    group.content.faces = {face};
    model.root.groups = {group};

    Velmar::CVelmarDocument* document = Read(model);
    ASSERT_NE(document, nullptr) << Log();
    const auto objects = Objects(document);
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(NameOf(objects[0]->GetMaterial()), row.material);
    const auto mappers = CallsStartingWith("GetUVMapper");
    if (row.mapper[0] == '\0') {
      EXPECT_THAT(mappers, IsEmpty());
      EXPECT_THAT(CallsStartingWith("GetMesh "), ElementsAre("GetMesh f flags=1", row.mesh));
    } else {
      EXPECT_THAT(mappers, ElementsAre(row.mapper));
      EXPECT_THAT(CallsStartingWith("GetMesh "), ElementsAre("GetMesh f flags=1"));
      EXPECT_THAT(CallsStartingWith("GetMeshFromUVMapper"), ElementsAre(row.mesh));
    }
    EXPECT_EQ(UVs(objects[0]), row.uvs);
  }
}

TEST_F(ImportTest, BothWalksMakeTheSameTextureWriterCalls) {
  fake::Model model = WithMaterials();
  fake::Face face = Triangle("f");
  face.frontMaterial = kRed;
  face.backMaterial = kWood;
  face.backTexture = 4;
  fake::Group group;
  group.name = "g";
  group.material = kWood;
  group.texture = 5;
  group.content.faces = {face, Triangle("bare")};
  model.definitions = {fake::Container{{face}, {group}, {}}};
  fake::Instance instance;
  instance.name = "i";
  instance.material = kWood;
  instance.texture = 6;
  model.root.instances = {instance};
  model.root.groups = {group};

  ASSERT_NE(Read(model), nullptr) << Log();
  std::vector<std::string> writerCalls;
  for (const std::string& call : fake::Calls()) {
    if (call.rfind("Load", 0) == 0 || call.find("TextureIndex") != std::string::npos) {
      writerCalls.push_back(call);
    }
  }
  ASSERT_EQ(writerCalls.size() % 2, 0u);
  const std::size_t half = writerCalls.size() / 2;
  EXPECT_EQ(std::vector<std::string>(writerCalls.begin(), writerCalls.begin() + half),
            std::vector<std::string>(writerCalls.begin() + half, writerCalls.end()));
  EXPECT_THAT(std::vector<std::string>(writerCalls.begin(), writerCalls.begin() + 4),
              ElementsAre("LoadComponentInstanceTexture i", "GetComponentInstanceTextureIndex i",
                          "LoadFaceTexture f front=0", "GetFaceTextureIndex f front=0"));
}

}  // namespace
}  // namespace importtest
