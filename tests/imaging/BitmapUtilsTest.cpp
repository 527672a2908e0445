// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/BitmapUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <string>

#include "imaging/Parallel.h"
#include "tests/support/PictureHelpers.h"
#include "tests/support/ScopedThreadCount.h"
#include "tests/support/TestNames.h"

using namespace vl;

namespace {

using vltest::Filled;
using vltest::MessageOf;
using vltest::RandomPicture;
using vltest::SamePixels;

// --- TPixelPosList

TEST(PixelPosList, WorksAsAStackOfPackedPositions) {
  TPixelPosList list;
  list.Add(3, 7);
  list.Add(5, 9);
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.LastX(), 5);
  EXPECT_EQ(list.LastY(), 9);
  EXPECT_EQ(list.X(0), 3);
  EXPECT_EQ(list.Y(0), 7);
  list.DeleteLast();
  EXPECT_EQ(list.LastX(), 3);
  list.DeleteLast();
  const std::string empty = "Can not get last item - the list is empty";
  // Both reads and the removal share one message, so a caller can't tell from the text which of
  // the three calls hit the empty list.
  EXPECT_EQ(MessageOf<EPixelPosListException>([&] { list.LastY(); }), empty);
  EXPECT_EQ(MessageOf<EPixelPosListException>([&] { list.LastX(); }), empty);
  EXPECT_EQ(MessageOf<EPixelPosListException>([&] { list.DeleteLast(); }), empty);
  // The rejected DeleteLast must not have taken the count below zero.
  EXPECT_EQ(list.Count(), 0);
}

TEST(PixelPosList, IndexesAndPositionsOutsideTheirRangeFail) {
  TPixelPosList list;
  list.Add(65535, 0);
  list.Add(0, 65535);
  EXPECT_EQ(list.X(0), 65535);  // the full 16 bits, no sign
  EXPECT_EQ(list.Y(1), 65535);
  // With two entries the valid indexes are 0 and 1, so -1 and 2 are the nearest bad ones on either
  // side.
  for (int index : {-1, 2, 1000}) {
    EXPECT_EQ(MessageOf<EPixelPosListException>([&] { list.X(index); }), "Invalid Index");
    EXPECT_EQ(MessageOf<EPixelPosListException>([&] { list.Y(index); }), "Invalid Index");
  }
  // Copies of the bindings: clang 14 cannot capture structured bindings in a lambda.
  for (const auto& [px, py] : {std::pair{-1, 0}, {0, -1}, {65536, 0}, {0, 65536}}) {
    const int x = px, y = py;
    // Each pair breaks one bound by exactly one while the other coordinate is a valid 0, so x and
    // y are shown to be checked separately.
    EXPECT_EQ(MessageOf<EPixelPosListException>([&] { list.Add(x, y); }), "Invalid Position");
  }
  // The four rejected positions added nothing; the two entries from the start of the test are
  // still the only ones.
  EXPECT_EQ(list.Count(), 2);
  list.Clear();
  EXPECT_TRUE(list.Empty());
}

// --- colour tests

struct ToleranceCase {
  // Largest channel difference that still counts as a match; a negative value matches nothing, not
  // even two equal colours.
  int Tolerance;
  TPixelTriple A, B;
  bool Within;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the same
// namespace as the struct. The int{} conversions print the channels as numbers, where a byte type
// would come out as characters.
void PrintTo(const ToleranceCase& c, std::ostream* os) {
  *os << "tolerance " << c.Tolerance << " (" << int{c.A.Red} << "," << int{c.A.Green} << ","
      << int{c.A.Blue} << ") vs (" << int{c.B.Red} << "," << int{c.B.Green} << "," << int{c.B.Blue}
      << ")";
}

class ColoursWithinToleranceTest : public ::testing::TestWithParam<ToleranceCase> {};

TEST_P(ColoursWithinToleranceTest, LargestChannelDifferenceDecides) {
  const auto& c = GetParam();
  EXPECT_EQ(ColoursWithinTolerance(c.Tolerance, c.A, c.B), c.Within);
  // Swapping the colours must not change the answer, which catches a difference taken without its
  // absolute value.
  EXPECT_EQ(ColoursWithinTolerance(c.Tolerance, c.B, c.A), c.Within);
}

// At tolerance 10, the channels 90 and 110 are both exactly 10 away from 100 and pass, while 111
// and 89 are 11 away and fail, one in each direction. Only one channel is out of range in those
// failing cases, so a sum or mean over the channels would not do.
INSTANTIATE_TEST_SUITE_P(
    Cases, ColoursWithinToleranceTest,
    ::testing::Values(ToleranceCase{10, {100, 100, 100}, {100, 90, 110}, true},
                      ToleranceCase{10, {100, 100, 100}, {100, 100, 111}, false},
                      ToleranceCase{10, {100, 100, 100}, {89, 100, 100}, false},
                      ToleranceCase{0, {1, 2, 3}, {1, 2, 3}, true},
                      ToleranceCase{0, {1, 2, 3}, {1, 2, 4}, false},
                      ToleranceCase{-1, {1, 2, 3}, {1, 2, 3}, false},
                      ToleranceCase{255, {0, 0, 0}, {255, 255, 255}, true}),
    vltest::TPrintedCase());

TEST(BitmapUtils, TriplesAndEmptiness) {
  // The triple is initialised in the order blue, green, red, so red 1, green 2, blue 3 becomes {3,
  // 2, 1}. The brace lists in the tolerance cases above follow the same order.
  EXPECT_EQ(ColourToTriple(RGBColor(1, 2, 3)), (TPixelTriple{3, 2, 1}));
  EXPECT_TRUE(TriplesEqual({1, 2, 3}, {1, 2, 3}));
  EXPECT_FALSE(TriplesEqual({1, 2, 3}, {1, 2, 4}));
  EXPECT_TRUE(IsBitmapEmpty(nullptr));
  // A height of 5 does not help when there are no columns: either dimension being zero leaves no
  // pixel.
  const TXBitmap noColumns(0, 5), onePixel(1, 1);
  EXPECT_TRUE(IsBitmapEmpty(&noColumns));
  EXPECT_FALSE(IsBitmapEmpty(&onePixel));
}

// --- FindUnusedColour

TEST(FindUnusedColour, SkipsUsedValuesInOrderAndHonoursTheMask) {
  // Starts at a value the search can't return here, so the checks below prove that the call wrote
  // its result.
  TColor c = -1;
  TXBitmap black = Filled(4, 3, clBlack);
  ASSERT_TRUE(FindUnusedColour(black, nullptr, c));
  EXPECT_EQ(c, 1);  // red 1

  // Value 0 is used by just two pixels here, so masking them one after the other shows when 0
  // becomes free. The test relies on SetSize leaving the items false.
  TXBitmap b = Filled(4, 3, RGBColor(9, 9, 9));
  b.SetPixel(1, 1, clBlack);
  b.SetPixel(2, 2, clBlack);
  TBool2DArray mask;
  mask.SetSize(4, 3);
  mask.SetItem(1, 1, true);
  EXPECT_TRUE(FindUnusedColour(b, nullptr, c));
  EXPECT_EQ(c, 1);
  EXPECT_TRUE(FindUnusedColour(b, &mask, c));
  EXPECT_EQ(c, 1);  // (2, 2) is still black
  mask.SetItem(2, 2, true);
  EXPECT_TRUE(FindUnusedColour(b, &mask, c));
  EXPECT_EQ(c, 0);

  // Values 0 .. 299 present: 300 (red 44, green 1) is the first one absent.
  TXBitmap ramp(300, 1);
  // The loop counter serves directly as a colour value: red is the low byte and green the next, so
  // 299 is red 43, green 1.
  for (int v = 0; v < 300; ++v)
    ramp.SetPixel(v, 0, v);
  EXPECT_TRUE(FindUnusedColour(ramp, nullptr, c));
  EXPECT_EQ(c, 300);
  // Overwriting the only pixel of value 0 makes 0 the first gap, and 300 is now used. The search
  // must return the lowest free value, not one past the highest used.
  ramp.SetPixel(0, 0, 300);
  EXPECT_TRUE(FindUnusedColour(ramp, nullptr, c));
  EXPECT_EQ(c, 0);
}

TEST(FindUnusedColour, ASmallMaskReportsFailureWithoutThrowing) {
  TXBitmap b = Filled(4, 3, clWhite);
  TBool2DArray mask;
  TColor c = 12345;
  // Against the 4 x 3 picture, 3 x 3 lacks a column, 4 x 2 lacks a row and 0 x 0 lacks everything,
  // so each dimension is checked by itself.
  for (auto [w, h] : {std::pair{3, 3}, {4, 2}, {0, 0}}) {
    mask.SetSize(w, h);
    EXPECT_FALSE(FindUnusedColour(b, &mask, c)) << w << "x" << h;
  }
  EXPECT_EQ(c, 12345);  // untouched on failure
  // The mask is still 0 x 0 from the last round of the loop, yet it is big enough for a picture
  // without pixels.
  TXBitmap empty;
  EXPECT_TRUE(FindUnusedColour(empty, &mask, c));  // nothing scanned, nothing read
  EXPECT_EQ(c, 0);
}

struct RectCase {
  TRect Rect;
  bool Found;
  // Compared only when Found is true; the failing cases hold a placeholder 0 here.
  TColor Colour;
};

void PrintTo(const RectCase& c, std::ostream* os) {
  *os << "rect (" << c.Rect.Left << "," << c.Rect.Top << "," << c.Rect.Right << "," << c.Rect.Bottom
      << ")";
}

class FindUnusedColourInRectTest : public ::testing::TestWithParam<RectCase> {};

TEST_P(FindUnusedColourInRectTest, SearchesTheClampedInclusiveRectangle) {
  // 10 x 10 of colour value 5, with black only inside columns 2 .. 3, rows 2 .. 3.
  TXBitmap b = Filled(10, 10, 5);
  // Black has value 0, the first candidate of the search. A rectangle that touches this 2 x 2
  // patch therefore yields 1, and one that misses it yields 0, which reveals exactly which pixels
  // were scanned.
  for (int y = 2; y <= 3; ++y)
    for (int x = 2; x <= 3; ++x)
      b.SetPixel(x, y, clBlack);
  TColor c = -1;
  EXPECT_EQ(FindUnusedColourInRect(b, GetParam().Rect, c), GetParam().Found);
  if (GetParam().Found) {
    EXPECT_EQ(c, GetParam().Colour);
  }
}

// The first two rectangles hold no black, so their failure comes from their shape alone: equal
// left and right, or equal top and bottom, is refused. {3, 3, 9, 9} meets black only at (3, 3),
// and {-5, -5, 1, 1} shrinks to columns and rows 0 .. 1, just short of the patch.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindUnusedColourInRectTest,
    ::testing::Values(RectCase{{4, 4, 4, 10}, false, 0},    // one pixel wide
                      RectCase{{0, 7, 9, 7}, false, 0},     // one pixel high
                      RectCase{{4, 4, 9, 9}, true, 0},      // no black there
                      RectCase{{3, 3, 9, 9}, true, 1},      // right and bottom inclusive
                      RectCase{{9, 9, 3, 3}, true, 1},      // normalised first
                      RectCase{{-5, -5, 1, 1}, true, 0},    // clamped at the top-left
                      RectCase{{5, 5, 50, 50}, true, 0},    // clamped at the bottom-right
                      RectCase{{20, 20, 30, 30}, false, 0}  // wholly outside
                      ),
    vltest::TPrintedCase());

// --- DrawMaskedBitmap and FillMasked

TEST(DrawMaskedBitmap, ClipsToTheTargetOnEverySide) {
  TXBitmap source(4, 2);
  // Red encodes the origin of each pixel: 10 .. 13 for row 0 and 20 .. 23 for row 1, so a target
  // pixel tells which source pixel it received.
  for (int x = 0; x < 4; ++x) {
    source.SetPixel(x, 0, RGBColor(static_cast<std::uint8_t>(10 + x), 0, 0));
    source.SetPixel(x, 1, RGBColor(static_cast<std::uint8_t>(20 + x), 0, 0));
  }
  TXBitmap target = Filled(3, 3, clWhite);
  // At x = -2 the source columns 2 and 3 land in target columns 0 and 1. Column 2 and row 2 of the
  // target lie beyond the source and stay white.
  DrawMaskedBitmap(&source, &target, -2, 0, nullptr);
  EXPECT_EQ(target.Pixel(0, 0), RGBColor(12, 0, 0));
  EXPECT_EQ(target.Pixel(1, 0), RGBColor(13, 0, 0));
  EXPECT_EQ(target.Pixel(2, 0), clWhite);
  EXPECT_EQ(target.Pixel(0, 1), RGBColor(22, 0, 0));
  EXPECT_EQ(target.Pixel(0, 2), clWhite);

  target = Filled(3, 3, clWhite);
  DrawMaskedBitmap(&source, &target, 1, 2, nullptr);  // cut at the right and bottom edges
  EXPECT_EQ(target.Pixel(0, 2), clWhite);
  EXPECT_EQ(target.Pixel(1, 2), RGBColor(10, 0, 0));
  EXPECT_EQ(target.Pixel(2, 2), RGBColor(11, 0, 0));
  EXPECT_EQ(target.Pixel(1, 1), clWhite);

  const TXBitmap before = target;
  // The first four offsets are the nearest ones without overlap: 3 is the target's width and
  // height, -4 and -2 are the source's negated width and height. In the last pair, y plus the
  // source height of 2 no longer fits an int, so clipping must cope with that sum.
  for (auto [x, y] : {std::pair{3, 0}, {0, 3}, {-4, 0}, {0, -2}, {-2147483647, 2147483647}})
    DrawMaskedBitmap(&source, &target, x, y, nullptr);
  EXPECT_TRUE(SamePixels(target, before));
}

TEST(DrawMaskedBitmap, MaskItemsInSourceCoordinatesAreTransparent) {
  TXBitmap source = Filled(3, 2, clBlack);
  TBool2DArray mask;
  mask.SetSize(3, 2);
  mask.SetItem(1, 0, true);
  TXBitmap target = Filled(4, 4, clWhite);
  // The offset (1, 1) moves source (1, 0) to target (2, 1). If the mask were read in target
  // coordinates, the transparent spot would turn up elsewhere.
  DrawMaskedBitmap(&source, &target, 1, 1, &mask);
  EXPECT_EQ(target.Pixel(1, 1), clBlack);
  EXPECT_EQ(target.Pixel(2, 1), clWhite);  // source (1, 0) is masked
  EXPECT_EQ(target.Pixel(3, 1), clBlack);
  EXPECT_EQ(target.Pixel(2, 2), clBlack);
}

TEST(DrawMaskedBitmap, BadArgumentsFailBeforeAnyPixelChanges) {
  TXBitmap source = Filled(3, 3, clBlack);
  TXBitmap target = Filled(3, 3, clWhite);
  const std::string invalid = "DrawMaskedBitmap Error - Invalid bitmap/s";
  EXPECT_EQ(
      MessageOf<std::runtime_error>([&] { DrawMaskedBitmap(nullptr, &target, 0, 0, nullptr); }),
      invalid);
  EXPECT_EQ(
      MessageOf<std::runtime_error>([&] { DrawMaskedBitmap(&source, nullptr, 0, 0, nullptr); }),
      invalid);
  // A mask without row 2 can't cover a 3 x 3 source drawn at the origin. The size has to be
  // checked up front, since rows 0 and 1 would otherwise be painted before the failure.
  TBool2DArray small;
  small.SetSize(3, 2);
  EXPECT_EQ(MessageOf<EBool2DArrayError>([&] { DrawMaskedBitmap(&source, &target, 0, 0, &small); }),
            "GetItem - Invalid Index");
  EXPECT_TRUE(SamePixels(target, Filled(3, 3, clWhite)));
  // Only the drawn part has to be covered: drawn at y = 1, rows 0 .. 1 of source are used.
  DrawMaskedBitmap(&source, &target, 0, 1, &small);
  // Row 0 of the target lies above the drawing. Source row 2 would land on target row 3, which is
  // clipped away, so the missing mask row is not needed.
  EXPECT_EQ(target.Pixel(0, 0), clWhite);
  EXPECT_EQ(target.Pixel(0, 2), clBlack);
}

TEST(DrawMaskedBitmap, DrawingAPictureIntoItselfReadsTheOriginal) {
  TXBitmap b(4, 1);
  for (int x = 0; x < 4; ++x)
    b.SetPixel(x, 0, x + 1);
  // A plain left-to-right copy would read pixels it had just written and smear the first value
  // into 1, 1, 1, 1. The expected 1, 1, 2, 3 needs the source values from before the call.
  DrawMaskedBitmap(&b, &b, 1, 0, nullptr);
  EXPECT_EQ(b.Pixel(0, 0), 1);
  EXPECT_EQ(b.Pixel(1, 0), 1);
  EXPECT_EQ(b.Pixel(2, 0), 2);
  EXPECT_EQ(b.Pixel(3, 0), 3);
}

TEST(FillMasked, PaintsTheMarkedPixelsOnly) {
  TXBitmap b = Filled(3, 2, clWhite);
  TBool2DArray mask;
  mask.SetSize(3, 2);
  mask.SetItem(2, 1, true);
  FillMasked(&b, &mask, RGBColor(1, 2, 3));
  EXPECT_EQ(b.Pixel(2, 1), RGBColor(1, 2, 3));
  EXPECT_EQ(b.Pixel(1, 1), clWhite);
  FillMasked(nullptr, &mask, clBlack);
  // Without a mask nothing is painted, in contrast to DrawMaskedBitmap, where no mask means that
  // every pixel is drawn.
  FillMasked(&b, nullptr, clBlack);
  EXPECT_EQ(b.Pixel(0, 0), clWhite);

  // Two columns can't cover a picture three wide. All items are true, so filling before checking
  // would already have changed (0, 0).
  mask.SetSize(2, 2);
  mask.Fill(true);
  EXPECT_EQ(MessageOf<EBool2DArrayError>([&] { FillMasked(&b, &mask, clBlack); }),
            "GetItem - Invalid Index");
  EXPECT_EQ(b.Pixel(0, 0), clWhite);  // nothing changed before the failure
}

TEST(ReplaceColourInBitmap, ReplacesWithinTheTolerance) {
  TXBitmap b(4, 1);
  b.SetPixel(0, 0, RGBColor(100, 100, 100));
  // Channel differences of 10, 10 and 0 sit on the limit and match; the next pixel's red is 11
  // away and doesn't.
  b.SetPixel(1, 0, RGBColor(110, 90, 100));
  b.SetPixel(2, 0, RGBColor(111, 100, 100));
  // Bits above the three colour channels must not keep the pixel from matching.
  b.SetPixel(3, 0, RGBColor(100, 100, 100) | 0x7F000000);
  ReplaceColourInBitmap(b, RGBColor(100, 100, 100), RGBColor(1, 2, 3), 10);
  EXPECT_EQ(b.Pixel(0, 0), RGBColor(1, 2, 3));
  EXPECT_EQ(b.Pixel(1, 0), RGBColor(1, 2, 3));
  EXPECT_EQ(b.Pixel(2, 0), RGBColor(111, 100, 100));
  EXPECT_EQ(b.Pixel(3, 0), RGBColor(1, 2, 3));
  ReplaceColourInBitmap(b, RGBColor(1, 2, 3), clWhite, -1);  // never matches
  EXPECT_EQ(b.Pixel(0, 0), RGBColor(1, 2, 3));
}

// --- area-average reduction

TEST(AreaAverageBins, FiveToTwoAndTheGeneralShape) {
  std::vector<int> first, last;
  // Both vectors hold inclusive source indexes, one entry per target pixel. The ratio 2.5 ends the
  // first bin at 1 and the last bin takes the rest, 2 .. 4. Later calls reuse the vectors, so each
  // call has to replace their old contents and size.
  AreaAverageBins(5, 2, first, last);
  EXPECT_EQ(first, (std::vector<int>{0, 2}));
  EXPECT_EQ(last, (std::vector<int>{1, 4}));
  AreaAverageBins(10, 3, first, last);  // ratio 3.33...: ends 2, 5, then the rest
  EXPECT_EQ(first, (std::vector<int>{0, 3, 6}));
  EXPECT_EQ(last, (std::vector<int>{2, 5, 9}));

  // Every reduction: bins are contiguous, non-empty, inside the source and cover it.
  for (int s = 1; s <= 260; ++s)
    for (int n = 1; n <= s; ++n) {
      AreaAverageBins(s, n, first, last);
      ASSERT_EQ(first[0], 0);
      ASSERT_EQ(last[n - 1], s - 1);
      for (int i = 0; i < n; ++i) {
        ASSERT_LE(first[i], last[i]) << s << "->" << n;
        if (i > 0) {
          // Together with the fixed start at 0 and end at s - 1, this puts each source index in
          // exactly one bin, so no pixel is lost or counted twice.
          ASSERT_EQ(first[i], last[i - 1] + 1) << s << "->" << n;
        }
      }
    }
  // Growing picks single source indices inside the source.
  AreaAverageBins(2, 5, first, last);
  // Target index i takes source index i * 2 div 5: 0, 0, 0, 1, 1. First and last agree because
  // each bin is a single index.
  EXPECT_EQ(first, (std::vector<int>{0, 0, 0, 1, 1}));
  EXPECT_EQ(last, first);
}

// Independent oracle: each target pixel averaged straight from its block.
TXBitmap NaiveAverage(const TXBitmap& s, int w, int h, const TBool2DArray* mask, TColor bg,
                      TBool2DArray* out) {
  // The bin borders come from the same AreaAverageBins as in the tests above, so this oracle
  // checks the averaging, not the choice of blocks.
  std::vector<int> cf, cl, rf, rl;
  AreaAverageBins(s.Width(), w, cf, cl);
  AreaAverageBins(s.Height(), h, rf, rl);
  TXBitmap t(w, h);
  if (out) out->SetSize(w, h);
  for (int ty = 0; ty < h; ++ty)
    for (int tx = 0; tx < w; ++tx) {
      std::uint64_t sum[3] = {0, 0, 0}, n = 0;
      for (int y = rf[ty]; y <= rl[ty]; ++y)
        for (int x = cf[tx]; x <= cl[tx]; ++x) {
          if (mask && mask->GetItem(x, y)) continue;
          for (int c = 0; c < 3; ++c)
            sum[c] += s.ScanLine(y)[x * 3 + c];
          ++n;
        }
      // The bins of a non-empty source are never empty, so a count of zero means that the mask hid
      // the whole block. A caller that passes a mask must therefore pass out too, because it is
      // written here.
      if (n == 0) {
        t.SetPixel(tx, ty, bg);
        out->SetItem(tx, ty, true);
        continue;
      }
      // Integer division drops the fraction, and the tested code must do the same, since the
      // pictures are compared for equality. The bytes of a scan line are averaged channel by
      // channel, so their order within the pixel doesn't matter.
      for (int c = 0; c < 3; ++c)
        t.ScanLine(ty)[tx * 3 + c] = static_cast<std::uint8_t>(sum[c] / n);
    }
  return t;
}

TEST(AreaAverageResize, TruncatedMeanOfEachBlock) {
  TXBitmap s(5, 1);
  // Chosen so that truncating differs from rounding: the first block's mean is 10.5, which must
  // give 10 and not 11.
  const std::uint8_t reds[5] = {10, 11, 100, 101, 103};
  for (int x = 0; x < 5; ++x)
    s.SetPixel(x, 0, RGBColor(reds[x], 0, 255));
  TXBitmap t;
  AreaAverageResize(s, t, 2, 1);
  ASSERT_EQ(t.Width(), 2);
  EXPECT_EQ(t.Pixel(0, 0), RGBColor(10, 0, 255));   // (10 + 11) div 2
  EXPECT_EQ(t.Pixel(1, 0), RGBColor(101, 0, 255));  // 304 div 3
}

TEST(AreaAverageResize, MatchesTheBlockOracleOnManySizes) {
  // The sizes include reducing only the width (100 x 80 to 33 x 80), only the height (7 x 300 to 7
  // x 11), and a whole picture to one pixel.
  for (auto [sw, sh, w, h] : {std::array{5, 3, 2, 1},
                              {37, 23, 5, 7},
                              {100, 80, 33, 80},
                              {64, 64, 1, 1},
                              {7, 300, 7, 11},
                              {1, 1, 1, 1}}) {
    const TXBitmap s = RandomPicture(sw, sh, static_cast<unsigned>(sw * 1000 + sh));
    // The target starts with another size and content, so the call has to resize it and leave none
    // of the white behind.
    TXBitmap t = Filled(3, 3, clWhite);
    AreaAverageResize(s, t, w, h);
    EXPECT_TRUE(SamePixels(t, NaiveAverage(s, w, h, nullptr, 0, nullptr)))
        << sw << "x" << sh << " -> " << w << "x" << h;
  }
}

TEST(AreaAverageResize, SameSizeCopiesAndSourceMayBeTheTarget) {
  const TXBitmap s = RandomPicture(9, 6, 1);
  TXBitmap t;
  AreaAverageResize(s, t, 9, 6);
  EXPECT_TRUE(SamePixels(s, t));
  // Resizing the target first would destroy the source here. The untouched s remains as input for
  // the oracle.
  TXBitmap self = s;
  AreaAverageResize(self, self, 4, 3);
  EXPECT_TRUE(SamePixels(self, NaiveAverage(s, 4, 3, nullptr, 0, nullptr)));
}

TEST(AreaAverageResize, MalformedSizesNeverReadOutsideTheSource) {
  const TXBitmap s = RandomPicture(4, 3, 2);
  TXBitmap t = Filled(2, 2, clWhite);
  EXPECT_THROW(AreaAverageResize(s, t, -1, 2), EXBitmapError);
  EXPECT_THROW(AreaAverageResize(s, t, 2, -1), EXBitmapError);
  EXPECT_TRUE(SamePixels(t, Filled(2, 2, clWhite)));  // unchanged after the failure
  // A zero dimension is accepted, unlike a negative one, and the other dimension is kept.
  AreaAverageResize(s, t, 0, 2);
  EXPECT_EQ(t.Width(), 0);
  EXPECT_EQ(t.Height(), 2);
  // Growing is outside the reduction's purpose; it repeats the nearest source pixel.
  AreaAverageResize(s, t, 8, 3);
  // Growing from 4 to 8 columns maps target column 7 to source column 7 * 4 div 8 = 3, the last
  // one.
  ASSERT_EQ(t.Width(), 8);
  EXPECT_EQ(t.Pixel(7, 2), s.Pixel(3, 2));
  EXPECT_EQ(t.Pixel(0, 0), s.Pixel(0, 0));
  // An empty source gives a black target of the new size.
  TXBitmap empty;
  AreaAverageResize(empty, t, 2, 2);
  EXPECT_TRUE(SamePixels(t, Filled(2, 2, clBlack)));
}

TEST(AreaAverageResize, AllThreadsGiveTheBytesOfOne) {
  const TXBitmap s = RandomPicture(3001, 2003, 3);
  TXBitmap one, many;
  {
    // The limit holds until the closing brace; the call after the block must run outside it, or
    // both results would come from one thread.
    const vltest::TScopedThreadCount oneThread(1);
    AreaAverageResize(s, one, 97, 65);
  }
  AreaAverageResize(s, many, 97, 65);
  EXPECT_TRUE(SamePixels(one, many));
  EXPECT_TRUE(SamePixels(one, NaiveAverage(s, 97, 65, nullptr, 0, nullptr)));

  TBool2DArray mask, outOne, outMany;
  mask.SetSize(s.Width(), s.Height());
  // Masks every third tile of 7 x 5 pixels along each direction. The later reduction to 1500 x
  // 1000 has blocks of 2 or 3 pixels a side, so some blocks are fully masked, some partly and some
  // not at all.
  for (int y = 0; y < s.Height(); ++y)
    for (int x = 0; x < s.Width(); ++x)
      mask.Row(y)[x] = (x / 7 + y / 5) % 3 == 0;
  {
    const vltest::TScopedThreadCount oneThread(1);
    AreaAverageResizeMasked(s, one, 1500, 1000, &mask, clWhite, &outOne);
  }
  AreaAverageResizeMasked(s, many, 1500, 1000, &mask, clWhite, &outMany);
  EXPECT_TRUE(SamePixels(one, many));
  EXPECT_EQ(std::memcmp(outOne.Items(), outMany.Items(), outOne.ItemCount()), 0);
}

// The 1:n block reduction: the mean of each n x n block, the edge blocks cut by the picture.
TXBitmap NaiveBlockReduction(const TXBitmap& s, int n) {
  // Rounds up so that leftover pixels get a block of their own: width 9 with n = 4 gives 3
  // columns, the last one covering only x = 8.
  TXBitmap t((s.Width() + n - 1) / n, (s.Height() + n - 1) / n);
  for (int ty = 0; ty < t.Height(); ++ty)
    for (int tx = 0; tx < t.Width(); ++tx) {
      unsigned sum[3] = {0, 0, 0}, count = 0;
      for (int sy = ty * n; sy < std::min(ty * n + n, s.Height()); ++sy)
        for (int sx = tx * n; sx < std::min(tx * n + n, s.Width()); ++sx, ++count)
          for (int c = 0; c < 3; ++c)
            sum[c] += s.ScanLine(sy)[sx * 3 + c];
      // Divides by the pixels really visited, not by n * n. In the 9 x 7 picture with n = 4 the
      // corner block has 1 x 3 = 3 pixels.
      for (int c = 0; c < 3; ++c)
        t.ScanLine(ty)[tx * 3 + c] = static_cast<std::uint8_t>(sum[c] / count);
    }
  return t;
}

TEST(AreaAverageReduceBy, MeansOfWholeAndCutBlocks) {
  // {1, 1, 16} has a block larger than the picture, and {33, 17, 16} leaves a single column and a
  // single row over.
  for (auto [w, h, n] : {std::array{8, 8, 2}, {9, 7, 4}, {1, 1, 16}, {33, 17, 16}, {25, 3, 3}}) {
    const TXBitmap s = RandomPicture(w, h, static_cast<unsigned>(w * 100 + n));
    TXBitmap t;
    AreaAverageReduceBy(s, n, t);
    EXPECT_TRUE(SamePixels(t, NaiveBlockReduction(s, n))) << w << "x" << h << " 1:" << n;
  }
  // Whole blocks only: the same bytes as the area average to the reduced size.
  const TXBitmap s = RandomPicture(48, 36, 5);
  TXBitmap blocks, resized;
  AreaAverageReduceBy(s, 6, blocks);
  AreaAverageResize(s, resized, 8, 6);
  EXPECT_TRUE(SamePixels(blocks, resized));
}

TEST(AreaAverageReduceBy, AllThreadsGiveTheBytesOfOneAndARectCatchesUp) {
  TXBitmap s = RandomPicture(2999, 2001, 7);
  TXBitmap one, many;
  {
    const vltest::TScopedThreadCount oneThread(1);
    AreaAverageReduceBy(s, 3, one);
  }
  AreaAverageReduceBy(s, 3, many);
  EXPECT_TRUE(SamePixels(one, many));
  // Paint a stripe across block edges, then recompute only the blocks it touches.
  for (int y = 100; y < 2001; ++y)
    for (int x = 2995; x < 2999; ++x)
      s.SetPixel(x, y, RGBColor(255, 0, 0));
  // The rectangle counts in blocks, not source pixels: it starts at column 998 and row 33 and runs
  // to 1000 x 667, the size of the reduced picture. The call relies on many already holding the
  // reduction from before the stripe, because the other blocks are left as they are.
  AreaAverageReduceRect(s, 3, many, {2995 / 3, 100 / 3, 1000, 667});
  EXPECT_TRUE(SamePixels(many, NaiveBlockReduction(s, 3)));
  EXPECT_THROW(AreaAverageReduceBy(s, 0, many), EXBitmapError);
}

TEST(AreaAverageResizeMasked, CountsOnlyUnmaskedPixelsAndMarksEmptyBlocks) {
  const TXBitmap s = RandomPicture(6, 4, 4);
  TBool2DArray in;
  in.SetSize(6, 4);
  // Reducing 6 x 4 to 2 x 2 gives blocks of 3 x 2, so these six items hide block (0, 0)
  // completely. The item at (5, 3) takes only one pixel of six from block (1, 1), which must still
  // get a mean and stay unmarked.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x)
      in.SetItem(x, y, true);  // the whole top-left block
  in.SetItem(5, 3, true);
  TBool2DArray out;
  // Starts with the wrong size and all true, so a stale item would show up in the checks below.
  out.SetSize(9, 9);
  out.Fill(true);
  TXBitmap t;
  AreaAverageResizeMasked(s, t, 2, 2, &in, RGBColor(1, 2, 3), &out);
  TBool2DArray expectedOut;
  const TXBitmap expected = NaiveAverage(s, 2, 2, &in, RGBColor(1, 2, 3), &expectedOut);
  EXPECT_TRUE(SamePixels(t, expected));
  EXPECT_EQ(t.Pixel(0, 0), RGBColor(1, 2, 3));
  ASSERT_EQ(out.Width(), 2);
  ASSERT_EQ(out.Height(), 2);
  EXPECT_TRUE(out.GetItem(0, 0));
  EXPECT_FALSE(out.GetItem(1, 0));
  EXPECT_FALSE(out.GetItem(1, 1));

  // No in-mask: every pixel counts and the out-mask is all false.
  AreaAverageResizeMasked(s, t, 2, 2, nullptr, clWhite, &out);
  EXPECT_TRUE(SamePixels(t, NaiveAverage(s, 2, 2, nullptr, 0, nullptr)));
  EXPECT_FALSE(out.GetItem(0, 0));

  // The same array as in- and out-mask still reads the original in-mask.
  TBool2DArray both = in;
  // The out-mask shrinks to 2 x 2, so writing it before the 6 x 4 in-mask has been read would lose
  // the input.
  AreaAverageResizeMasked(s, t, 2, 2, &both, RGBColor(1, 2, 3), &both);
  EXPECT_TRUE(SamePixels(t, expected));
  EXPECT_TRUE(both.GetItem(0, 0));
  EXPECT_EQ(both.Width(), 2);
}

TEST(AreaAverageResizeMasked, SameSizeCopiesAndAssignsTheMask) {
  const TXBitmap s = RandomPicture(3, 2, 5);
  TBool2DArray in;
  in.SetSize(3, 2);
  in.SetItem(1, 1, true);
  TBool2DArray out;
  TXBitmap t;
  // At equal size even the masked pixel (1, 1) keeps its source colour; the background is not
  // painted, and only the mask carries the mark.
  AreaAverageResizeMasked(s, t, 3, 2, &in, clWhite, &out);
  EXPECT_TRUE(SamePixels(s, t));
  EXPECT_EQ(out.Width(), 3);
  EXPECT_TRUE(out.GetItem(1, 1));
  // Differs from a real reduction without an in-mask, where the out-mask gets the target's size
  // with all items false.
  AreaAverageResizeMasked(s, t, 3, 2, nullptr, clWhite, &out);
  EXPECT_EQ(out.Width(), 0);  // Assign of no mask empties it
}

TEST(AreaAverageResizeMasked, ASmallInMaskFailsBeforeAnythingChanges) {
  const TXBitmap s = RandomPicture(6, 4, 6);
  TBool2DArray in;
  // Row 3 of the source has no mask items. The failure must come before the target or the out-mask
  // is resized, which the 1 x 1 sizes below show.
  in.SetSize(6, 3);
  TBool2DArray out;
  out.SetSize(1, 1);
  TXBitmap t = Filled(1, 1, clWhite);
  EXPECT_EQ(MessageOf<EBool2DArrayError>(
                [&] { AreaAverageResizeMasked(s, t, 2, 2, &in, clBlack, &out); }),
            "GetItem - Invalid Index");
  EXPECT_EQ(t.Width(), 1);
  EXPECT_EQ(out.Width(), 1);
  // An empty source: every target pixel received nothing.
  TXBitmap empty;
  AreaAverageResizeMasked(empty, t, 2, 1, nullptr, RGBColor(4, 5, 6), &out);
  // With nothing to average, the background colour is used, whereas AreaAverageResize without a
  // mask turns black for an empty source.
  EXPECT_EQ(t.Pixel(1, 0), RGBColor(4, 5, 6));
  EXPECT_TRUE(out.GetItem(1, 0));
}

TEST(ShrinkInPlace, ReducesThePictureItselfAndKeepsItsLoadOptions) {
  TXBitmap b = RandomPicture(10, 8, 7);
  // Copied first because b is overwritten by the reduction, and the oracle needs the full-size
  // pixels.
  const TXBitmap original = b;
  b.SetLoadOptions(std::make_unique<TGifLoadOptions>());
  ShrinkInPlace(b, 10, 8);
  EXPECT_TRUE(SamePixels(b, original));
  ShrinkInPlace(b, 3, 2);
  EXPECT_TRUE(SamePixels(b, NaiveAverage(original, 3, 2, nullptr, 0, nullptr)));
  // The reduction may replace the pixels but must not replace the whole bitmap object's state, or
  // the options set above would be gone.
  EXPECT_NE(b.LoadOptions(), nullptr);
}

}  // namespace
