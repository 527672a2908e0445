// SPDX-License-Identifier: GPL-3.0-or-later
// Exact pixels of each canvas primitive on tiny pictures.
#include "imaging/Canvas.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "tests/imaging/CanvasArt.h"
#include "tests/support/TestNames.h"

using namespace vl;
using namespace vl::test;

namespace {

// Draws with one canvas primitive at a time on tiny bitmaps and compares the picture with text
// art, one character per pixel, where '#' is black, 'r' red and '.' white. A test makes the bitmap
// first, builds a canvas on it, sets pen and brush, draws, then reads the bitmap back, since the
// canvas writes straight into it. The parameterised suites pair a case struct with a fixture, one
// test body and a table of expected pictures. Pen, brush, pen position and clip rectangle live in
// the canvas and carry over from call to call, so the order of the setup lines matters.
struct LineCase {
  const char* name;
  TPoint from, to;
  std::string expected;
};
// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of the struct. Without it a failing case would be printed as raw bytes instead of its name.
void PrintTo(const LineCase& c, std::ostream* os) {
  *os << c.name;
}

// Plain tests further down reuse the suite name CanvasLine. They don't clash, because a
// parameterised suite is registered with its instantiation prefix, as Cases/CanvasLine.
class CanvasLine : public testing::TestWithParam<LineCase> {};

TEST_P(CanvasLine, OnePixelPenDrawsUpToButNotIncludingTheEnd) {
  TXBitmap b = Blank(5, 3);
  TCanvas c(b);
  c.MoveTo(GetParam().from.X, GetParam().from.Y);
  c.LineTo(GetParam().to.X, GetParam().to.Y);
  EXPECT_EQ(ToArt(b), GetParam().expected);
  // The pen stops on the end point although that pixel was not drawn. The next LineTo then starts
  // there, so a chain of lines paints each joint once.
  EXPECT_EQ(c.PenPos(), GetParam().to);
}

// ShallowRight has y = x / 4: 0, 0.25, 0.5 and 0.75 for x = 0 to 3, which gives rows 0, 0, 0 and
// 1, and x = 4 is the end that is left out. ShallowLeft visits the same line from the other side,
// so it paints x = 4 and leaves out x = 0, while x = 2 still lands in the upper row.
INSTANTIATE_TEST_SUITE_P(
    Cases, CanvasLine,
    testing::Values(
        // The exact y at x = 2 is 0.5: ties go to the upper pixel, in both directions.
        LineCase{"ShallowRight", {0, 0}, {4, 1}, Art({"###..", "...#.", "....."})},
        LineCase{"ShallowLeft", {4, 1}, {0, 0}, Art({".##..", "...##", "....."})},
        // The exact x at y = 1 is 0.5: ties go to the left pixel.
        LineCase{"SteepDown", {0, 0}, {1, 2}, Art({"#....", "#....", "....."})},
        LineCase{"SteepUp", {1, 2}, {0, 0}, Art({".....", "#....", ".#..."})},
        LineCase{"Vertical", {1, 0}, {1, 2}, Art({".#...", ".#...", "....."})},
        LineCase{"Diagonal", {0, 0}, {3, 3}, Art({"#....", ".#...", "..#.."})},
        LineCase{"Leftwards", {4, 2}, {0, 2}, Art({".....", ".....", ".####"})},
        LineCase{"ZeroLength", {2, 1}, {2, 1}, Art({".....", ".....", "....."})}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

struct StyleCase {
  const char* name;
  TPenStyle style;
  std::vector<TPoint> path;  // the first point is a MoveTo; a negative X starts a new MoveTo
  const char* expected;
};
void PrintTo(const StyleCase& c, std::ostream* os) {
  *os << c.name;
}

class CanvasLineStyle : public testing::TestWithParam<StyleCase> {};

TEST_P(CanvasLineStyle, PatternRunsAlongTheLineFromTheLastMoveTo) {
  const std::string expected = GetParam().expected;
  // The picture is one row high and as wide as the expected text, so a new case needs no size of
  // its own.
  TXBitmap b = Blank(static_cast<int>(expected.size()), 1);
  TCanvas c(b);
  c.Pen.Style = GetParam().style;
  const auto& path = GetParam().path;
  c.MoveTo(path[0].X, path[0].Y);
  for (std::size_t i = 1; i < path.size(); ++i) {
    // The sign of Y picks the call: {4, -1} moves the pen to (4, 0), while any point with Y of
    // zero or more is drawn to. A negative X is an ordinary coordinate left of the picture, as in
    // DotClippedStart.
    if (path[i].Y < 0)
      c.MoveTo(path[i].X, 0);
    else
      c.LineTo(path[i].X, path[i].Y);
  }
  EXPECT_EQ(ToArt(b), Art({expected.c_str()}));
}

// Dot is 3 pixels on and 3 off, and Dash 18 on and 6 off. DashDot runs 9 on, 6 off, 3 on, 6 off,
// and DashDotDot 9 on, then 3 off and 3 on twice, then 3 off; both repeat after 24 pixels, which
// is why their rows end in "##". In DotClippedStart the line begins at -5, so pixels -5 to -3 are
// on, -2 to 0 off, and the first visible dot covers 1 to 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, CanvasLineStyle,
    testing::Values(
        StyleCase{"Dot", TPenStyle::Dot, {{0, 0}, {16, 0}}, "###...###...###."},
        StyleCase{"DotContinuesAcrossLineTo",
                  TPenStyle::Dot,
                  {{0, 0}, {4, 0}, {16, 0}},
                  "###...###...###."},
        StyleCase{"DotRestartsAtMoveTo",
                  TPenStyle::Dot,
                  {{0, 0}, {4, 0}, {4, -1}, {16, 0}},
                  "###.###...###..."},
        // Pixels left of the picture count, so clipping never shifts the pattern.
        StyleCase{"DotClippedStart", TPenStyle::Dot, {{-5, 0}, {16, 0}}, ".###...###...###"},
        StyleCase{"Dash", TPenStyle::Dash, {{0, 0}, {30, 0}}, "##################......######"},
        StyleCase{"DashDot", TPenStyle::DashDot, {{0, 0}, {26, 0}}, "#########......###......##"},
        StyleCase{
            "DashDotDot", TPenStyle::DashDotDot, {{0, 0}, {26, 0}}, "#########...###...###...##"},
        StyleCase{"ClearDrawsNothing", TPenStyle::Clear, {{0, 0}, {6, 0}}, "......"}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST(CanvasLine, PolylineLeavesOutOnlyItsLastPointAndKeepsPenPos) {
  TXBitmap b = Blank(5, 3);
  TCanvas c(b);
  c.MoveTo(4, 2);
  // The first segment paints x = 0 to 2 in row 0, the second paints the joint (3, 0) and then (3,
  // 1). The last point (3, 2) stays white, and the pen remains where MoveTo put it rather than
  // following the points.
  const TPoint pts[] = {{0, 0}, {3, 0}, {3, 2}};
  c.Polyline(pts);
  EXPECT_EQ(ToArt(b), Art({"####.", "...#.", "....."}));
  EXPECT_EQ(c.PenPos(), (TPoint{4, 2}));
}

TEST(CanvasLine, PenModesCombineWithThePicture) {
  TXBitmap b = FromArt({"rrr", "..."});
  TCanvas c(b);
  // Not inverts what is already there and takes no part of the pen colour: red (255, 0, 0) becomes
  // (0, 255, 255).
  c.Pen.Mode = TPenMode::Not;
  c.MoveTo(0, 0);
  c.LineTo(2, 0);
  c.Pen.Mode = TPenMode::Xor;
  // Xor combines the pen colour with the picture channel by channel. White gives 255 ^ 255 = 0,
  // 255 ^ 0 = 255 and 255 ^ 15 = 240.
  c.Pen.Color = RGBColor(255, 0, 15);
  c.MoveTo(1, 1);
  c.LineTo(3, 1);
  EXPECT_EQ(b.Pixel(0, 0), RGBColor(0, 255, 255));
  // The end point of the inverted line, so it keeps its red.
  EXPECT_EQ(b.Pixel(2, 0), kRed);
  EXPECT_EQ(b.Pixel(0, 1), clWhite);
  EXPECT_EQ(b.Pixel(1, 1), RGBColor(0, 255, 240));
}

// Unlike the thin pen, a wide one covers both end points, so the expected pictures reach past from
// and to by about half the width.
struct WideLineCase {
  const char* name;
  int width;
  TPoint from, to;
  std::string expected;
};
void PrintTo(const WideLineCase& c, std::ostream* os) {
  *os << c.name;
}

class CanvasWideLine : public testing::TestWithParam<WideLineCase> {};

TEST_P(CanvasWideLine, IsTheUnionOfDiscsAlongTheLineBothEndsIncluded) {
  const auto& p = GetParam();
  // All cases share this size, so every expected picture must have seven rows of nine characters.
  TXBitmap b = Blank(9, 7);
  TCanvas c(b);
  c.Pen.Width = p.width;
  c.Pen.Style = TPenStyle::Dot;  // wide pens ignore the style
  c.MoveTo(p.from.X, p.from.Y);
  c.LineTo(p.to.X, p.to.Y);
  EXPECT_EQ(ToArt(b), p.expected);
}

// In Width5RoundEnds the discs sit at x = 3, 4 and 5 in row 3. A disc five wide has a top row of
// only three pixels, so the union is 2 to 6 in rows 1 and 5, and 1 to 7 in the rows between. At
// width 3 the footprint is a full square, so those ends look flat. A line of zero length draws
// nothing, not even a single disc.
INSTANTIATE_TEST_SUITE_P(Cases, CanvasWideLine,
                         testing::Values(
                             // Width 2 covers the pixel and the ones left of and above it.
                             WideLineCase{"Width2",
                                          2,
                                          {2, 2},
                                          {5, 2},
                                          Art({".........", ".#####...", ".#####...", ".........",
                                               ".........", ".........", "........."})},
                             WideLineCase{"Width3",
                                          3,
                                          {2, 3},
                                          {6, 3},
                                          Art({".........", ".........", ".#######.", ".#######.",
                                               ".#######.", ".........", "........."})},
                             WideLineCase{"Width5RoundEnds",
                                          5,
                                          {3, 3},
                                          {5, 3},
                                          Art({".........", "..#####..", ".#######.", ".#######.",
                                               ".#######.", "..#####..", "........."})},
                             WideLineCase{"ZeroLength",
                                          5,
                                          {4, 3},
                                          {4, 3},
                                          Art({".........", ".........", ".........", ".........",
                                               ".........", ".........", "........."})}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// The box is given as left, top, right, bottom, with right and bottom just outside the shape.
struct ShapeCase {
  const char* name;
  int width;
  TPenStyle style;
  TBrushStyle brush;
  TRect box;
  std::string expected;
};
void PrintTo(const ShapeCase& c, std::ostream* os) {
  *os << c.name;
}

class CanvasRectangle : public testing::TestWithParam<ShapeCase> {};

TEST_P(CanvasRectangle, Pixels) {
  const auto& p = GetParam();
  // The art text starts with a newline and ends every row with one, so the search begins at index
  // 1 to skip the first. For rows of six characters the next newline is at index 7, which gives a
  // width of 6.
  const int w = static_cast<int>(p.expected.find('\n', 1)) - 1;
  // Five rows hold six newlines, counting the leading one, hence the minus one.
  const int h = static_cast<int>(std::count(p.expected.begin(), p.expected.end(), '\n')) - 1;
  TXBitmap b = Blank(w, h);
  TCanvas c(b);
  c.Pen.Width = p.width;
  c.Pen.Style = p.style;
  c.Brush.Style = p.brush;
  c.Brush.Color = kRed;
  c.Rectangle(p.box);
  EXPECT_EQ(ToArt(b), p.expected);
}

// In DottedHollow the pattern runs clockwise from the top left corner without restarting at
// corners: three on and three off use up the top row, the next three go down the right side, and
// so on round the 16 pixels. With a Clear pen the fill loses the last column and row, so {1, 1, 5,
// 4} fills x = 1 to 3 and y = 1 to 2. Width3Centred spreads one pixel to both sides of the
// outline, while InsideFrame keeps the whole pen in the box. A reversed box is put in order, and
// one with left equal to right draws nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, CanvasRectangle,
    testing::Values(ShapeCase{"OnePixel",
                              1,
                              TPenStyle::Solid,
                              TBrushStyle::Solid,
                              {1, 1, 5, 4},
                              Art({"......", ".####.", ".#rr#.", ".####.", "......"})},
                    ShapeCase{"Reversed",
                              1,
                              TPenStyle::Solid,
                              TBrushStyle::Solid,
                              {5, 4, 1, 1},
                              Art({"......", ".####.", ".#rr#.", ".####.", "......"})},
                    ShapeCase{"OneColumn",
                              1,
                              TPenStyle::Solid,
                              TBrushStyle::Solid,
                              {2, 1, 3, 4},
                              Art({"......", "..#...", "..#...", "..#...", "......"})},
                    ShapeCase{"Empty",
                              1,
                              TPenStyle::Solid,
                              TBrushStyle::Solid,
                              {2, 1, 2, 4},
                              Art({"......", "......", "......", "......", "......"})},
                    ShapeCase{"DottedHollow",
                              1,
                              TPenStyle::Dot,
                              TBrushStyle::Clear,
                              {0, 0, 6, 4},
                              Art({"###...", ".....#", "#....#", "##...#"})},
                    ShapeCase{"NoPenFillsOneLess",
                              1,
                              TPenStyle::Clear,
                              TBrushStyle::Solid,
                              {1, 1, 5, 4},
                              Art({"......", ".rrr..", ".rrr..", "......", "......"})},
                    ShapeCase{
                        "Width3Centred",
                        3,
                        TPenStyle::Solid,
                        TBrushStyle::Solid,
                        {3, 2, 10, 9},
                        Art({".............", "..#########..", "..#########..", "..#########..",
                             "..###rrr###..", "..###rrr###..", "..###rrr###..", "..#########..",
                             "..#########..", "..#########..", "............."})},
                    ShapeCase{"Width2InsideFrame",
                              2,
                              TPenStyle::InsideFrame,
                              TBrushStyle::Clear,
                              {1, 1, 8, 7},
                              Art({".........", ".#######.", ".#######.", ".##...##.", ".##...##.",
                                   ".#######.", ".#######.", "........."})}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST(CanvasEllipse, OnePixelPenDrawsTheBoundaryAndTheBrushTheInside) {
  TXBitmap b = Blank(10, 7);
  TCanvas c(b);
  // Only the colour is set: a new canvas already has a solid brush and a solid black pen one pixel
  // wide, and the expected picture relies on both.
  c.Brush.Color = kRed;
  c.Ellipse(1, 1, 8, 6);
  EXPECT_EQ(ToArt(b), Art({"..........", "..#####...", ".#rrrrr#..", ".#rrrrr#..", ".#rrrrr#..",
                           "..#####...", ".........."}));
}

TEST(CanvasEllipse, CircleOfEvenSizeIsSymmetric) {
  TXBitmap b = Blank(10, 10);
  TCanvas c(b);
  c.Brush.Style = TBrushStyle::Clear;
  // The box covers pixels 1 to 8 both ways, so the centre falls between pixels 4 and 5. A centre
  // rounded to a whole pixel would make one side differ from the other.
  c.Ellipse(1, 1, 9, 9);
  EXPECT_EQ(ToArt(b), Art({"..........", "...####...", "..#....#..", ".#......#.", ".#......#.",
                           ".#......#.", ".#......#.", "..#....#..", "...####...", ".........."}));
}

TEST(CanvasEllipse, FootprintCircleOfFiveHasNoCorners) {
  TXBitmap b = Blank(5, 5);
  TCanvas c(b);
  // Brush and pen are both black here, so outline and fill merge and the picture shows the whole
  // footprint. It is the disc that a pen of width 5 leaves in the Width5RoundEnds case.
  c.Brush.Color = clBlack;
  c.Ellipse(0, 0, 5, 5);
  EXPECT_EQ(ToArt(b), Art({".###.", "#####", "#####", "#####", ".###."}));
}

TEST(CanvasEllipse, NoPenFillsTheEllipseOfTheBoxOnePixelSmaller) {
  TXBitmap b = Blank(5, 5);
  TCanvas c(b);
  // Without a pen the box 0 to 5 shrinks to 0 to 4, just as for a rectangle, so the shape is an
  // ellipse of 4 by 4 pixels and the last row and column stay white.
  c.Pen.Style = TPenStyle::Clear;
  c.Brush.Color = kRed;
  c.Ellipse(0, 0, 5, 5);
  EXPECT_EQ(ToArt(b), Art({".rr..", "rrrr.", "rrrr.", ".rr..", "....."}));
}

TEST(CanvasEllipse, WidePenRingStaysInsideTheBoxWithInsideFrame) {
  TXBitmap b = Blank(9, 9);
  TCanvas c(b);
  c.Pen.Width = 2;
  // InsideFrame moves the whole pen width inwards, so row 0, column 0 and the far edges stay
  // white. The brush keeps the 3 by 3 middle.
  c.Pen.Style = TPenStyle::InsideFrame;
  c.Brush.Color = kRed;
  c.Ellipse(1, 1, 8, 8);
  // The ring of width 2 fills the box's outer two pixel rings where the ellipse reaches them.
  EXPECT_EQ(ToArt(b), Art({".........", "...###...", "..#####..", ".##rrr##.", ".##rrr##.",
                           ".##rrr##.", "..#####..", "...###...", "........."}));
}

TEST(CanvasPolygon, TriangleFillTakesPixelCentresAndLeavesOutRightAndBottom) {
  TXBitmap b = Blank(5, 5);
  TCanvas c(b);
  c.Pen.Style = TPenStyle::Clear;
  c.Brush.Color = kRed;
  // A pixel is filled when its centre lies inside. Row 1 is tested at y = 1.5, where the sides are
  // at x = 1.25 and 2.75, so the centres 1.5 and 2.5 count and pixels 1 and 2 are red. Row 0 at y
  // = 0.5 spans only 1.75 to 2.25, which holds no centre, so the tip disappears.
  const TPoint tri[] = {{0, 4}, {4, 4}, {2, 0}};
  c.Polygon(tri);
  EXPECT_EQ(ToArt(b), Art({".....", ".rr..", ".rr..", "rrrr.", "....."}));
}

TEST(CanvasPolygon, OutlineRunsThroughEveryVertex) {
  TXBitmap b = Blank(5, 5);
  TCanvas c(b);
  c.Brush.Color = kRed;
  const TPoint tri[] = {{0, 4}, {4, 4}, {2, 0}};
  // The figure closes itself, so the first point need not be repeated. The outline is painted over
  // the fill and follows the tie rule of thin lines: in row 1 the sides are at x = 1.5 and 2.5,
  // and both go to the left pixel, giving 1 and 2.
  c.Polygon(tri);
  EXPECT_EQ(ToArt(b), Art({"..#..", ".##..", ".#r#.", "#rr#.", "#####"}));
}

TEST(CanvasPolygon, EvenOddRuleLeavesAHoleWhereTheFigureOverlapsItself) {
  // The inner square runs the same way round as the outer one, so only the even-odd rule
  // (not the winding rule) leaves it empty.
  TXBitmap b = Blank(7, 7);
  TCanvas c(b);
  c.Pen.Style = TPenStyle::Clear;
  c.Brush.Color = clBlack;
  // One list holds both squares. The link from (0, 0) to (2, 2) is walked again in reverse by the
  // closing edge, so its two crossings cancel in the parity. A pixel in the middle has the outer
  // and the inner left side to its left, which makes two crossings, so it counts as outside.
  const TPoint pts[] = {{0, 0}, {6, 0}, {6, 6}, {0, 6}, {0, 0},
                        {2, 2}, {4, 2}, {4, 4}, {2, 4}, {2, 2}};
  c.Polygon(pts);
  EXPECT_EQ(ToArt(b),
            Art({"######.", "######.", "##..##.", "##..##.", "######.", "######.", "......."}));
}

struct RectPolygonCase {
  int left, top, w, h;
};
// Prints the case as, for example, "2,3 1x1": left and top, then the size.
void PrintTo(const RectPolygonCase& c, std::ostream* os) {
  *os << c.left << "," << c.top << " " << c.w << "x" << c.h;
}

class CanvasRectPolygon : public testing::TestWithParam<RectPolygonCase> {};

TEST_P(CanvasRectPolygon, CoversExactlyWidthTimesHeightPixels) {
  const auto [l, t, w, h] = GetParam();
  TXBitmap b = Blank(12, 10);
  TCanvas c(b);
  c.Pen.Style = TPenStyle::Clear;
  c.Brush.Color = clBlack;
  // The corners are placed at l + w and t + h, not one less, because the fill leaves out the right
  // and bottom edges. That is what makes the area exactly w times h.
  const TPoint pts[] = {{l, t}, {l + w, t}, {l + w, t + h}, {l, t + h}};
  c.Polygon(pts);
  // Every pixel is checked both ways, so a stray black pixel fails as well as a missing one. The
  // bounds must match the 12 by 10 bitmap.
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 12; ++x)
      EXPECT_EQ(b.Pixel(x, y) == clBlack, x >= l && x < l + w && y >= t && y < t + h)
          << x << "," << y;
}

// The last two cases stick out of the picture. {-3, -2, 6, 5} shows only x and y from 0 to 2, and
// {9, 8, 10, 10} only x = 9 to 11 in rows 8 and 9.
INSTANTIATE_TEST_SUITE_P(Cases, CanvasRectPolygon,
                         testing::Values(RectPolygonCase{0, 0, 12, 10}, RectPolygonCase{2, 3, 1, 1},
                                         RectPolygonCase{1, 1, 7, 4}, RectPolygonCase{-3, -2, 6, 5},
                                         RectPolygonCase{9, 8, 10, 10}),
                         vltest::TPrintedCase());

TEST(CanvasFill, FillRectWithAPatternAnchoredAtTheOrigin) {
  TXBitmap b = FromArt({"rrrrr", "rrrrr", "rrrrr", "rrrrr"});
  TCanvas c(b);
  c.Brush.SetPattern(FromArt({"#.", ".#"}));
  // The pattern is tiled from the picture's origin, not from the corner of the rectangle: pixel
  // (x, y) takes pattern pixel (x % 2, y % 2). At (1, 1) that is the black lower right one. White
  // pattern pixels are painted too and replace the red.
  c.FillRect({1, 1, 4, 3});
  EXPECT_EQ(ToArt(b), Art({"rrrrr", "r#.#r", "r.#.r", "rrrrr"}));
  // Moving the origin one pixel right makes (1, 1) take pattern pixel (0, 1), which is white. Only
  // row 1 is filled again, so row 2 still shows the earlier phase.
  c.Brush.Origin = {1, 0};
  c.FillRect({1, 1, 4, 2});
  EXPECT_EQ(ToArt(b), Art({"rrrrr", "r.#.r", "r.#.r", "rrrrr"}));
}

TEST(CanvasFill, FillRectIgnoresThePenModeAndEmptyRectangles) {
  TXBitmap b = Blank(4, 2);
  TCanvas c(b);
  c.Pen.Mode = TPenMode::Not;
  c.Brush.Color = kRed;
  c.FillRect({1, 0, 3, 1});
  // A reversed rectangle counts as empty here, whereas Rectangle puts its corners in order.
  c.FillRect({3, 1, 2, 2});  // right < left
  EXPECT_EQ(ToArt(b), Art({".rr.", "...."}));
  c.Brush.Style = TBrushStyle::Clear;
  c.FillRect({0, 0, 4, 2});
  EXPECT_EQ(ToArt(b), Art({".rr.", "...."}));
}

TEST(CanvasFill, FrameRectDrawsOnePixelWithTheBrush) {
  TXBitmap b = Blank(6, 5);
  TCanvas c(b);
  c.Brush.Color = kRed;
  // The frame takes the brush colour, not the pen's, and leaves the inside as it was.
  c.FrameRect({1, 1, 5, 4});
  EXPECT_EQ(ToArt(b), Art({"......", ".rrrr.", ".r..r.", ".rrrr.", "......"}));
}

struct EdgeCase {
  const char* name;
  TEdgeKind kind;
  std::string expected;
};
void PrintTo(const EdgeCase& c, std::ostream* os) {
  *os << c.name;
}

class CanvasEdge : public testing::TestWithParam<EdgeCase> {};

TEST_P(CanvasEdge, ClassicTwoPixelEdges) {
  TXBitmap b = Blank(6, 5);
  TCanvas c(b);
  // Every case shares this box and these four colours; only the kind decides which sides get which
  // colour.
  c.DrawEdge({0, 0, 6, 5}, GetParam().kind, {kLight, kHighlight, kShadow, kDarkShadow});
  EXPECT_EQ(ToArt(b), GetParam().expected);
}

// A ring has one colour for its top and left sides and another for bottom and right, and the
// second also takes the top right and bottom left corners. Bump joins the outer ring of a raised
// edge with the inner ring of a sunken one. The Outer kinds draw one ring and leave the rest
// untouched.
INSTANTIATE_TEST_SUITE_P(
    Cases, CanvasEdge,
    testing::Values(EdgeCase{"Raised", TEdgeKind::Raised,
                             Art({"LLLLLD", "LHHHSD", "LH..SD", "LSSSSD", "DDDDDD"})},
                    EdgeCase{"Sunken", TEdgeKind::Sunken,
                             Art({"SSSSSH", "SDDDLH", "SD..LH", "SLLLLH", "HHHHHH"})},
                    EdgeCase{"Bump", TEdgeKind::Bump,
                             Art({"LLLLLD", "LDDDLD", "LD..LD", "LLLLLD", "DDDDDD"})},
                    EdgeCase{"RaisedOuter", TEdgeKind::RaisedOuter,
                             Art({"LLLLLD", "L....D", "L....D", "L....D", "DDDDDD"})},
                    EdgeCase{"SunkenOuter", TEdgeKind::SunkenOuter,
                             Art({"SSSSSH", "S....H", "S....H", "S....H", "HHHHHH"})}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST(CanvasFloodFill, SurfaceFillIsFourConnected) {
  TXBitmap b = FromArt({"..#..", ".#...", "#...."});
  TCanvas c(b);
  c.Brush.Color = kRed;
  // The black pixels touch only at their corners. A fill that also stepped diagonally would slip
  // from (1, 0) to (2, 1) and colour the other side.
  c.FloodFill(0, 0, clWhite, TFillStyle::Surface);
  EXPECT_EQ(ToArt(b), Art({"rr#..", "r#...", "#...."}));
}

TEST(CanvasFloodFill, BorderFillStopsAtTheColour) {
  TXBitmap b = FromArt({"..#..", ".#.g.", "#...."});
  TCanvas c(b);
  c.Brush.Color = kRed;
  // With Border the colour argument names the wall, and anything else is painted over, which is
  // why the green pixel turns red.
  c.FloodFill(4, 2, clBlack, TFillStyle::Border);
  EXPECT_EQ(ToArt(b), Art({"..#rr", ".#rrr", "#rrrr"}));
}

TEST(CanvasFloodFill, SeedOutsideTheAreaOrThePictureChangesNothing) {
  TXBitmap b = FromArt({"..#..", ".#...", "#...."});
  // The picture is recorded once and compared after all four calls, so a change made by any of
  // them fails the test.
  const std::string before = ToArt(b);
  TCanvas c(b);
  c.Brush.Color = kRed;
  c.FloodFill(2, 0, clWhite, TFillStyle::Surface);  // the seed is black
  c.FloodFill(-1, 0, clWhite, TFillStyle::Surface);
  c.FloodFill(5, 0, clWhite, TFillStyle::Surface);
  c.FloodFill(2, 0, clBlack, TFillStyle::Border);  // the seed is the border
  EXPECT_EQ(ToArt(b), before);
}

TEST(CanvasFloodFill, PatternBrushContainingTheSurfaceColourStillEnds) {
  TXBitmap b = FromArt({"....", "....", "##.."});
  TCanvas c(b);
  c.Brush.SetPattern(FromArt({"#.", ".r"}));
  // The brush paints some pixels white, the very colour being replaced. A fill that recognised
  // finished pixels only by their new colour would visit those again and again.
  c.FloodFill(3, 0, clWhite, TFillStyle::Surface);
  EXPECT_EQ(ToArt(b), Art({"#.#.", ".r.r", "###."}));
}

TEST(CanvasFloodFill, StaysInsideTheClipRectangle) {
  TXBitmap b = Blank(5, 3);
  TCanvas c(b);
  c.Brush.Color = kRed;
  // The clip reaches to row 5 although the picture has three rows, so the fill has to respect both
  // limits and ends at row 2.
  c.SetClipRect({1, 1, 4, 5});
  c.FloodFill(2, 1, clWhite, TFillStyle::Surface);
  EXPECT_EQ(ToArt(b), Art({".....", ".rrr.", ".rrr."}));
}

TEST(CanvasFloodFill, LongSerpentineAreaNeedsNoRecursion) {
  // Walls on every odd row with a gap at alternating ends: one path of about a million
  // pixels, which would overflow the call stack of a recursive fill.
  const int w = 1000, h = 2001;
  TXBitmap b = Blank(w, h);
  TCanvas c(b);
  c.Brush.Color = clBlack;
  for (int y = 1; y < h; y += 2) {
    // Rows 1, 5, 9 and so on open at the right end, rows 3, 7, 11 at the left, which forces the
    // path to cross the full width between two walls.
    const int gap = (y / 2) % 2 == 0 ? w - 1 : 0;
    c.FillRect({0, y, w, y + 1});
    // The gap is opened after the wall is drawn, as the fill of the row would otherwise close it.
    b.SetPixel(gap, y, clWhite);
  }
  c.Brush.Color = kRed;
  c.FloodFill(0, 0, clWhite, TFillStyle::Surface);
  EXPECT_EQ(b.Pixel(0, h - 1), kRed);
  // The last gap, in row 1999, is at the left, so the bottom row is entered at x = 0 and this
  // pixel is the far end of the path.
  EXPECT_EQ(b.Pixel(w - 1, h - 1), kRed);
  EXPECT_EQ(b.Pixel(w - 1, 1), kRed);  // the first gap
  EXPECT_EQ(b.Pixel(5, 1), clBlack);
}

TEST(CanvasDraw, CopiesClippedToTheTarget) {
  const TXBitmap src = FromArt({"#r", "gb"});
  TXBitmap b = Blank(3, 3);
  TCanvas c(b);
  // Only the source's lower right pixel, the blue one, falls on the picture, at (0, 0).
  c.Draw(-1, -1, src);
  c.Draw(2, 2, src);
  EXPECT_EQ(ToArt(b), Art({"b..", "...", "..#"}));
  c.Draw(1, 0, src, {1, 0, 5, 1});  // the part beyond the source is left out
  EXPECT_EQ(ToArt(b), Art({"br.", "...", "..#"}));
}

TEST(CanvasDraw, OntoItselfReadsTheOriginalPixels) {
  TXBitmap b = FromArt({"#rg."});
  TCanvas c(b);
  // The picture is shifted right over itself. Copying from left to right without a separate copy
  // would read pixels already overwritten and give "####".
  c.Draw(1, 0, b);
  EXPECT_EQ(ToArt(b), Art({"##rg"}));
}

TEST(CanvasDraw, TransparentColourIsNotDrawn) {
  TXBitmap b = Blank(3, 1);
  TCanvas c(b);
  c.DrawTransparent(0, 0, FromArt({"r#r"}), kRed);
  EXPECT_EQ(ToArt(b), Art({".#."}));
  // The source's white pixel 0 falls on the black pixel 1 and is skipped, so the black stays,
  // while the black pixel 1 is copied to 2.
  c.DrawTransparent(1, 0, b, clWhite);  // onto itself
  EXPECT_EQ(ToArt(b), Art({".##"}));
}

// Both source and expected are single rows without newlines; dest may be taller or lie partly
// outside the target.
struct StretchCase {
  const char* name;
  std::string source;
  TRect dest;
  int targetWidth;
  std::string expected;
};
void PrintTo(const StretchCase& c, std::ostream* os) {
  *os << c.name;
}

class CanvasStretch : public testing::TestWithParam<StretchCase> {};

// Target pixel i reads source column (i + 0.5) * source width / target width, rounded down.
// Shrinking three to two gives 0.75 and 2.25, so columns 0 and 2 are taken and the middle one is
// skipped. From two to five, pixel 2 falls exactly on 1.0 and takes the second column.
TEST_P(CanvasStretch, TakesTheSourcePixelUnderEachCentre) {
  const auto& p = GetParam();
  TXBitmap b = Blank(p.targetWidth, p.dest.Height());
  TCanvas c(b);
  c.StretchDraw(p.dest, FromArt({p.source.c_str()}));
  // Compares the first row only: the leading newline, targetWidth characters and the newline after
  // them.
  EXPECT_EQ(ToArt(b).substr(0, p.targetWidth + 2), "\n" + p.expected + "\n");
}

// PartlyOutside starts at -3, so visible pixel 0 is the fourth of six and already takes the red
// half. Clipping must not change the scale.
INSTANTIATE_TEST_SUITE_P(
    Cases, CanvasStretch,
    testing::Values(StretchCase{"ZoomThree", "#r", {0, 0, 6, 2}, 6, "###rrr"},
                    StretchCase{"ShrinkThreeToTwo", "#rg", {0, 0, 2, 1}, 2, "#g"},
                    StretchCase{"TwoToFive", "#r", {0, 0, 5, 1}, 5, "##rrr"},
                    StretchCase{"Offset", "#r", {1, 0, 3, 1}, 4, ".#r."},
                    StretchCase{"PartlyOutside", "#r", {-3, 0, 3, 1}, 4, "rrr."}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST(CanvasStretch, ZoomGivesExactBlocksAndPartsOutsideTheSourceStay) {
  TXBitmap b = Blank(6, 4);
  TCanvas c(b);
  c.StretchDraw({0, 0, 6, 4}, FromArt({"#r.", "gb#"}), {0, 0, 3, 2});
  EXPECT_EQ(ToArt(b), Art({"##rr..", "##rr..", "ggbb##", "ggbb##"}));
  TXBitmap d = Blank(4, 1);
  TCanvas e(d);
  // The source rectangle keeps its width of two even though only one column exists. Each column
  // still maps to two target pixels, and those of the absent column are left alone.
  e.StretchDraw({0, 0, 4, 1}, FromArt({"#r"}), {1, 0, 3, 1});  // column 2 does not exist
  EXPECT_EQ(ToArt(d), Art({"rr.."}));
}

TEST(CanvasStretch, OntoItself) {
  TXBitmap b = FromArt({"#r.."});
  TCanvas c(b);
  // Target pixel 1 takes column 0 and target pixel 2 takes column 1. Writing in place would have
  // replaced column 1 by then and lost the red.
  c.StretchDraw({0, 0, 4, 1}, b, {0, 0, 2, 1});
  EXPECT_EQ(ToArt(b), Art({"##rr"}));
}

TEST(CanvasPixel, OutsideTheClipReadsMinusOneAndWritesNothing) {
  TXBitmap b = Blank(3, 2);
  TCanvas c(b);
  c.SetPixel(1, 1, kRed);
  c.SetPixel(3, 0, kRed);
  c.SetPixel(-1, 0, kRed);
  EXPECT_EQ(c.Pixel(1, 1), kRed);
  EXPECT_EQ(c.Pixel(3, 0), -1);
  EXPECT_EQ(c.Pixel(0, -1), -1);
  c.SetClipRect({0, 0, 1, 1});
  // This pixel is inside the picture and was set to red above, but reading through the canvas
  // follows the clip as writing does.
  EXPECT_EQ(c.Pixel(1, 1), -1);
  c.SetPixel(2, 0, kRed);
  // Reads the bitmap directly, since the canvas would answer -1 for a pixel outside its clip.
  EXPECT_EQ(b.Pixel(2, 0), clWhite);
  EXPECT_EQ(c.ClipRect(), (TRect{0, 0, 1, 1}));
  c.ResetClipRect();
  EXPECT_EQ(c.ClipRect(), (TRect{0, 0, 3, 2}));
}

}  // namespace
