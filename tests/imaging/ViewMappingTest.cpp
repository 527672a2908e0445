// The view's mapping between view and picture pixels: the scroll position snapped down to whole
// picture pixels, divisions truncating toward zero, and the centring of a picture point.
#include "imaging/ViewMapping.h"

#include <ostream>
#include <string>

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
        PointCase{"largestZoom", {15, 31, 44}, {29, 0}, {3, 2}, {15, 0}}),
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

struct CentreCase {
  std::string Name;
  int Zoom;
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
  const TViewMapping m{c.Zoom, 0, 0};
  EXPECT_EQ(m.CentredScrollPos(c.Point, c.Client, c.Extent), c.Position);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ViewMappingCentre,
    ::testing::Values(CentreCase{"middle", 3, 120, 100, 300, 120 * 3 - 50},
                      CentreCase{"nearTheStartStaysAtZero", 3, 10, 100, 300, 0},
                      CentreCase{"nearTheEndStopsAtTheLastPage", 3, 299, 100, 300, 800},
                      CentreCase{"exactlyTheLastPage", 2, 275, 100, 300, 500},
                      CentreCase{"pictureSmallerThanTheView", 1, 20, 100, 40, 0},
                      CentreCase{"oddClientHalvesDown", 1, 100, 101, 400, 50}),
    [](const auto& named) { return named.param.Name; });

}  // namespace
