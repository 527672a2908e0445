// SPDX-License-Identifier: GPL-3.0-or-later
// The colour controls as the user meets them: pixels grabbed from real widgets, mouse events
// sent to them.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "controls/RecentColorsGrd.h"
#include "controls/XGraphicCtrls.h"

namespace {

using vl::RGBColor;
using vl::TColor;

// The alpha byte is dropped, so a grabbed pixel compares directly with what RGBColor builds from
// three channels.
TColor ColourAt(const QImage& image, int x, int y) {
  const QRgb rgb = image.pixel(x, y);
  return RGBColor(static_cast<std::uint8_t>(qRed(rgb)), static_cast<std::uint8_t>(qGreen(rgb)),
                  static_cast<std::uint8_t>(qBlue(rgb)));
}

QImage Grab(QWidget& widget) {
  return widget.grab().toImage();
}

// ---- spectrum ----------------------------------------------------------------------------

TEST(ColourSpectrumControl, ShowsTheSpectrumAtItsCornersAndBands) {
  vl::TColourSpectrum spectrum;
  // With the mark hidden, no ring covers the pixels compared below.
  spectrum.SetShowSelection(false);
  const QImage image = Grab(spectrum);
  ASSERT_EQ(image.size(), QSize(105, 105));
  EXPECT_EQ(spectrum.GreyBandHeight(), 8);
  EXPECT_EQ(ColourAt(image, 0, 0), RGBColor(0, 0, 0));
  EXPECT_EQ(ColourAt(image, 104, 0), RGBColor(255, 255, 255));
  EXPECT_EQ(ColourAt(image, 51, 0), RGBColor(255, 0, 0));
  // The hues fill the 105 - 8 = 97 rows above the grey band. The row's hue lies 2.47 degrees past
  // pure green at 120, which adds 2.47 / 60 x 255 = 10.5 of blue, rounded to 11.
  EXPECT_EQ(ColourAt(image, 52, 33), RGBColor(0, 255, 11));  // hue 33 x 360 / 97 = 122.47
  EXPECT_EQ(ColourAt(image, 0, 104), RGBColor(0, 0, 0));
  EXPECT_EQ(ColourAt(image, 104, 104), RGBColor(255, 255, 255));
  // Row 97 is the first of the 8 grey rows (105 - 8), so white is expected at its right end as in
  // the last row.
  EXPECT_EQ(ColourAt(image, 104, 97), RGBColor(255, 255, 255));
  for (int x = 0; x < 105; x += 13)
    EXPECT_EQ(ColourAt(image, x, 60), spectrum.PixelColour(x, 60)) << x;
  // The last column is 104. A point outside gives -1, which is no colour, instead of that of the
  // nearest edge pixel.
  EXPECT_EQ(spectrum.PixelColour(105, 0), -1);
  EXPECT_EQ(spectrum.PixelColour(0, -1), -1);
}

TEST(ColourSpectrumControl, MarkRingsThePointAndMovesAway) {
  vl::TColourSpectrum spectrum;
  // The black ring lies 3 pixels from the point (50 - 3 = 47) and the white one 2 pixels from it
  // (48). The centre stays uncovered, so the chosen colour itself can be seen.
  spectrum.SetMarkPoint(QPoint(50, 50));
  EXPECT_EQ(spectrum.SpectrumColour(), spectrum.PixelColour(50, 50));
  QImage image = Grab(spectrum);
  EXPECT_EQ(ColourAt(image, 47, 50), RGBColor(0, 0, 0));        // black ring, left edge
  EXPECT_EQ(ColourAt(image, 48, 50), RGBColor(255, 255, 255));  // white ring inside it
  EXPECT_EQ(ColourAt(image, 50, 50), spectrum.PixelColour(50, 50));

  spectrum.SetMarkPoint(QPoint(20, 20));
  image = Grab(spectrum);
  // The pixel that was on the old black ring must show the spectrum again: moving the mark may not
  // leave its trace in the bitmap.
  EXPECT_EQ(ColourAt(image, 47, 50), spectrum.PixelColour(47, 50));
  EXPECT_EQ(ColourAt(image, 17, 20), RGBColor(0, 0, 0));

  spectrum.SetShowSelection(false);
  image = Grab(spectrum);
  EXPECT_EQ(ColourAt(image, 17, 20), spectrum.PixelColour(17, 20));

  // Outside the spectrum nothing changes.
  spectrum.SetMarkPoint(QPoint(200, 5));
  // x = 200 lies beyond the last column, 104. The point is refused as a whole and not clamped to
  // the edge, so the earlier mark remains.
  EXPECT_EQ(spectrum.MarkPoint(), QPoint(20, 20));
}

TEST(ColourSpectrumControl, ColoursFindTheirPointsAndGreysFollowTheBand) {
  vl::TColourSpectrum spectrum;
  spectrum.SetSpectrumColour(RGBColor(255, 0, 0));
  EXPECT_EQ(spectrum.MarkPoint(), QPoint(51, 0));
  // The channels differ by 10 at most, and such a near-grey is sent to the band instead of to a
  // hue row. Row 101 is 97 + 8 / 2, the middle of the band.
  spectrum.SetSpectrumColour(RGBColor(250, 250, 240));
  EXPECT_EQ(spectrum.MarkPoint(), QPoint(102, 101));
  // Without the band only greys at the black or white end have a place; its rows show hues.
  spectrum.SetShowGreys(false);
  EXPECT_EQ(spectrum.GreyBandHeight(), 0);
  // The colour set before is looked up again as soon as the band goes. It has no place among the
  // hues, and (-1, -1) stands for no mark.
  EXPECT_EQ(spectrum.MarkPoint(), QPoint(-1, -1));
  spectrum.SetSpectrumColour(RGBColor(255, 250, 240));
  // The brightest channel is full, so this near-grey counts as the white end, column 104. The row
  // is the middle of the height, 104 / 2 = 52, and does not come from the colour's own slight hue.
  EXPECT_EQ(spectrum.MarkPoint(), QPoint(104, 52));
  EXPECT_NE(spectrum.PixelColour(51, 104), spectrum.PixelColour(0, 104));
  // Setting -1, no colour, takes the mark away.
  spectrum.SetSpectrumColour(-1);
  EXPECT_EQ(spectrum.MarkPoint(), QPoint(-1, -1));
}

TEST(ColourSpectrumControl, ANewSizeRebuildsTheBitmapAndReplacesTheMark) {
  vl::TColourSpectrum spectrum;
  spectrum.SetSpectrumColour(RGBColor(255, 0, 0));
  // The mark is found anew from the colour and not scaled from its old point: 51 x 200 / 104 would
  // give column 98, while red is expected at 99 in the new bitmap.
  spectrum.resize(201, 121);
  const QImage image = Grab(spectrum);
  EXPECT_EQ(spectrum.SpectrumBitmap().Width(), 201);
  EXPECT_EQ(spectrum.GreyBandHeight(), 10);
  EXPECT_EQ(ColourAt(image, 99, 0), RGBColor(255, 0, 0));
  EXPECT_EQ(spectrum.MarkPoint(), QPoint(99, 0));
}

// ---- swatch, surface ---------------------------------------------------------------------

TEST(ColourShowControl, PaintsItsColourWithOrWithoutBorder) {
  vl::TColourShow show;
  show.SetColour(RGBColor(10, 200, 30));
  show.SetBorderColour(RGBColor(200, 0, 0));
  QImage image = Grab(show);
  ASSERT_EQ(image.size(), QSize(40, 40));
  EXPECT_EQ(ColourAt(image, 0, 0), RGBColor(200, 0, 0));
  EXPECT_EQ(ColourAt(image, 39, 39), RGBColor(200, 0, 0));
  // The border is one pixel wide, so the colour begins at (1, 1).
  EXPECT_EQ(ColourAt(image, 1, 1), RGBColor(10, 200, 30));
  show.SetShowBorder(false);
  image = Grab(show);
  EXPECT_EQ(ColourAt(image, 0, 0), RGBColor(10, 200, 30));
}

TEST(XDrawSurfaceControl, FillsWithItsColourAndLetsTheOwnerPaint) {
  vl::TXDrawSurface surface;
  surface.SetColour(QColor(1, 2, 3));
  // The owner's handler has to run after the fill, or the fill would cover its square. The square
  // spans 10 to 14 both ways, so (12, 12) is inside it and (0, 0) shows the control's own colour.
  surface.OnPaint = [](vl::TXDrawSurface*, QPainter& painter) {
    painter.fillRect(QRect(10, 10, 5, 5), QColor(9, 9, 9));
  };
  const QImage image = Grab(surface);
  EXPECT_EQ(image.size(), QSize(105, 105));
  EXPECT_EQ(ColourAt(image, 0, 0), RGBColor(1, 2, 3));
  EXPECT_EQ(ColourAt(image, 12, 12), RGBColor(9, 9, 9));
}

TEST(XGraphicControl, ReportsLeavingOnlyAfterEntering) {
  vl::TXDrawSurface surface;
  int entered = 0, left = 0;
  surface.OnMouseEnter = [&](QWidget*) { ++entered; };
  surface.OnMouseLeave = [&](QWidget*) { ++left; };
  // A leave with no enter before it must not be reported. sendEvent does not take ownership, so
  // the same event on the stack can be sent again after the enter.
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&surface, &leave);
  EXPECT_EQ(left, 0);
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QApplication::sendEvent(&surface, &enter);
  EXPECT_TRUE(surface.MouseInside());
  QApplication::sendEvent(&surface, &leave);
  EXPECT_EQ(entered, 1);
  EXPECT_EQ(left, 1);
  EXPECT_FALSE(surface.MouseInside());
}

// ---- dial --------------------------------------------------------------------------------

struct DialCase {
  // In the control's own coordinates; y may lie outside the control.
  QPoint press;
  // Expected position, counted clockwise from straight up. With 360 increments it equals the angle
  // in degrees.
  int position;
};

class DialPress : public testing::TestWithParam<DialCase> {};

TEST_P(DialPress, PointsTheNeedleAtThePress) {
  vl::TDial dial;  // 100 x 100, centre (50, 50), 360 increments
  dial.show();
  int changes = 0;
  dial.OnChange = [&](vl::TDial*) { ++changes; };
  QTest::mousePress(&dial, Qt::LeftButton, {}, GetParam().press);
  EXPECT_EQ(dial.Position(), GetParam().position);
  // One press calls OnChange once, also in the cases that end at position 0.
  EXPECT_EQ(changes, 1);
  QTest::mouseRelease(&dial, Qt::LeftButton, {}, GetParam().press);
  EXPECT_FALSE(dial.Tracking());
}

// Positions are rounded to the nearest increment. (49, 0) is 1 left of and 50 above the centre,
// atan(1 / 50) = 1.15 degrees short of a full turn, so 358.85 gives 359. From (49, -500) the angle
// is 359.9, which rounds to 360 and is not wrapped to 0. A press on the centre itself has no
// direction and gives 0.
INSTANTIATE_TEST_SUITE_P(Dial, DialPress,
                         testing::Values(DialCase{{90, 50}, 90}, DialCase{{50, 90}, 180},
                                         DialCase{{10, 50}, 270}, DialCase{{50, 10}, 0},
                                         DialCase{{90, 10}, 45}, DialCase{{10, 90}, 225},
                                         DialCase{{49, 0}, 359}, DialCase{{50, 50}, 0},
                                         // Just left of straight up gives a full turn.
                                         DialCase{{49, -500}, 360}));

TEST(Dial, DragFollowsTheMouseUntilRelease) {
  vl::TDial dial;
  dial.show();
  QTest::mousePress(&dial, Qt::LeftButton, {}, QPoint(90, 50));
  EXPECT_TRUE(dial.Tracking());
  // For a move, the button argument is NoButton and the held button is given in the buttons
  // argument. The point is straight below the centre, hence position 180.
  QMouseEvent move(QEvent::MouseMove, QPointF(50, 95), QPointF(50, 95), Qt::NoButton,
                   Qt::LeftButton, {});
  QApplication::sendEvent(&dial, &move);
  EXPECT_EQ(dial.Position(), 180);
  QTest::mouseRelease(&dial, Qt::LeftButton, {}, QPoint(50, 95));
  // Left of the centre, this move would give 270 if the dial still tracked the mouse after the
  // release.
  QMouseEvent after(QEvent::MouseMove, QPointF(10, 50), QPointF(10, 50), Qt::NoButton, Qt::NoButton,
                    {});
  QApplication::sendEvent(&dial, &after);
  EXPECT_EQ(dial.Position(), 180);
  // The needle points down: its end is below the centre, the gap short of the edge.
  dial.grab();
  // Half the height less the default gap of 2: 50 + 50 - 2 = 98.
  EXPECT_EQ(dial.NeedleEnd(), QPoint(50, 98));
}

TEST(Dial, IgnoresInvalidSettings) {
  vl::TDial dial;
  // A refused setting leaves the value that was there and is not clamped: 10 keeps the default
  // width 1, while 9 is still accepted.
  dial.SetNeedleWidth(10);
  EXPECT_EQ(dial.NeedleWidth(), 1);
  dial.SetNeedleWidth(9);
  EXPECT_EQ(dial.NeedleWidth(), 9);
  dial.SetIncrements(0);
  EXPECT_EQ(dial.Increments(), 360);
  // With 4 increments a quarter turn is one step: the press to the right is at 90 degrees, 90 x 4
  // / 360 = 1.
  dial.SetIncrements(4);
  QTest::mousePress(&dial, Qt::LeftButton, {}, QPoint(90, 50));
  EXPECT_EQ(dial.Position(), 1);
  // On a 100 x 100 dial a gap of 50 reaches from the edge to the centre and would leave no needle,
  // so the old gap stays.
  dial.SetNeedleGap(50);
  EXPECT_EQ(dial.NeedleGap(), 2);
  dial.SetPosition(-7);  // any value is stored
  EXPECT_EQ(dial.Position(), -7);
}

TEST(Dial, AFaceGivesItsSizeAndATransparentFaceShowsTheControlColour) {
  QImage face(60, 40, QImage::Format_RGB32);
  face.fill(QColor(255, 0, 255));
  vl::TDial dial;
  // The dial takes the size of its face, the centre moves to half of it (60 / 2, 40 / 2), and the
  // gap goes from its default of 2 to 0.
  dial.SetBackground(face);
  EXPECT_EQ(dial.size(), QSize(60, 40));
  EXPECT_EQ(dial.DialCentre(), QPoint(30, 20));
  EXPECT_EQ(dial.NeedleGap(), 0);
  dial.SetTransParent(true);
  const QImage image = Grab(dial);
  // The face is one flat colour, so once that colour is transparent none of it is left at (2, 2).
  EXPECT_NE(image.pixelColor(2, 2), QColor(255, 0, 255));
  dial.SetBackground(QImage());
  EXPECT_EQ(dial.size(), QSize(60, 40));  // the default face takes the control's size
}

// ---- recent colours ----------------------------------------------------------------------

TEST(ColorList, ReadsTheDefaultOutsideAndIgnoresWritesThere) {
  vl::TColorList list;
  list.SetCount(2);
  // With a count of 2 the valid indexes are 0 and 1. The writes to 5 and -1 must neither fail nor
  // make the list longer.
  list.Set(5, RGBColor(1, 1, 1));
  list.Set(-1, RGBColor(1, 1, 1));
  EXPECT_EQ(list.Get(-1), vl::clWhite);
  EXPECT_EQ(list.Get(2), vl::clWhite);
  list.SetDefaultColor(RGBColor(7, 7, 7));
  list.SetCount(3);
  // An entry added by a larger count takes the default colour of that moment. Entries that exist
  // already keep theirs, so index 0 is still white.
  EXPECT_EQ(list.Get(2), RGBColor(7, 7, 7));
  EXPECT_EQ(list.Get(0), vl::clWhite);
}

/// A 5 x 3 grid holding the colours 1 ... 15 (index + 1 in the red byte).
struct NumberedGrid : testing::Test {
  // Three rows with the default five columns make the 15 entries. The rows have to be set first,
  // because writes past the count are ignored.
  void SetUp() override {
    grid.SetColorRowCount(3);
    for (int i = 0; i < 15; ++i)
      grid.SetColourAt(i, RGBColor(static_cast<std::uint8_t>(i + 1), 0, 0));
  }
  // The red bytes in list order; they are enough to tell the entries apart, as the tests leave
  // green and blue at 0 in the colours they add.
  std::vector<int> Reds() const {
    std::vector<int> reds;
    for (int i = 0; i < grid.Colours().Count(); ++i)
      reds.push_back(vl::RedOf(grid.GetColourAt(i)));
    return reds;
  }
  vl::TRecentColorsGrid grid;
};

TEST_F(NumberedGrid, PromoteMovesAColourToTheFrontAndDropsTheOldest) {
  // Only the entries before the found one move back by a place: 1, 2, 3 go to indexes 1 to 3, and
  // those from 5 on stay where they are.
  grid.Promote(RGBColor(4, 0, 0));  // index 3
  EXPECT_EQ(Reds(), (std::vector<int>{4, 1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
  grid.Promote(RGBColor(99, 0, 0));  // new: the 15th drops out
  EXPECT_EQ(Reds(), (std::vector<int>{99, 4, 1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}));
  grid.Promote(RGBColor(99, 0, 0));  // first already
  EXPECT_EQ(Reds()[0], 99);
  EXPECT_EQ(Reds()[1], 4);
  grid.Promote(RGBColor(14, 0, 0));  // the last entry: everything moves on
  EXPECT_EQ(Reds(), (std::vector<int>{14, 99, 4, 1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13}));
}

TEST_F(NumberedGrid, PressReportsTheCellColourAndMayPromoteIt) {
  grid.SetColorColWidth(12);
  grid.SetColorRowHeight(12);
  // Each cell takes one pixel more than its width and height: 5 x 13 = 65 and 3 x 13 = 39.
  EXPECT_EQ(grid.size(), QSize(65, 39));
  grid.show();
  TColor pressed = -1;
  Qt::MouseButton button = Qt::NoButton;
  grid.OnColorDown = [&](vl::TRecentColorsGrid*, Qt::MouseButton b, Qt::KeyboardModifiers,
                         TColor colour) {
    pressed = colour;
    button = b;
  };
  // The point is (31, 18). 31 / 13 gives column 2 and 18 / 13 row 1, so the index is 1 x 5 + 2 =
  // 7, which holds 8.
  QTest::mousePress(&grid, Qt::RightButton, {}, QPoint(13 * 2 + 5, 13 + 5));  // column 2, row 1
  EXPECT_EQ(pressed, RGBColor(8, 0, 0));
  EXPECT_EQ(button, Qt::RightButton);
  // Without auto-promotion a press reports the colour and leaves the order alone.
  EXPECT_EQ(Reds()[0], 1);
  grid.SetAutoPromote(true);
  QTest::mousePress(&grid, Qt::LeftButton, {}, QPoint(13 * 4 + 1, 13 * 2 + 1));
  // The handler gets the colour of the pressed cell, index 2 x 5 + 4 = 14, although after the
  // promotion that cell holds another one, 14.
  EXPECT_EQ(pressed, RGBColor(15, 0, 0));
  EXPECT_EQ(Reds()[0], 15);
  // x = 500 is past the grid's 65 pixels; a point outside gives the first entry's colour.
  EXPECT_EQ(grid.ColourAtPoint(500, 3), grid.GetColourAt(0));
  const QImage image = Grab(grid);
  EXPECT_EQ(ColourAt(image, 13 * 2 + 5, 13 + 5), grid.GetColourAt(7));
}

TEST_F(NumberedGrid, NewCountsKeepEntriesByIndex) {
  grid.SetColorColCount(0);
  EXPECT_EQ(grid.ColorColCount(), 5);
  // Entries keep their index and not their cell: with six columns index 14 moves from column 4,
  // row 2 to column 2, row 2 (2 x 6 + 2). The three new entries, 15 to 17, are white.
  grid.SetColorColCount(6);
  EXPECT_EQ(grid.Colours().Count(), 18);
  EXPECT_EQ(Reds()[14], 15);
  EXPECT_EQ(grid.GetColourAt(17), vl::clWhite);
  // The default cell is 20 pixels and its one extra pixel, 21 in all.
  EXPECT_EQ(grid.size(), QSize(21 * 6, 21 * 3));
}

}  // namespace
