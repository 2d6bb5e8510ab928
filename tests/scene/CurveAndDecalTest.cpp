/*
 * Tests B-spline entities, whose box comes from their control points, and decals, which keep a
 * list of objects whose first member is the reference, with a reference matrix carried across
 * removals. Both kinds are also written to and read back from the memory stream helpers. Every
 * entity lives in one shared document created on first use, so indices keep growing across tests.
 */
#include "MemoryStream.h"

#include "geometry/CVelmar3DObject.h"
#include "scene/CVelmarContext.h"
#include "scene/CVelmarDocument.h"
#include "scene/CVelmarTransform.h"
#include "scene/curves/CVelmarBSpline.h"
#include "scene/decals/CVelmarDecal.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace Velmar {
namespace {

using test::ReadVersionScope;
using test::RecordOf;

CVelmarDocument* Document() {
  // Static local: created once on the first call and shared by every test in this file.
  static CVelmarDocument* const kDocument = CVelmarDocument::Create(true);
  return kDocument;
}

// Each point is paired with the fixed vertex (1, 0, 0) to form a control point; these tests only
// look at the points.
CVelmarBSpline* SplineThrough(const std::vector<CVelmar3DVertex>& points) {
  CVelmarBSpline* spline = CreateBSpline(Document());
  std::vector<CVelmarNormal> controlPoints;
  for (const CVelmar3DVertex& point : points) {
    controlPoints.emplace_back(point, CVelmar3DVertex(1, 0, 0));
  }
  spline->SetControlPoints(controlPoints);
  return spline;
}

TEST(BSplineTest, BoxCoversTheControlPoints) {
  CVelmarBSpline* spline = SplineThrough({{0, 0, 0}, {2, -1, 5}, {1, 3, 1}});
  std::vector<CVelmarBoundingBox> boxes;
  spline->GetBoundingBoxes(boxes, 0);
  ASSERT_EQ(boxes.size(), 1U);
  EXPECT_TRUE(boxes[0].isValid);
  // The box takes each axis separately: x from 0, 2, 1 gives 0 to 2, y from 0, -1, 3 gives -1 to
  // 3, z from 0, 5, 1 gives 0 to 5.
  EXPECT_EQ(boxes[0].minimum, CVelmar3DVertex(0, -1, 0));
  EXPECT_EQ(boxes[0].maximum, CVelmar3DVertex(2, 3, 5));
  // Corner 5 combines maximum x, minimum y and maximum z.
  EXPECT_EQ(boxes[0].corners[5], CVelmar3DVertex(2, -1, 5));

  boxes.clear();
  // With no points a box is still added and flagged valid but stays inverted, minimum above
  // maximum.
  SplineThrough({})->GetBoundingBoxes(boxes, 0);
  ASSERT_EQ(boxes.size(), 1U);
  EXPECT_TRUE(boxes[0].isValid);
  EXPECT_GT(boxes[0].minimum.GetX(), boxes[0].maximum.GetX());
}

TEST(BSplineTest, HiddenOrMaskedSplineAddsOnlyItsChildrensBoxes) {
  CVelmarBSpline* spline = SplineThrough({{0, 0, 0}});
  SplineThrough({{7, 7, 7}})->SetParent(spline);
  std::vector<CVelmarBoundingBox> boxes;
  // With kKindBSpline as the mask neither the parent nor its B-spline child adds a box; hiding the
  // parent's geometry still lets the child add its own.
  spline->GetBoundingBoxes(boxes, kKindBSpline);
  EXPECT_TRUE(boxes.empty());
  spline->SetGeometryHidden(true);
  spline->GetBoundingBoxes(boxes, 0);
  ASSERT_EQ(boxes.size(), 1U);
  EXPECT_EQ(boxes[0].maximum, CVelmar3DVertex(7, 7, 7));
}

TEST(BSplineTest, CopyKeepsPointsNameAndFlag) {
  CVelmarBSpline* spline = SplineThrough({{1, 2, 3}, {4, 5, 6}});
  spline->SetName("Rail");
  spline->SetFlag(true);
  // A copy into the same document keeps the type name, name, flag and control points.
  auto* copy = dynamic_cast<CVelmarBSpline*>(spline->CreateCopy(Document(), true));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetTypeName(), CVelmarString("BSPLINE"));
  EXPECT_EQ(copy->GetName(), CVelmarString("Rail"));
  EXPECT_TRUE(copy->GetFlag());
  ASSERT_EQ(copy->GetControlPoints().size(), 2U);
  EXPECT_EQ(copy->GetControlPoints()[1].GetPoint(), CVelmar3DVertex(4, 5, 6));
  EXPECT_EQ(copy->GetDataMembersCount(), 2);
}

CVelmar3DObject* ObjectAt(const CVelmarMatrix& matrix) {
  // Each object gets its own transform holding the matrix, which lets the decal tests control
  // world matrices.
  CVelmar3DObject* object = Create3DObject(Document());
  CVelmarTransform* transform = CreateTransform(Document());
  transform->SetMatrix(matrix);
  object->SetTransform(transform);
  return object;
}

TEST(DecalTest, FirstObjectIsTheReferenceAndItsSuccessorCarriesTheMatrixOn) {
  CVelmarDecal* decal = CreateDecal(Document());
  CVelmar3DObject* a = ObjectAt(Translation(1, 0, 0));
  CVelmar3DObject* b = ObjectAt(Translation(1, 0, 0));
  CVelmar3DObject* c = ObjectAt(Translation(0, 5, 0));
  decal->AddObject(a);
  decal->AddObject(b);
  decal->AddObject(c);
  // Adding b a second time changes nothing: the decal still holds three distinct objects.
  decal->AddObject(b);
  EXPECT_EQ(decal->GetObjects().size(), 3U);
  EXPECT_EQ(decal->GetReferenceObject(), a->GetID());
  // The first object added becomes the reference, and the reference matrix starts as its world
  // matrix.
  EXPECT_EQ(decal->GetReferenceMatrix(), Translation(1, 0, 0));

  // b has a's world matrix: the reference passes on and the matrix stays.
  decal->RemoveObject(a);
  EXPECT_EQ(decal->GetReferenceObject(), b->GetID());
  EXPECT_EQ(decal->GetReferenceMatrix(), Translation(1, 0, 0));
  // c sits elsewhere: new world * inverse(old world) * matrix.
  decal->RemoveObject(b);
  EXPECT_EQ(decal->GetReferenceObject(), c->GetID());
  // With the matrices shown: Translation(0, 5, 0) * Translation(-1, 0, 0) * Translation(1, 0, 0)
  // gives Translation(0, 5, 0).
  EXPECT_EQ(decal->GetReferenceMatrix(), Translation(0, 5, 0));
  // Removing something not carried, then the last object, keeps the reference as it was.
  decal->RemoveObject(a);
  decal->RemoveObject(c);
  EXPECT_TRUE(decal->GetObjectIDs().empty());
  EXPECT_EQ(decal->GetReferenceObject(), c->GetID());
  EXPECT_EQ(decal->GetReferenceMatrix(), Translation(0, 5, 0));
}

TEST(DecalTest, MembersAndCopies) {
  CVelmarDecal* decal = CreateDecal(Document());
  decal->SetName("Logo");
  decal->GetImage().SetFileName("C:/logo.png", false);
  decal->GetMask().SetFileName("mask.png", false);
  decal->SetRatio(2);
  decal->AddObject(ObjectAt(Translation(0, 0, 1)));
  EXPECT_EQ(decal->GetDataMembersCount(), 3);
  int code = 0;
  CVelmarString name;
  // Member 2 is the mask file name with code kDataMemberFileName; the test reads it through the
  // generic member lookup.
  auto* mask = static_cast<CVelmarString*>(decal->GetDataMember(2, code, name, false));
  ASSERT_NE(mask, nullptr);
  EXPECT_EQ(*mask, CVelmarString("mask.png"));
  EXPECT_EQ(name, CVelmarString("Mask File"));
  EXPECT_EQ(code, kDataMemberFileName);

  // Copying with a null document places the copy in the main document; the image path comes back
  // with backslashes, and neither the objects nor the reference are copied.
  CVelmarDecal* copy = decal->CopyInto(nullptr);
  EXPECT_EQ(copy->GetDocument(), CVelmarContext::Instance().GetMainDocument());
  EXPECT_EQ(copy->GetName(), CVelmarString("Logo"));
  EXPECT_EQ(copy->GetImage().GetFileName(), CVelmarString("C:\\logo.png"));
  EXPECT_EQ(copy->GetRatio(), 2);
  EXPECT_TRUE(copy->GetObjectIDs().empty());
  EXPECT_TRUE(copy->GetReferenceObject().IsNull());
}

TEST(CurveAndDecalStreamTest, RecordsRoundTripAndReportEveryFailure) {
  // Pins the read version to the current one so records are read in the layout they were written
  // with.
  const ReadVersionScope version(CVelmarContext::kCurrentVersion);
  struct Case {
    std::string name;
    test::RecordFactory original;
    test::RecordFactory fresh;
  };
  const std::vector<Case> cases = {
      {"B-spline",
       [] {
         CVelmarBSpline* spline = SplineThrough({{1, 2, 3}, {-4, 5, 0.5}});
         spline->SetFlag(true);
         return RecordOf(spline);
       },
       [] { return RecordOf(CreateBSpline(Document())); }},
      {"decal",
       [] {
         CVelmarDecal* decal = CreateDecal(Document());
         decal->GetImage().SetFileName("picture.png", false);
         decal->SetPlacement(RotationX(0.25));
         decal->AddObject(ObjectAt(Translation(3, 0, 0)));
         decal->AddObject(ObjectAt(Translation(0, 3, 0)));
         return RecordOf(decal);
       },
       [] { return RecordOf(CreateDecal(Document())); }},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    // Each case hands the helpers two factories: one for a populated entity and one for a blank
    // entity of the same type to read into.
    test::ExpectRoundTrip(row.original, row.fresh);
    test::ExpectEveryStreamFailureReported(row.original, row.fresh);
  }
}

}  // namespace
}  // namespace Velmar
