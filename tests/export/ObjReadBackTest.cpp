// Reads the writer's output with two independent OBJ readers and compares with what was written.
#include "export/CVelmarObjWriter.h"

#include "ExportTestScene.h"
#include "geometry/CVelmarBasicGeneralMaterial.h"

#include <assimp/cimport.h>
#include <assimp/material.h>
#include <assimp/scene.h>
#include <gtest/gtest.h>
#include <tiny_obj_loader.h>

#include <map>
#include <string>

namespace Velmar {
namespace {

using test::AddGroup;
using test::AddObject;
using test::Mesh;
using test::TempDir;
using test::Triangle;

// Three objects: a textured quad (written as a quad and its added triangle), a painted triangle
// under a translated group, and an unpainted textured triangle.
CVelmarDocument* MakeScene() {
  // MakeScene builds every object and material in one new document, so both read-back tests write
  // the same file and can share the expected counts.
  CVelmarDocument* document = CVelmarDocument::Create(true);
  CVelmarMaterial* tiles = CreateMaterial(document);
  tiles->SetName(CVelmarString("Tiles"));
  tiles->GetGeneralData()->SetDiffuse({0.25, 0.5, 0.75, 1});
  tiles->GetGeneralData()->SetTextureFileName(CVelmarString("/tmp/tiles.png"));
  CVelmarMaterial* brick = CreateMaterial(document);
  brick->SetName(CVelmarString("Brick"));
  brick->GetGeneralData()->SetDiffuse({0.6, 0.2, 0.1, 1});
  // Brick's alpha of 0.5 is what the tinyobj test later reads back as dissolve.
  brick->GetGeneralData()->SetAlpha(0.5);

  Mesh quad;
  quad.positions = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}};
  quad.normals.assign(4, {0, 0, 1});
  quad.coordinates = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  // One polygon of four corners. With triangulation off, tinyobj counts it as one face of four
  // corners. Assimp puts it and the added triangle under Tiles as two faces.
  quad.polygons = {{0, 1, 2, 3}};
  AddObject(document, quad, tiles);
  CVelmarSceneNode* group = AddGroup(document, Translation(10, 20, 30));
  AddObject(document, Triangle(false), brick, group);
  // This triangle gets no material, and both readers then report it under "Material~0". That
  // material carries the 0.7 grey checked at the end of the tinyobj test.
  AddObject(document, Triangle(true));
  return document;
}

TEST(ObjReadBackTest, TinyObjLoaderReadsWhatWasWritten) {
  TempDir dir;
  std::string path = (dir.Path() / "scene.obj").string();
  CVelmarObjWriter writer;
  ASSERT_TRUE(writer.Write(MakeScene(), CVelmarString(path), nullptr));

  tinyobj::ObjReaderConfig config;
  // Triangulation off keeps the quad as one face. That is what makes the face count exactly 4 and
  // the corner count exactly 13.
  config.triangulate = false;
  tinyobj::ObjReader reader;
  ASSERT_TRUE(reader.ParseFromFile(path, config)) << reader.Error();
  EXPECT_TRUE(reader.Warning().empty()) << reader.Warning();
  const tinyobj::attrib_t& attrib = reader.GetAttrib();
  // Ten positions and ten normals, three floats each. Seven texture coordinates, two floats each:
  // four from the quad and three from the textured triangle.
  EXPECT_EQ(attrib.vertices.size(), 3u * 10u);
  EXPECT_EQ(attrib.normals.size(), 3u * 10u);
  EXPECT_EQ(attrib.texcoords.size(), 2u * 7u);
  // Roots come group first, so the painted triangle leads; its second corner moved by the group.
  EXPECT_DOUBLE_EQ(attrib.vertices[3 * 1 + 0], 11.0);
  EXPECT_DOUBLE_EQ(attrib.vertices[3 * 1 + 1], 20.0);
  EXPECT_DOUBLE_EQ(attrib.vertices[3 * 1 + 2], 30.0);

  std::size_t faces = 0;
  std::size_t corners = 0;
  for (const tinyobj::shape_t& shape : reader.GetShapes()) {
    faces += shape.mesh.num_face_vertices.size();
    for (const tinyobj::index_t& index : shape.mesh.indices) {
      // tinyobj indices are zero-based, so each must stay below the length of its attribute list.
      // A corner with no texture coordinate gets -1 there and still passes.
      ASSERT_LT(index.vertex_index, 10);
      ASSERT_LT(index.normal_index, 10);
      ASSERT_LT(index.texcoord_index, 7);
      ++corners;
    }
  }
  EXPECT_EQ(faces, 4u);
  // The quad's four corners plus three for each of the three triangles: 4 faces and 13 corners in
  // all.
  EXPECT_EQ(corners, 4u + 3u + 3u + 3u);

  std::map<std::string, const tinyobj::material_t*> materials;
  for (const tinyobj::material_t& material : reader.GetMaterials()) {
    materials[material.name] = &material;
  }
  // Exactly three materials come back, keyed by name. Only the two set on MakeScene's materials
  // and the one given to the unpainted triangle may appear.
  ASSERT_EQ(materials.size(), 3u);
  ASSERT_TRUE(materials.count("Material~0"));
  ASSERT_TRUE(materials.count("Tiles"));
  ASSERT_TRUE(materials.count("Brick"));
  // Material values are single precision in this reader.
  EXPECT_FLOAT_EQ(materials["Tiles"]->diffuse[2], 0.75f);
  EXPECT_EQ(materials["Tiles"]->diffuse_texname, "/tmp/tiles.png");
  EXPECT_FLOAT_EQ(materials["Brick"]->diffuse[0], 0.6f);
  EXPECT_FLOAT_EQ(materials["Brick"]->dissolve, 0.5f);
  // 0.7 is the light grey a new material starts with, the same kGrey that MaterialTest expects.
  EXPECT_FLOAT_EQ(materials["Material~0"]->diffuse[1], 0.7f);
}

TEST(ObjReadBackTest, AssimpReadsWhatWasWritten) {
  TempDir dir;
  std::string path = (dir.Path() / "scene.obj").string();
  CVelmarObjWriter writer;
  ASSERT_TRUE(writer.Write(MakeScene(), CVelmarString(path), nullptr));

  // Flags of 0 mean no post-processing, so the counts below reflect the file as written.
  const aiScene* scene = aiImportFile(path.c_str(), 0);
  ASSERT_NE(scene, nullptr) << aiGetErrorString();
  unsigned faces = 0;
  unsigned vertices = 0;
  std::map<std::string, unsigned> facesByMaterial;
  for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
    const aiMesh* mesh = scene->mMeshes[m];
    faces += mesh->mNumFaces;
    vertices += mesh->mNumVertices;
    EXPECT_TRUE(mesh->HasNormals());
    aiString name;
    // Assimp gives each mesh a single material, so summing faces by material name shows how the
    // writer assigned materials to faces.
    scene->mMaterials[mesh->mMaterialIndex]->Get(AI_MATKEY_NAME, name);
    facesByMaterial[name.C_Str()] += mesh->mNumFaces;
  }
  EXPECT_EQ(faces, 4u);
  // Without post-processing every face corner is a vertex of its own.
  EXPECT_EQ(vertices, 4u + 3u + 3u + 3u);
  // Tiles covers two faces: the quad and the triangle added with it.
  EXPECT_EQ(facesByMaterial["Tiles"], 2u);
  EXPECT_EQ(facesByMaterial["Brick"], 1u);
  EXPECT_EQ(facesByMaterial["Material~0"], 1u);

  bool foundBrick = false;
  for (unsigned m = 0; m < scene->mNumMaterials; ++m) {
    aiString name;
    scene->mMaterials[m]->Get(AI_MATKEY_NAME, name);
    if (std::string(name.C_Str()) == "Brick") {
      aiColor3D diffuse;
      scene->mMaterials[m]->Get(AI_MATKEY_COLOR_DIFFUSE, diffuse);
      EXPECT_FLOAT_EQ(diffuse.r, 0.6f);
      EXPECT_FLOAT_EQ(diffuse.g, 0.2f);
      EXPECT_FLOAT_EQ(diffuse.b, 0.1f);
      foundBrick = true;
    }
  }
  EXPECT_TRUE(foundBrick);
  // The scene is released only on this path; the ASSERT above returns early only when scene is
  // null.
  aiReleaseImport(scene);
}

}  // namespace
}  // namespace Velmar
