// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/ColourFill.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "imaging/BitmapUtils.h"
#include "tests/support/PictureHelpers.h"

using namespace vl;

namespace {

using vltest::Filled;
using vltest::SamePixels;

// Tests colour replacement and flood fill on TEffectsBitmap against simpler models of the same
// rule. Replacement is compared pixel by pixel with ColoursWithinTolerance, and the fill with
// ReferenceFloodFill, which walks a copy of the picture one pixel at a time. ProgressLog counts
// the events a bitmap raises: replacement steps once per row, while the fill must raise none. The
// remaining tests fix the edges: negative tolerance, a fill colour like the seed, diagonal
// contact, large areas and seeds outside the picture.
struct ProgressLog {
  // Count starts at -1 so that a begin event with a count of 0, as an empty picture gives, differs
  // from no event.
  int Begins = 0, Count = -1, Steps = 0, Ends = 0;
  // The handlers hold a pointer to this log, so it must stay in place for as long as the bitmap
  // may raise events.
  void Attach(TEffectsBitmap& b) {
    b.OnProgressBegin = [this](TEffectsBitmap*, int count) {
      ++Begins;
      Count = count;
    };
    b.OnProgressStep = [this](TEffectsBitmap*) { ++Steps; };
    b.OnProgressEnd = [this](TEffectsBitmap*) { ++Ends; };
  }
};

// The fill walked pixel by pixel, one stack entry per pushed neighbour, as a plain reference.
void ReferenceFloodFill(TXBitmap& b, int x0, int y0, TColor colour, int tolerance) {
  // Read before any painting, because every comparison is with the seed's original colour.
  const TPixelTriple seed = TripleOf(b.Pixel(x0, y0));
  const TPixelTriple fill = TripleOf(colour);
  if (tolerance <= 0 && seed == fill) return;
  // Needed when the fill colour is itself within the tolerance: painted pixels still match then,
  // and without the marks the walk would never end.
  std::vector<char> visited(static_cast<std::size_t>(b.Width()) * b.Height(), 0);
  std::vector<std::pair<int, int>> stack{{x0, y0}};
  const auto within = [&](int x, int y) {
    return ColoursWithinTolerance(tolerance, TripleOf(b.Pixel(x, y)), seed);
  };
  while (!stack.empty()) {
    auto [x, y] = stack.back();
    stack.pop_back();
    char& v = visited[static_cast<std::size_t>(y) * b.Width() + x];
    // Several neighbours can push the same pixel before it is popped.
    if (v) continue;
    v = 1;
    // The seed arrives here without having been measured, so a negative tolerance still paints it
    // and nothing else.
    b.SetPixel(x, y, colour);
    if (x > 0 && within(x - 1, y)) stack.push_back({x - 1, y});
    if (y > 0 && within(x, y - 1)) stack.push_back({x, y - 1});
    if (x < b.Width() - 1 && within(x + 1, y)) stack.push_back({x + 1, y});
    if (y < b.Height() - 1 && within(x, y + 1)) stack.push_back({x, y + 1});
  }
}

TEST(ReplaceColour, ReplacesWithinToleranceAndStepsOncePerRow) {
  // With tolerance 5, (55, 45, 50) is off by 5 in two channels and matches, so the channels are
  // judged separately and not summed. (56, 50, 50) is off by 6 in one and stays.
  TEffectsBitmap b = Filled(3, 4, RGBColor(50, 50, 50));
  b.SetPixel(0, 0, RGBColor(55, 45, 50));
  b.SetPixel(1, 1, RGBColor(56, 50, 50));
  ProgressLog log;
  log.Attach(b);
  b.ReplaceColourAll(RGBColor(50, 50, 50), RGBColor(1, 2, 3), 5);
  EXPECT_EQ(log.Begins, 1);
  EXPECT_EQ(log.Count, 4);
  EXPECT_EQ(log.Steps, 4);
  EXPECT_EQ(log.Ends, 1);
  EXPECT_EQ(b.Pixel(0, 0), RGBColor(1, 2, 3));
  EXPECT_EQ(b.Pixel(1, 1), RGBColor(56, 50, 50));
  EXPECT_EQ(b.Pixel(2, 3), RGBColor(1, 2, 3));

  // An empty picture still gets its begin and end events, with no steps between.
  TEffectsBitmap empty;
  ProgressLog emptyLog;
  emptyLog.Attach(empty);
  empty.ReplaceColourAll(clBlack, clWhite, 0);
  EXPECT_EQ(emptyLog.Count, 0);
  EXPECT_EQ(emptyLog.Steps, 0);
  EXPECT_EQ(emptyLog.Ends, 1);
}

// Every pixel changes exactly when ColoursWithinTolerance says it matches: a negative
// tolerance matches nothing, not even the exact colour, and the rows are still counted off.
TEST(ReplaceColour, MatchesExactlyWhatColoursWithinToleranceMatches) {
  const TColor from = RGBColor(50, 50, 50);
  const TColor to = RGBColor(1, 2, 3);
  // The largest channel differences from the first colour are 0, 1, 5, 50 and 205, so tolerance 5
  // takes three of the five and 254 takes them all.
  const TColor pixels[] = {from, RGBColor(51, 50, 50), RGBColor(50, 45, 50), RGBColor(50, 50, 0),
                           RGBColor(255, 0, 255)};
  // INT_MIN has no positive counterpart in an int, so code that negated the tolerance would
  // overflow.
  for (const int tolerance : {INT_MIN, -255, -1, 0, 1, 5, 254, 255, 1000}) {
    TEffectsBitmap b(5, 2);
    for (int x = 0; x < 5; ++x) {
      b.SetPixel(x, 0, pixels[x]);
      b.SetPixel(x, 1, pixels[x]);
    }
    ProgressLog log;
    log.Attach(b);
    b.ReplaceColourAll(from, to, tolerance);
    EXPECT_EQ(log.Steps, 2) << tolerance;
    for (int x = 0; x < 5; ++x) {
      const bool match = ColoursWithinTolerance(tolerance, TripleOf(pixels[x]), TripleOf(from));
      for (int y = 0; y < 2; ++y)
        EXPECT_EQ(b.Pixel(x, y), match ? to : pixels[x]) << tolerance << " pixel " << x;
    }
  }
}

struct FillCase {
  const char* Name;
  int Tolerance;
  TColor Colour;
};

// GoogleTest finds this by argument type and prints the case's name instead of its raw bytes, so
// it must stay in FillCase's namespace.
void PrintTo(const FillCase& c, std::ostream* os) {
  *os << c.Name;
}

class FloodFillOracle : public ::testing::TestWithParam<FillCase> {};

// Pictures of few colours close together give regions of every shape; the span fill must
// give exactly the pixel-by-pixel walk's result.
TEST_P(FloodFillOracle, MatchesThePixelWalk) {
  const FillCase& c = GetParam();
  // A fixed seed gives the same pictures on every run, so a reported round can be repeated.
  std::mt19937 rng(42);
  for (int round = 0; round < 40; ++round) {
    const int w = 1 + static_cast<int>(rng() % 40), h = 1 + static_cast<int>(rng() % 40);
    TEffectsBitmap b(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // Red is 100, 104 or 108 and green is equal or one more. From a seed of (100, 100),
        // tolerance 4 reaches (104, 104) but not (104, 105), which takes 5.
        const auto v = static_cast<std::uint8_t>(100 + (rng() % 3) * 4);
        b.SetPixel(x, y, RGBColor(v, static_cast<std::uint8_t>(v + (rng() % 2)), 7));
      }
    const int x = static_cast<int>(rng() % w), y = static_cast<int>(rng() % h);
    // Copied before either fill, so both start from the same picture.
    TEffectsBitmap expected = b;
    ReferenceFloodFill(expected, x, y, c.Colour, c.Tolerance);
    b.FloodFill(x, y, c.Colour, c.Tolerance);
    ASSERT_TRUE(SamePixels(b, expected)) << c.Name << " round " << round;
  }
}

// The two fills that are not black use colours the pictures themselves contain, so painted pixels
// can look like unvisited ones.
INSTANTIATE_TEST_SUITE_P(
    Cases, FloodFillOracle,
    ::testing::Values(FillCase{"exact", 0, RGBColor(0, 0, 0)},
                      FillCase{"tolerance1", 1, RGBColor(0, 0, 0)},
                      FillCase{"tolerance4", 4, RGBColor(0, 0, 0)},
                      // the fill colour itself lies within the tolerance of the seed
                      FillCase{"fillMatches", 5, RGBColor(104, 104, 7)},
                      FillCase{"fillIsSeedLike", 4, RGBColor(100, 100, 7)},
                      FillCase{"negative", -3, RGBColor(0, 0, 0)}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.Name); });

TEST(FloodFill, ToleranceIsMeasuredFromTheSeedNotTheNeighbour) {
  // Neighbours differ by 1, so measuring from the neighbour would fill the whole row. Measured
  // from the seed's 0, the fill stops after x = 10.
  TEffectsBitmap b(30, 1);
  for (int x = 0; x < 30; ++x)
    b.SetPixel(x, 0, RGBColor(static_cast<std::uint8_t>(x), 0, 0));
  b.FloodFill(0, 0, clWhite, 10);
  for (int x = 0; x < 30; ++x)
    EXPECT_EQ(b.Pixel(x, 0) == clWhite, x <= 10) << x;
}

TEST(FloodFill, SeedColourAsFillColour) {
  TEffectsBitmap b = Filled(4, 4, RGBColor(10, 10, 10));
  b.SetPixel(3, 3, RGBColor(13, 10, 10));
  b.SetPixel(0, 3, RGBColor(50, 10, 10));
  const TEffectsBitmap before = b;
  // With tolerance 0 or less, filling with the seed's own colour changes nothing.
  b.FloodFill(1, 1, RGBColor(10, 10, 10), 0);
  EXPECT_TRUE(SamePixels(b, before));
  b.FloodFill(1, 1, RGBColor(10, 10, 10), -1);
  EXPECT_TRUE(SamePixels(b, before));
  // (3, 3) is off by 3 and is repainted, while (0, 3) is off by 40 and keeps its colour.
  b.FloodFill(1, 1, RGBColor(10, 10, 10), 5);  // still walks: (3, 3) becomes exactly the colour
  EXPECT_EQ(b.Pixel(3, 3), RGBColor(10, 10, 10));
  EXPECT_EQ(b.Pixel(0, 3), RGBColor(50, 10, 10));
}

TEST(FloodFill, DiagonalsAreNotConnected) {
  TEffectsBitmap b(6, 6);
  // On this chessboard the black seed (2, 2) has white on all four sides and black only at its
  // corners, so just one pixel may change.
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x)
      b.SetPixel(x, y, (x + y) % 2 ? clWhite : clBlack);
  for (int tolerance : {0, 3}) {
    TEffectsBitmap c = b;
    c.FloodFill(2, 2, RGBColor(9, 9, 9), tolerance);
    int changed = 0;
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 6; ++x)
        changed += c.Pixel(x, y) == RGBColor(9, 9, 9);
    EXPECT_EQ(changed, 1) << tolerance;
    EXPECT_EQ(c.Pixel(2, 2), RGBColor(9, 9, 9));
  }
}

TEST(FloodFill, NegativeToleranceFillsTheSeedAlone) {
  // The neighbours have exactly the seed's colour and still do not match.
  TEffectsBitmap b = Filled(3, 3, clBlack);
  b.FloodFill(1, 1, clWhite, -5);
  EXPECT_EQ(b.Pixel(1, 1), clWhite);
  EXPECT_EQ(b.Pixel(0, 1), clBlack);
}

TEST(FloodFill, FillsAWholeLargePictureAndAMaze) {
  TEffectsBitmap big = Filled(2000, 1500, clBlack);
  // Starts in one corner and checks the opposite one, three million pixels in all, far too many
  // for one recursive call per pixel.
  big.FloodFill(1999, 0, clWhite, 0);
  EXPECT_EQ(big.Pixel(0, 1499), clWhite);
  // A serpentine of one-pixel corridors: every row joined to the next at alternate ends.
  TEffectsBitmap maze = Filled(301, 301, clWhite);
  // Odd rows are walls with one gap, at x = 300 for y = 1, at x = 0 for y = 3, and so on. The last
  // corridor, y = 300, is reached only through all the others.
  for (int y = 1; y < 301; y += 2)
    for (int x = 0; x < 301; ++x)
      if (x != ((y / 2) % 2 ? 0 : 300)) maze.SetPixel(x, y, clBlack);
  TEffectsBitmap expected = maze;
  ReferenceFloodFill(expected, 0, 0, RGBColor(0, 0, 200), 2);
  maze.FloodFill(0, 0, RGBColor(0, 0, 200), 2);
  EXPECT_TRUE(SamePixels(maze, expected));
  EXPECT_EQ(maze.Pixel(150, 300), RGBColor(0, 0, 200));
}

TEST(FloodFill, ASeedOutsideThePictureFailsWithTheFillsMessage) {
  TEffectsBitmap b = Filled(3, 3, clBlack);
  ProgressLog log;
  log.Attach(b);
  // One seed just past each of the four sides.
  for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {3, 0}, {0, 3}}) {
    // Caught by hand because the message is compared too, not only the type.
    try {
      b.FloodFill(x, y, clWhite, 0);
      ADD_FAILURE() << "no failure for " << x << "," << y;
    } catch (const EXBitmapError& e) {
      EXPECT_EQ(std::string(e.what()), "FloodFill Error. GetItem - Invalid Index");
    }
  }
  TEffectsBitmap empty;
  EXPECT_THROW(empty.FloodFill(0, 0, clWhite, 3), EXBitmapError);
  // The failed fills must have left the picture as it was.
  EXPECT_TRUE(SamePixels(b, Filled(3, 3, clBlack)));
  // A fill that succeeds, so the event check below covers more than the failures.
  b.FloodFill(1, 1, clWhite, 3);
  EXPECT_EQ(log.Begins + log.Steps + log.Ends, 0);  // the fill raises no progress events
}

}  // namespace
