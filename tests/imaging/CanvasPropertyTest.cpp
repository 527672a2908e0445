// SPDX-License-Identifier: GPL-3.0-or-later
// Properties the editor relies on: rubber bands erase themselves and match the final shape,
// wide strokes touch each pixel once, clipping changes nothing inside the clip, and no
// coordinates, however far out, write outside the picture.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <random>
#include <set>
#include <tuple>
#include <vector>

#include "imaging/Canvas.h"
#include "tests/imaging/CanvasArt.h"
#include "tests/support/PictureHelpers.h"
#include "tests/support/TestNames.h"

using namespace vl;
using namespace vl::test;

namespace {

using vltest::CaseName;
using vltest::RandomPicture;
using vltest::SamePixels;

// Polyline's first and last segments are the diagonals of its box, so it crosses itself. LPath
// turns one corner without crossing, which suits the test that compares an inverted outline with a
// painted one.
enum class Shape { Line, Rectangle, Ellipse, Polygon, Polyline, LPath };

const char* ShapeName(Shape s) {
  switch (s) {
    case Shape::Line:
      return "Line";
    case Shape::Rectangle:
      return "Rectangle";
    case Shape::Ellipse:
      return "Ellipse";
    case Shape::Polygon:
      return "Polygon";
    case Shape::Polyline:
      return "Polyline";
    case Shape::LPath:
      return "LPath";
  }
  // Reached only by a value outside the enumeration, as each enumerator returns above.
  return "";
}

// Any style other than Solid and Dot is named InsideFrame. A further style in the parameter lists
// needs its own name here, or two cases would get the same one.
const char* StyleName(TPenStyle s) {
  return s == TPenStyle::Solid ? "Solid" : s == TPenStyle::Dot ? "Dot" : "InsideFrame";
}

// Any mode other than Not is named Xor, which is enough for the two modes in the parameter list.
const char* ModeName(TPenMode m) {
  return m == TPenMode::Not ? "Not" : "Xor";
}

// Draws a shape from two corners that may be reversed, equal or far outside the picture; the
// corners are passed on as they are.
void DrawShape(TCanvas& c, Shape s, int x0, int y0, int x1, int y1) {
  switch (s) {
    case Shape::Line:
      c.MoveTo(x0, y0);
      c.LineTo(x1, y1);
      break;
    case Shape::Rectangle:
      c.Rectangle(x0, y0, x1, y1);
      break;
    case Shape::Ellipse:
      c.Ellipse(x0, y0, x1, y1);
      break;
    case Shape::Polygon: {
      // Each coordinate is halved before adding, since y0 + y1 would overflow with the extreme
      // values of the far-coordinate tests. For the box 3, 4, 20, 15 the points are (3, 4), (20,
      // 9), (11, 15) and (20, 15).
      const TPoint pts[] = {{x0, y0}, {x1, y0 / 2 + y1 / 2}, {x0 / 2 + x1 / 2, y1}, {x1, y1}};
      c.Polygon(pts);
      break;
    }
    case Shape::Polyline: {
      const TPoint pts[] = {{x0, y0}, {x1, y1}, {x1, y0}, {x0, y1}};
      c.Polyline(pts);
      break;
    }
    case Shape::LPath: {
      const TPoint pts[] = {{x0, y0}, {x0, y1}, {x1, y1}};
      c.Polyline(pts);
      break;
    }
  }
}

// Collects the pixels of exactly this colour. As a set, the result can be compared whole, and a
// failure lists the coordinates.
std::set<std::pair<int, int>> PixelsOf(const TXBitmap& b, TColor colour) {
  std::set<std::pair<int, int>> s;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x)
      if (b.Pixel(x, y) == colour) s.insert({x, y});
  return s;
}

// Boxes on a 30 x 24 picture: inside, reversed, square, partly outside, thin.
const std::vector<TRect> kBoxes = {{3, 4, 20, 15},  {20, 15, 3, 4},   {5, 5, 15, 15},
                                   {-6, -3, 12, 9}, {18, 2, 40, 30},  {9, 3, 10, 20},
                                   {4, 7, 25, 8},   {12, 12, 12, 12}, {27, 1, 2, 22}};

using RubberParam = std::tuple<Shape, int, TPenStyle, TPenMode>;
// Shape, pen width, style and mode combine to 5 * 3 * 3 * 2 = 90 cases, each run over all the
// boxes.
class CanvasRubberBand : public testing::TestWithParam<RubberParam> {};

std::string RubberName(const testing::TestParamInfo<RubberParam>& info) {
  const auto [shape, width, style, mode] = info.param;
  return CaseName(ShapeName(shape), "Width", width, StyleName(style), ModeName(mode));
}

TEST_P(CanvasRubberBand, DrawingTwiceRestoresEveryPixel) {
  const auto [shape, width, style, mode] = GetParam();
  // On a random background a pixel left behind stands out from its original, whatever its colour.
  const TXBitmap original = RandomPicture(30, 24, 7);
  TXBitmap b = original;
  TCanvas c(b);
  BeginRubberBand(c, style, width);
  // Set after BeginRubberBand, which puts the pen in Not mode and would undo an earlier choice.
  c.Pen.Mode = mode;
  // Matters for Xor, which mixes the pen's colour into the picture; Not inverts what is there.
  c.Pen.Color = RGBColor(0x5A, 0xC3, 0x0F);
  for (const TRect& r : kBoxes) {
    DrawShape(c, shape, r.Left, r.Top, r.Right, r.Bottom);
    DrawShape(c, shape, r.Left, r.Top, r.Right, r.Bottom);
    // The same bitmap serves all the boxes. The check is fatal, so the next box always starts from
    // the restored original.
    ASSERT_TRUE(SamePixels(b, original))
        << ShapeName(shape) << " " << r.Left << "," << r.Top << "," << r.Right << "," << r.Bottom;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CanvasRubberBand,
    testing::Combine(testing::Values(Shape::Line, Shape::Rectangle, Shape::Ellipse, Shape::Polygon,
                                     Shape::Polyline),
                     testing::Values(1, 2, 5),
                     testing::Values(TPenStyle::Solid, TPenStyle::Dot, TPenStyle::InsideFrame),
                     testing::Values(TPenMode::Not, TPenMode::Xor)),
    RubberName);

using MatchParam = std::tuple<Shape, int, TPenStyle>;
// Has no mode parameter, because the rubber band uses the Not mode that BeginRubberBand sets.
class CanvasRubberBandMatch : public testing::TestWithParam<MatchParam> {};

std::string MatchName(const testing::TestParamInfo<MatchParam>& info) {
  const auto [shape, width, style] = info.param;
  return CaseName(ShapeName(shape), "Width", width, StyleName(style));
}

// Draws each box three times, on separate white pictures: inverting, as a plain outline, and
// filled. The black pixels must be the same in all three.
TEST_P(CanvasRubberBandMatch, FinalShapeCoversTheRubberBandsPixelsExactly) {
  const auto [shape, width, style] = GetParam();
  for (const TRect& r : kBoxes) {
    // The rubber band on white: the pixels it inverts turn black.
    TXBitmap band = Blank(30, 24);
    TCanvas bc(band);
    BeginRubberBand(bc, style, width);
    DrawShape(bc, shape, r.Left, r.Top, r.Right, r.Bottom);
    // A pixel inverted twice is white again and missing from this set, while the plain outline
    // below still has it. Equal sets therefore also show that the rubber band touches each of its
    // pixels once.
    const auto bandPixels = PixelsOf(band, clBlack);

    TXBitmap outlined = Blank(30, 24);
    TCanvas oc(outlined);
    oc.Pen.Width = width;
    oc.Pen.Style = style;
    // The pen keeps its default black and copy mode; the clear brush leaves the inside white.
    oc.Brush.Style = TBrushStyle::Clear;
    DrawShape(oc, shape, r.Left, r.Top, r.Right, r.Bottom);
    EXPECT_EQ(PixelsOf(outlined, clBlack), bandPixels) << ShapeName(shape) << " " << r.Left;

    // Filled: the pen keeps exactly the rubber band's pixels, the brush adds the inside.
    TXBitmap filled = Blank(30, 24);
    TCanvas fc(filled);
    fc.Pen.Width = width;
    fc.Pen.Style = style;
    // Red keeps the inside apart from the black pen, so a fill that paints over the outline makes
    // the black set smaller.
    fc.Brush.Color = kRed;
    DrawShape(fc, shape, r.Left, r.Top, r.Right, r.Bottom);
    EXPECT_EQ(PixelsOf(filled, clBlack), bandPixels) << ShapeName(shape) << " " << r.Left;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CanvasRubberBandMatch,
    testing::Combine(testing::Values(Shape::Line, Shape::Rectangle, Shape::Ellipse, Shape::LPath),
                     testing::Values(1, 2, 3, 6),
                     testing::Values(TPenStyle::Solid, TPenStyle::InsideFrame)),
    MatchName);

// The parameterised tests are registered under the prefix "Cases/", so this plain suite of the
// same name stays separate from them.
TEST(CanvasRubberBand, BeginAndEndSetTheCanvasState) {
  TXBitmap b = Blank(2, 2);
  TCanvas c(b);
  // Starts from a width other than 4, so that the 4 below has to come from BeginRubberBand.
  c.Pen.Width = 1;
  BeginRubberBand(c, TPenStyle::Dot, 4);
  EXPECT_EQ(c.Pen.Mode, TPenMode::Not);
  EXPECT_EQ(c.Pen.Style, TPenStyle::Dot);
  EXPECT_EQ(c.Pen.Width, 4);
  EXPECT_EQ(c.Brush.Style, TBrushStyle::Clear);
  EndRubberBand(c);
  EXPECT_EQ(c.Pen.Mode, TPenMode::Copy);
  EXPECT_EQ(c.Pen.Style, TPenStyle::Solid);
  EXPECT_EQ(c.Brush.Style, TBrushStyle::Solid);
}

TEST(CanvasRubberBand, GridLinesInvertOnceAndTheirCrossingsTwice) {
  TXBitmap b = RandomPicture(6, 6, 3);
  const TXBitmap original = b;
  TCanvas c(b);
  BeginRubberBand(c, TPenStyle::Solid, 1);
  c.MoveTo(2, 0);
  // LineTo leaves out its end point, so a line to y = 6 covers rows 0 to 5, the full height.
  c.LineTo(2, 6);
  c.MoveTo(0, 3);
  c.LineTo(6, 3);
  EndRubberBand(c);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) {
      // Counts the lines through the pixel: 1 on either line, 2 at the crossing (2, 3), where the
      // second inversion brings back the original.
      const int times = (x == 2) + (y == 3);
      const TColor o = original.Pixel(x, y);
      // The mask drops the high bits that ~ sets above the three colour bytes: 0x0000FF becomes
      // 0xFFFF00.
      EXPECT_EQ(b.Pixel(x, y), times == 1 ? (~o & 0xFFFFFF) : o) << x << "," << y;
    }
}

TEST(CanvasLineProperty, BothDirectionsCoverTheSamePixelsApartFromTheEnds) {
  // The standard fixes the sequence of mt19937 for a given seed, so a failing pair of points comes
  // up again on the next run.
  std::mt19937 rng(11);
  for (int k = 0; k < 300; ++k) {
    const TPoint a{static_cast<int>(rng() % 30), static_cast<int>(rng() % 24)};
    const TPoint e{static_cast<int>(rng() % 30), static_cast<int>(rng() % 24)};
    TXBitmap f = Blank(30, 24), g = Blank(30, 24);
    TCanvas cf(f), cg(g);
    cf.MoveTo(a.X, a.Y);
    cf.LineTo(e.X, e.Y);
    // Each direction leaves out its own end point. Painting it by hand makes the two pictures
    // comparable, so what remains to be tested is that rounding does not depend on the direction.
    cf.SetPixel(e.X, e.Y, clBlack);
    cg.MoveTo(e.X, e.Y);
    cg.LineTo(a.X, a.Y);
    cg.SetPixel(a.X, a.Y, clBlack);
    ASSERT_TRUE(SamePixels(f, g)) << a.X << "," << a.Y << " " << e.X << "," << e.Y;
  }
}

// Checks wide strokes against a slow model built from thin lines and small ellipses, so it relies
// on both of those being right.
TEST(CanvasLineProperty, WideLineIsTheUnionOfDiscsOnTheThinLinesPixels) {
  std::mt19937 rng(5);
  for (int k = 0; k < 200; ++k) {
    // Widths run from 2 to 8.
    const int w = 2 + static_cast<int>(rng() % 7);
    // Ends lie between 5 and 34 on a 40 x 40 picture. The widest disc reaches 4 pixels back and 3
    // ahead, so the stamps stay within 1 to 37 and none is cut off.
    const TPoint a{5 + static_cast<int>(rng() % 30), 5 + static_cast<int>(rng() % 30)};
    const TPoint e{5 + static_cast<int>(rng() % 30), 5 + static_cast<int>(rng() % 30)};
    // For equal ends the model would still stamp one disc, at the end pixel painted by hand, so
    // such pairs are left out.
    if (a == e) continue;
    // The oracle: the thin line's pixels, end included, each stamped with the filled disc.
    TXBitmap thin = Blank(40, 40);
    TCanvas tc(thin);
    tc.MoveTo(a.X, a.Y);
    tc.LineTo(e.X, e.Y);
    tc.SetPixel(e.X, e.Y, clBlack);
    TXBitmap disc = Blank(w, w);
    TCanvas dc(disc);
    dc.Brush.Color = clBlack;
    dc.Ellipse(0, 0, w, w);
    std::set<std::pair<int, int>> expected;
    // Each disc is placed w / 2 up and left of its pixel: width 5 covers -2 to +2, width 4 covers
    // -2 to +1.
    for (auto [x, y] : PixelsOf(thin, clBlack))
      for (auto [dx, dy] : PixelsOf(disc, clBlack))
        expected.insert({x - w / 2 + dx, y - w / 2 + dy});
    // Drawn inverting on white: a pixel painted twice would come back white.
    TXBitmap wide = Blank(40, 40);
    TCanvas c(wide);
    BeginRubberBand(c, TPenStyle::Solid, w);
    c.MoveTo(a.X, a.Y);
    c.LineTo(e.X, e.Y);
    ASSERT_EQ(PixelsOf(wide, clBlack), expected)
        << w << " " << a.X << "," << a.Y << " " << e.X << "," << e.Y;
  }
}

// Solid pens have odd widths here. An even one cannot be centred on a pixel, as the -2 to +1 of
// width 4 shows, so its outline would not mirror.
TEST(CanvasEllipseProperty, IsMirrorSymmetricForSymmetricPens) {
  for (int w = 1; w <= 11; ++w)
    for (int h = 1; h <= 11; ++h)
      for (auto [pen, style] : {std::pair{1, TPenStyle::Solid},
                                {3, TPenStyle::Solid},
                                {2, TPenStyle::InsideFrame},
                                {5, TPenStyle::InsideFrame}}) {
        // A white margin on all sides, so that a pen reaching over the box is seen whole and the
        // picture's centre is also the ellipse's.
        const int m = 4;
        TXBitmap b = Blank(w + 2 * m, h + 2 * m);
        TCanvas c(b);
        c.Pen.Width = pen;
        c.Pen.Style = style;
        c.Brush.Color = kRed;
        c.Ellipse(m, m, m + w, m + h);
        for (int y = 0; y < b.Height(); ++y)
          for (int x = 0; x < b.Width(); ++x) {
            ASSERT_EQ(b.Pixel(x, y), b.Pixel(b.Width() - 1 - x, y)) << w << "x" << h;
            ASSERT_EQ(b.Pixel(x, y), b.Pixel(x, b.Height() - 1 - y)) << w << "x" << h;
          }
        // A solid pen of width 3 is centred on the outline and reaches one pixel past the box, so
        // it is not held to this.
        if (style == TPenStyle::InsideFrame || pen == 1) {
          // Nothing outside the box.
          for (int y = 0; y < b.Height(); ++y) {
            for (int x = 0; x < b.Width(); ++x) {
              if (x < m || y < m || x >= m + w || y >= m + h) {
                ASSERT_EQ(b.Pixel(x, y), clWhite);
              }
            }
          }
        }
      }
}

using ClipParam = std::tuple<int, int>;  // primitive, pen width
class CanvasClip : public testing::TestWithParam<ClipParam> {};

// The index is the primitive's number in DrawPrimitive. A new primitive needs a name here, a case
// there and a higher upper bound in testing::Range, which excludes its end.
const char* const kPrimitiveNames[] = {"Line",     "Rectangle",   "Ellipse",        "Polygon",
                                       "Polyline", "FillRect",    "FrameRect",      "DrawEdge",
                                       "Draw",     "StretchDraw", "DrawTransparent"};

std::string ClipName(const testing::TestParamInfo<ClipParam>& info) {
  const auto [which, width] = info.param;
  return CaseName(kPrimitiveNames[which], "Width", width);
}

// The coordinates suit the 10 x 8 picture of the clip test and make the shapes cross the clip's
// edges. A number without a case draws nothing.
void DrawPrimitive(TCanvas& c, int which, const TXBitmap& source) {
  switch (which) {
    case 0:
      DrawShape(c, Shape::Line, -3, 1, 12, 6);
      break;
    case 1:
      DrawShape(c, Shape::Rectangle, 1, 1, 8, 7);
      break;
    case 2:
      DrawShape(c, Shape::Ellipse, 0, 0, 10, 7);
      break;
    case 3:
      DrawShape(c, Shape::Polygon, 0, 0, 10, 8);
      break;
    case 4:
      DrawShape(c, Shape::Polyline, 1, 0, 9, 7);
      break;
    case 5:
      c.FillRect({1, 1, 9, 7});
      break;
    case 6:
      c.FrameRect({1, 1, 9, 7});
      break;
    case 7:
      c.DrawEdge({1, 1, 9, 7}, TEdgeKind::Raised);
      break;
    case 8:
      c.Draw(1, 1, source);
      break;
    case 9:
      c.StretchDraw({0, 0, 10, 8}, source);
      break;
    case 10:
      // The transparent colour is taken from the source's own corner, so at least that pixel has
      // to be left out.
      c.DrawTransparent(0, 0, source, source.Pixel(0, 0));
      break;
  }
}

// Draws the same primitive with and without a clip on equal pictures; the unclipped result is the
// model for the inside, the original picture for the outside.
TEST_P(CanvasClip, DrawsInsideTheClipExactlyAsWithoutItAndNothingOutside) {
  const auto [which, width] = GetParam();
  const TXBitmap original = RandomPicture(10, 8, 1);
  const TXBitmap source = RandomPicture(7, 5, 2);
  TXBitmap free = original, clipped = original;
  TCanvas fc(free), cc(clipped);
  for (TCanvas* c : {&fc, &cc}) {
    c->Pen.Width = width;
    // Dots and a 3 x 3 pattern have a phase. The clip starts at (2, 2), not a multiple of 3, so a
    // pattern counted from the clip's corner would differ from the unclipped one.
    c->Pen.Style = TPenStyle::Dot;
    c->Brush.SetPattern(RandomPicture(3, 3, 4));
  }
  const TRect clip{2, 2, 7, 5};
  // Only the second canvas is clipped; everything else about the two is the same.
  cc.SetClipRect(clip);
  DrawPrimitive(fc, which, source);
  DrawPrimitive(cc, which, source);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 10; ++x)
      ASSERT_EQ(clipped.Pixel(x, y), clip.Contains(x, y) ? free.Pixel(x, y) : original.Pixel(x, y))
          << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(Cases, CanvasClip,
                         testing::Combine(testing::Range(0, 11), testing::Values(1, 3)), ClipName);

class CanvasFarCoordinates : public testing::TestWithParam<std::tuple<Shape, int>> {};

std::string FarName(const testing::TestParamInfo<std::tuple<Shape, int>>& info) {
  const auto [shape, width] = info.param;
  return CaseName(ShapeName(shape), "Width", width);
}

TEST_P(CanvasFarCoordinates, NeverWriteOutsideThePicture) {
  // The same shapes are drawn in an 8 x 8 picture and, clipped to those 8 x 8 pixels, in the
  // corner of a larger picture: the larger one keeps every pixel outside the corner and agrees
  // with the small one inside it. A stray write past the small picture's right or bottom edge
  // lands in the larger picture and shows here; the sanitiser build catches those that would
  // leave the larger one too.
  const auto [shape, width] = GetParam();
  // Differences between these values overflow an int even away from the extremes: INT_MAX / 2 + 3
  // minus (INT_MIN / 2 - 7) is 2147483657, ten more than INT_MAX. The -2 and 5 bring edges close
  // to the picture or into it.
  const int coords[] = {INT_MIN, INT_MIN / 2 - 7, -1000003,        -2,
                        5,       999999,          INT_MAX / 2 + 3, INT_MAX};
  constexpr int kSide = 8, kLargeSide = 24;
  TXBitmap small = RandomPicture(kSide, kSide, 9);
  // The corner starts as a copy of the small picture, so both canvases begin with the same 8 x 8
  // pixels.
  const TXBitmap largeBefore = [&] {
    TXBitmap large = RandomPicture(kLargeSide, kLargeSide, 10);
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x)
        large.SetPixel(x, y, small.Pixel(x, y));
    return large;
  }();
  TXBitmap large = largeBefore;
  TCanvas smallCanvas(small), largeCanvas(large);
  largeCanvas.SetClipRect({0, 0, kSide, kSide});
  for (TCanvas* c : {&smallCanvas, &largeCanvas}) {
    c->Pen.Width = width;
    c->Brush.SetPattern(RandomPicture(2, 2, 1));
  }
  // 8 * 8 * 8 * 4 = 2048 shapes on each canvas; the last coordinate uses four of the eight values
  // to halve the work.
  for (int x0 : coords)
    for (int y0 : coords)
      for (int x1 : coords)
        for (int y1 : {coords[1], coords[3], coords[4], coords[7]})
          for (TCanvas* c : {&smallCanvas, &largeCanvas}) {
            // Not when exactly one of the two is odd, else Copy. It depends on the coordinates
            // alone, so both canvases draw each shape in the same mode.
            c->Pen.Mode = (x0 ^ y1) & 1 ? TPenMode::Not : TPenMode::Copy;
            DrawShape(*c, shape, x0, y0, x1, y1);
          }
  // Compared once, after all the shapes, so a failure names the pixel but not the shape that
  // caused it.
  for (int y = 0; y < kLargeSide; ++y)
    for (int x = 0; x < kLargeSide; ++x)
      ASSERT_EQ(large.Pixel(x, y),
                x < kSide && y < kSide ? small.Pixel(x, y) : largeBefore.Pixel(x, y))
          << x << "," << y;
}

// Width 60 is wider than both pictures, and INT_MAX overflows as soon as anything is added to it.
INSTANTIATE_TEST_SUITE_P(Cases, CanvasFarCoordinates,
                         testing::Combine(testing::Values(Shape::Line, Shape::Rectangle,
                                                          Shape::Ellipse, Shape::Polygon,
                                                          Shape::Polyline),
                                          testing::Values(1, 3, 60, INT_MAX)),
                         FarName);

TEST(CanvasFarCoordinates, ShapesMuchLargerThanThePictureDrawWhatCrossesIt) {
  TXBitmap b = Blank(8, 8);
  TCanvas c(b);
  // The line is 2^32 - 1 pixels long, more than an int can count, yet row 3 must be filled from
  // edge to edge.
  c.MoveTo(INT_MIN, 3);
  c.LineTo(INT_MAX, 3);
  c.MoveTo(INT_MIN, INT_MIN);  // a slope of exactly 1 through (0, 0)
  c.LineTo(INT_MAX, INT_MAX);
  EXPECT_EQ(ToArt(b), Art({"#.......", ".#......", "..#.....", "########", "....#...", ".....#..",
                           "......#.", ".......#"}));

  TXBitmap e = Blank(8, 8);
  TCanvas ec(e);
  ec.Brush.Style = TBrushStyle::Clear;
  ec.Rectangle(INT_MIN, INT_MIN, INT_MAX, INT_MAX);
  // The box is 2^30 wide, which still fits an int, and its outline passes about 2^29 pixels from
  // the picture, too far for the pen of width 500 to reach.
  ec.Ellipse(-(1 << 29), -(1 << 29), 1 << 29, 1 << 29);
  ec.Pen.Width = 500;
  ec.Ellipse(-(1 << 29), -(1 << 29), 1 << 29, 1 << 29);
  EXPECT_EQ(PixelsOf(e, clWhite).size(), 64u);  // the outlines run far outside

  ec.Brush.Style = TBrushStyle::Solid;
  ec.Brush.Color = kRed;
  // The picture lies deep inside the ellipse, so the brush has to fill all 64 pixels while the
  // outline stays out of view.
  ec.Ellipse(-(1 << 29), -(1 << 29), 1 << 29, 1 << 29);
  EXPECT_EQ(PixelsOf(e, kRed).size(), 64u);
  ec.Brush.Color = kBlue;
  // Without a pen, the blue pixels can come only from the polygon's filling.
  ec.Pen.Style = TPenStyle::Clear;
  // Near x = 0 the two sloping edges pass at about y = -2^30 and y = 2^30, so the whole picture
  // lies between them.
  const TPoint tri[] = {{INT_MIN, INT_MIN}, {INT_MAX, 0}, {INT_MIN, INT_MAX}};
  ec.Polygon(tri);
  EXPECT_EQ(PixelsOf(e, kBlue).size(), 64u);
}

}  // namespace
