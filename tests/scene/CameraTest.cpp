/*
 * Tests the standalone basic camera's frame math and then the camera entity kept in a document.
 * Basic camera tests cover defaults, setters that normalise directions, LookAt with and without
 * straightening up, and up vectors parallel to the view. Document tests cover the camera a fresh
 * document already holds at index 0, cameras made by CreateCamera, copying a basic camera into
 * world space under a transformed parent, the camera's bounding box and copies into another
 * document. The helpers compare vertices and matrices element by element within 1e-12.
 */
#include "MemoryStream.h"
#include "scene/CVelmarContext.h"
#include "scene/CVelmarDocument.h"
#include "scene/CVelmarTransform.h"
#include "scene/CVelmarTransformNode.h"
#include "scene/cameras/CVelmarBasicCamera.h"
#include "scene/cameras/CVelmarCamera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace Velmar {
namespace {

// A tolerance of 1e-12 lets results of normalising and matrix products be checked despite
// rounding.
void ExpectNear(const CVelmar3DVertex& actual, const CVelmar3DVertex& expected) {
  EXPECT_NEAR(actual.GetX(), expected.GetX(), 1e-12);
  EXPECT_NEAR(actual.GetY(), expected.GetY(), 1e-12);
  EXPECT_NEAR(actual.GetZ(), expected.GetZ(), 1e-12);
}

void ExpectNear(const CVelmarMatrix& actual, const CVelmarMatrix& expected) {
  for (int i = 0; i < 16; ++i) {
    // Walks the 16 elements row by row: i / 4 is the row and i % 4 the column, so element 6 is row
    // 1, column 2.
    EXPECT_NEAR(actual.Get(i / 4, i % 4), expected.Get(i / 4, i % 4), 1e-12) << "element " << i;
  }
}

// Used to show the up vector ends perpendicular to the viewing direction.
double Dot(const CVelmar3DVertex& a, const CVelmar3DVertex& b) {
  return a.GetX() * b.GetX() + a.GetY() * b.GetY() + a.GetZ() * b.GetZ();
}

TEST(BasicCameraTest, FreshCameraSitsAtZOneLookingDownMinusZ) {
  const CVelmarBasicCamera camera;
  // The view matrix is the inverse of the camera matrix: a camera at z = 1 gives a view
  // translation of -1.
  ExpectNear(camera.GetView().GetViewMatrix(), Translation(0, 0, -1));
  ExpectNear(camera.GetCameraMatrix(), Translation(0, 0, 1));
  EXPECT_EQ(camera.GetTargetDistance(), 1.0);
  EXPECT_EQ(camera.GetProjection().aspectRatio, 4.0 / 3.0);
  // Three units along (0, 0, -1) from the position (0, 0, 1) lands at z = -2.
  ExpectNear(camera.GetView().GetTargetPoint(3), {0, 0, -2});
}

TEST(BasicCameraTest, SettersNormaliseDirectionsButNotThePosition) {
  CVelmarBasicCamera camera;
  camera.SetDirection({0, 0, -2});
  camera.SetUp({0, 3, 4});
  camera.SetPosition({0, 0, -2});
  // (0, 0, -2) is scaled to unit length, (0, 3, 4) has length 5 and becomes (0, 0.6, 0.8), while
  // the position is stored unchanged.
  EXPECT_EQ(camera.GetView().GetDirection(), CVelmar3DVertex(0, 0, -1));
  ExpectNear(camera.GetView().GetUp(), {0, 0.6, 0.8});
  EXPECT_EQ(camera.GetPosition(), CVelmar3DVertex(0, 0, -2));
  // A vector already of unit length within 1e-9 is stored exactly as given.
  const CVelmar3DVertex almostUnit(0, 1.0000000005, 0);
  camera.SetUp(almostUnit);
  EXPECT_EQ(camera.GetView().GetUp(), almostUnit);
}

// One LookAt scenario: the starting up vector and eye, the target, and the expected unit
// direction, up and eye-to-target distance.
struct LookAtCase {
  std::string name;
  CVelmar3DVertex up;
  CVelmar3DVertex eye;
  CVelmar3DVertex target;
  CVelmar3DVertex expectedDirection;
  CVelmar3DVertex expectedUp;
  double expectedDistance;
};

TEST(BasicCameraTest, LookAtOrthogonalisesUp) {
  // For example "slanted up is straightened": from the origin to (0, 0, -4) the direction is (0,
  // 0, -1); up (0, 1, 1) loses its part along that direction and normalises to (0, 1, 0), and the
  // distance is 4.
  const std::vector<LookAtCase> cases = {
      {"down -Z keeps up", {0, 1, 0}, {0, 0, 10}, {0, 0, 0}, {0, 0, -1}, {0, 1, 0}, 10},
      {"along +X", {0, 1, 0}, {0, 0, 0}, {10, 0, 0}, {1, 0, 0}, {0, 1, 0}, 10},
      {"model camera, Z up", {0, 0, 1}, {0, -10, 0}, {0, 0, 0}, {0, 1, 0}, {0, 0, 1}, 10},
      {"up of length 2", {0, 0, 2}, {0, -10, 0}, {0, 0, 0}, {0, 1, 0}, {0, 0, 1}, 10},
      {"slanted up is straightened", {0, 1, 1}, {0, 0, 0}, {0, 0, -4}, {0, 0, -1}, {0, 1, 0}, 4},
      // Up parallel to the new direction: the previous direction (0, 0, -1) gives the side.
      {"up along direction", {0, 1, 0}, {0, 0, 0}, {0, 5, 0}, {0, 1, 0}, {0, 0, 1}, 5},
      {"up against direction", {0, 1, 0}, {0, 0, 0}, {0, -5, 0}, {0, -1, 0}, {0, 0, -1}, 5},
  };
  for (const LookAtCase& row : cases) {
    SCOPED_TRACE(row.name);
    CVelmarBasicCamera camera;
    camera.SetPosition(row.eye);
    camera.SetUp(row.up);
    // The third argument is the eye; passing the current position keeps it, as the position check
    // below confirms, so only orientation and target distance change.
    camera.LookAt(true, row.target, camera.GetPosition());
    ExpectNear(camera.GetView().GetDirection(), row.expectedDirection);
    ExpectNear(camera.GetView().GetUp(), row.expectedUp);
    EXPECT_DOUBLE_EQ(camera.GetTargetDistance(), row.expectedDistance);
    ExpectNear(camera.GetPosition(), row.eye);
    // The camera matrix maps the camera's -Z axis onto the viewing direction.
    CVelmar3DVertex ahead(0, 0, -row.expectedDistance);
    // The point the target distance ahead in camera space must land on the target, which checks
    // direction, distance and position together.
    ahead.TransformPoint(camera.GetCameraMatrix());
    ExpectNear(ahead, row.target);
  }
}

TEST(BasicCameraTest, LookAtWithoutOrthogonalisingKeepsUp) {
  CVelmarBasicCamera camera;
  camera.SetUp({0, 1, 1});
  camera.LookAt(false, {0, 0, -4}, {0, 0, 0});
  // Without straightening, up (0, 1, 1) is only normalised and keeps its component along the
  // direction (0, 0, -1).
  ExpectNear(camera.GetView().GetUp(), {0, std::sqrt(0.5), std::sqrt(0.5)});
}

TEST(BasicCameraTest, UpParallelToDirectionAndPreviousDirectionStillGivesAFrame) {
  // Looking straight down -Z with up +Z: the previous direction is parallel too, so neither
  // product gives a side vector; the camera must still end with a unit up across the direction.
  CVelmarBasicCamera camera;
  camera.SetUp({0, 0, 1});
  camera.LookAt(true, {0, 0, -5}, {0, 0, 0});
  const CVelmar3DVertex up = camera.GetView().GetUp();
  // Only the properties are checked, unit length and a right angle to the direction, because the
  // test does not fix which side vector the camera picks.
  EXPECT_NEAR(up.Length(), 1.0, 1e-12);
  EXPECT_NEAR(Dot(up, camera.GetView().GetDirection()), 0.0, 1e-12);
}

class CameraDocumentTest : public ::testing::Test {
 protected:
  // Each test gets a fresh document, so entity indices restart and no camera is current yet.
  CVelmarDocument* m_document = CVelmarDocument::Create(true);
};

TEST_F(CameraDocumentTest, DefaultCameraHasNoTransformAndDistanceOne) {
  // Index 0 of the camera kind is a camera the document already holds: it has no transform, is not
  // current, and reports two data members.
  auto* camera = dynamic_cast<CVelmarCamera*>(m_document->GetEntity(kKindCamera, 0));
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(camera->GetTransform(), nullptr);
  EXPECT_EQ(camera->GetTargetDistance(), 1.0);
  EXPECT_EQ(m_document->GetCurrentCamera(), nullptr);
  EXPECT_EQ(camera->GetDataMembersCount(), 2);
}

TEST_F(CameraDocumentTest, EveryNewCameraGetsItsOwnTransformAndBecomesCurrent) {
  // New cameras are numbered from 1 because index 0 is taken by the camera the document starts
  // with, and the last one created becomes current.
  CVelmarCamera* first = CreateCamera(m_document);
  CVelmarCamera* second = CreateCamera(m_document);
  EXPECT_EQ(first->GetID().GetIndex(), 1);
  EXPECT_EQ(second->GetID().GetIndex(), 2);
  EXPECT_EQ(m_document->GetCurrentCamera(), second);
  for (CVelmarCamera* camera : {first, second}) {
    ASSERT_NE(camera->GetTransform(), nullptr);
    ExpectNear(camera->GetTransform()->GetMatrix(), Translation(0, 0, 1));
    EXPECT_EQ(camera->GetTargetDistance(), 1.0);
  }
  // Separate transform pointers show that moving one camera cannot move another.
  EXPECT_NE(first->GetTransform(), second->GetTransform());
}

TEST_F(CameraDocumentTest, SetFromBasicCameraPlacesTheCameraInWorldSpace) {
  CVelmarTransformNode* parent = CreateTransformNode(m_document);
  CVelmarTransform* shift = CreateTransform(m_document);
  shift->SetMatrix(Translation(5, 0, 0));
  parent->SetTransform(shift);
  CVelmarCamera* camera = CreateCamera(m_document);
  camera->SetParent(parent);

  CVelmarBasicCamera basic;
  basic.SetPosition({5, 0, 10});
  basic.SetTargetDistance(7);
  basic.GetProjection().fieldOfView = 30;
  basic.GetProjection().matrix = Scale(2, 2, 2);
  // The basic camera sits at world (5, 0, 10) under a parent shifted by (5, 0, 0), so the camera's
  // own transform must become (0, 0, 10) for its world matrix to equal the basic camera matrix.
  camera->SetFromBasicCamera(basic);

  ExpectNear(camera->GetTransform()->GetMatrix(), Translation(0, 0, 10));
  ExpectNear(camera->GetWorldMatrix(true), basic.GetCameraMatrix());
  EXPECT_EQ(camera->GetTargetDistance(), 7);
  EXPECT_EQ(camera->GetProjection().fieldOfView, 30);
  EXPECT_EQ(camera->GetProjection().matrix, Scale(2, 2, 2));
}

TEST_F(CameraDocumentTest, SetFromBasicCameraOnTheDefaultCameraTakesOnlyItsValues) {
  auto* camera = dynamic_cast<CVelmarCamera*>(m_document->GetEntity(kKindCamera, 0));
  ASSERT_NE(camera, nullptr);
  CVelmarBasicCamera basic;
  basic.SetTargetDistance(3);
  // The camera at index 0 has no transform, so only the distance is taken and no transform is
  // created for it.
  camera->SetFromBasicCamera(basic);
  EXPECT_EQ(camera->GetTargetDistance(), 3);
  EXPECT_EQ(camera->GetTransform(), nullptr);
}

TEST_F(CameraDocumentTest, BoundingBoxIsATinyCubeAroundTheEye) {
  CVelmarCamera* camera = CreateCamera(m_document);
  std::vector<CVelmarBoundingBox> boxes;
  // A kind of 0 lets the camera add its box; passing kKindCamera below adds nothing, and neither
  // does a camera with hidden geometry.
  camera->GetBoundingBoxes(boxes, 0);
  ASSERT_EQ(boxes.size(), 1U);
  EXPECT_TRUE(boxes[0].isValid);
  // The box is a cube of half-size 0.001 around the eye in the camera's local space.
  EXPECT_EQ(boxes[0].minimum, CVelmar3DVertex(-0.001, -0.001, -0.001));
  EXPECT_EQ(boxes[0].maximum, CVelmar3DVertex(0.001, 0.001, 0.001));
  EXPECT_EQ(boxes[0].corners[7], CVelmar3DVertex(0.001, 0.001, 0.001));

  const CVelmarBoundingBox world = m_document->GetBoundingBox(0);
  EXPECT_TRUE(world.isValid);
  // The document box is in world space, so the cube is moved by the camera's default translation
  // and centred at (0, 0, 1).
  ExpectNear(world.GetCenter(), {0, 0, 1});

  boxes.clear();
  camera->GetBoundingBoxes(boxes, kKindCamera);
  EXPECT_TRUE(boxes.empty());
  camera->SetGeometryHidden(true);
  camera->GetBoundingBoxes(boxes, 0);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(CameraDocumentTest, CopyTakesProjectionDistanceAndNameButKeepsItsOwnTransform) {
  CVelmarCamera* camera = CreateCamera(m_document);
  camera->SetName("Camera1");
  camera->SetTargetDistance(12);
  camera->GetProjection().window = {1, 2, 3, 4};
  camera->GetTransform()->SetMatrix(Translation(1, 2, 3));
  CVelmarDocument* other = CVelmarDocument::Create(true);
  // The copy lands in the other document with the name, distance and projection, but gets a fresh
  // transform at the default (0, 0, 1) instead of (1, 2, 3) and becomes that document's current
  // camera.
  auto* copy = dynamic_cast<CVelmarCamera*>(camera->CreateCopy(other, true));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetDocument(), other);
  EXPECT_EQ(copy->GetName(), CVelmarString("Camera1"));
  EXPECT_EQ(copy->GetTargetDistance(), 12);
  EXPECT_EQ(copy->GetProjection().window[3], 4);
  ExpectNear(copy->GetTransform()->GetMatrix(), Translation(0, 0, 1));
  EXPECT_EQ(other->GetCurrentCamera(), copy);
}

}  // namespace
}  // namespace Velmar
