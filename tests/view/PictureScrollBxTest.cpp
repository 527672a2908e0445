// SPDX-License-Identifier: GPL-3.0-or-later
#include "view/PictureScrollBx.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <QApplication>
#include <QEnterEvent>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include "imaging/BitmapUtils.h"
#include "tests/support/IccProfiles.h"
#include "tests/support/TestNames.h"
#include "tests/view/ViewTestSupport.h"

namespace vl {
namespace {

using test::Inverted;
using test::PatternAt;
using test::Rgb;
using vltest::GradientColour;
using vltest::GradientPicture;

// Each test gets its own host and view. Tests usually fix the client size first, load a gradient
// whose colour can be computed from its coordinates, then compare the grabbed screen pixel by
// pixel with that colour or with the pattern outside the picture.
class PictureView : public ::testing::Test {
 protected:
  test::ViewHost host;
  // Bound to the host's view during construction, so host must stay declared above it: members are
  // initialised in the order of their declaration.
  TPictureScrollBox& view = host.View();

  // Callers mostly pass a temporary that is gone after the call, so the tests read the picture
  // back through view.Bitmap() and count on the view not needing the argument any longer.
  void Load(const TXBitmap& picture) { view.SetBitmap(&picture); }
};

// Other tests compare the area outside the picture with PatternAt, so this one ties that helper to
// the tile the view itself uses.
TEST_F(PictureView, OutsidePatternIsTheEightByEightTile) {
  const TXBitmap& tile = TPictureScrollBox::OutsidePattern();
  ASSERT_EQ(tile.Width(), 8);
  ASSERT_EQ(tile.Height(), 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      EXPECT_EQ(Rgb(tile.Pixel(x, y)), PatternAt(x, y)) << x << "," << y;
}

// 10 picture pixels at zoom 3 cover 30 of the 100 view pixels, which leaves room on both axes and
// so needs no scroll bars.
TEST_F(PictureView, SmallPictureAtZoom3ShowsImageAndPatternWithoutScrollBars) {
  host.SetClient(100, 100);
  Load(GradientPicture(10, 10));
  ASSERT_TRUE(view.ZoomTo(3, 0, 0));
  EXPECT_FALSE(view.HorzScrollBar().Widget()->isVisible());
  EXPECT_FALSE(view.VertScrollBar().Widget()->isVisible());
  EXPECT_EQ(view.ClientWidth(), 100);
  EXPECT_EQ(view.ClientHeight(), 100);
  EXPECT_EQ(view.VisiblePicRect(), (TRect{0, 0, 10, 10}));

  const QImage shown = host.Shown();
  ASSERT_EQ(shown.size(), QSize(100, 100));
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) {
      // Integer division maps view pixels back to picture pixels: 27 to 29 all give column 9, the
      // last one, and the pattern starts at 30.
      const QRgb expected = x < 30 && y < 30 ? Rgb(GradientColour(x / 3, y / 3)) : PatternAt(x, y);
      ASSERT_EQ(shown.pixel(x, y), expected) << x << "," << y;
    }
}

TEST_F(PictureView, EmptyPictureShowsOnlyThePatternAndRaisesNoPaintEvent) {
  host.SetClient(40, 24);
  int paints = 0;
  // Set before the picture is cleared, so a paint event raised by SetBitmap itself would be
  // counted as well as one from RepaintPicture.
  view.OnPaint = [&](TPictureScrollBox*) { ++paints; };
  view.SetBitmap(nullptr);
  view.RepaintPicture();
  EXPECT_EQ(paints, 0);
  const QImage shown = host.Shown();
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x)
      ASSERT_EQ(shown.pixel(x, y), PatternAt(x, y));
}

TEST_F(PictureView, AtZoom1BothPaintingEventsGetTheSameImage) {
  host.SetClient(50, 40);
  Load(GradientPicture(20, 20));
  const TXBitmap* before = nullptr;
  const TXBitmap* painting = nullptr;
  TRect beforeRect, paintingRect;
  int paints = 0;
  view.OnBeforeZoomPaint = [&](TPictureScrollBox* sender, TXBitmap& image, const TRect& r) {
    EXPECT_EQ(sender, &view);
    // The addresses are kept for comparison alone; neither image is touched after its handler has
    // returned.
    before = &image;
    beforeRect = r;
  };
  view.OnPainting = [&](TPictureScrollBox*, TXBitmap& image, const TRect& r) {
    painting = &image;
    paintingRect = r;
    EXPECT_EQ(image.Width(), r.Width());
  };
  view.OnPaint = [&](TPictureScrollBox*) { ++paints; };
  view.RepaintPicture();
  EXPECT_NE(before, nullptr);
  // Without magnification there is no second image, so what the first handler draws is already in
  // the one the second handler gets.
  EXPECT_EQ(before, painting);
  // The whole 20 x 20 picture fits into the 50 x 40 client area, so the painted rectangle is the
  // complete picture.
  EXPECT_EQ(beforeRect, (TRect{0, 0, 20, 20}));
  EXPECT_EQ(paintingRect, beforeRect);
  EXPECT_EQ(paints, 1);
}

TEST_F(PictureView, BeforeZoomPaintDrawsUnderTheMagnificationAndPaintingOverIt) {
  host.SetClient(60, 60);
  Load(GradientPicture(6, 6));
  view.ZoomTo(4, 0, 0);
  view.OnBeforeZoomPaint = [](TPictureScrollBox*, TXBitmap& image, const TRect& r) {
    EXPECT_EQ(image.Width(), r.Width());  // unmagnified
    // The image starts at the painted rectangle's corner, here (0, 0), so image and picture
    // coordinates agree. At zoom 4 this one pixel becomes the view columns 8 to 11 and rows 4 to 7
    // checked below.
    image.SetPixel(2, 1, RGBColor(255, 0, 0));
  };
  view.OnPainting = [](TPictureScrollBox*, TXBitmap& image, const TRect& r) {
    EXPECT_EQ(image.Width(), r.Width() * 4);  // as it goes on screen
    // This image is already magnified, so the green dot covers a single screen pixel and its
    // neighbour (1, 0) still shows the picture.
    image.SetPixel(0, 0, RGBColor(0, 255, 0));
  };
  view.RepaintPicture();
  const QImage shown = host.Shown();
  for (int y = 4; y < 8; ++y)
    for (int x = 8; x < 12; ++x)
      EXPECT_EQ(shown.pixel(x, y), qRgb(255, 0, 0));
  EXPECT_EQ(shown.pixel(0, 0), qRgb(0, 255, 0));
  EXPECT_EQ(shown.pixel(1, 0), Rgb(GradientColour(0, 0)));
  // Drawing into the images leaves the picture alone.
  EXPECT_EQ(view.Bitmap().Pixel(2, 1), GradientColour(2, 1));
}

// gridExpected is what must be seen on screen: asking for the grid is not enough, the zoom has to
// be large enough too.
struct GridCase {
  int zoom;
  bool showGrid;
  bool gridExpected;
};

class ZoomGrid : public PictureView, public ::testing::WithParamInterface<GridCase> {};

TEST_P(ZoomGrid, InvertsEveryZthColumnAndRowExceptAtCrossings) {
  const GridCase c = GetParam();
  host.SetClient(90, 90);
  // Even at the largest zoom tested, 15, the 4 x 4 picture takes 60 of the 90 view pixels, so
  // nothing is scrolled and view coordinates start at picture pixel (0, 0).
  Load(GradientPicture(4, 4));
  view.SetShowZoomGrid(c.showGrid);
  ASSERT_TRUE(view.ZoomTo(c.zoom, 0, 0));
  const QImage shown = host.Shown();
  const int z = c.zoom;
  for (int y = 0; y < 4 * z; ++y)
    for (int x = 0; x < 4 * z; ++x) {
      const TColor colour = GradientColour(x / z, y / z);
      // Comparing the two conditions with != is an exclusive or. At zoom 10, (10, 3) lies on one
      // line and is inverted, while (10, 10) lies on two and has its own colour again.
      const bool onLine = (x % z == 0) != (y % z == 0);  // crossings are inverted twice
      const QRgb expected = c.gridExpected && onLine ? Inverted(colour) : Rgb(colour);
      ASSERT_EQ(shown.pixel(x, y), expected) << "zoom " << z << " at " << x << "," << y;
    }
}

// Zooms 9 and 10 stand on either side of the limit where the grid appears; the case of 10 with the
// grid off shows that the switch counts as well.
INSTANTIATE_TEST_SUITE_P(Zooms, ZoomGrid,
                         ::testing::Values(GridCase{1, true, false}, GridCase{9, true, false},
                                           GridCase{10, true, true}, GridCase{10, false, false},
                                           GridCase{15, true, true}),
                         [](const auto& caseInfo) {
                           return vltest::CaseName("Zoom", caseInfo.param.zoom,
                                                   caseInfo.param.showGrid ? "GridOn" : "GridOff");
                         });

// The grid is not switched on here, so the test relies on it being on from the start; otherwise
// the first call would change nothing and raise no paint event.
TEST_F(PictureView, TurningTheGridOffRepaintsAtOnce) {
  host.SetClient(40, 40);
  Load(GradientPicture(3, 3));
  view.ZoomTo(10, 0, 0);
  int paints = 0;
  view.OnPaint = [&](TPictureScrollBox*) { ++paints; };
  view.SetShowZoomGrid(false);
  EXPECT_EQ(paints, 1);
  EXPECT_EQ(host.Shown().pixel(0, 0), Rgb(GradientColour(0, 0)));
  view.SetShowZoomGrid(false);  // unchanged: nothing
  EXPECT_EQ(paints, 1);
}

// The parameter is the zoom. A positive value magnifies, a negative one reduces by that factor, so
// -2 shows the picture at half size.
class DisplayColours : public PictureView, public ::testing::WithParamInterface<int> {};

// The screen shows the picture through the profile's transform, in full repaints and in the
// rectangles a stroke repaints, and the picture keeps its own pixels.
TEST_P(DisplayColours, ScreenShowsTheConvertedPictureAndThePictureStays) {
  const int zoom = GetParam();
  host.SetClient(60, 60);
  const TXBitmap picture = GradientPicture(20, 20);
  Load(picture);
  ASSERT_TRUE(view.ZoomTo(zoom, 0, 0));
  const std::vector<std::uint8_t> profile = vltest::WideGamutProfile();
  const auto transform = SrgbTransformFor(TBytes(profile));
  // Stops the test here when no transform could be made, since the pointer is dereferenced to
  // compute the expected picture.
  ASSERT_NE(transform, nullptr);
  // A reduced view shows the picture's area average (each shown pixel one picture pixel then).
  TXBitmap seen = picture;
  if (zoom < 0) AreaAverageReduceBy(picture, -zoom, seen);
  // A reduced view is compared one to one with the reduced picture, so its magnification is 1 and
  // not the negative zoom.
  const int magnification = std::max(zoom, 1);
  const TXBitmap converted = transform->Converted(seen);
  // At zoom 3 the 20 pixels cover 60, exactly the client width; at zoom 1 they cover 20. Limiting
  // to 60 keeps the loops inside the grabbed image.
  const int shownSide = std::min(60, seen.Width() * magnification);
  // Compares the whole shown area each time, so a part painted with the wrong colours stands out
  // against the rest.
  auto expectShown = [&](const TXBitmap& expected, const char* what) {
    const QImage shown = host.Shown();
    for (int y = 0; y < shownSide; ++y)
      for (int x = 0; x < shownSide; ++x)
        ASSERT_EQ(shown.pixel(x, y), Rgb(expected.Pixel(x / magnification, y / magnification)))
            << what << " " << x << "," << y;
  };

  view.SetDisplayTransform(transform);
  expectShown(converted, "converted");
  // Repaints a small corner alone. If this path left out the transform, the corner would go back
  // to unconverted colours while its surroundings stayed converted.
  view.RepaintPictureRect(0, 0, 5, 5, 0);
  expectShown(converted, "after a rectangle");
  // Compared row by row over 20 pixels of 3 bytes, because padding at the end of a row is not part
  // of the picture.
  for (int y = 0; y < 20; ++y)
    ASSERT_EQ(0, std::memcmp(view.Bitmap().ScanLine(y), picture.ScanLine(y), 20 * 3)) << y;
  // Null takes the transform away again, and the unconverted colours must come back without a
  // further call.
  view.SetDisplayTransform(nullptr);
  expectShown(seen, "off");
}

INSTANTIATE_TEST_SUITE_P(Zooms, DisplayColours, ::testing::Values(1, 3, -2),
                         [](const auto& caseInfo) {
                           // CaseName spells out the minus sign, as a test name cannot hold one:
                           // -2 becomes "ZoomMinus2".
                           return vltest::CaseName("Zoom", caseInfo.param);
                         });

// expectedRange is in view pixels: the magnified width of the picture, plus one more magnified
// column where the client width is no multiple of the zoom.
struct RangeCase {
  int zoom;
  int expectedRange;
};

class HorizontalRange : public PictureView, public ::testing::WithParamInterface<RangeCase> {};

// A 50 x 5 picture in a view whose client width is 100: the range gets an extra picture
// column exactly when 100 is not a multiple of the zoom.
TEST_P(HorizontalRange, AddsAColumnWhenTheWidthIsNoMultipleOfTheZoom) {
  host.SetClient(100, 100);
  Load(GradientPicture(50, 5));
  ASSERT_TRUE(view.ZoomTo(GetParam().zoom, 0, 0));
  EXPECT_TRUE(view.HorzScrollBar().Visible());
  EXPECT_FALSE(view.VertScrollBar().Visible());
  EXPECT_EQ(view.HorzScrollBar().Range(), GetParam().expectedRange);
  // An arrow step moves by one picture pixel and a page step by eight, both given in view pixels:
  // 3 and 24 at zoom 3.
  EXPECT_EQ(view.HorzScrollBar().Increment(), GetParam().zoom);
  EXPECT_EQ(view.HorzScrollBar().PageIncrement(), 8 * GetParam().zoom);
  // The last position puts the end of the range at the right edge of the 100 pixel client area:
  // 153 - 100 = 53 at zoom 3.
  EXPECT_EQ(view.HorzScrollBar().MaxPosition(), GetParam().expectedRange - 100);
}

// 50 x 3 = 150 plus 3 gives 153, and 50 x 7 = 350 plus 7 gives 357, as 100 divides by neither 3
// nor 7. 100 is a multiple of 4, so zoom 4 stays at 50 x 4 = 200.
INSTANTIATE_TEST_SUITE_P(Zooms, HorizontalRange,
                         ::testing::Values(RangeCase{3, 153}, RangeCase{4, 200}, RangeCase{7, 357}),
                         [](const auto& caseInfo) {
                           return vltest::CaseName("Zoom", caseInfo.param.zoom);
                         });

TEST_F(PictureView, ScrollPositionSnapsToWholePicturePixels) {
  host.SetClient(100, 100);
  Load(GradientPicture(100, 10));
  view.ZoomTo(4, 0, 0);
  view.HorzScrollBar().SetPosition(7);
  ASSERT_EQ(view.HorzScrollBar().Position(), 7);
  // The bar keeps the raw 7 while the mapping rounds it down to 4, one whole picture pixel at zoom
  // 4. View column 0 is therefore picture column 1, and view column 3 gives (3 + 4) / 4 = 1.
  EXPECT_EQ(view.Mapping().SnapToZoom(7), 4);
  EXPECT_EQ(view.Mapping().ViewToPictureX(0), 1);
  EXPECT_EQ(view.Mapping().PictureToViewX(1), 0);
  EXPECT_EQ(view.Mapping().ViewToPictureX(3), 1);
  EXPECT_EQ(view.Mapping().ViewToPictureX(4), 2);
  // Positions just outside the left edge truncate to column 0 only at offset 0.
  view.HorzScrollBar().SetPosition(0);
  // C++ division truncates towards zero, so -3 / 4 is 0 and -4 / 4 is -1. A position up to three
  // pixels left of the view still counts as column 0 here.
  EXPECT_EQ(view.Mapping().ViewToPictureX(-3), 0);
  EXPECT_EQ(view.Mapping().ViewToPictureX(-4), -1);
  // Both directions scale the edges by 4 at offset 0: 1 becomes 4, 3 becomes 12 and 2 becomes 8,
  // and the way back gives the same rectangle.
  EXPECT_EQ(view.Mapping().PictureRectToView({1, 1, 3, 2}), (TRect{4, 4, 12, 8}));
  EXPECT_EQ(view.Mapping().ViewRectToPicture({4, 4, 12, 8}), (TRect{1, 1, 3, 2}));
  // The right and bottom bounds are exclusive: column 99 and row 9 are the last ones of a 100 x 10
  // picture.
  EXPECT_TRUE(view.PointInPicture(99, 9));
  EXPECT_FALSE(view.PointInPicture(100, 9));
  EXPECT_FALSE(view.PointInPicture(0, -1));
}

TEST_F(PictureView, ShownPixelsFollowTheSnappedScrollPosition) {
  host.SetClient(40, 40);
  Load(GradientPicture(100, 5));
  view.ZoomTo(4, 0, 0);
  view.HorzScrollBar().SetPosition(7);  // repaints from picture column 1
  // 7 snaps down to 4, so painting starts with a complete column 1 at view column 0, and column 2
  // follows at view column 4.
  EXPECT_EQ(view.VisiblePicRect().Left, 1);
  const QImage shown = host.Shown();
  EXPECT_EQ(shown.pixel(0, 0), Rgb(GradientColour(1, 0)));
  EXPECT_EQ(shown.pixel(4, 0), Rgb(GradientColour(2, 0)));
}

// 16 and 0 are turned down and must leave the former zoom of 6 in place. Negative values are
// another matter: DisplayColours reduces the view with -2.
TEST_F(PictureView, ZoomOutsideOneToFifteenIsRefused) {
  host.SetClient(50, 50);
  Load(GradientPicture(10, 10));
  ASSERT_TRUE(view.ZoomTo(6, 0, 0));
  EXPECT_FALSE(view.ZoomTo(16, 0, 0));
  EXPECT_FALSE(view.ZoomTo(0, 0, 0));
  EXPECT_EQ(view.ZoomFactor(), 6);
  EXPECT_TRUE(view.ZoomTo(15, 0, 0));
  EXPECT_TRUE(view.ZoomTo(1, 0, 0));
}

TEST_F(PictureView, SettingTheZoomFactorScrollsToTheTopLeftCorner) {
  host.SetClient(100, 100);
  Load(GradientPicture(200, 200));
  view.CentreOn(150, 150);
  // Makes sure the view really was scrolled; otherwise the zero positions expected after the zoom
  // would prove nothing.
  ASSERT_GT(view.HorzScrollBar().Position(), 0);
  view.SetZoomFactor(5);
  EXPECT_EQ(view.ZoomFactor(), 5);
  EXPECT_EQ(view.HorzScrollBar().Position(), 0);
  EXPECT_EQ(view.VertScrollBar().Position(), 0);
  EXPECT_EQ(view.VisiblePicRect().Left, 0);
  EXPECT_EQ(view.VisiblePicRect().Top, 0);
}

TEST_F(PictureView, ZoomKeepsThePicturePointInTheMiddle) {
  host.SetClient(100, 100);
  Load(GradientPicture(300, 300));
  ASSERT_TRUE(view.ZoomTo(3, 120, 80));
  // The point's magnified position minus half the client area puts it in the middle. The bar takes
  // this value even where it is no multiple of 3, and snapping happens in the mapping, hence the
  // tolerance of one column below.
  EXPECT_EQ(view.HorzScrollBar().Position(), 120 * 3 - view.ClientWidth() / 2);
  EXPECT_EQ(view.VertScrollBar().Position(), 80 * 3 - view.ClientHeight() / 2);
  // The view starts on a pixel boundary, so the middle column is the point or its neighbour.
  EXPECT_NEAR(view.Mapping().ViewToPictureX(view.ClientWidth() / 2), 120, 1);
}

TEST_F(PictureView, CentreOnNegativeKeepsTheCurrentCentre) {
  host.SetClient(100, 100);
  Load(GradientPicture(400, 400));
  view.CentreOn(200, 150);
  const TRect before = view.VisiblePicRect();
  const int h = view.HorzScrollBar().Position();
  const int v = view.VertScrollBar().Position();
  // -1 stands for the present centre on that axis, so the view should stay where it is, give or
  // take the one pixel allowed below.
  view.CentreOn(-1, -1);
  // The centre of VisiblePicRect includes the extra partly visible column, so it may settle
  // one pixel later; a second call must then stay put.
  view.CentreOn(-1, -1);
  // Taken after the second call, so that the third one can show the position has settled and does
  // not creep further with each call.
  const int h2 = view.HorzScrollBar().Position();
  view.CentreOn(-1, -1);
  EXPECT_EQ(view.HorzScrollBar().Position(), h2);
  EXPECT_LE(std::abs(h2 - h), 1);
  EXPECT_LE(std::abs(view.VertScrollBar().Position() - v), 1);
  EXPECT_LE(std::abs(view.VisiblePicRect().Left - before.Left), 1);
}

TEST_F(PictureView, CentringNearTheEndStopsAtTheLastPixel) {
  host.SetClient(100, 100);
  Load(GradientPicture(400, 400));
  // Centring on the last pixel would need half a view of space beyond the picture; the position
  // stops where the right edge of the picture meets that of the client area.
  view.CentreOn(399, 399);
  EXPECT_EQ(view.HorzScrollBar().Position(), 400 - view.ClientWidth());
  EXPECT_EQ(view.VisiblePicRect().Right, 400);
}

TEST_F(PictureView, EndUpdateWithoutABracketDoesNothing) {
  host.SetClient(50, 50);
  Load(GradientPicture(10, 10));
  int paints = 0;
  view.OnPaint = [&](TPictureScrollBox*) { ++paints; };
  // An unmatched end must not take the count below 0, or the next BeginUpdate would only bring it
  // back to 0. The pair that follows shows a bracket still working and painting once.
  view.EndUpdate();
  EXPECT_EQ(view.UpdateCount(), 0);
  EXPECT_EQ(paints, 0);
  view.BeginUpdate();
  view.EndUpdate();
  EXPECT_EQ(view.UpdateCount(), 0);
  EXPECT_EQ(paints, 1);
}

TEST_F(PictureView, NothingIsDrawnInsideABracketAndTheOutermostEndRepaints) {
  host.SetClient(50, 50);
  Load(GradientPicture(10, 10));
  int paints = 0, parts = 0;
  view.OnPaint = [&](TPictureScrollBox*) { ++paints; };
  view.OnBeforeZoomPaint = [&](TPictureScrollBox*, TXBitmap&, const TRect&) { ++parts; };
  view.BeginUpdate();
  view.BeginUpdate();
  view.RefreshPicture();
  view.RepaintPictureRect({1, 1, 3, 3}, 0);
  // The zoom takes part in the bracket like the repaint requests: nothing is drawn for it yet, but
  // its factor is in force at the end.
  view.ZoomTo(2, 5, 5);
  // Closes the inner bracket, which takes the count from 2 to 1, so drawing stays off.
  view.EndUpdate();
  EXPECT_EQ(paints, 0);
  EXPECT_EQ(parts, 0);
  // The count reaches 0, and the three requests made inside come out as a single paint.
  view.EndUpdate();
  EXPECT_EQ(paints, 1);
  EXPECT_EQ(view.ZoomFactor(), 2);
}

TEST_F(PictureView, BracketAroundACropRecentresOnTheOldCentreClampedToTheNewSize) {
  host.SetClient(100, 100);
  Load(GradientPicture(400, 400));
  view.CentreOn(300, 300);
  view.BeginUpdate();
  // The bitmap is resized directly, with no word to the view, so EndUpdate has to notice the new
  // size and set up the scroll ranges again.
  view.Bitmap().SetSize(200, 200);
  view.EndUpdate();
  // The old centre (300, 300) lies outside the 200 x 200 picture, so the view ends up as far right
  // and down as it can go.
  EXPECT_EQ(view.HorzScrollBar().Position(), 200 - view.ClientWidth());
  EXPECT_EQ(view.VertScrollBar().Position(), 200 - view.ClientHeight());
  EXPECT_EQ(view.VisiblePicRect().Right, 200);
  EXPECT_EQ(view.VisiblePicRect().Bottom, 200);
  // The last view column shows the last picture column, 199, and the top view row shows the
  // picture row that equals the vertical position.
  EXPECT_EQ(host.Shown().pixel(view.ClientWidth() - 1, 0),
            Rgb(GradientColour(199, 200 - view.ClientHeight())));
}

TEST_F(PictureView, BracketWithoutChangesOnlyRepaints) {
  host.SetClient(100, 100);
  Load(GradientPicture(400, 400));
  view.CentreOn(250, 120);
  const int h = view.HorzScrollBar().Position();
  const int v = view.VertScrollBar().Position();
  int paints = 0, scrolls = 0;
  view.OnPaint = [&](TPictureScrollBox*) { ++paints; };
  // With size and zoom unchanged there is nothing to centre again, so closing the bracket must not
  // report a scroll.
  view.OnScroll = [&](TPictureScrollBox*) { ++scrolls; };
  view.BeginUpdate();
  view.EndUpdate();
  EXPECT_EQ(paints, 1);
  EXPECT_EQ(scrolls, 0);
  EXPECT_EQ(view.HorzScrollBar().Position(), h);
  EXPECT_EQ(view.VertScrollBar().Position(), v);
}

TEST_F(PictureView, PartialRepaintShowsTheChangedPixelsOnly) {
  host.SetClient(60, 60);
  Load(GradientPicture(20, 20));
  view.ZoomTo(3, 0, 0);
  // Change the picture behind the view's back; only the repainted rectangle shows it.
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x)
      view.Bitmap().SetPixel(x, y, RGBColor(9, 9, 9));
  std::vector<TRect> rects;
  view.OnPainting = [&](TPictureScrollBox*, TXBitmap& image, const TRect& r) {
    rects.push_back(r);
    // The image handed over is magnified, while r stays in picture pixels; hence the factor 3.
    EXPECT_EQ(image.Width(), r.Width() * 3);
    EXPECT_EQ(image.Height(), r.Height() * 3);
  };
  int paints = 0;
  view.OnPaint = [&](TPictureScrollBox*) { ++paints; };
  view.RepaintPictureRect({5, 6, 7, 8}, 1);  // grown by 2: (3, 4, 9, 10)
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_EQ(rects[0], (TRect{3, 4, 9, 10}));
  // A partial repaint raises OnPainting for its rectangle but not OnPaint, which the tests here
  // see after repaints of the whole view.
  EXPECT_EQ(paints, 0);
  const QImage shown = host.Shown();
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 60; ++x) {
      // The picture rectangle (3, 4, 9, 10) times 3: columns 9 to 26 and rows 12 to 29 show the
      // new colour, the rest still the old gradient.
      const bool inside = x >= 9 && x < 27 && y >= 12 && y < 30;
      const QRgb expected = inside ? qRgb(9, 9, 9) : Rgb(GradientColour(x / 3, y / 3));
      ASSERT_EQ(shown.pixel(x, y), expected) << x << "," << y;
    }
}

TEST_F(PictureView, PartialRepaintWithSwappedCornersPaintsTheSame) {
  host.SetClient(40, 40);
  Load(GradientPicture(40, 40));
  std::vector<TRect> rects;
  view.OnBeforeZoomPaint = [&](TPictureScrollBox*, TXBitmap&, const TRect& r) {
    rects.push_back(r);
  };
  // The corners come in reverse order, as when a line is drawn up and to the left. They are sorted
  // to (5, 6, 12, 15) and, with a width of 0, grown by 1 to (4, 5, 13, 16).
  view.RepaintPictureRect(12, 15, 5, 6, 0);
  view.RepaintPictureRect(5, 6, 12, 15, 0);
  ASSERT_EQ(rects.size(), 2u);
  EXPECT_EQ(rects[0], rects[1]);
  EXPECT_EQ(rects[0], (TRect{4, 5, 13, 16}));
}

TEST_F(PictureView, PartialRepaintOutsideTheVisiblePartPaintsNothing) {
  host.SetClient(40, 40);
  Load(GradientPicture(200, 200));
  int parts = 0;
  view.OnBeforeZoomPaint = [&](TPictureScrollBox*, TXBitmap&, const TRect&) { ++parts; };
  // Grown by 4 the rectangle starts at 146, far beyond the 40 pixels in view, so no image is made
  // for it.
  view.RepaintPictureRect({150, 150, 160, 160}, 3);
  // Growing by 1 moves the exclusive right and bottom edge from -2 to -1, which still leaves out
  // column and row 0.
  view.RepaintPictureRect({-20, -20, -2, -2}, 0);
  EXPECT_EQ(parts, 0);
  // Here the edge goes from -1 to 1, as the growth is the given 1 plus 1, and pixel (0, 0) is just
  // inside.
  view.RepaintPictureRect({-20, -20, -1, -1}, 1);  // the margin reaches column and row 0
  EXPECT_EQ(parts, 1);
}

TEST_F(PictureView, PartialRepaintAtGridZoomDrawsTheGridFromItsOwnEdges) {
  host.SetClient(100, 100);
  Load(GradientPicture(10, 10));
  view.ZoomTo(10, 0, 0);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x)
      view.Bitmap().SetPixel(x, y, RGBColor(200, 100, 50));
  // At zoom 10 the grown rectangle covers view pixels 30 to 59 on both axes. It begins on a
  // multiple of the zoom, so a grid counted from its own edge falls on the lines of the full grid.
  view.RepaintPictureRect({4, 4, 5, 5}, 0);  // (3, 3, 6, 6)
  const QImage shown = host.Shown();
  for (int y = 30; y < 60; ++y)
    for (int x = 30; x < 60; ++x) {
      // A line inverted a second time by the partial repaint would show the plain colour here and
      // fail.
      const bool onLine = (x % 10 == 0) != (y % 10 == 0);
      const TColor c = RGBColor(200, 100, 50);
      ASSERT_EQ(shown.pixel(x, y), onLine ? Inverted(c) : Rgb(c)) << x << "," << y;
    }
}

TEST_F(PictureView, UserScrollReportsTheDeltaAndRepaints) {
  host.SetClient(100, 100);
  Load(GradientPicture(400, 50));
  std::vector<std::pair<int, int>> deltas;
  int scrolls = 0, paints = 0;
  view.OnScrolling = [&](TPictureScrollBox*, int dx, int dy) { deltas.push_back({dx, dy}); };
  view.OnScroll = [&](TPictureScrollBox*) { ++scrolls; };
  view.OnPaint = [&](TPictureScrollBox*) { ++paints; };
  QScrollBar* bar = view.HorzScrollBar().Widget();
  ASSERT_TRUE(bar->isVisible());
  // Setting the value on the widget stands for a user moving the bar, which goes through the same
  // signal.
  bar->setValue(30);
  ASSERT_EQ(deltas.size(), 1u);
  // The delta is how far the contents move, not the bar: 30 to the right on the bar shifts the
  // picture by -30.
  EXPECT_EQ(deltas[0], std::make_pair(-30, 0));
  EXPECT_EQ(scrolls, 1);
  EXPECT_EQ(paints, 1);
  EXPECT_EQ(view.HorzScrollBar().Position(), 30);
  EXPECT_EQ(view.VisiblePicRect().Left, 30);
  // A click in the trough pages by the visible extent; an arrow steps by one picture pixel.
  bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_EQ(view.HorzScrollBar().Position(), 30 + view.ClientWidth());
  bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
  // One picture pixel back at zoom 1, so 30 becomes 29 with the page still added.
  EXPECT_EQ(view.HorzScrollBar().Position(), 29 + view.ClientWidth());
}

TEST_F(PictureView, WheelOverTheScrollBarMovesByThePageIncrement) {
  host.SetClient(100, 100);
  Load(GradientPicture(50, 400));
  view.ZoomTo(2, 0, 0);
  auto& model = view.VertScrollBar();
  QScrollBar* bar = model.Widget();
  ASSERT_TRUE(bar->isVisible());
  const QPointF at(bar->width() / 2.0, bar->height() / 2.0);
  // Qt counts 120 units of angle for one notch of a usual wheel, and a negative angle scrolls
  // down. The event is sent straight to the bar, so the mouse need not be over it.
  auto notch = [&](int angle) {
    QWheelEvent wheel(at, bar->mapToGlobal(at), {}, {0, angle}, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(bar, &wheel);
  };
  notch(-120);
  EXPECT_EQ(model.Position(), 16);  // 8 x zoom 2
  notch(-60);
  EXPECT_EQ(model.Position(), 16);  // half a notch waits for the other half
  notch(-60);
  EXPECT_EQ(model.Position(), 32);
  // Two notches up at once: 32 - 2 x 16 = 0.
  notch(240);
  EXPECT_EQ(model.Position(), 0);
}

TEST_F(PictureView, PositionIsClampedToTheScrollableExtent) {
  host.SetClient(100, 100);
  Load(GradientPicture(300, 20));
  auto& bar = view.HorzScrollBar();
  bar.SetPosition(10000);
  // Positions out of bounds are not refused but pulled to the nearest end: 10000 to the maximum,
  // -5 to 0.
  EXPECT_EQ(bar.Position(), bar.MaxPosition());
  EXPECT_EQ(bar.MaxPosition(), 300 - view.ClientWidth());
  bar.SetPosition(-5);
  EXPECT_EQ(bar.Position(), 0);
  // Hiding the bar also empties its range, so a hidden bar leaves no offset in the mapping.
  bar.SetVisible(false);
  EXPECT_EQ(bar.Range(), 0);
  EXPECT_EQ(bar.Position(), 0);
}

TEST_F(PictureView, ScrollPictureByMovesBothBarsAndRepaintsOnce) {
  host.SetClient(100, 100);
  Load(GradientPicture(300, 300));
  int paints = 0;
  view.OnPaint = [&](TPictureScrollBox*) { ++paints; };
  view.ScrollPictureBy(25, 40);
  EXPECT_EQ(view.HorzScrollBar().Position(), 25);
  EXPECT_EQ(view.VertScrollBar().Position(), 40);
  // Both bars have moved, yet one paint is expected: a repaint for each bar would count 2 and show
  // a state scrolled on one axis.
  EXPECT_EQ(paints, 1);
  EXPECT_EQ(view.VisiblePicRect().Left, 25);
  EXPECT_EQ(host.Shown().pixel(0, 0), Rgb(GradientColour(25, 40)));
}

TEST_F(PictureView, ResizeReRangesRepaintsAndReportsTheEnd) {
  host.SetClient(100, 100);
  Load(GradientPicture(150, 150));
  int ends = 0;
  // Set after the first SetClient, so the count covers the second resize alone.
  view.OnEndResize = [&](TPictureScrollBox*) { ++ends; };
  EXPECT_TRUE(view.HorzScrollBar().Visible());
  host.SetClient(200, 200);
  EXPECT_EQ(ends, 1);
  EXPECT_FALSE(view.HorzScrollBar().Visible());
  EXPECT_FALSE(view.VertScrollBar().Visible());
  EXPECT_EQ(view.ClientWidth(), 200);
  const QImage shown = host.Shown();
  EXPECT_EQ(shown.pixel(149, 149), Rgb(GradientColour(149, 149)));
  // With both bars gone, column 170 lies to the right of the 150 pixel picture and must show the
  // pattern and not remains of the earlier view.
  EXPECT_EQ(shown.pixel(170, 20), PatternAt(170, 20));
}

TEST_F(PictureView, OneBarShrinksTheOtherAxisUntilBothAreNeeded) {
  host.SetClient(100, 100);
  // As wide as the view but taller: the vertical bar takes width, so a horizontal one follows.
  Load(GradientPicture(100, 300));
  EXPECT_TRUE(view.VertScrollBar().Visible());
  EXPECT_TRUE(view.HorzScrollBar().Visible());
  EXPECT_EQ(view.ClientWidth(), 100 - view.VertScrollBar().Widget()->width());
  EXPECT_EQ(view.ClientHeight(), 100 - view.HorzScrollBar().Widget()->height());
}

TEST_F(PictureView, MouseEventsArriveInViewCoordinates) {
  host.SetClient(80, 80);
  Load(GradientPicture(10, 10));
  // One record for each mouse event: kind is 'd' for down, 'm' for move and 'u' for up, and button
  // stays NoButton for moves, which have no button of their own.
  struct Seen {
    char kind;
    Qt::MouseButton button;
    int x, y;
  };
  std::vector<Seen> seen;
  int clicks = 0;
  view.OnMouseDown = [&](TPictureScrollBox* s, Qt::MouseButton b, TShiftState, int x, int y) {
    EXPECT_EQ(s, &view);
    seen.push_back({'d', b, x, y});
  };
  view.OnMouseMove = [&](TPictureScrollBox*, TShiftState shift, int x, int y) {
    EXPECT_TRUE(shift.Buttons & Qt::LeftButton);
    seen.push_back({'m', Qt::NoButton, x, y});
  };
  view.OnMouseUp = [&](TPictureScrollBox*, Qt::MouseButton b, TShiftState, int x, int y) {
    seen.push_back({'u', b, x, y});
  };
  view.OnClick = [&](TPictureScrollBox*) { ++clicks; };
  QWidget* surface = view.PaintSurface();
  QTest::mousePress(surface, Qt::LeftButton, Qt::NoModifier, QPoint(12, 7));
  QTest::mouseMove(surface, QPoint(20, 9));
  QTest::mouseRelease(surface, Qt::LeftButton, Qt::NoModifier, QPoint(20, 9));
  // Checks the number first, as the indexed reads below would run past the end if an event were
  // missing.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].kind, 'd');
  EXPECT_EQ(seen[0].button, Qt::LeftButton);
  EXPECT_EQ(seen[0].x, 12);
  EXPECT_EQ(seen[0].y, 7);
  EXPECT_EQ(seen[1].kind, 'm');
  EXPECT_EQ(seen[1].x, 20);
  EXPECT_EQ(seen[2].kind, 'u');
  EXPECT_EQ(seen[2].button, Qt::LeftButton);
  // Press and release at different points inside the view still make one click.
  EXPECT_EQ(clicks, 1);
}

TEST_F(PictureView, RightButtonDragGoesOnOutsideTheView) {
  host.SetClient(80, 80);
  Load(GradientPicture(10, 10));
  std::vector<std::pair<int, int>> moves;
  view.OnMouseMove = [&](TPictureScrollBox*, TShiftState, int x, int y) {
    moves.push_back({x, y});
  };
  bool released = false;
  view.OnMouseUp = [&](TPictureScrollBox*, Qt::MouseButton b, TShiftState, int, int) {
    released = b == Qt::RightButton;
  };
  // Through the host's window, so that the toolkit picks the receiver as for real input.
  QWidget* surface = view.PaintSurface();
  QWindow* window = host.Host().windowHandle();
  // A widget has a window handle only once its native window exists, and the events below are sent
  // to that window.
  ASSERT_NE(window, nullptr);
  const QPoint inside = surface->mapTo(&host.Host(), QPoint(10, 10));
  QTest::mousePress(window, Qt::RightButton, Qt::NoModifier, inside);
  // The press makes the surface take the mouse, which is why moves beyond its edges still reach
  // it.
  EXPECT_EQ(QWidget::mouseGrabber(), surface);
  // A point of the host window left of and above the view.
  const QPoint outside = surface->mapTo(&host.Host(), QPoint(-15, -12));
  QTest::mouseMove(window, outside);
  ASSERT_FALSE(moves.empty());
  // Positions left of and above the view arrive as negative numbers and are not cut to its edges.
  EXPECT_EQ(moves.back(), std::make_pair(-15, -12));
  QTest::mouseRelease(window, Qt::RightButton, Qt::NoModifier, outside);
  EXPECT_TRUE(released);
  // The release must give the mouse back, or later input would go on to this widget.
  EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
}

TEST_F(PictureView, ExitIsReportedOnlyAfterAnEnter) {
  int enters = 0, exits = 0;
  view.OnEnter = [&](TPictureScrollBox*) { ++enters; };
  view.OnExit = [&](TPictureScrollBox*) { ++exits; };
  QWidget* surface = view.PaintSurface();
  QEvent leave(QEvent::Leave);
  // No enter has come before, so this leave must not be reported.
  QApplication::sendEvent(surface, &leave);
  EXPECT_EQ(exits, 0);
  QEnterEvent enter(QPointF(3, 3), QPointF(3, 3), QPointF(3, 3));
  QApplication::sendEvent(surface, &enter);
  EXPECT_EQ(enters, 1);
  QApplication::sendEvent(surface, &leave);
  // The second leave in a row finds the mouse already outside, so the count stays at 1.
  QApplication::sendEvent(surface, &leave);
  EXPECT_EQ(exits, 1);
}

TEST_F(PictureView, ViewCanvasDrawsStraightOnTheScreen) {
  host.SetClient(40, 40);
  Load(GradientPicture(40, 40));
  TCanvas& canvas = view.ViewCanvas();
  // The line is expected to invert what lies beneath it, so the test looks for the inverse of the
  // gradient colour and not for a pen colour.
  BeginRubberBand(canvas, TPenStyle::Solid, 1);
  canvas.MoveTo(0, 5);
  canvas.LineTo(10, 5);
  EndRubberBand(canvas);
  // Asks for the drawn row alone, row 5 and columns 0 to 9, as the bottom and right edges are
  // exclusive.
  view.InvalidateView({0, 5, 10, 6});
  EXPECT_EQ(host.Shown().pixel(3, 5), Inverted(GradientColour(3, 5)));
  EXPECT_EQ(view.Bitmap().Pixel(3, 5), GradientColour(3, 5));
}

TEST_F(PictureView, ReplacingThePictureResetsZoomAndPosition) {
  host.SetClient(100, 100);
  Load(GradientPicture(300, 300));
  // Zooms and scrolls away from the corner first, so that the reset has something to undo.
  view.ZoomTo(4, 150, 150);
  const TXBitmap other = GradientPicture(30, 20);
  view.SetBitmap(&other);
  EXPECT_EQ(view.ZoomFactor(), 1);
  EXPECT_EQ(view.Bitmap().Width(), 30);
  EXPECT_EQ(view.VisiblePicRect(), (TRect{0, 0, 30, 20}));
  EXPECT_FALSE(view.HorzScrollBar().Visible());
  view.ZoomTo(3, 0, 0);
  // Source and target are the same object here. Clearing the target before reading the source
  // would lose the picture, which the last pixel (29, 19) would reveal.
  view.SetBitmap(&view.Bitmap());  // itself: only the zoom reset
  EXPECT_EQ(view.ZoomFactor(), 1);
  EXPECT_EQ(view.Bitmap().Pixel(29, 19), GradientColour(29, 19));
  view.SetBitmap(nullptr);
  EXPECT_TRUE(view.Bitmap().Empty());
}

TEST_F(PictureView, NewPictureAssignGraphicAndLoadReportFailureWithoutChange) {
  host.SetClient(50, 50);
  ASSERT_TRUE(view.NewPicture(12, 8, RGBColor(1, 2, 3)));
  EXPECT_EQ(view.Bitmap().Pixel(11, 7), RGBColor(1, 2, 3));
  EXPECT_EQ(host.Shown().pixel(11, 7), qRgb(1, 2, 3));

  // Three ways to fail: a width that is too large, a null image and a file that does not exist.
  // Each returns false and leaves the 12 pixel wide picture in place.
  EXPECT_FALSE(view.NewPicture(70000, 10, clBlack));
  EXPECT_FALSE(view.AssignGraphic(QImage()));
  EXPECT_FALSE(view.LoadFromFile("/nonexistent/none.bmp"));
  EXPECT_EQ(view.Bitmap().Width(), 12);
  // A failing call that had switched painting off must have switched it on again on its way out.
  EXPECT_TRUE(view.PaintEnabled());

  QImage image(3, 2, QImage::Format_ARGB32);
  image.fill(qRgb(10, 20, 30));
  // One odd pixel in the last corner, with different red and blue, would show up swapped channels
  // as well as mirrored rows or columns.
  image.setPixel(2, 1, qRgb(200, 0, 100));
  ASSERT_TRUE(view.AssignGraphic(image));
  EXPECT_EQ(view.Bitmap().Width(), 3);
  EXPECT_EQ(view.Bitmap().Pixel(0, 0), RGBColor(10, 20, 30));
  EXPECT_EQ(view.Bitmap().Pixel(2, 1), RGBColor(200, 0, 100));
}

TEST_F(PictureView, CopyPictureRectCutsToThePicture) {
  Load(GradientPicture(5, 5));
  TXBitmap part;
  // The result keeps the requested size, 7 - 3 = 4 by 6 - 3 = 3, although the picture ends at 5.
  // Only columns 0 and 1 of the part have a source; (2, 0) would be picture column 5 and is black.
  view.CopyPictureRect({3, 3, 7, 6}, part);
  ASSERT_EQ(part.Width(), 4);
  ASSERT_EQ(part.Height(), 3);
  EXPECT_EQ(part.Pixel(0, 0), GradientColour(3, 3));
  EXPECT_EQ(part.Pixel(1, 1), GradientColour(4, 4));
  EXPECT_EQ(part.Pixel(2, 0), clBlack);
}

}  // namespace
}  // namespace vl

namespace vl {
namespace {

TEST_F(PictureView, UserScrollInsideABracketMovesTheCentreToRestore) {
  host.SetClient(100, 100);
  Load(GradientPicture(400, 400));
  view.ZoomTo(2, 150, 150);
  const int h = view.HorzScrollBar().Position();
  view.BeginUpdate();
  // The bar moves at once even though drawing is held back, and the centre to be restored has to
  // follow it. Otherwise EndUpdate would put the view back to h.
  view.HorzScrollBar().Widget()->setValue(h + 40);  // 20 picture pixels to the right
  EXPECT_EQ(view.HorzScrollBar().Position(), h + 40);
  view.EndUpdate();
  // The centre is kept in whole picture pixels, and one of them is 2 view pixels at this zoom,
  // hence the tolerance.
  EXPECT_NEAR(view.HorzScrollBar().Position(), h + 40, 2);
}

TEST_F(PictureView, ResizeInsideABracketDrawsNothingAndReportsNoEnd) {
  host.SetClient(100, 100);
  Load(GradientPicture(50, 50));
  int ends = 0, paints = 0;
  view.OnEndResize = [&](TPictureScrollBox*) { ++ends; };
  view.OnPaint = [&](TPictureScrollBox*) { ++paints; };
  view.BeginUpdate();
  // The new size applies inside the bracket, but the repaint and the resize event that normally go
  // with it are held back.
  host.SetClient(120, 110);
  EXPECT_EQ(ends, 0);
  EXPECT_EQ(paints, 0);
  // The grown part shows the pattern until the bracket closes.
  EXPECT_EQ(host.Shown().pixel(110, 105), PatternAt(110, 105));
  view.EndUpdate();
  // The one paint comes from closing the bracket and covers the view at its new size.
  EXPECT_EQ(paints, 1);
  EXPECT_EQ(host.Shown().pixel(49, 49), Rgb(GradientColour(49, 49)));
}

TEST_F(PictureView, DoubleClickIsReportedWithItsPress) {
  host.SetClient(50, 50);
  Load(GradientPicture(10, 10));
  int clicks = 0, doubles = 0;
  // Holds the double-click flag of each press in order, so the first and the second press can be
  // told apart.
  std::vector<bool> pressDoubles;
  view.OnClick = [&](TPictureScrollBox*) { ++clicks; };
  view.OnDblClick = [&](TPictureScrollBox*) { ++doubles; };
  view.OnMouseDown = [&](TPictureScrollBox*, Qt::MouseButton, TShiftState shift, int, int) {
    pressDoubles.push_back(shift.DoubleClick);
  };
  // The toolkit's order for a double click: press, release, double-click press, release.
  const QPointF at(5, 5);
  // held is the state of the buttons after the event, as Qt reports it, so a release carries
  // NoButton while the button itself is still named as the cause.
  auto send = [&](QEvent::Type type, Qt::MouseButtons held) {
    QMouseEvent event(type, at, view.PaintSurface()->mapToGlobal(at), Qt::LeftButton, held,
                      Qt::NoModifier);
    QApplication::sendEvent(view.PaintSurface(), &event);
  };
  send(QEvent::MouseButtonPress, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, Qt::NoButton);
  send(QEvent::MouseButtonDblClick, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, Qt::NoButton);
  EXPECT_EQ(doubles, 1);
  EXPECT_EQ(clicks, 1);  // the second release ends the double click, not another click
  // Both presses reach OnMouseDown; the flag is false for the first and true for the second.
  ASSERT_EQ(pressDoubles.size(), 2u);
  EXPECT_FALSE(pressDoubles.front());
  ASSERT_FALSE(pressDoubles.empty());
  EXPECT_TRUE(pressDoubles.back());
}

}  // namespace
}  // namespace vl
