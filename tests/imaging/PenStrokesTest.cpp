// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/PenStrokes.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "imaging/Random.h"
#include "tests/support/PictureHelpers.h"

using namespace vl;

namespace {

using vltest::Filled;
using vltest::RandomPicture;
using vltest::SamePixels;

using PixelSet = std::set<std::pair<int, int>>;

// Collects (x, y) pairs whose colour equals c exactly, so a shape is compared as a set and neither
// the drawing order nor a pixel stamped twice matters.
PixelSet PixelsOf(const TXBitmap& b, TColor c) {
  PixelSet s;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x)
      if (b.Pixel(x, y) == c) s.insert({x, y});
  return s;
}

// Inclusive rectangle.
PixelSet Block(int left, int top, int right, int bottom) {
  PixelSet s;
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x)
      s.insert({x, y});
  return s;
}

PixelSet Points(std::initializer_list<std::pair<int, int>> points) {
  return PixelSet(points);
}

// One stroke on the 30 by 30 picture. Painted lists just the pixels that fall inside the picture,
// so strokes that leave it expect a clipped set or an empty one.
struct LineCase {
  const char* Name;
  int Width;
  int X1, Y1, X2, Y2;
  PixelSet Painted;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name in place of
// the raw bytes of the struct.
void PrintTo(const LineCase& c, std::ostream* os) {
  *os << c.Name;
}

class PenLineStamps : public ::testing::TestWithParam<LineCase> {};

// Set equality fails on an extra black pixel as well as on a missing one.
TEST_P(PenLineStamps, PaintsExactlyTheFootprints) {
  const LineCase& c = GetParam();
  TEffectsBitmap b = Filled(30, 30, clWhite);
  b.PenWidth = c.Width;
  b.SetPenColour(clBlack);
  b.PenLine(c.X1, c.Y1, c.X2, c.Y2);
  EXPECT_EQ(PixelsOf(b, clBlack), c.Painted);
}

// Takes a by value, so the caller's set stays as it was while the copy grows.
PixelSet Union(PixelSet a, const PixelSet& b) {
  a.insert(b.begin(), b.end());
  return a;
}

// A footprint runs from centre - width / 2 over width pixels: width 4 at 10 covers 8 .. 11. Stamps
// lie trunc(width / 10 + 0.5) + 1 apart along the longer axis. Width 5 therefore steps by 2: from
// 10 to 15 it stamps 10, 12 and 14 and ends at pixel 16, while an end of 16 gets its own stamp and
// reaches 18. Width 15 steps by 3, stamping 10 and 13, hence 3 .. 20. In the huge cases the
// distance between the ends does not fit in an int.
INSTANTIATE_TEST_SUITE_P(
    Cases, PenLineStamps,
    ::testing::Values(
        LineCase{"shallow", 1, 0, 0, 5, 2,
                 Points({{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}})},
        LineCase{"shallowBackwards", 1, 5, 2, 0, 0,
                 Points({{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}})},
        // round(0.5) = 0 and round(1.5) = 2
        LineCase{"tiesToEven", 1, 0, 0, 4, 2, Points({{0, 0}, {1, 0}, {2, 1}, {3, 2}, {4, 2}})},
        // 5 * 0.1 in extended precision lies just above one half
        LineCase{"extendedProduct", 1, 0, 0, 10, 1, Union(Block(0, 0, 4, 0), Block(5, 1, 10, 1))},
        LineCase{"steep", 1, 0, 0, 2, 5, Points({{0, 0}, {0, 1}, {1, 2}, {1, 3}, {2, 4}, {2, 5}})},
        LineCase{"diagonalIsSteep", 1, 3, 3, 0, 0, Points({{0, 0}, {1, 1}, {2, 2}, {3, 3}})},
        LineCase{"point", 1, 3, 3, 3, 3, Points({{3, 3}})},
        LineCase{"width2", 2, 5, 5, 5, 5, Block(4, 4, 5, 5)},
        LineCase{"width4", 4, 10, 10, 10, 10, Block(8, 8, 11, 11)},
        LineCase{"width5StepsBy2", 5, 10, 10, 15, 10, Block(8, 8, 16, 12)},
        LineCase{"width5LandsOnEnd", 5, 10, 10, 16, 10, Block(8, 8, 18, 12)},
        LineCase{"width15StepsBy3", 15, 10, 10, 14, 10, Block(3, 3, 20, 17)},
        LineCase{"partlyOutside", 3, 0, 0, 0, 0, Block(0, 0, 1, 1)},
        LineCase{"whollyOutside", 3, -5, -5, -5, -5, PixelSet{}},
        LineCase{"beyondTheEnd", 3, 40, 10, 40, 10, PixelSet{}},
        LineCase{"widthZero", 0, 5, 5, 9, 5, PixelSet{}},
        LineCase{"widthNegative", -40, 5, 5, 9, 5, PixelSet{}},
        LineCase{"hugeWidth", 1000000, 5, 5, 5, 5, Block(0, 0, 29, 29)},
        LineCase{"hugeCoordinates", 1, INT_MIN, 7, INT_MAX, 7, Block(0, 7, 29, 7)},
        LineCase{"hugeSteep", 1, 4, INT_MAX, 4, INT_MIN, Block(4, 0, 4, 29)}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.Name); });

TEST(PenShape, TheMaskShapesTheFootprint) {
  TXBitmap shape(3, 3);  // a plus: black centre cross on white
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x)
      shape.SetPixel(x, y, x == 1 || y == 1 ? clBlack : clWhite);
  TEffectsBitmap b = Filled(8, 8, clWhite);
  b.SetPenShape(&shape);
  ASSERT_NE(b.PenMask, nullptr);
  // A true item marks a white shape pixel, which the pen leaves out; black pixels give false and
  // are painted.
  EXPECT_TRUE(b.PenMask->GetItem(0, 0));
  EXPECT_FALSE(b.PenMask->GetItem(1, 0));
  b.PenWidth = 3;
  b.SetPenColour(clBlack);
  // Width 3 at (4, 4) covers 3 .. 5, so mask item (0, 0) falls on (3, 3) and the centre of the
  // plus on (4, 4).
  b.PenLine(4, 4, 4, 4);
  EXPECT_EQ(PixelsOf(b, clBlack), Points({{4, 3}, {3, 4}, {4, 4}, {5, 4}, {4, 5}}));

  // A larger mask is read from its top-left corner; a smaller one is ignored.
  b.FillAll(clWhite);
  b.PenWidth = 2;
  b.PenLine(4, 4, 4, 4);  // footprint 3 .. 4; mask items (0..1, 0..1): only (1,0),(0,1),(1,1)
  EXPECT_EQ(PixelsOf(b, clBlack), Points({{4, 3}, {3, 4}, {4, 4}}));
  b.FillAll(clWhite);
  // Width 4 exceeds the 3 by 3 mask, so the full square 2 .. 5 is painted, corners included.
  b.PenWidth = 4;
  b.PenLine(4, 4, 4, 4);
  EXPECT_EQ(PixelsOf(b, clBlack), Block(2, 2, 5, 5));

  b.SetPenShape(nullptr);
  EXPECT_EQ(b.PenMask, nullptr);
}

TEST(PenShape, AllWhitePaintsNothingAndAllBlackPaintsTheSquare) {
  TEffectsBitmap b = Filled(10, 10, clWhite);
  b.PenWidth = 5;
  b.SetPenColour(RGBColor(1, 2, 3));
  TXBitmap shape(5, 5);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x)
      shape.SetPixel(x, y, clWhite);
  b.SetPenShape(&shape);
  // Kept as a raw pointer to be compared after the second SetPenShape; it is not dereferenced.
  const TPenMaskArray* first = b.PenMask.get();
  b.PenLine(5, 5, 5, 5);
  EXPECT_TRUE(PixelsOf(b, RGBColor(1, 2, 3)).empty());
  shape.SetPixel(0, 0, RGBColor(254, 255, 255));  // not exactly white: painted
  for (int y = 1; y < 5; ++y)
    for (int x = 0; x < 5; ++x)
      shape.SetPixel(x, y, clBlack);
  // Completes row 0 without touching (0, 0), which keeps its almost white colour and so decides
  // whether the whole square is painted.
  for (int x = 1; x < 5; ++x)
    shape.SetPixel(x, 0, clBlack);
  b.SetPenShape(&shape);
  EXPECT_EQ(b.PenMask.get(), first);  // rebuilt in place
  b.PenLine(5, 5, 5, 5);
  EXPECT_EQ(PixelsOf(b, RGBColor(1, 2, 3)), Block(3, 3, 7, 7));
}

TEST(PenShape, ACopiedPictureOwnsItsOwnMask) {
  TXBitmap shape(2, 2);
  // Only this pixel is set, and only its mask item is checked below.
  shape.SetPixel(0, 0, clWhite);
  TEffectsBitmap a(4, 4);
  a.SetPenShape(&shape);
  TEffectsBitmap b = a;
  ASSERT_NE(b.PenMask, nullptr);
  EXPECT_NE(b.PenMask.get(), a.PenMask.get());
  EXPECT_TRUE(b.PenMask->GetItem(0, 0));
  // Dropping the mask of a must leave the copy in b alive, which a shared mask would not show
  // through the pointer check alone.
  a.SetPenShape(nullptr);
  EXPECT_TRUE(b.PenMask->GetItem(0, 0));
  // Assignment from a picture without a mask must also remove the mask the target already had.
  b = a;
  EXPECT_EQ(b.PenMask, nullptr);
}

TEST(ReplaceLine, ReplacesOnlyPixelsNearThePenColour) {
  TEffectsBitmap b = Filled(5, 1, RGBColor(100, 100, 100));
  b.SetPixel(1, 0, RGBColor(108, 100, 100));
  b.SetPixel(2, 0, RGBColor(111, 100, 100));
  // The pen colour is the one searched for; the replace colour is the one written.
  b.SetPenColour(RGBColor(100, 100, 100));
  b.SetReplaceColour(RGBColor(0, 0, 255));
  b.PenWidth = 1;
  // With tolerance 10, a red difference of 8 at x = 1 is replaced and one of 11 at x = 2 is kept.
  b.ReplaceLine(0, 0, 3, 0, 10);
  EXPECT_EQ(b.Pixel(0, 0), RGBColor(0, 0, 255));
  EXPECT_EQ(b.Pixel(1, 0), RGBColor(0, 0, 255));
  EXPECT_EQ(b.Pixel(2, 0), RGBColor(111, 100, 100));
  EXPECT_EQ(b.Pixel(3, 0), RGBColor(0, 0, 255));
  EXPECT_EQ(b.Pixel(4, 0), RGBColor(100, 100, 100));  // past the segment
  b.ReplaceLine(4, 0, 4, 0, -1);                      // a negative tolerance never matches
  EXPECT_EQ(b.Pixel(4, 0), RGBColor(100, 100, 100));
}

// The smudge written out pixel by pixel for one footprint, in place, as a reference.
void ReferenceSmudge(TXBitmap& b, int cx, int cy, int width, int strength) {
  // Only the upper limit is applied here, so callers must pass a strength of zero or more.
  const double f = std::min(strength, 100) / 100.0;
  // An even width reaches one pixel further to the left and top: width 4 gives half 2 and rest 1.
  const int half = width / 2, rest = width - half - 1;
  // Rows run top to bottom and pixels left to right, and results are written back at once. Later
  // sums therefore include neighbours above and to the left that are already smudged; another
  // order or a separate source copy would give different values.
  for (int y = std::max(cy - half, 0); y <= std::min(cy + rest, b.Height() - 1); ++y)
    for (int x = std::max(cx - half, 0); x <= std::min(cx + rest, b.Width() - 1); ++x)
      for (int c = 0; c < 3; ++c) {
        int sum = 0;
        // Clamping repeats edge pixels, so the sum always has nine samples. At corner (0, 0) the
        // pixel itself counts four times.
        for (int yy : {std::max(y - 1, 0), y, std::min(y + 1, b.Height() - 1)})
          for (int xx : {std::max(x - 1, 0), x, std::min(x + 1, b.Width() - 1)})
            sum += b.ScanLine(yy)[xx * 3 + c];
        const int centre = b.ScanLine(y)[x * 3 + c];
        // Both the mean and the movement are cut to whole numbers. Centre 100 with sum 720 has
        // mean 80; at strength 37 the movement 7.4 becomes 7 and the result is 93. As the factor
        // is at most 1, the result stays between centre and mean and fits a byte.
        const long double moved = static_cast<long double>(centre - sum / 9) * f;
        b.ScanLine(y)[x * 3 + c] = static_cast<std::uint8_t>(centre - static_cast<int>(moved));
      }
}

TEST(SmudgeLine, MovesEachPixelTowardItsBlockMeanInPlace) {
  // The cases cover an inner footprint, a corner, an even width touching the far edges, one
  // clipped at the top and right, and a single pixel on the bottom row.
  for (auto [cx, cy, width, strength] :
       {std::array{3, 3, 3, 100}, {0, 0, 3, 100}, {5, 5, 4, 37}, {6, 1, 5, 73}, {3, 6, 1, 50}}) {
    TEffectsBitmap b(7, 7);
    b.Assign(RandomPicture(7, 7, static_cast<unsigned>(cx * 31 + cy)));
    TEffectsBitmap expected(7, 7);
    // Copied before the stroke, because both smudges overwrite their input.
    expected.Assign(b);
    ReferenceSmudge(expected, cx, cy, width, strength);
    b.PenWidth = width;
    b.SmudgeLine(cx, cy, cx, cy, strength);
    EXPECT_TRUE(SamePixels(b, expected)) << cx << "," << cy << " w" << width << " s" << strength;
  }
}

TEST(SmudgeLine, StrengthIsLimitedToZeroToAHundred) {
  TEffectsBitmap original(9, 9);
  original.Assign(RandomPicture(9, 9, 11));
  // Each call smudges a fresh copy along the same line, so results differ only through the
  // strength.
  const auto smudged = [&](int strength) {
    TEffectsBitmap b(9, 9);
    b.Assign(original);
    b.PenWidth = 5;
    b.SmudgeLine(2, 2, 7, 4, strength);
    return b;
  };
  EXPECT_TRUE(SamePixels(smudged(0), original));
  EXPECT_TRUE(SamePixels(smudged(-50), original));
  EXPECT_TRUE(SamePixels(smudged(250), smudged(100)));
  // Without this check a smudge that does nothing would pass the three above.
  EXPECT_FALSE(SamePixels(smudged(100), original));
}

TEST(SprayLine, FullOpacityWithoutDiffusionPaintsThePenColourInTheMask) {
  TEffectsBitmap b = Filled(9, 9, clWhite);
  TXBitmap shape(3, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x)
      shape.SetPixel(x, y, x == y ? clBlack : clWhite);
  b.SetPenShape(&shape);
  b.PenWidth = 3;
  b.SetPenColour(RGBColor(200, 100, 50));
  for (int opacity : {100, 99, 150}) {
    b.FillAll(clWhite);
    b.SprayLine(4, 4, 4, 4, opacity, 0);
    EXPECT_EQ(PixelsOf(b, RGBColor(200, 100, 50)), Points({{3, 3}, {4, 4}, {5, 5}})) << opacity;
    // Counting the white pixels as well rules out any third colour: 78 white and 3 painted make up
    // all 81.
    EXPECT_EQ(PixelsOf(b, clWhite).size(), 81u - 3u);
  }
}

TEST(SprayLine, DrawsChanceThenRedBlueGreenPerPixel) {
  TEffectsBitmap b = Filled(14, 14, clWhite);
  b.PenWidth = 9;
  b.SetPenColour(RGBColor(20, 200, 120));
  SetRandomSeed(1234);
  // Width 9: half 4, rest 4, step trunc(0.9 + 0.5) + 1 = 2, so only x = 6 is stamped.
  b.SprayLine(6, 6, 7, 6, 90, 30);

  TEffectsBitmap expected = Filled(14, 14, clWhite);
  // The same seed again, so the loop below replays the number sequence that SprayLine consumed.
  SetRandomSeed(1234);
  int painted = 0;
  // The footprint around 6 is 2 .. 10 in both directions and lies wholly inside the picture, so
  // clipping cannot change the number of draws.
  for (int y = 2; y <= 10; ++y)
    for (int x = 2; x <= 10; ++x) {
      // A skipped pixel uses one draw and a painted one four, so a single wrong decision shifts
      // every later pixel.
      if (Random(10) != 0) continue;
      // The draws are separate statements because C++ leaves the evaluation order of function
      // arguments open. Red is drawn first, then blue, then green. Red can reach the lower limit:
      // a draw of 25 gives -5, kept at 0.
      const int red = std::max(20 - Random(30), 0);
      const int blue = std::max(120 - Random(30), 0);
      const int green = std::max(200 - Random(30), 0);
      expected.SetPixel(x, y,
                        RGBColor(static_cast<std::uint8_t>(red), static_cast<std::uint8_t>(green),
                                 static_cast<std::uint8_t>(blue)));
      ++painted;
    }
  ASSERT_GT(painted, 2);  // the seed gives a few painted pixels to compare
  EXPECT_TRUE(SamePixels(b, expected));
}

}  // namespace
