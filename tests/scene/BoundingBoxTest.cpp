/*
 * Checks the axis-aligned box type: the default empty state, the eight corners built from minimum
 * and maximum, the center, growing a box with Unite and Extend, and TransformBoxes, which maps a
 * range of boxes in a vector through a matrix. The Box helper builds valid boxes whose corners
 * already match their bounds, so each test starts from a consistent state.
 */
#include "scene/CVelmarBoundingBox.h"
#include "scene/CVelmarMatrix.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace Velmar {
namespace {

// Sets the bounds before calling UpdateCorners, because the corners are derived from minimum and
// maximum; isValid is set separately, since the tests below show that bound updates leave the flag
// alone.
CVelmarBoundingBox Box(const CVelmar3DVertex& minimum, const CVelmar3DVertex& maximum) {
  CVelmarBoundingBox box;
  box.minimum = minimum;
  box.maximum = maximum;
  box.UpdateCorners();
  box.isValid = true;
  return box;
}

TEST(BoundingBoxTest, EmptyBoxAndCorners) {
  // A default box is invalid with inverted bounds: minimum holds a huge positive value and maximum
  // its negation, so the first Unite or Extend replaces both; its corners stay at the origin.
  const CVelmarBoundingBox empty;
  EXPECT_FALSE(empty.isValid);
  EXPECT_EQ(empty.minimum, CVelmar3DVertex(1.79769313e+308, 1.79769313e+308, 1.79769313e+308));
  EXPECT_EQ(empty.maximum, CVelmar3DVertex(-1.79769313e+308, -1.79769313e+308, -1.79769313e+308));
  for (const CVelmar3DVertex& corner : empty.corners) {
    EXPECT_EQ(corner, CVelmar3DVertex());
  }

  const CVelmarBoundingBox box = Box({0, 1, 2}, {10, 11, 12});
  // Corner i takes the maximum x when bit 0 of i is set, the maximum y for bit 1 and the maximum z
  // for bit 2: corner 5 (binary 101) is (10, 1, 12).
  const std::array<CVelmar3DVertex, 8> expected = {{{0, 1, 2},
                                                    {10, 1, 2},
                                                    {0, 11, 2},
                                                    {10, 11, 2},
                                                    {0, 1, 12},
                                                    {10, 1, 12},
                                                    {0, 11, 12},
                                                    {10, 11, 12}}};
  EXPECT_EQ(box.corners, expected);
}

TEST(BoundingBoxTest, CenterDoesNotOverflow) {
  // The empty box's opposite bounds average to zero on every axis.
  EXPECT_EQ(CVelmarBoundingBox().GetCenter(), CVelmar3DVertex(0, 0, 0));
  EXPECT_EQ(Box({0, 0, 0}, {2, 4, 6}).GetCenter(), CVelmar3DVertex(1, 2, 3));
  // big is 2^1023, so max − min would be 1.5·2^1023, past the double range, while (−big/2 + big)/2
  // gives big/4 exactly.
  const double big = std::ldexp(1.0, 1023);
  EXPECT_EQ(Box({-big / 2, -3, 1}, {big, 5, 1}).GetCenter(), CVelmar3DVertex(big / 4, 1, 1));
}

TEST(BoundingBoxTest, UniteAndExtend) {
  CVelmarBoundingBox box;
  // The default box is invalid, so uniting takes the other box's bounds whole and rebuilds the
  // corners, but the flag stays false.
  box.Unite(Box({1, 2, 3}, {4, 5, 6}));
  EXPECT_EQ(box.minimum, CVelmar3DVertex(1, 2, 3));
  EXPECT_EQ(box.maximum, CVelmar3DVertex(4, 5, 6));
  EXPECT_EQ(box.corners[7], CVelmar3DVertex(4, 5, 6));
  EXPECT_FALSE(box.isValid) << "Unite leaves the valid flag to the caller";

  CVelmarBoundingBox notValid = Box({-100, -100, -100}, {100, 100, 100});
  notValid.isValid = false;
  // Unite ignores an invalid box even though its bounds are wider.
  box.Unite(notValid);
  EXPECT_EQ(box.minimum, CVelmar3DVertex(1, 2, 3));
  EXPECT_EQ(box.maximum, CVelmar3DVertex(4, 5, 6));

  // Each axis keeps the smaller minimum and the larger maximum: x minimum min(1, 0) = 0, y maximum
  // max(5, 9) = 9.
  box.Unite(Box({0, 3, 3}, {2, 9, 6}));
  EXPECT_EQ(box.minimum, CVelmar3DVertex(0, 2, 3));
  EXPECT_EQ(box.maximum, CVelmar3DVertex(4, 9, 6));

  CVelmarBoundingBox extended;
  // The first point collapses both bounds onto itself, replacing the inverted defaults.
  extended.Extend({1, -2, 3});
  EXPECT_EQ(extended.minimum, CVelmar3DVertex(1, -2, 3));
  EXPECT_EQ(extended.maximum, CVelmar3DVertex(1, -2, 3));
  extended.Extend({-1, 0, 3});
  EXPECT_EQ(extended.minimum, CVelmar3DVertex(-1, -2, 3));
  EXPECT_EQ(extended.maximum, CVelmar3DVertex(1, 0, 3));
  EXPECT_EQ(extended.corners[7], CVelmar3DVertex()) << "Extend leaves the corners to the caller";
}

TEST(BoundingBoxTest, TransformBoxesMapsCornersFromStartPosition) {
  const double quarterPi = 0.78539816339744831;
  const double root2 = std::sqrt(2.0);
  std::vector<CVelmarBoundingBox> boxes = {Box({0, 0, 0}, {1, 1, 1}), Box({0, 0, 0}, {1, 1, 1}),
                                           Box({-1, -1, -1}, {1, 1, 1})};
  // Start index 1 skips boxes[0]. A 45 degree turn about x takes the unit cube's y range to ±√2/2
  // and its z range to 0..√2, with x unchanged.
  TransformBoxes(boxes, 1, RotationX(quarterPi));

  EXPECT_EQ(boxes[0].maximum, CVelmar3DVertex(1, 1, 1)) << "boxes before start are untouched";
  EXPECT_NEAR(boxes[1].minimum.GetY(), -root2 / 2, 1e-15);
  EXPECT_NEAR(boxes[1].maximum.GetY(), root2 / 2, 1e-15);
  EXPECT_NEAR(boxes[1].minimum.GetZ(), 0, 1e-15);
  EXPECT_NEAR(boxes[1].maximum.GetZ(), root2, 1e-15);
  EXPECT_EQ(boxes[1].minimum.GetX(), 0);
  EXPECT_EQ(boxes[1].maximum.GetX(), 1);
  EXPECT_NEAR(boxes[2].minimum.GetY(), -root2, 1e-15);
  EXPECT_NEAR(boxes[2].maximum.GetZ(), root2, 1e-15);
  // The corners keep their rotated positions instead of being rebuilt from min and max.
  EXPECT_NEAR(boxes[1].corners[4].GetY(), -root2 / 2, 1e-15);
  // Corner 4 starts at (0, 0, 1) and turns to y = −√2/2, z = √2/2, a point inside the new bounds
  // rather than one of their corners.
  EXPECT_NEAR(boxes[1].corners[4].GetZ(), root2 / 2, 1e-15);

  std::vector<CVelmarBoundingBox> untouched = {Box({0, 0, 0}, {1, 1, 1})};
  // A 1e-10 shift is expected to leave the box exactly as it was, and a start index past the end
  // (5 on a one-box vector) changes nothing.
  TransformBoxes(untouched, 0, Translation(1e-10, 0, 0));
  EXPECT_EQ(untouched[0].minimum, CVelmar3DVertex(0, 0, 0));
  TransformBoxes(untouched, 5, Translation(1, 0, 0));
  EXPECT_EQ(untouched[0].minimum, CVelmar3DVertex(0, 0, 0));
  // A unit shift in x moves both bounds: minimum 0 to 1, maximum 1 to 2.
  TransformBoxes(untouched, 0, Translation(1, 0, 0));
  EXPECT_EQ(untouched[0].minimum, CVelmar3DVertex(1, 0, 0));
  EXPECT_EQ(untouched[0].maximum, CVelmar3DVertex(2, 1, 1));
}

}  // namespace
}  // namespace Velmar
