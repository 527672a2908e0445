// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/Transforms.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/Parallel.h"
#include "imaging/RowReverse.h"
#include "imaging/SimdLevel.h"
#include "tests/support/PictureHelpers.h"
#include "tests/support/ScopedThreadCount.h"
#include "tests/support/TestNames.h"

using namespace vl;

namespace {

using vltest::RandomPicture;
using vltest::SamePixels;

// A picture written as rows of colours.
TEffectsBitmap Picture(const std::vector<std::vector<TColor>>& rows) {
  // The width comes from the first row, so the other rows must be at least as long. An empty list
  // gives a 0 x 0 picture.
  TEffectsBitmap b(rows.empty() ? 0 : static_cast<int>(rows[0].size()),
                   static_cast<int>(rows.size()));
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x)
      b.SetPixel(x, y, rows[y][x]);
  return b;
}

// Records the progress events of a picture, and checks they come from the test's thread.
struct TEventLog {
  // A run of steps is kept as one "steps" entry, so the list shows the order of events while Steps
  // holds their number.
  std::vector<std::string> Events;
  int Steps = 0;
  // Stays -1 until a begin event arrives, which tells "no begin" from a begin with count 0.
  int BeginCount = -1;
  bool OffThread = false;
  // Taken when the log is constructed, so the log must be made on the thread that later runs the
  // operation.
  std::thread::id Caller = std::this_thread::get_id();

  // The handlers keep a pointer to this log, so it must stay in place and outlive the operations
  // on the picture.
  void Attach(TEffectsBitmap& b) {
    b.OnProgressBegin = [this](TEffectsBitmap*, int count) {
      Check();
      BeginCount = count;
      Events.push_back("begin " + std::to_string(count));
    };
    b.OnProgressStep = [this](TEffectsBitmap*) {
      Check();
      // A step after "end", or between two begins, opens a new entry and makes ExpectComplete fail
      // on the order.
      if (Events.empty() || Events.back() != "steps") Events.push_back("steps");
      ++Steps;
    };
    b.OnProgressEnd = [this](TEffectsBitmap*) {
      Check();
      Events.push_back("end");
    };
  }
  void Check() {
    if (std::this_thread::get_id() != Caller) OffThread = true;
  }
  // Begin(count), count steps, End, in that order, all on the caller's thread.
  void ExpectComplete(int count) const {
    EXPECT_FALSE(OffThread);
    EXPECT_EQ(BeginCount, count);
    EXPECT_EQ(Steps, count);
    std::vector<std::string> expected{"begin " + std::to_string(count)};
    // With a count of 0 the expected sequence is begin and end alone.
    if (count > 0) expected.push_back("steps");
    expected.push_back("end");
    EXPECT_EQ(Events, expected);
  }
};

// Restores the default thread count however a test ends.

constexpr TColor kA = RGBColor(1, 2, 3);
constexpr TColor kB = RGBColor(4, 5, 6);
constexpr TColor kC = RGBColor(7, 8, 9);
constexpr TColor kD = RGBColor(10, 11, 12);
constexpr TColor kE = RGBColor(13, 14, 15);
constexpr TColor kF = RGBColor(16, 17, 18);
// Its channels lie far outside the 1 to 18 used by kA to kF, so a filled pixel cannot be taken for
// a picture pixel.
constexpr TColor kBg = RGBColor(200, 100, 50);

}  // namespace

// ---- Flip and mirror ------------------------------------------------------------------------

TEST(Transforms, MirrorAndFlipOfAHandWrittenPicture) {
  TEffectsBitmap m = Picture({{kA, kB, kC}, {kD, kE, kF}});
  m.Mirror();
  EXPECT_TRUE(SamePixels(m, Picture({{kC, kB, kA}, {kF, kE, kD}})));

  TEffectsBitmap f = Picture({{kA, kB}, {kC, kD}, {kE, kF}});
  f.Flip();  // odd height: the middle row stays
  EXPECT_TRUE(SamePixels(f, Picture({{kE, kF}, {kC, kD}, {kA, kB}})));
}

// The row kernels work in chunks of several pixels from both ends: every width up to a few
// chunks against pixel-by-pixel reversal, in place and into a new picture, with the padding
// bytes between the rows left as they were.
TEST(Transforms, MirrorAndHalfTurnOfEveryRowWidthMatchPixelByPixelReversal) {
  for (int w = 1; w <= 140; ++w) {
    TEffectsBitmap b(w, 3);
    std::uint32_t seed = static_cast<std::uint32_t>(w);
    // Filling the raw buffer reaches the padding too, which SetPixel would leave alone.
    for (std::size_t i = 0; i < b.ByteSize(); ++i) {
      seed = seed * 1664525u + 1013904223u;
      // The top byte is used because the low bits of such a generator repeat after short periods.
      b.Bits()[i] = static_cast<std::uint8_t>(seed >> 24);
    }
    const TEffectsBitmap original = b;
    TEffectsBitmap mirrored(w, 3);
    TEffectsBitmap halfTurned(w, 3);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < w; ++x) {
        // In a row of 5, pixel 0 goes to 4 and pixel 2 stays. The half turn also moves row 0 to
        // row 2, so rows 0 and 2 trade places and row 1 is reversed in itself.
        mirrored.SetPixel(w - 1 - x, y, original.Pixel(x, y));
        halfTurned.SetPixel(w - 1 - x, 2 - y, original.Pixel(x, y));
      }
    // Pixels take the first 3 * w bytes of a row, and the bytes from there to the stride are
    // padding. A kernel that writes whole vectors could spill into them.
    const auto samePadding = [&](const TXBitmap& p) {
      for (int y = 0; y < 3; ++y)
        for (std::size_t i = 3 * static_cast<std::size_t>(w); i < p.Stride(); ++i)
          if (p.ScanLine(y)[i] != original.ScanLine(y)[i]) return false;
      return true;
    };
    b.Mirror();
    EXPECT_TRUE(SamePixels(b, mirrored)) << "width " << w;
    EXPECT_TRUE(samePadding(b)) << "width " << w;
    // Starts empty, so MirrorPicture has to give it its size. Its padding is not compared, as just
    // the pixels are expected to match.
    TXBitmap target;
    MirrorPicture(original, target);
    EXPECT_TRUE(SamePixels(target, mirrored)) << "width " << w;

    b = original;
    b.Rotate(180, kBg);
    EXPECT_TRUE(SamePixels(b, halfTurned)) << "width " << w;
    EXPECT_TRUE(samePadding(b)) << "width " << w;
    // The target still holds the mirrored picture, so rows that the half turn failed to write
    // would show up as differences.
    RotatePicture(original, target, 180, kBg);
    EXPECT_TRUE(SamePixels(target, halfTurned)) << "width " << w;
  }
}

// The row kernels of each SIMD level against pixel-by-pixel reversal: every width up to a few
// of the widest blocks (so that every kernel leaves every kind of middle to the next), rows at
// every offset from a vector boundary, and the bytes around the row untouched.
class RowReverserLevels : public ::testing::TestWithParam<TSimdLevel> {
 protected:
  // Running instructions the processor lacks would end the whole test program. A skip in SetUp
  // keeps the test body from running.
  void SetUp() override {
    if (!CpuRunsSimdLevel(GetParam()))
      GTEST_SKIP() << "this processor does not run the " << SimdLevelName(GetParam())
                   << " kernels, so they are not checked here";
  }
};

TEST_P(RowReverserLevels, ReverseEveryRowWidthLikeThePixelByPixelReversal) {
  const TRowReverser reverser(GetParam());
  // Room on both sides of the row for one 64-byte vector. Whole buffers are compared below, so a
  // write outside the row shows up as a changed guard byte.
  constexpr int kGuard = 64;
  // Takes the row by value and swaps whole pixels from both ends, keeping the channel order within
  // a pixel. With an odd width the middle pixel is not touched.
  const auto reversed = [](std::vector<std::uint8_t> row, int offset, int w) {
    for (int x = 0; x < w / 2; ++x)
      for (int c = 0; c < 3; ++c)
        std::swap(row[offset + 3 * x + c], row[offset + 3 * (w - 1 - x) + c]);
    return row;
  };
  // One seed runs through all the rows, so a and b differ from one another and from width to
  // width.
  std::uint32_t seed = 1;
  const auto randomRow = [&](std::size_t n) {
    std::vector<std::uint8_t> row(n);
    for (auto& v : row) {
      seed = seed * 1664525u + 1013904223u;
      v = static_cast<std::uint8_t>(seed >> 24);
    }
    return row;
  };
  for (int w = 1; w <= 520; ++w) {
    // The offset runs through 64 to 127 as the width grows, so the row starts at each of the 64
    // positions relative to a vector boundary, wherever the buffer itself begins.
    const int offset = kGuard + w % 64;
    const std::size_t n = static_cast<std::size_t>(offset + 3 * w + kGuard);
    const std::vector<std::uint8_t> a = randomRow(n);
    const std::vector<std::uint8_t> b = randomRow(n);

    std::vector<std::uint8_t> inPlace = a;
    reverser.MirrorInPlace(inPlace.data() + offset, w);
    ASSERT_EQ(inPlace, reversed(a, offset, w)) << "width " << w;

    // The target starts with the bytes of b, so the expected result is b with just the 3 * w row
    // bytes replaced by the reversed row of a.
    std::vector<std::uint8_t> into = b;
    reverser.MirrorInto(into.data() + offset, a.data() + offset, w);
    std::vector<std::uint8_t> expectedInto = b;
    // The temporary vector lives until the end of the full statement, so its iterator stays valid
    // during the copy.
    std::copy_n(reversed(a, offset, w).begin() + offset, 3 * w, expectedInto.begin() + offset);
    ASSERT_EQ(into, expectedInto) << "width " << w;

    std::vector<std::uint8_t> rowA = a;
    std::vector<std::uint8_t> rowB = b;
    // Each row receives the other one reversed, which is what a half turn does to the rows y and h
    // - 1 - y. Both inputs are needed after the first write, so a kernel must load a pair of
    // blocks before storing.
    reverser.SwapRowsReversed(rowA.data() + offset, rowB.data() + offset, w);
    std::vector<std::uint8_t> expectedA = a;
    std::vector<std::uint8_t> expectedB = b;
    std::copy_n(reversed(b, offset, w).begin() + offset, 3 * w, expectedA.begin() + offset);
    std::copy_n(reversed(a, offset, w).begin() + offset, 3 * w, expectedB.begin() + offset);
    ASSERT_EQ(rowA, expectedA) << "width " << w;
    ASSERT_EQ(rowB, expectedB) << "width " << w;
  }
}

// The level names become test names and so may hold just letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Levels, RowReverserLevels,
                         ::testing::Values(TSimdLevel::Scalar, TSimdLevel::Avx2,
                                           TSimdLevel::Avx512),
                         [](const auto& level) { return SimdLevelName(level.param); });

class TransformsSized : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P(TransformsSized, TwiceMirroredOrFlippedIsTheIdentity) {
  const auto [w, h] = GetParam();
  const TEffectsBitmap original = RandomPicture(w, h, 1);
  TEffectsBitmap b = original;
  b.Mirror();
  // With a single column, or with no pixels, the mirrored picture equals the original, so a change
  // can be demanded just for wider pictures. The flip below has the same limit for single rows.
  if (w > 1 && h > 0) {
    EXPECT_FALSE(SamePixels(b, original));
  }
  b.Mirror();
  EXPECT_TRUE(SamePixels(b, original));
  b.Flip();
  if (h > 1 && w > 0) {
    EXPECT_FALSE(SamePixels(b, original));
  }
  b.Flip();
  EXPECT_TRUE(SamePixels(b, original));
}

TEST_P(TransformsSized, FourQuarterTurnsAreTheIdentity) {
  const auto [w, h] = GetParam();
  const TEffectsBitmap original = RandomPicture(w, h, 1);
  TEffectsBitmap b = original;
  // Each turn swaps width and height, so a 5 x 4 picture passes through 4 x 5 and back twice.
  for (int i = 0; i < 4; ++i)
    b.Rotate(90, kBg);
  EXPECT_TRUE(SamePixels(b, original));
  // The picture equals the original again at this point, so each of the following pairs is tested
  // on its own.
  b.Rotate(90, kBg);
  b.Rotate(270, kBg);
  EXPECT_TRUE(SamePixels(b, original));
  b.Rotate(180, kBg);
  b.Rotate(180, kBg);
  EXPECT_TRUE(SamePixels(b, original));
  // Half turn = two quarter turns = flip and mirror.
  TEffectsBitmap half = original;
  half.Rotate(180, kBg);
  TEffectsBitmap quarters = original;
  quarters.Rotate(90, kBg);
  quarters.Rotate(90, kBg);
  TEffectsBitmap flipMirror = original;
  flipMirror.Flip();
  flipMirror.Mirror();
  EXPECT_TRUE(SamePixels(half, quarters));
  EXPECT_TRUE(SamePixels(half, flipMirror));
}

TEST_P(TransformsSized, DiagonalReflectionsUndoThemselvesAndTogetherMakeAHalfTurn) {
  const auto [w, h] = GetParam();
  const TEffectsBitmap original = RandomPicture(w, h, 1);
  TEffectsBitmap target;
  for (const TTransposition move : {TTransposition::MainDiagonal, TTransposition::AntiDiagonal}) {
    TransposePicture(original, target, move);
    EXPECT_EQ(target.Width(), h);
    EXPECT_EQ(target.Height(), w);
    // Source and target are the same picture here, so the new size must not be applied before the
    // old pixels have been read or saved.
    TransposePicture(target, target, move);
    EXPECT_TRUE(SamePixels(target, original));
  }
  TEffectsBitmap both = original;
  // In a 5 x 4 picture pixel (0, 0) stays at (0, 0) under the first reflection, which gives 4 x 5.
  // The second sends it to (4, 3) of a 5 x 4 picture, where the half turn puts it as well.
  TransposePicture(both, both, TTransposition::MainDiagonal);
  TransposePicture(both, both, TTransposition::AntiDiagonal);
  TEffectsBitmap half = original;
  half.Rotate(180, kBg);
  EXPECT_TRUE(SamePixels(both, half));
}

// The sizes cover a single pixel, a single row and column, odd and even sides in both shapes, and
// pictures with no columns or no rows.
INSTANTIATE_TEST_SUITE_P(Sizes, TransformsSized,
                         ::testing::Values(std::pair{1, 1}, std::pair{2, 1}, std::pair{1, 3},
                                           std::pair{5, 4}, std::pair{7, 3}, std::pair{4, 7},
                                           std::pair{0, 3}, std::pair{3, 0}),
                         [](const auto& caseInfo) {
                           return vltest::CaseName(caseInfo.param.first, "x",
                                                   caseInfo.param.second);
                         });

TEST(Transforms, FlipAndMirrorCountRowsAndPairs) {
  TEffectsBitmap b = RandomPicture(4, 5, 1);
  TEventLog mirror;
  mirror.Attach(b);
  b.Mirror();
  mirror.ExpectComplete(5);
  // Attaching the second log replaces the handlers of the first, so the flip adds nothing to the
  // mirror's record.
  TEventLog flip;
  flip.Attach(b);
  b.Flip();
  // A flip counts swapped row pairs: 5 rows make 2 pairs, and the middle row is not a step.
  flip.ExpectComplete(2);
}

// ---- Rotate ---------------------------------------------------------------------------------

TEST(Transforms, QuarterTurnsOfAThreeByTwoPicture) {
  const TEffectsBitmap original = Picture({{kA, kB, kC}, {kD, kE, kF}});
  TEffectsBitmap cw = original;
  cw.Rotate(90, kBg);  // the top-left pixel moves to the top-right
  EXPECT_TRUE(SamePixels(cw, Picture({{kD, kA}, {kE, kB}, {kF, kC}})));
  TEffectsBitmap ccw = original;
  ccw.Rotate(270, kBg);  // the top-left pixel moves to the bottom-left
  EXPECT_TRUE(SamePixels(ccw, Picture({{kC, kF}, {kB, kE}, {kA, kD}})));
  TEffectsBitmap half = original;
  half.Rotate(180, kBg);
  EXPECT_TRUE(SamePixels(half, Picture({{kF, kE, kD}, {kC, kB, kA}})));
}

TEST(Transforms, TranspositionsOfAThreeByTwoPicture) {
  const TEffectsBitmap original = Picture({{kA, kB, kC}, {kD, kE, kF}});
  const auto moved = [&](TTransposition move) {
    TEffectsBitmap b = original;
    int begun = -1, steps = 0, ended = 0;
    // The picture is both source and target. The step count is 2 for all four moves: it follows
    // the 2 source rows, not the 3 rows of the result.
    TransposePicture(b, b, move, {[&](int n) { begun = n; }, [&] { ++steps; }, [&] { ++ended; }});
    EXPECT_EQ(begun, 2);
    EXPECT_EQ(steps, 2);
    EXPECT_EQ(ended, 1);
    return b;
  };
  EXPECT_TRUE(
      SamePixels(moved(TTransposition::MainDiagonal), Picture({{kA, kD}, {kB, kE}, {kC, kF}})));
  EXPECT_TRUE(
      SamePixels(moved(TTransposition::AntiDiagonal), Picture({{kF, kC}, {kE, kB}, {kD, kA}})));
  // The last two moves give the same pictures as Rotate by 90 and by 270 degrees in the test
  // above.
  EXPECT_TRUE(
      SamePixels(moved(TTransposition::Clockwise), Picture({{kD, kA}, {kE, kB}, {kF, kC}})));
  EXPECT_TRUE(
      SamePixels(moved(TTransposition::CounterClockwise), Picture({{kC, kF}, {kB, kE}, {kA, kD}})));
}

TEST(Transforms, HalfTurnOfOneRowReversesItWithoutASingleStep) {
  TEffectsBitmap b = Picture({{kA, kB, kC}});
  TEventLog log;
  log.Attach(b);
  b.Rotate(180, kBg);
  EXPECT_TRUE(SamePixels(b, Picture({{kC, kB, kA}})));
  // One row makes 1 / 2 = 0 pairs. It still has to be reversed, and the begin and end events still
  // come.
  log.ExpectComplete(0);
}

TEST(Transforms, AnglesOfZeroOrLessChangeNothingAndRaiseNothing) {
  const TEffectsBitmap original = RandomPicture(6, 4, 1);
  // Negative angles are not wrapped: -90 leaves the picture as it is and does not act as 270.
  for (int angle : {0, -30, -90}) {
    TEffectsBitmap b = original;
    TEventLog log;
    log.Attach(b);
    b.Rotate(angle, kBg);
    EXPECT_TRUE(SamePixels(b, original)) << angle;
    EXPECT_TRUE(log.Events.empty()) << angle;
  }
}

TEST(Transforms, FullTurnsMoreAreTheSameRotation) {
  const TEffectsBitmap original = RandomPicture(9, 5, 1);
  TEffectsBitmap a = original;
  a.Rotate(370, kBg);
  TEffectsBitmap b = original;
  b.Rotate(10, kBg);
  EXPECT_TRUE(SamePixels(a, b));
  TEffectsBitmap c = original;
  TEventLog log;
  log.Attach(c);
  // Two full turns reduce to 0 degrees, which takes the same silent way out as a plain 0.
  c.Rotate(720, kBg);
  EXPECT_TRUE(SamePixels(c, original));
  EXPECT_TRUE(log.Events.empty());
}

TEST(Transforms, FortyFiveDegreesGrowsAndFillsTheCorners) {
  TEffectsBitmap b(100, 100);
  b.FillAll(kA);
  b.Rotate(45, kBg);
  // Each side becomes round(100 * sin 45) + round(100 * cos 45) = 71 + 71 = 142.
  ASSERT_EQ(b.Width(), 142);
  ASSERT_EQ(b.Height(), 142);
  for (auto [x, y] : {std::pair{0, 0}, {141, 0}, {0, 141}, {141, 141}})
    EXPECT_EQ(b.Pixel(x, y), kBg) << x << "," << y;
  EXPECT_EQ(b.Pixel(71, 71), kA);
  EXPECT_EQ(b.Pixel(71, 1), kA);  // the top corner of the turned square
}

// The fine turn written straight from its formulas, one pixel at a time in extended precision.
TEffectsBitmap ReferenceFineTurn(const TXBitmap& src, int fine, TColor bg) {
  // The sign is reversed because the loop below goes from a target pixel back to its source pixel,
  // which needs the inverse of the clockwise turn.
  const long double a = -static_cast<long double>(fine) * std::numbers::pi_v<long double> / 180;
  // The sine and cosine are rounded to double, while the products below are formed in long double.
  // Another precision at either point could move a pixel that lies near a boundary.
  const double s = static_cast<double>(std::sin(a));
  const double c = static_cast<double>(std::cos(a));
  const int w = src.Width();
  const int h = src.Height();
  // The two terms are rounded one by one before they are added; rounding the sum could give a size
  // that is one off, as with 141.42 at 45 degrees, where 142 is wanted.
  const int nw = static_cast<int>(std::llabs(std::llrint(h * static_cast<long double>(s))) +
                                  std::llabs(std::llrint(w * static_cast<long double>(c))));
  const int nh = static_cast<int>(std::llabs(std::llrint(w * static_cast<long double>(s))) +
                                  std::llabs(std::llrint(h * static_cast<long double>(c))));
  TEffectsBitmap out(nw, nh);
  // Half sizes and offsets are whole numbers with the fraction dropped. For a 100-wide picture in
  // a 142-wide one, hw is 50 and ox is 21.
  const int hw = w / 2, hh = h / 2, ox = (nw - w) / 2, oy = (nh - h) / 2;
  for (int y = nh - 1; y >= 0; --y) {
    // Coordinates are doubled and shifted by 1 to mean pixel centres without fractions: the pixel
    // just right of or below the centre line has 1, its neighbour on the other side has -1.
    const long long ys = 2LL * (y - oy - hh) + 1;
    for (int x = nw - 1; x >= 0; --x) {
      const long long xs = 2LL * (x - ox - hw) + 1;
      // The cast drops the fraction towards zero, also for negative values. Using floor here would
      // pick other source pixels left of and above the centre.
      const long long u = static_cast<long long>(static_cast<long double>(xs) * c -
                                                 static_cast<long double>(ys) * s);
      const long long v = static_cast<long long>(static_cast<long double>(xs) * s +
                                                 static_cast<long double>(ys) * c);
      // Undoes the doubling: for u = 2k + 1 the result is k + hw. For even values the division
      // again rounds towards zero.
      const long long sx = (u - 1) / 2 + hw;
      const long long sy = (v - 1) / 2 + hh;
      // Target pixels whose source falls outside the picture take the background, which fills the
      // corners.
      if (sx >= 0 && sx <= w - 1 && sy >= 0 && sy <= h - 1)
        out.SetPixel(x, y, src.Pixel(static_cast<int>(sx), static_cast<int>(sy)));
      else
        out.SetPixel(x, y, bg);
    }
  }
  return out;
}

TEST(Transforms, AnyAngleTurnMatchesItsFormulaPixelForPixel) {
  for (auto [w, h] :
       {std::pair{1, 1}, {2, 1}, {1, 5}, {7, 4}, {40, 31}, {64, 64}, {0, 3}, {3, 0}}) {
    // The seed depends on the size, so the pictures do not share their pixels.
    const TEffectsBitmap original = RandomPicture(w, h, static_cast<std::uint32_t>(w * 100 + h));
    for (int angle : {1, 30, 45, 89, 91, 135, 200, 300, 359}) {
      // The whole quarters come first and the rest is a fine turn below 90 degrees: 200 splits
      // into 180 and 20, and 91 into 90 and 1.
      const int quarter = 90 * (angle / 90);
      TEffectsBitmap expected = original;
      if (quarter > 0) expected.Rotate(quarter, kBg);
      expected = ReferenceFineTurn(expected, angle - quarter, kBg);
      TEffectsBitmap b = original;
      TEventLog log;
      log.Attach(b);
      b.Rotate(angle, kBg);
      EXPECT_TRUE(SamePixels(b, expected)) << w << "x" << h << " by " << angle;
      // The half turn counts h / 2 row pairs, the other quarter turns h rows. For 7 x 4 turned by
      // 200 degrees that is 2 steps, then one for each row of the final picture.
      const int quarterSteps = quarter == 180 ? h / 2 : quarter > 0 ? h : 0;
      // Both stages have to share one begin event that already holds the total, so the final
      // height must be known before the quarter turn starts.
      log.ExpectComplete(quarterSteps + expected.Height());
    }
  }
}

TEST(Transforms, RotateCountsQuarterSteps) {
  struct TCase {
    int Angle, Count;
  };
  // Five source rows make 5 steps for a quarter turn in either direction, and 5 / 2 = 2 pairs for
  // the half turn.
  for (const TCase& t : {TCase{90, 5}, TCase{270, 5}, TCase{180, 2}}) {
    TEffectsBitmap b = RandomPicture(3, 5, 1);
    TEventLog log;
    log.Attach(b);
    b.Rotate(t.Angle, kBg);
    log.ExpectComplete(t.Count);
  }
}

TEST(Transforms, RotationTooLargeToHoldFailsAndLeavesThePicture) {
  // 65535 x 1 turned by 45 degrees would need 46341 x 46341 pixels.
  TEffectsBitmap b = RandomPicture(kMaxPictureSide, 1, 1);
  const TEffectsBitmap original = b;
  TEventLog log;
  log.Attach(b);
  try {
    // Neither side passes 65535, so the total is what cannot be held: 46341 * 46341 is 2147488281
    // pixels, just over 2^31.
    b.Rotate(45, kBg);
    FAIL() << "no error";
  } catch (const EXBitmapError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Rotate Error. ", 0), 0u) << e.what();
  }
  EXPECT_TRUE(SamePixels(b, original));
  // The size has to be refused before the begin event, or a progress display would be left without
  // an end.
  EXPECT_TRUE(log.Events.empty());
}

TEST(Transforms, FailureInAProgressHandlerIsWrappedAndEndIsNotRaised) {
  TEffectsBitmap b = RandomPicture(20, 20, 1);
  bool ended = false;
  // A plain runtime_error, to show that an exception of a foreign type reaches the caller as
  // EXBitmapError with the operation's prefix before its text.
  b.OnProgressStep = [](TEffectsBitmap*) { throw std::runtime_error("stop"); };
  b.OnProgressEnd = [&](TEffectsBitmap*) { ended = true; };
  EXPECT_THROW(
      {
        try {
          b.Rotate(30, kBg);
        } catch (const EXBitmapError& e) {
          EXPECT_STREQ(e.what(), "Rotate Error. stop");
          // Thrown again so that the enclosing EXPECT_THROW can check the type after the text has
          // been checked here.
          throw;
        }
      },
      EXBitmapError);
  EXPECT_EQ(b.Width(), 20);  // the fine turn never replaced the picture
  // The throwing handler is still attached, so both operations fail in their progress steps and
  // must leave the 20 x 20 picture alone as well.
  EXPECT_THROW(b.Resize(5, 5), EXBitmapError);
  EXPECT_THROW(b.Resample(5, 5), EXBitmapError);
  EXPECT_FALSE(ended);
  EXPECT_EQ(b.Width(), 20);
}

// ---- Resize ---------------------------------------------------------------------------------

TEST(Transforms, ResizeToDoubleWidthRepeatsEveryColumn) {
  const TEffectsBitmap original = RandomPicture(7, 3, 1);
  TEffectsBitmap b = original;
  b.Resize(14, 3);
  ASSERT_EQ(b.Width(), 14);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 14; ++x)
      EXPECT_EQ(b.Pixel(x, y), original.Pixel(x / 2, y)) << x << "," << y;
}

TEST(Transforms, ResizeMapsEachPixelByTruncatedDivision) {
  const TEffectsBitmap original = RandomPicture(10, 7, 1);
  // These sizes shrink, reduce to one pixel, enlarge, keep the size, and change the sides in
  // opposite directions.
  for (auto [nw, nh] : {std::pair{3, 2}, {1, 1}, {23, 9}, {10, 7}, {1, 40}}) {
    TEffectsBitmap b = original;
    TEventLog log;
    log.Attach(b);
    b.Resize(nw, nh);
    log.ExpectComplete(nh);  // also at the same size
    // The ratio is rounded to double and then used as a long double divisor. Multiplying by an
    // inverse instead could land on the other side of a whole number.
    const double xr = static_cast<double>(static_cast<long double>(nw) / 10);
    const double yr = static_cast<double>(static_cast<long double>(nh) / 7);
    ASSERT_EQ(b.Width(), nw);
    ASSERT_EQ(b.Height(), nh);
    for (int y = 0; y < nh; ++y)
      for (int x = 0; x < nw; ++x) {
        // From 10 to 3 columns the ratio is 0.3, so columns 0, 1 and 2 read 0, 3 and 6, after
        // dropping the fractions of 3.33 and 6.67.
        const int sx = static_cast<int>(static_cast<long double>(x) / xr);
        const int sy = static_cast<int>(static_cast<long double>(y) / yr);
        ASSERT_EQ(b.Pixel(x, y), original.Pixel(sx, sy)) << nw << "x" << nh;
      }
  }
}

TEST(Transforms, ResizeIgnoresSizesBelowOneAndEmptyPictures) {
  const TEffectsBitmap original = RandomPicture(4, 4, 1);
  // One side below 1 is enough to have the call ignored, even when the other is valid.
  for (auto [nw, nh] : {std::pair{0, 5}, {5, 0}, {-3, 5}, {-1, -1}}) {
    TEffectsBitmap b = original;
    TEventLog log;
    log.Attach(b);
    b.Resize(nw, nh);
    EXPECT_TRUE(SamePixels(b, original));
    EXPECT_TRUE(log.Events.empty());
  }
  TEffectsBitmap empty(0, 3);
  empty.Resize(5, 5);  // no pixel to repeat
  EXPECT_EQ(empty.Width(), 0);
}

TEST(Transforms, ResizeBeyondThePictureLimitFailsWithItsPrefix) {
  TEffectsBitmap b = RandomPicture(2, 2, 1);
  try {
    b.Resize(kMaxPictureSide + 1, 1);
    FAIL() << "no error";
  } catch (const EXBitmapError& e) {
    // The rest of the message comes from the failure itself, so just the operation's prefix is
    // fixed here.
    EXPECT_EQ(std::string(e.what()).rfind("Resizing Error. ", 0), 0u) << e.what();
  }
  EXPECT_EQ(b.Width(), 2);
}

// ---- Resample -------------------------------------------------------------------------------

namespace {

// The resampler written straight from its formulas: one destination pixel at a time, every
// value single precision, every index reflected until it lies in the picture.
float RefSinc(float x) {
  // The formula would divide 0 by 0 here; its limit is 1.
  if (x == 0.0f) return 1.0f;
  const float px = std::numbers::pi_v<float> * x;
  // The sine is taken in double and cut to float before the division. The comparison is exact, so
  // the order of roundings matters.
  return static_cast<float>(std::sin(static_cast<double>(px))) / px;
}
float RefKernel(float x) {
  x = std::fabs(x);
  // The kernel is cut off at a distance of 5, where the window has fallen to 0.
  return x >= 5.0f ? 0.0f : RefSinc(x) * RefSinc(x / 5.0f);
}
int RefMirror(long long j, int n) {
  // The left edge reflects without repeating its pixel, -1 to 1, while the right edge repeats it:
  // with n = 4, 4 goes to 3 and 5 to 2. Small pictures may need several rounds: with n = 1, -1
  // goes to 1 and then to 0.
  while (j < 0 || j >= n)
    j = j < 0 ? -j : 2LL * n - 1 - j;
  return static_cast<int>(j);
}
std::vector<std::vector<std::pair<int, float>>> RefTaps(int oldSize, int newSize) {
  // With more than one pixel on both sides, the first and last pixels of the two sizes line up: 5
  // to 9 gives 8 / 4 = 2, and target 8 reads source 4. The two special cases avoid a division by
  // zero and a scale of zero.
  const float scale = oldSize == 1 ? static_cast<float>(newSize)
                      : newSize == 1
                          ? 1.0f / static_cast<float>(oldSize)
                          : static_cast<float>(newSize - 1) / static_cast<float>(oldSize - 1);
  std::vector<std::vector<std::pair<int, float>>> taps(newSize);
  for (int i = 0; i < newSize; ++i) {
    const float centre = static_cast<float>(i) / scale;
    // Shrinking widens the kernel so that no source pixel is passed over: at scale 0.5 it reaches
    // 10 source pixels to each side.
    const float support = scale >= 1.0f ? 5.0f : 5.0f / scale;
    const float f = 1.0f / scale;
    for (long long j = static_cast<long long>(std::floor(centre - support));
         j <= static_cast<long long>(std::ceil(centre + support)); ++j) {
      const float d = centre - static_cast<float>(j);
      // A kernel stretched by f covers f times as many pixels, so the weights are divided by f to
      // keep their sum near 1.
      const float w = scale >= 1.0f ? RefKernel(d) : RefKernel(d / f) / f;
      // Zero weights are dropped, but taps reflected onto the same pixel stay separate. Merging
      // them would change the order of the float additions and so the last bits of the sum.
      if (w != 0.0f) taps[i].push_back({RefMirror(j, oldSize), w});
    }
  }
  return taps;
}
std::uint8_t RefByte(float v) {
  // The kernel has negative lobes, so sums can go beyond 0 to 255 next to sharp edges. They are
  // clamped before the cast, which is undefined for values out of range.
  if (v > 255.0f) return 255;
  if (v < 0.0f) return 0;
  // In the default rounding mode a half goes to the even neighbour, so 2.5 becomes 2 and 3.5
  // becomes 4.
  return static_cast<std::uint8_t>(std::nearbyint(v));
}
TEffectsBitmap ReferenceResample(const TXBitmap& src, int nw, int nh) {
  const auto cols = RefTaps(src.Width(), nw);
  const auto rows = RefTaps(src.Height(), nh);
  // The horizontal pass fills a picture of the new width and the old height. It holds bytes, so
  // values are rounded and clamped between the passes, and keeping floats would change the result.
  std::vector<std::uint8_t> work(3 * static_cast<std::size_t>(nw) * src.Height());
  for (int y = 0; y < src.Height(); ++y)
    for (int x = 0; x < nw; ++x)
      for (int ch = 0; ch < 3; ++ch) {
        float sum = 0.0f;
        for (auto [p, w] : cols[x])
          sum = sum + w * static_cast<float>(src.ScanLine(y)[3 * p + ch]);
        work[(static_cast<std::size_t>(y) * nw + x) * 3 + ch] = RefByte(sum);
      }
  TEffectsBitmap out(nw, nh);
  for (int x = 0; x < nw; ++x)
    for (int y = 0; y < nh; ++y)
      for (int ch = 0; ch < 3; ++ch) {
        float sum = 0.0f;
        for (auto [p, w] : rows[y])
          sum = sum + w * static_cast<float>(work[(static_cast<std::size_t>(p) * nw + x) * 3 + ch]);
        out.ScanLine(y)[3 * x + ch] = RefByte(sum);
      }
  return out;
}

struct TResampleCase {
  int W, H, NewW, NewH;
};

}  // namespace

class ResampleCases : public ::testing::TestWithParam<TResampleCase> {};

TEST_P(ResampleCases, MatchesTheFormulaAndCountsEverySteps) {
  const TResampleCase t = GetParam();
  const TEffectsBitmap original =
      RandomPicture(t.W, t.H, static_cast<std::uint32_t>(t.NewW + 7 * t.NewH));
  TEffectsBitmap b = original;
  TEventLog log;
  log.Attach(b);
  b.Resample(t.NewW, t.NewH);
  EXPECT_TRUE(SamePixels(b, ReferenceResample(original, t.NewW, t.NewH)));
  // From 10 x 3 to 4 x 7 that makes 2 * 4 + 7 + 3 = 18 steps. The width counts twice, and the old
  // height counts too.
  log.ExpectComplete(2 * t.NewW + t.NewH + t.H);
}

// Sides of one pixel take the special scales, and 300 to 3 gives a kernel hundreds of pixels wide
// that reflects at both edges.
INSTANTIATE_TEST_SUITE_P(Sizes, ResampleCases,
                         ::testing::Values(TResampleCase{1, 1, 3, 3}, TResampleCase{1, 1, 1, 4},
                                           TResampleCase{2, 1, 7, 1}, TResampleCase{2, 1, 1, 1},
                                           TResampleCase{1, 6, 5, 2}, TResampleCase{6, 1, 1, 9},
                                           TResampleCase{5, 5, 1, 1}, TResampleCase{10, 3, 4, 7},
                                           TResampleCase{3, 3, 20, 20},
                                           TResampleCase{40, 30, 13, 11},
                                           TResampleCase{17, 9, 61, 50},
                                           TResampleCase{300, 2, 3, 2}),
                         [](const auto& caseInfo) {
                           const auto& c = caseInfo.param;
                           return vltest::CaseName(c.W, "x", c.H, "To", c.NewW, "x", c.NewH);
                         });

TEST(Transforms, ResampleToTheSameSizeDoesNothing) {
  const TEffectsBitmap original = RandomPicture(5, 4, 1);
  TEffectsBitmap b = original;
  TEventLog log;
  log.Attach(b);
  b.Resample(5, 4);
  EXPECT_TRUE(SamePixels(b, original));
  EXPECT_TRUE(log.Events.empty());
}

TEST(Transforms, OnePixelWideSourceToWidthFiveUsesScaleFive) {
  EXPECT_EQ(ResampleScale(1, 5), 5.0f);
  const TCListList lists = ResampleContributors(1, 5);
  ASSERT_EQ(lists.size(), 5u);
  // Centres 0, 0.2, ... 0.8; every tap lands on the one source column.
  for (const TCList& list : lists) {
    // For centre 0 the taps -4 to 4 remain, which makes 9. Other centres have up to 10.
    EXPECT_GE(list.Count(), 9);  // taps at distance 5 weigh 0
    for (const TContributor& c : list.Items)
      EXPECT_EQ(c.Pixel, 0);
  }
  TEffectsBitmap b(1, 2);
  b.FillAll(RGBColor(100, 150, 200));
  b.Resample(5, 2);
  // All taps read the same pixel and their weights add up to nearly 1, so rounding brings back the
  // exact colour.
  for (int x = 0; x < 5; ++x)
    EXPECT_EQ(b.Pixel(x, 0), RGBColor(100, 150, 200)) << x;
}

TEST(Transforms, ContributorsStayInsideThePictureForEverySmallSize) {
  for (int oldSize = 1; oldSize <= 12; ++oldSize)
    for (int newSize = 1; newSize <= 30; ++newSize) {
      const TCListList lists = ResampleContributors(oldSize, newSize);
      ASSERT_EQ(lists.size(), static_cast<std::size_t>(newSize));
      for (const TCList& list : lists) {
        ASSERT_GT(list.Count(), 0);
        float sum = 0;
        for (const TContributor& c : list.Items) {
          ASSERT_GE(c.Pixel, 0);
          ASSERT_LT(c.Pixel, oldSize) << oldSize << " -> " << newSize;
          sum += c.Weight;
        }
        // The weights are used as the kernel gives them, so the sum is near 1 and not exact. The
        // loop includes pictures much smaller than the kernel, where an index needs several
        // reflections.
        EXPECT_NEAR(sum, 1.0f, 0.05f) << oldSize << " -> " << newSize;
      }
    }
}

TEST(Transforms, NoSourcePixelsGiveEmptyLists) {
  const TCListList lists = ResampleContributors(0, 3);
  // There is still one list for each target pixel, so callers can index by target position, but
  // the lists hold no taps.
  ASSERT_EQ(lists.size(), 3u);
  EXPECT_EQ(lists[2].Count(), 0);
}

TEST(Transforms, KernelIsLanczosFive) {
  EXPECT_EQ(LanczosKernel(0.0f), 1.0f);
  EXPECT_EQ(LanczosKernel(5.0f), 0.0f);
  EXPECT_EQ(LanczosKernel(-7.5f), 0.0f);
  // The factors are sinc(0.5) = 2 / pi and the window sinc(0.5 / 5) = sinc(0.1).
  EXPECT_NEAR(LanczosKernel(0.5f), 0.63662f * 0.98363f, 1e-4);
  EXPECT_EQ(LanczosKernel(-1.25f), LanczosKernel(1.25f));
}

TEST(Transforms, ResampleKeepsAFlatPictureFlat) {
  TEffectsBitmap b(30, 20);
  b.FillAll(RGBColor(90, 120, 240));
  b.Resample(71, 9);
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) {
      const TColor c = b.Pixel(x, y);
      // The weight sums differ a little from 1, which may move a channel by one level.
      EXPECT_NEAR(RedOf(c), 90, 1);
      EXPECT_NEAR(GreenOf(c), 120, 1);
      EXPECT_NEAR(BlueOf(c), 240, 1);
    }
}

TEST(Transforms, HugeEnlargementOfATinyPicture) {
  TEffectsBitmap b = Picture({{kA, kF}});
  // The scale is 19999 / 1, so target column 0 reads exactly source 0 and column 19999 exactly
  // source 1. The end columns can therefore be compared with the two colours.
  b.Resample(20000, 3);
  ASSERT_EQ(b.Width(), 20000);
  ASSERT_EQ(b.Height(), 3);
  EXPECT_NEAR(RedOf(b.Pixel(0, 1)), RedOf(kA), 1);
  EXPECT_NEAR(RedOf(b.Pixel(19999, 1)), RedOf(kF), 1);
  TEffectsBitmap one = Picture({{kB}});
  // A one-pixel side takes the scale 30000 directly, so even the last row's centre stays below 1.
  one.Resample(1, 30000);
  EXPECT_EQ(one.Pixel(0, 29999), kB);
}

TEST(Transforms, ResampleRejectsNegativeSizesBeforeAnyProgress) {
  const TEffectsBitmap original = RandomPicture(4, 4, 1);
  // The third size is positive but one over the side limit, and it has to fail in the same way.
  for (auto [nw, nh] : {std::pair{-1, 4}, {4, -2}, {kMaxPictureSide + 1, 4}}) {
    TEffectsBitmap b = original;
    TEventLog log;
    log.Attach(b);
    try {
      b.Resample(nw, nh);
      FAIL() << "no error";
    } catch (const EXBitmapError& e) {
      EXPECT_EQ(std::string(e.what()).rfind("Resampling Error. ", 0), 0u) << e.what();
    }
    EXPECT_TRUE(SamePixels(b, original));
    EXPECT_TRUE(log.Events.empty());
  }
}

TEST(Transforms, ResampleWorkPictureBeyondTheLimitFails) {
  // The final 65535 x 1 picture is fine, but the horizontal pass would need 65535 x 65535.
  TEffectsBitmap b = RandomPicture(1, kMaxPictureSide, 1);
  TEventLog log;
  log.Attach(b);
  EXPECT_THROW(b.Resample(kMaxPictureSide, 1), EXBitmapError);
  // The working size is checked before the begin event, so a failed call raises no events at all.
  EXPECT_TRUE(log.Events.empty());
  EXPECT_EQ(b.Width(), 1);
}

TEST(Transforms, ResampleToZeroGivesAnEmptyPicture) {
  TEffectsBitmap b = RandomPicture(4, 3, 1);
  TEventLog log;
  log.Attach(b);
  b.Resample(0, 5);
  EXPECT_EQ(b.Width(), 0);
  EXPECT_EQ(b.Height(), 5);
  // The count follows the usual formula, 2 * 0 + 5 + 3 = 8, so a width of zero still goes through
  // the whole begin, step and end sequence.
  log.ExpectComplete(5 + 3);
  TEffectsBitmap empty(0, 4);
  empty.Resample(3, 3);  // nothing to sample
  EXPECT_EQ(empty.Width(), 0);
}

// ---- Enlarge canvas -------------------------------------------------------------------------

TEST(Transforms, EnlargeCanvasCentredOrAtTheTopLeft) {
  const TEffectsBitmap original = RandomPicture(3, 3, 1);
  TEffectsBitmap c = original;
  TEventLog log;
  log.Attach(c);
  // The offset is (6 - 3) / 2 = 1 with the fraction dropped, so the spare third column and row lie
  // at the right and the bottom.
  c.EnlargeCanvas(6, 6, kBg, TCanvasPlacement::Centred);
  log.ExpectComplete(2);
  TEffectsBitmap t = original;
  t.EnlargeCanvas(6, 5, kBg, TCanvasPlacement::TopLeft);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) {
      const bool inCentred = x >= 1 && x < 4 && y >= 1 && y < 4;
      EXPECT_EQ(c.Pixel(x, y), inCentred ? original.Pixel(x - 1, y - 1) : kBg);
      // The second canvas has just 5 rows, so the shared loop must not read row 5 from it.
      if (y < 5) {
        const bool inTopLeft = x < 3 && y < 3;
        EXPECT_EQ(t.Pixel(x, y), inTopLeft ? original.Pixel(x, y) : kBg);
      }
    }
}

TEST(Transforms, EnlargeCanvasToTheSameSizeDoesNothing) {
  TEffectsBitmap b = RandomPicture(3, 2, 1);
  TEventLog log;
  log.Attach(b);
  b.EnlargeCanvas(3, 2, kBg, TCanvasPlacement::Centred);
  // An unchanged size is noticed before the begin event, so no handler hears of the call.
  EXPECT_TRUE(log.Events.empty());
}

TEST(Transforms, SmallerCanvasClipsThePicture) {
  const TEffectsBitmap original = RandomPicture(5, 5, 1);
  TEffectsBitmap b = original;
  // Both offsets are negative: (3 - 5) / 2 is -1, and (2 - 5) / 2 is also -1 because division
  // drops the fraction towards zero.
  b.EnlargeCanvas(3, 2, kBg, TCanvasPlacement::Centred);  // placed at (-1, -1)
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x)
      EXPECT_EQ(b.Pixel(x, y), original.Pixel(x + 1, y + 1));
  b.EnlargeCanvas(0, 4, kBg, TCanvasPlacement::Centred);
  EXPECT_EQ(b.Width(), 0);
  EXPECT_EQ(b.Height(), 4);
}

TEST(Transforms, EnlargeCanvasFailureEndsTheProgressAndPassesUnwrapped) {
  TEffectsBitmap b = RandomPicture(3, 3, 1);
  TEventLog log;
  log.Attach(b);
  try {
    b.EnlargeCanvas(-4, 5, kBg, TCanvasPlacement::TopLeft);
    FAIL() << "no error";
  } catch (const EXBitmapError& e) {
    // The text arrives without an operation prefix, unlike the errors of Rotate, Resize and
    // Resample.
    EXPECT_STREQ(e.what(), "Invalid picture size.");
  }
  // The end event comes although no step was made, so a progress display is closed. In Rotate,
  // Resize and Resample a failure raises no end.
  EXPECT_EQ(log.Events, (std::vector<std::string>{"begin 2", "end"}));
  EXPECT_EQ(b.Width(), 3);
}

// ---- Two pictures, threads, load options ----------------------------------------------------

TEST(Transforms, SeparateSourceAndTargetLeaveTheSourceAlone) {
  const TEffectsBitmap source = RandomPicture(9, 6, 1);
  const TEffectsBitmap copy = source;
  // Passes one picture as both source and target, which is how an operation that overwrites its
  // input too early would be caught.
  auto inPlace = [&](auto op) {
    TEffectsBitmap b = source;
    op(b, b);
    return b;
  };
  auto twoPictures = [&](auto op) {
    // Starts with a size of its own, so the operation has to replace both the size and the pixels
    // of the target.
    TEffectsBitmap target(2, 2);
    op(source, target);
    EXPECT_TRUE(SamePixels(source, copy));
    return target;
  };
  auto check = [&](auto op) { EXPECT_TRUE(SamePixels(inPlace(op), twoPictures(op))); };
  check([](const TXBitmap& s, TXBitmap& t) { FlipPicture(s, t); });
  check([](const TXBitmap& s, TXBitmap& t) { MirrorPicture(s, t); });
  // -5 turns nothing, yet the source must still be copied into a separate target. 210 combines a
  // half turn with a fine turn.
  for (int angle : {-5, 30, 90, 180, 210, 270})
    check([angle](const TXBitmap& s, TXBitmap& t) { RotatePicture(s, t, angle, kBg); });
  check([](const TXBitmap& s, TXBitmap& t) { ResizePicture(s, t, 4, 13); });
  check([](const TXBitmap& s, TXBitmap& t) { ResamplePicture(s, t, 4, 13); });
  check([](const TXBitmap& s, TXBitmap& t) {
    EnlargePictureCanvas(s, t, 12, 7, kBg, TCanvasPlacement::Centred);
  });
}

TEST(Transforms, PicturesKeepTheirLoadOptions) {
  TEffectsBitmap b = RandomPicture(4, 3, 1);
  auto options = std::make_unique<TGifLoadOptions>();
  // Set to a value the last check can recognise, so options that were merely recreated with their
  // defaults would not pass.
  options->Transparent = true;
  b.SetLoadOptions(std::move(options));
  b.Rotate(30, kBg);
  b.Resample(7, 7);
  b.Resize(3, 3);
  b.EnlargeCanvas(5, 5, kBg, TCanvasPlacement::TopLeft);
  b.Flip();
  // The cast gives null if the options were lost or replaced by another kind.
  const auto* kept = dynamic_cast<const TGifLoadOptions*>(b.LoadOptions());
  ASSERT_NE(kept, nullptr);
  EXPECT_TRUE(kept->Transparent);
}

TEST(Transforms, OneThreadAndManyThreadsGiveTheSamePictures) {
  // Large enough for many chunks and several rounds of work.
  const TEffectsBitmap original = RandomPicture(613, 407, 1);
  using TOp = void (*)(TEffectsBitmap&);
  // Lambdas without captures convert to plain function pointers, so the list needs no wrapper. A
  // failure names the operation by its index here.
  const std::vector<TOp> ops = {
      [](TEffectsBitmap& b) { b.Flip(); },
      [](TEffectsBitmap& b) { b.Mirror(); },
      [](TEffectsBitmap& b) { b.Rotate(90, kBg); },
      [](TEffectsBitmap& b) { b.Rotate(180, kBg); },
      [](TEffectsBitmap& b) { b.Rotate(270, kBg); },
      [](TEffectsBitmap& b) { TransposePicture(b, b, TTransposition::MainDiagonal); },
      [](TEffectsBitmap& b) { TransposePicture(b, b, TTransposition::AntiDiagonal); },
      [](TEffectsBitmap& b) { b.Rotate(33, kBg); },
      [](TEffectsBitmap& b) { b.Rotate(127, kBg); },
      [](TEffectsBitmap& b) { b.Resize(1500, 999); },
      [](TEffectsBitmap& b) { b.Resample(250, 170); },
      [](TEffectsBitmap& b) { b.Resample(1400, 900); },
      [](TEffectsBitmap& b) { b.EnlargeCanvas(900, 800, kBg, TCanvasPlacement::Centred); },
  };
  for (std::size_t i = 0; i < ops.size(); ++i) {
    TEffectsBitmap one = original;
    TEffectsBitmap many = original;
    TEventLog oneLog;
    TEventLog manyLog;
    oneLog.Attach(one);
    manyLog.Attach(many);
    {
      // The count holds for this block and is put back at its end, also when the operation throws.
      vltest::TScopedThreadCount threads(1);
      ops[i](one);
    }
    {
      vltest::TScopedThreadCount threads(8);
      ops[i](many);
    }
    EXPECT_TRUE(SamePixels(one, many)) << "operation " << i;
    // The event list folds runs of steps, so the number of steps is compared separately. The
    // worker threads must leave the handlers to the calling thread, which the last check confirms.
    EXPECT_EQ(oneLog.Events, manyLog.Events) << "operation " << i;
    EXPECT_EQ(oneLog.Steps, manyLog.Steps) << "operation " << i;
    EXPECT_FALSE(manyLog.OffThread) << "operation " << i;
  }
}
