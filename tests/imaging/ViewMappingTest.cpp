// SPDX-License-Identifier: GPL-3.0-or-later
// The view's mapping between view and picture pixels: the scroll position snapped down to whole
// picture pixels, divisions truncating toward zero, and the centring of a picture point.
#include "imaging/ViewMapping.h"

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using vl::TPoint;
using vl::TRect;
using vl::TViewMapping;

struct PointCase {
  std::string Name;
  TViewMapping Mapping;
  TPoint View;
  TPoint Picture;  ///< where View lands
  TPoint Back;     ///< where Picture is drawn: the first view pixel of its block
};

void PrintTo(const PointCase& c, std::ostream* os) {
  *os << c.Name;
}

class ViewMappingPoints : public ::testing::TestWithParam<PointCase> {};

TEST_P(ViewMappingPoints, MapsBothWays) {
  const PointCase& c = GetParam();
  EXPECT_EQ(c.Mapping.ViewToPicture(c.View), c.Picture);
  EXPECT_EQ(c.Mapping.PictureToView(c.Picture), c.Back);
  EXPECT_EQ(c.Mapping.ViewToPictureX(c.View.X), c.Picture.X);
  EXPECT_EQ(c.Mapping.ViewToPictureY(c.View.Y), c.Picture.Y);
  // The view pixel drawn for a picture pixel maps back onto it.
  EXPECT_EQ(c.Mapping.ViewToPicture(c.Back), c.Picture);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ViewMappingPoints,
    ::testing::Values(
        PointCase{"oneToOne", {1, 0, 0}, {5, 7}, {5, 7}, {5, 7}},
        PointCase{"oneToOneScrolled", {1, 13, 2}, {5, 7}, {18, 9}, {5, 7}},
        PointCase{"zoomedInsideABlock", {4, 0, 0}, {7, 9}, {1, 2}, {4, 8}},
        PointCase{"zoomedOnABlockEdge", {4, 0, 0}, {8, 12}, {2, 3}, {8, 12}},
        // A scroll position inside a block counts from the block's start: 7 at zoom 4 is 4.
        PointCase{"scrollSnapsDown", {4, 7, 0}, {0, 0}, {1, 0}, {0, 0}},
        PointCase{"scrollSnapsDownInside", {4, 7, 0}, {3, 0}, {1, 0}, {0, 0}},
        PointCase{"scrollSnapsDownNextBlock", {4, 7, 0}, {4, 0}, {2, 0}, {4, 0}},
        PointCase{"verticalScrollSnaps", {3, 0, 8}, {2, 1}, {0, 2}, {0, 0}},
        // Left of the view: truncation toward zero gives column 0 for less than one block.
        PointCase{"leftOfTheViewTruncates", {4, 0, 0}, {-3, -3}, {0, 0}, {0, 0}},
        PointCase{"leftOfTheViewOneBlock", {4, 0, 0}, {-4, -5}, {-1, -1}, {-4, -4}},
        PointCase{"largestZoom", {15, 31, 44}, {29, 0}, {3, 2}, {15, 0}},
        // Reduced: one view pixel is n picture pixels, the first of its block.
        PointCase{"reducedByFour", {1, 0, 0, 4}, {5, 7}, {20, 28}, {5, 7}},
        PointCase{"reducedScrolledByThree", {1, 10, 2, 3}, {5, 7}, {45, 27}, {5, 7}},
        PointCase{"reducedLeftOfTheView", {1, 0, 0, 4}, {-1, -2}, {-4, -8}, {-1, -2}},
        PointCase{"smallestReduction", {1, 7, 0, 16}, {1, 0}, {128, 0}, {1, 0}}),
    [](const auto& named) { return named.param.Name; });

TEST(ViewMapping, RectanglesMapCornerByCorner) {
  const TViewMapping m{4, 7, 0};  // scrolled by one picture pixel
  EXPECT_EQ(m.PictureRectToView({1, 1, 3, 2}), (TRect{0, 4, 8, 8}));
  EXPECT_EQ(m.ViewRectToPicture({0, 4, 8, 8}), (TRect{1, 1, 3, 2}));
  // A view rectangle inside one block covers no whole picture pixel.
  EXPECT_EQ(m.ViewRectToPicture({1, 1, 3, 3}), (TRect{1, 0, 1, 0}));
  EXPECT_EQ(m.SnapToZoom(7), 4);
  EXPECT_EQ(m.SnapToZoom(-7), -4);
}

TEST(ViewMapping, AReducedPictureRectangleCoversEveryBlockItTouches) {
  const TViewMapping m{1, 2, 0, 4};
  // Columns 9 .. 16 touch blocks 2 .. 4; scrolled by two view pixels.
  EXPECT_EQ(m.PictureRectToView({9, 0, 17, 4}), (TRect{0, 0, 3, 1}));
  EXPECT_EQ(m.PictureRectToView({8, 4, 16, 8}), (TRect{0, 1, 2, 2}));
  EXPECT_EQ(m.PictureRectToView({-5, -1, -4, 0}), (TRect{-4, -1, -3, 0}));
  EXPECT_EQ(m.ViewRectToPicture({0, 1, 2, 2}), (TRect{8, 4, 16, 8}));
  // Picture pixels of one block land on one view pixel, and that pixel maps to the block.
  for (int x = 8; x < 12; ++x) {
    EXPECT_EQ(m.PictureToViewX(x), 0) << x;
    EXPECT_EQ(m.ViewToPictureX(m.PictureToViewX(x)), 8) << x;
  }
  EXPECT_EQ(m.ViewExtent(17), 5);
  EXPECT_EQ(m.SnapToZoom(7), 7);
}

TEST(ViewMapping, LevelsNameMagnificationsAndReductions) {
  EXPECT_EQ(TViewMapping::ForLevel(-6, 3, 4), (TViewMapping{1, 3, 4, 6}));
  EXPECT_EQ(TViewMapping::ForLevel(5, 3, 4), (TViewMapping{5, 3, 4, 1}));
  EXPECT_EQ(TViewMapping::ForLevel(-6, 0, 0).Level(), -6);
  EXPECT_EQ(vl::ZoomLevelText(-12), "1:12");
  EXPECT_EQ(vl::ZoomLevelText(3), "3:1");
  for (const int level : {-16, -12, -8, -6, -4, -3, -2, 1, 2, 15})
    EXPECT_TRUE(vl::IsZoomLevel(level));
  for (const int level : {-17, -5, -1, 0, 16})
    EXPECT_FALSE(vl::IsZoomLevel(level));
  // Out from 16:1 ... down the ladder and back in, each level once.
  std::vector<int> out{15};
  while (out.back() != vl::kSmallestZoomLevel)
    out.push_back(vl::ZoomLevelOut(out.back()));
  EXPECT_EQ(out.size(), 22u);
  EXPECT_EQ(vl::ZoomLevelOut(vl::kSmallestZoomLevel), vl::kSmallestZoomLevel);
  std::vector<int> in{vl::kSmallestZoomLevel};
  while (in.back() != 15)
    in.push_back(vl::ZoomLevelIn(in.back()));
  EXPECT_EQ(std::vector<int>(out.rbegin(), out.rend()), in);
}

struct FitCase {
  std::string Name;
  int Width, Height, ClientWidth, ClientHeight, MaxLevel;
  int Level;
};

void PrintTo(const FitCase& c, std::ostream* os) {
  *os << c.Name;
}

class FittingZoomLevel : public ::testing::TestWithParam<FitCase> {};

TEST_P(FittingZoomLevel, IsTheLargestThatShowsTheWholePicture) {
  const FitCase& c = GetParam();
  EXPECT_EQ(vl::FittingZoomLevel(c.Width, c.Height, c.ClientWidth, c.ClientHeight, c.MaxLevel),
            c.Level);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FittingZoomLevel,
    ::testing::Values(FitCase{"photoInAFrame", 6000, 4000, 1580, 900, 1, -6},
                      FitCase{"exactlyFourTimes", 6000, 4000, 1500, 1000, 1, -4},
                      FitCase{"oneMoreColumnNeedsTheNextReduction", 6001, 4000, 1500, 1000, 1, -6},
                      FitCase{"smallPictureStaysOneToOne", 300, 200, 1500, 1000, 1, 1},
                      FitCase{"enlargedWhenAllowed", 300, 200, 1500, 1000, 15, 5},
                      FitCase{"hugeTakesTheSmallest", 100000, 10, 1000, 1000, 1, -16}),
    [](const auto& named) { return named.param.Name; });

struct CentreCase {
  std::string Name;
  int Zoom;  ///< a zoom level
  int Point;
  int Client;
  int Extent;  ///< picture pixels on the axis
  int Position;
};

void PrintTo(const CentreCase& c, std::ostream* os) {
  *os << c.Name;
}

class ViewMappingCentre : public ::testing::TestWithParam<CentreCase> {};

TEST_P(ViewMappingCentre, PutsThePointInTheMiddleWithinThePicture) {
  const CentreCase& c = GetParam();
  const TViewMapping m = TViewMapping::ForLevel(c.Zoom, 0, 0);
  EXPECT_EQ(m.CentredScrollPos(c.Point, c.Client, c.Extent), c.Position);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ViewMappingCentre,
    ::testing::Values(CentreCase{"middle", 3, 120, 100, 300, 120 * 3 - 50},
                      CentreCase{"nearTheStartStaysAtZero", 3, 10, 100, 300, 0},
                      CentreCase{"nearTheEndStopsAtTheLastPage", 3, 299, 100, 300, 800},
                      CentreCase{"exactlyTheLastPage", 2, 275, 100, 300, 500},
                      CentreCase{"pictureSmallerThanTheView", 1, 20, 100, 40, 0},
                      CentreCase{"oddClientHalvesDown", 1, 100, 101, 400, 50},
                      // 1:4: picture 1000 is view 250 of a 1500-column (375 view pixels) picture.
                      CentreCase{"reducedMiddle", -4, 1000, 100, 1500, 200},
                      CentreCase{"reducedNearTheEnd", -4, 1499, 100, 1501, 276}),
    [](const auto& named) { return named.param.Name; });

}  // namespace
