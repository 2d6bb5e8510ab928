#include "SketchUpImportFixture.h"
#include "scene/cameras/CVelmarCamera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace importtest {
namespace {

Velmar::CVelmarCamera* ImportedCamera(Velmar::CVelmarDocument* document) {
  return dynamic_cast<Velmar::CVelmarCamera*>(document->GetEntity(Velmar::kKindCamera, 1));
}

TEST_F(ImportTest, ModelCameraBecomesTheCurrentCamera) {
  struct Row {
    const char* name;
    fake::Point up;
  } rows[] = {
      {"unit up", {0, 0, 1}},
      {"up of length 2 is normalised before the look-at", {0, 0, 2}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    fake::Model model;
    model.camera = fake::Camera{{0, -10, 0}, {0, 0, 0}, row.up, 35.0};
    Velmar::CVelmarDocument* document = Read(model);
    ASSERT_NE(document, nullptr) << Log();
    ASSERT_EQ(document->GetEntityCount(Velmar::kKindCamera), 2);
    Velmar::CVelmarCamera* camera = ImportedCamera(document);
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(document->GetCurrentCamera(), camera);
    EXPECT_EQ(std::string(camera->GetName().ToNarrow()), "Camera1");
    EXPECT_EQ(camera->GetTargetDistance(), 10.0);
    EXPECT_EQ(camera->GetProjection().fieldOfView, 35.0);
    EXPECT_EQ(camera->GetProjection().aspectRatio, 1280.0 / 720.0);
    EXPECT_EQ(camera->GetProjection().projectionKind, 0);
    // The camera looks along its local -Z: direction (0, 1, 0), up (0, 0, 1), at the eye.
    const Velmar::CVelmarMatrix world = camera->GetTransform()->GetMatrix();
    const double expected[3][4] = {{1, 0, 0, 0}, {0, 0, -1, -10}, {0, 1, 0, 0}};
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 4; ++c) {
        EXPECT_NEAR(world.Get(r, c), expected[r][c], 1e-12) << r << ", " << c;
      }
    }
  }
}

TEST_F(ImportTest, ModelWithoutCameraKeepsTheDefaultOne) {
  fake::Model model;
  model.camera.reset();
  Velmar::CVelmarDocument* document = Read(model);
  ASSERT_NE(document, nullptr) << Log();
  EXPECT_EQ(document->GetEntityCount(Velmar::kKindCamera), 1);
}

TEST_F(ImportTest, MirroredGroupGetsFlippedNormals) {
  fake::Model model;
  fake::Group mirrored;
  mirrored.transform = fake::kIdentity;
  mirrored.transform[0] = -1;
  mirrored.content.faces = {Triangle("f")};
  model.root.groups = {mirrored};
  Velmar::CVelmarDocument* document = Read(model);
  ASSERT_NE(document, nullptr) << Log();
  const auto objects = Objects(document);
  ASSERT_EQ(objects.size(), 1u);
  for (const Vec3& normal : Normals(objects[0])) {
    EXPECT_EQ(normal, (Vec3{0, 0, -1}));
  }
}

}  // namespace
}  // namespace importtest
