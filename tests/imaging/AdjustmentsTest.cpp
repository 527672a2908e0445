// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/Adjustments.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/Parallel.h"
#include "imaging/SimdLevel.h"
#include "imaging/XBitmap.h"
#include "tests/support/PictureHelpers.h"
#include "tests/support/ScopedThreadCount.h"
#include "tests/support/TestNames.h"

using namespace vl;

namespace {

using vltest::RandomPicture;
using vltest::SamePixels;

// Every byte value in every channel: pixel x of row y holds bytes (x + y + c * 85) mod 256, on
// a width that leaves a partial vector at the end of each row.
TEffectsBitmap AllBytesPicture(int w = 293, int h = 5) {
  // At the default width each row runs through more than 256 values of x, so each channel meets
  // all byte values in every row. Pixel (0, 0) holds the bytes 0, 85 and 170.
  TEffectsBitmap p(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c)
        p.ScanLine(y)[3 * x + c] = static_cast<std::uint8_t>(x + y + c * 85);
  return p;
}

// Applies f to every byte of `before` (with its channel: 0 blue, 1 green, 2 red) and compares.
void ExpectBytewise(const TXBitmap& before, const TXBitmap& after,
                    const std::function<int(int value, int channel)>& f) {
  // The size is taken from `before` alone, so both pictures must have the same dimensions. A
  // failed ASSERT leaves just this helper, and the calling test goes on.
  for (int y = 0; y < before.Height(); ++y)
    for (int x = 0; x < before.Width(); ++x)
      for (int c = 0; c < 3; ++c) {
        const int v = before.ScanLine(y)[3 * x + c];
        ASSERT_EQ(after.ScanLine(y)[3 * x + c], f(v, c))
            << "byte " << v << " channel " << c << " at " << x << "," << y;
      }
}

// The half is added before cutting toward zero, also for negative values, so the rounding is not
// symmetric: 50 gives 12800 / 100 = 128, while -1 gives -205 / 100 = -2. The 64-bit factor keeps
// INT_MIN and INT_MAX from overflowing.
std::int64_t Level(int p) {
  // trunc(p * 2.55 + 0.5) in exact decimal arithmetic: (255 p + 50) / 100 toward zero.
  const long long n = 255LL * p + 50;
  return n / 100;
}

// ---- progress recording

struct TEvents {
  int begins = 0;
  // Stays -1 until a begin event arrives, which tells "no event" from a begin that announced 0
  // steps.
  int count = -1;
  int steps = 0;
  int ends = 0;
  // The number of steps seen when the end event came; equal to the final step count when no step
  // follows the end.
  int stepsAtEnd = -1;
  bool otherThread = false;
};

// The callbacks keep a reference to `e`, so it must outlive every operation run on `p`. The thread
// that calls Record counts as the calling thread, and otherThread stays true once a single event
// has come from elsewhere.
void Record(TEffectsBitmap& p, TEvents& e) {
  const auto caller = std::this_thread::get_id();
  p.OnProgressBegin = [&e, caller](TEffectsBitmap*, int count) {
    ++e.begins;
    e.count = count;
    e.otherThread |= std::this_thread::get_id() != caller;
  };
  p.OnProgressStep = [&e, caller](TEffectsBitmap*) {
    ++e.steps;
    e.otherThread |= std::this_thread::get_id() != caller;
  };
  p.OnProgressEnd = [&e, caller](TEffectsBitmap*) {
    ++e.ends;
    e.stepsAtEnd = e.steps;
    e.otherThread |= std::this_thread::get_id() != caller;
  };
}

// ---- an independent blur, written straight from the formulas

struct TOracleKernel {
  // The radius in use: weights are meaningful from -r to r. The array has room for offsets -40 to
  // 40, with offset 0 at index 40, and operator[] does no range check.
  int r = 40;
  float k[81];
  float operator[](int i) const { return k[i + 40]; }
};

// Builds Gaussian weights over 81 taps, scales them to a sum of 1, drops the light outer pairs and
// scales the rest again. The tests compare these floats for exact equality, so the order of the
// sums and the casts between long double, double and float are part of the result.
TOracleKernel OracleKernel(double radius) {
  TOracleKernel o;
  auto normalise = [&o](int r) {
    double s = 0;
    for (int i = -r; i <= r; ++i)
      s = static_cast<double>(s + static_cast<long double>(o.k[i + 40]));
    for (int i = -r; i <= r; ++i)
      o.k[i + 40] = static_cast<float>(o.k[i + 40] / static_cast<long double>(s));
  };
  // An infinite radius makes t zero and all weights equal; a vanishing one sends t toward infinity
  // off the centre, where the weight becomes 0 and the centre keeps 1.
  for (int i = -40; i <= 40; ++i) {
    const double t = static_cast<double>(i / static_cast<long double>(radius));
    o.k[i + 40] = static_cast<float>(expl(-static_cast<long double>(t) * t / 2));
  }
  normalise(40);
  double tail = 0;
  // The pair that lifts the tail over the limit is dropped too, because the test comes before the
  // addition. For radius 1, offsets 40 to 4 add up to about 0.0003, offset 3 brings the tail to
  // about 0.009, and the loop ends with r = 2. At least one pair goes, so 39 is the widest result,
  // and r never falls below 1.
  while (tail < 0.00196078431372549L && o.r > 1) {
    tail = static_cast<double>(tail + 2 * static_cast<long double>(o.k[o.r + 40]));
    --o.r;
  }
  // The kept weights must sum to about 1 again, or the blur would darken the picture by the share
  // of the dropped tail.
  normalise(o.r);
  return o;
}

// One line of n pixels (bytes at p[i * step + c]) filtered from a copy, as the blur describes.
void OracleLine(std::uint8_t* p, int n, std::ptrdiff_t step, const TOracleKernel& k) {
  // The filter writes in place, so it reads from a copy; otherwise later pixels would sum
  // neighbours that are already blurred.
  std::vector<std::uint8_t> copy(static_cast<std::size_t>(n) * 3);
  for (int i = 0; i < n; ++i)
    for (int c = 0; c < 3; ++c)
      copy[3 * i + c] = p[i * step + c];
  for (int a = 0; a < n; ++a)
    for (int c = 0; c < 3; ++c) {
      double sum = 0;
      // Positions beyond either end read the end pixel again, so the kernel may be wider than the
      // line. The order of the additions matters for radii whose sums are not exact in double.
      for (int j = -k.r; j <= k.r; ++j)
        sum += static_cast<double>(k[j]) * copy[3 * std::clamp(a - j, 0, n - 1) + c];
      // The sum is cut, not rounded, and this happens in both passes.
      p[a * step + c] = static_cast<std::uint8_t>(std::clamp(std::trunc(sum), 0.0, 255.0));
    }
}

// Rows come first and columns then work on the truncated bytes. Swapping the passes, or keeping
// fractions between them, would give other values in places. A step of 3 bytes walks along a row
// and a step of one stride walks down a column.
void OracleBlur(TXBitmap& p, double radius) {
  const TOracleKernel k = OracleKernel(radius);
  for (int y = 0; y < p.Height(); ++y)
    OracleLine(p.ScanLine(y), p.Width(), 3, k);
  for (int x = 0; x < p.Width(); ++x)
    OracleLine(p.ScanLine(0) + 3 * x, p.Height(), static_cast<std::ptrdiff_t>(p.Stride()), k);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Levels, brightness and per-channel adjustment

TEST(LevelOfPercent, MatchesTheExactDecimalFormula) {
  EXPECT_EQ(LevelOfPercent(50), 128);
  EXPECT_EQ(LevelOfPercent(-1), -2);
  EXPECT_EQ(LevelOfPercent(-10), -25);
  EXPECT_EQ(LevelOfPercent(100), 255);
  EXPECT_EQ(LevelOfPercent(0), 0);
  // The extreme percentages lead to levels of about 5.5 billion in size, so the result has to be
  // wider than 32 bits.
  for (int p : {1, 2, 3, -2, -3, 33, -33, 99, -99, 1000, -1000, INT_MAX, INT_MIN})
    EXPECT_EQ(LevelOfPercent(p), Level(p)) << p;
}

struct TBrightenCase {
  int percent;
  int in;
  int out;
};

class BrightenCases : public ::testing::TestWithParam<TBrightenCase> {};

TEST_P(BrightenCases, MovesEveryByte) {
  const auto [percent, in, out] = GetParam();
  TEffectsBitmap p(70, 3);
  const auto grey = static_cast<std::uint8_t>(in);
  p.FillAll(RGBColor(grey, grey, grey));
  p.Brighten(percent);
  for (int y = 0; y < 3; ++y)
    for (int i = 0; i < 70 * 3; ++i)
      ASSERT_EQ(p.ScanLine(y)[i], out);
}

INSTANTIATE_TEST_SUITE_P(Bytes, BrightenCases,
                         ::testing::Values(TBrightenCase{50, 100, 228}, TBrightenCase{50, 200, 255},
                                           TBrightenCase{-1, 100, 98}, TBrightenCase{-1, 1, 0},
                                           TBrightenCase{-10, 30, 5}, TBrightenCase{100, 0, 255},
                                           TBrightenCase{-100, 255, 1},
                                           TBrightenCase{INT_MAX, 0, 255},
                                           TBrightenCase{INT_MIN, 255, 0}),
                         [](const auto& caseInfo) {
                           return vltest::CaseName("Percent", caseInfo.param.percent, "On",
                                                   caseInfo.param.in);
                         });

TEST(Brighten, EveryByteValueAgainstTheClampedSum) {
  // At 250 the level is 638 and at -250 it is -637, so there each byte must end at 255 or 0
  // without wrapping around.
  for (int percent : {1, -1, 7, -7, 50, -50, 99, -99, 250, -250}) {
    const TEffectsBitmap before = AllBytesPicture();
    TEffectsBitmap p = before;
    p.Brighten(percent);
    const auto b = Level(percent);
    ExpectBytewise(before, p, [b](int v, int) {
      return static_cast<int>(std::clamp<std::int64_t>(v + b, 0, 255));
    });
  }
}

TEST(AdjustRGB, MovesEachChannelByItsOwnLevel) {
  TEffectsBitmap p(1, 1);
  p.SetPixel(0, 0, RGBColor(10, 20, 30));
  // Red is 10 + 255, clamped to 255; green stays; blue is 30 - 254, clamped to 0.
  p.AdjustRGB(100, 0, -100);
  EXPECT_EQ(p.Pixel(0, 0), RGBColor(255, 20, 0));

  for (auto [r, g, b] : {std::tuple{13, -40, 77}, {-100, 100, 0}, {INT_MIN, 5, INT_MAX}}) {
    const TEffectsBitmap before = AllBytesPicture();
    TEffectsBitmap q = before;
    q.AdjustRGB(r, g, b);
    const std::int64_t levels[3] = {Level(b), Level(g), Level(r)};  // memory order B, G, R
    ExpectBytewise(before, q, [&](int v, int c) {
      // The sum is formed in 64 bits because the levels for INT_MIN and INT_MAX do not fit in an
      // int.
      return static_cast<int>(std::clamp<std::int64_t>(v + levels[c], 0, 255));
    });
  }
}

// ---------------------------------------------------------------------------------------------
// Grey scale and negative

TEST(GreyScale, AveragesTheChannelsTruncating) {
  TEffectsBitmap p(1, 1);
  p.SetPixel(0, 0, RGBColor(1, 1, 2));
  p.GreyScale();
  EXPECT_EQ(p.Pixel(0, 0), RGBColor(1, 1, 1));
  p.SetPixel(0, 0, RGBColor(255, 255, 254));
  p.GreyScale();
  EXPECT_EQ(p.Pixel(0, 0), RGBColor(254, 254, 254));

  const TEffectsBitmap before = RandomPicture(101, 7, 3);
  TEffectsBitmap q = before;
  q.GreyScale();
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 101; ++x) {
      const std::uint8_t* s = before.ScanLine(y) + 3 * x;
      const auto v = static_cast<std::uint8_t>((s[0] + s[1] + s[2]) / 3);
      ASSERT_EQ(q.Pixel(x, y), RGBColor(v, v, v)) << x << "," << y;
    }
}

TEST(Negative, InvertsEveryByteAndTwiceIsTheIdentity) {
  const TEffectsBitmap before = AllBytesPicture();
  TEffectsBitmap p = before;
  p.Negative();
  ExpectBytewise(before, p, [](int v, int) { return 255 - v; });
  p.Negative();
  EXPECT_TRUE(SamePixels(p, before));
}

// ---------------------------------------------------------------------------------------------
// Gamma

TEST(GammaCorrect, TableFollowsTheFormulaInExtendedPrecision) {
  for (double gamma : {0.01, 0.25, 0.5, 0.8, 1.5, 2.0, 2.2, 3.3, 4.99}) {
    const auto table = MakeGammaTable(gamma);
    // Entry 0 is checked apart, since the formula would take the logarithm of 0.
    EXPECT_EQ(table[0], 0);
    for (int i = 1; i < 256; ++i) {
      const long double v = 255.0L * expl(logl(i / 255.0L) / gamma);
      ASSERT_EQ(table[i], static_cast<int>(nearbyintl(v))) << "gamma " << gamma << " i " << i;
    }
  }
  // 255 * sqrt(64 / 255) is about 127.75, which rounds up; cutting would give 127.
  EXPECT_EQ(MakeGammaTable(2.0)[64], 128);
}

TEST(GammaCorrect, MapsEveryByteThroughTheTable) {
  for (double gamma : {0.4, 2.0}) {
    const TEffectsBitmap before = AllBytesPicture();
    TEffectsBitmap p = before;
    p.GammaCorrect(gamma);
    const auto table = MakeGammaTable(gamma);
    // The table itself is checked against the formula above, so it can serve as the reference for
    // its use on pixels.
    ExpectBytewise(before, p, [&](int v, int) { return table[v]; });
  }
}

TEST(GammaCorrect, NonPositiveOrNaNGammaBlackensAndOneChangesNothing) {
  for (double gamma : {0.0, -0.0, -1.0, -std::numeric_limits<double>::infinity(),
                       std::numeric_limits<double>::quiet_NaN()}) {
    TEffectsBitmap p = RandomPicture(9, 4, 1);
    p.GammaCorrect(gamma);
    // The picture is compared with itself on purpose: the function ignores the value it gets, so
    // this just requires each byte to be 0.
    ExpectBytewise(p, p, [](int, int) { return 0; });
  }
  const TEffectsBitmap before = RandomPicture(9, 4, 1);
  TEffectsBitmap p = before;
  TEvents e;
  Record(p, e);
  p.GammaCorrect(1.0);
  EXPECT_TRUE(SamePixels(p, before));
  // A gamma of exactly 1 returns before the begin event, unlike a gamma of 0, which does its work
  // and reports progress.
  EXPECT_EQ(e.begins + e.steps + e.ends, 0);

  // Extreme gammas stay in range: a huge one lifts everything but 0 to 255, a tiny one
  // blackens everything but 255.
  const auto huge = MakeGammaTable(std::numeric_limits<double>::infinity());
  const auto tiny = MakeGammaTable(std::numeric_limits<double>::denorm_min());
  for (int i = 1; i < 255; ++i) {
    ASSERT_EQ(huge[i], 255);
    ASSERT_EQ(tiny[i], 0);
  }
  // The logarithm of 255 / 255 is 0, and dividing it by a tiny gamma still gives 0, so white stays
  // white.
  EXPECT_EQ(tiny[255], 255);
}

// ---------------------------------------------------------------------------------------------
// Blur

struct TRadiusCase {
  double radius;
  int effective;
};

class BlurRadii : public ::testing::TestWithParam<TRadiusCase> {};

TEST_P(BlurRadii, KernelIsCutToTheEffectiveRadius) {
  const auto [radius, effective] = GetParam();
  const TBlurKernel k = MakeBlurKernel(radius);
  EXPECT_EQ(k.Radius, effective);
  const TOracleKernel o = OracleKernel(radius);
  EXPECT_EQ(o.r, effective);
  // Exact equality of floats is intended: a weight that differs in its last bit can move a sum
  // across a whole number and change a byte after cutting.
  for (int i = -effective; i <= effective; ++i)
    EXPECT_EQ(k.Weight(i), o[i]) << i;
}

INSTANTIATE_TEST_SUITE_P(Radii, BlurRadii,
                         ::testing::Values(TRadiusCase{1, 2}, TRadiusCase{2, 5},
                                           TRadiusCase{10, 30}, TRadiusCase{20, 39},
                                           TRadiusCase{1000, 39}, TRadiusCase{0.5, 1},
                                           TRadiusCase{0.01, 1}),
                         [](const auto& caseInfo) {
                           return vltest::CaseName("Radius", caseInfo.param.radius);
                         });

TEST(Blur, SingleWhitePixelSpreadsAsTheKernel) {
  for (double radius : {1.0, 3.0, 10.0}) {
    TEffectsBitmap p(101, 91);
    p.SetPixel(50, 40, clWhite);
    p.Blur(radius);
    const TOracleKernel k = OracleKernel(radius);
    for (int y = 0; y < p.Height(); ++y)
      for (int x = 0; x < p.Width(); ++x) {
        const int dx = x - 50, dy = y - 40;
        int v = 0;
        if (std::abs(dx) <= k.r && std::abs(dy) <= k.r) {
          const double h = std::trunc(static_cast<double>(k[dx]) * 255);
          v = static_cast<int>(std::trunc(static_cast<double>(k[dy]) * h));
        }
        const auto grey = static_cast<std::uint8_t>(v);
        ASSERT_EQ(p.Pixel(x, y), RGBColor(grey, grey, grey)) << radius << ": " << x << "," << y;
      }
  }
}

struct TBlurShape {
  int w;
  int h;
  double radius;
};

class BlurShapes : public ::testing::TestWithParam<TBlurShape> {};

TEST_P(BlurShapes, MatchesTheStraightforwardFilterByteForByte) {
  const auto [w, h, radius] = GetParam();
  // The seed comes from the size, so each shape has its own picture and a failure repeats on the
  // next run.
  TEffectsBitmap p = RandomPicture(w, h, static_cast<std::uint32_t>(w * 31 + h));
  TEffectsBitmap expected = p;
  OracleBlur(expected, radius);
  p.Blur(radius);
  EXPECT_TRUE(SamePixels(p, expected));
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, BlurShapes,
    ::testing::Values(TBlurShape{1, 1, 2.0}, TBlurShape{1, 9, 1.0}, TBlurShape{9, 1, 1.0},
                      TBlurShape{22, 21, 0.3}, TBlurShape{23, 17, 2.5}, TBlurShape{70, 30, 10.0},
                      TBlurShape{5, 90, 40.0}, TBlurShape{130, 4, 0.7},
                      // Radii whose outer weights are too small for exact double sums.
                      TBlurShape{23, 19, 0.1}, TBlurShape{64, 33, 0.15},
                      TBlurShape{41, 43, std::numeric_limits<double>::infinity()}),
    [](const auto& caseInfo) {
      const auto& s = caseInfo.param;
      return vltest::CaseName(s.w, "x", s.h, "Radius", s.radius);
    });

TEST(Blur, MatchesTheStraightforwardFilterAcrossRadii) {
  // From radii whose outer taps vanish to radii that keep every tap, in uneven steps.
  for (double radius = 0.05; radius < 60; radius = radius * 1.37 + 0.01) {
    TEffectsBitmap p = RandomPicture(45, 38, static_cast<std::uint32_t>(radius * 1000));
    TEffectsBitmap expected = p;
    OracleBlur(expected, radius);
    p.Blur(radius);
    ASSERT_TRUE(SamePixels(p, expected)) << radius;
  }
}

TEST(Blur, NonPositiveOrNaNRadiusChangesNothingAndRaisesNoEvents) {
  for (double radius : {0.0, -1.0, -std::numeric_limits<double>::infinity(),
                        std::numeric_limits<double>::quiet_NaN()}) {
    const TEffectsBitmap before = RandomPicture(12, 5, 9);
    TEffectsBitmap p = before;
    TEvents e;
    Record(p, e);
    p.Blur(radius);
    EXPECT_TRUE(SamePixels(p, before)) << radius;
    // No begin event either: such a radius is turned away before progress starts.
    EXPECT_EQ(e.begins + e.steps + e.ends, 0) << radius;
  }
}

TEST(Blur, ExtremeRadiiStayWellDefined) {
  // These radii drive the exponent to infinity or to nearly 0, so the kernel becomes a single
  // centre tap or an even average.
  for (double radius : {std::numeric_limits<double>::denorm_min(), 1e-300, 1e300,
                        std::numeric_limits<double>::max()}) {
    const TEffectsBitmap before = RandomPicture(15, 6, 2);
    TEffectsBitmap p = before;
    TEffectsBitmap expected = before;
    p.Blur(radius);
    OracleBlur(expected, radius);
    EXPECT_TRUE(SamePixels(p, expected)) << radius;
  }
  // A vanishing radius keeps only the centre tap: nothing moves.
  const TEffectsBitmap before = RandomPicture(15, 6, 2);
  TEffectsBitmap p = before;
  p.Blur(1e-300);
  EXPECT_TRUE(SamePixels(p, before));
}

TEST(Blur, EmptyPicturesAreHarmless) {
  for (auto [w, h] : {std::pair{0, 0}, {0, 4}, {4, 0}}) {
    TEffectsBitmap p(w, h);
    TEvents e;
    Record(p, e);
    p.Blur(3.0);
    // The announced count is rows plus columns even without pixels, so a 0 x 4 picture still
    // reports 4 steps and an end.
    EXPECT_EQ(e.count, w + h);
    EXPECT_EQ(e.steps, w + h);
    EXPECT_EQ(e.ends, 1);
  }
}

// ---------------------------------------------------------------------------------------------
// Threads and progress

TEST(Adjustments, OneThreadAndAllThreadsGiveTheSameBytes) {
  // The blur goes parallel on any picture with more than one chunk; the point operations only
  // from 16 megapixels on, so they get one picture above that size.
  const TEffectsBitmap small = RandomPicture(301, 203, 5);
  // 4099 * 4101 is 16,809,999 pixels, just above the threshold. At 3 bytes a pixel that is about
  // 50 MB, held three times while an operation is compared.
  const TEffectsBitmap large = RandomPicture(4099, 4101, 6);
  const std::vector<std::pair<const TEffectsBitmap*, std::function<void(TEffectsBitmap&)>>> ops = {
      {&small, [](TEffectsBitmap& p) { p.Blur(4.5); }},
      {&small, [](TEffectsBitmap& p) { p.Blur(30.0); }},
      {&large, [](TEffectsBitmap& p) { p.Negative(); }},
      {&large, [](TEffectsBitmap& p) { p.Brighten(-17); }},
      {&large, [](TEffectsBitmap& p) { p.AdjustRGB(5, -60, 33); }},
      {&large, [](TEffectsBitmap& p) { p.GreyScale(); }},
      {&large, [](TEffectsBitmap& p) { p.GammaCorrect(1.7); }},
  };
  for (std::size_t i = 0; i < ops.size(); ++i) {
    TEffectsBitmap one = *ops[i].first;
    TEffectsBitmap all = *ops[i].first;
    TEvents e1, eAll;
    Record(one, e1);
    Record(all, eAll);
    {
      vltest::TScopedThreadCount t(1);
      ops[i].second(one);
    }
    {
      vltest::TScopedThreadCount t(8);
      ops[i].second(all);
    }
    EXPECT_TRUE(SamePixels(one, all)) << "operation " << i;
    EXPECT_EQ(e1.steps, eAll.steps) << "operation " << i;
    // Events must arrive on the calling thread also when the rows are shared among workers, since
    // handlers may rely on that thread.
    EXPECT_FALSE(eAll.otherThread) << "operation " << i;
  }
}

struct TProgressCase {
  std::string name;
  std::function<void(TEffectsBitmap&)> op;
  bool raises;   // false: the operation returns at once
  bool columns;  // the blur also counts columns
};

class ProgressCases : public ::testing::TestWithParam<TProgressCase> {};

TEST_P(ProgressCases, OneBeginCountStepsOneEndOnTheCallingThread) {
  const TProgressCase& c = GetParam();
  for (int threads : {1, 8}) {
    vltest::TScopedThreadCount t(threads);
    for (auto [w, h] : {std::pair{37, 29}, {300, 200}, {0, 6}}) {
      TEffectsBitmap p = RandomPicture(w, h, 4);
      TEvents e;
      Record(p, e);
      c.op(p);
      // Point operations report one step per row. The blur reports one per row and one per column,
      // so 37 x 29 gives 66 against 29.
      const int count = c.columns ? w + h : h;
      if (!c.raises) {
        EXPECT_EQ(e.begins + e.steps + e.ends, 0);
        continue;
      }
      EXPECT_EQ(e.begins, 1);
      EXPECT_EQ(e.count, count) << w << "x" << h;
      EXPECT_EQ(e.steps, count) << w << "x" << h;
      EXPECT_EQ(e.ends, 1);
      // Together with the total above, this shows that all steps come before the end event.
      EXPECT_EQ(e.stepsAtEnd, count);
      EXPECT_FALSE(e.otherThread);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Operations, ProgressCases,
    ::testing::Values(
        TProgressCase{"Brighten", [](TEffectsBitmap& p) { p.Brighten(10); }, true, false},
        TProgressCase{"BrightenZero", [](TEffectsBitmap& p) { p.Brighten(0); }, false, false},
        TProgressCase{"Gamma", [](TEffectsBitmap& p) { p.GammaCorrect(0.5); }, true, false},
        TProgressCase{"GammaZero", [](TEffectsBitmap& p) { p.GammaCorrect(0); }, true, false},
        TProgressCase{"AdjustRGB", [](TEffectsBitmap& p) { p.AdjustRGB(0, 0, 0); }, true, false},
        TProgressCase{"GreyScale", [](TEffectsBitmap& p) { p.GreyScale(); }, true, false},
        TProgressCase{"Negative", [](TEffectsBitmap& p) { p.Negative(); }, true, false},
        TProgressCase{"Blur", [](TEffectsBitmap& p) { p.Blur(2.0); }, true, true}),
    [](const auto& caseInfo) { return caseInfo.param.name; });

TEST(Adjustments, ProgressEndFollowsAFailure) {
  for (int threads : {1, 8}) {
    vltest::TScopedThreadCount t(threads);
    TEffectsBitmap p = RandomPicture(64, 48, 8);
    TEvents e;
    Record(p, e);
    int stepsLeft = 3;
    // This replaces the step callback set by Record, so e.steps no longer counts, while begin and
    // end events still do. The third step throws, in the middle of both operations.
    p.OnProgressStep = [&stepsLeft](TEffectsBitmap*) {
      if (--stepsLeft == 0) throw std::runtime_error("stop");
    };
    EXPECT_THROW(p.Blur(3.0), std::runtime_error);
    EXPECT_EQ(e.ends, 1);
    // The counter has to be set again: counting down from 0 would never meet 0, and the second
    // operation would not throw. The end count carries on from 1 to 2.
    stepsLeft = 3;
    EXPECT_THROW(p.Negative(), std::runtime_error);
    EXPECT_EQ(e.ends, 2);
  }
}

// ---------------------------------------------------------------------------------------------
// Every build of the kernels against the reference, on any processor that runs it: the widest
// build is what the program uses here, the narrower ones what it uses elsewhere.

namespace vl {
// Must stand in the namespace of TSimdLevel, where googletest finds it by argument-dependent
// lookup and prints the level by name.
void PrintTo(TSimdLevel level, std::ostream* os) {
  *os << SimdLevelName(level);
}
}  // namespace vl

class KernelBuilds : public ::testing::TestWithParam<TSimdLevel> {
 protected:
  // A skip here also keeps the test body from running, so no level is forced that the processor
  // cannot execute.
  void SetUp() override {
    if (!CpuRunsSimdLevel(GetParam()))
      GTEST_SKIP() << "this processor does not run the " << SimdLevelName(GetParam())
                   << " kernels, so they are not checked here";
    forced_.emplace(GetParam());
  }

 private:
  // Optional because the level may be forced only after the processor check. It is destroyed with
  // the fixture, of which each test has its own, and this ends the forcing.
  std::optional<TForcedSimdLevel> forced_;
};

TEST_P(KernelBuilds, PointOperationsGiveTheReferenceBytes) {
  ASSERT_EQ(SimdLevelCap(), GetParam());
  // Widths around the vector sizes and the 192-byte pattern leave every kind of row tail.
  for (int w : {1, 5, 21, 22, 64, 65, 293}) {
    SCOPED_TRACE(w);
    const TEffectsBitmap before = AllBytesPicture(w, 3);
    TEffectsBitmap p = before;
    p.Brighten(-7);
    ExpectBytewise(before, p,
                   [](int v, int) { return std::max(v + static_cast<int>(Level(-7)), 0); });
    p = before;
    p.AdjustRGB(13, -40, 77);
    const std::int64_t levels[3] = {Level(77), Level(-40), Level(13)};  // memory order B, G, R
    ExpectBytewise(before, p, [&](int v, int c) {
      return static_cast<int>(std::clamp<std::int64_t>(v + levels[c], 0, 255));
    });
    p = before;
    p.Negative();
    ExpectBytewise(before, p, [](int v, int) { return 255 - v; });
    p = before;
    p.GammaCorrect(0.4);
    const auto table = MakeGammaTable(0.4);
    ExpectBytewise(before, p, [&](int v, int) { return table[v]; });
    p = before;
    p.GreyScale();
    for (int x = 0; x < w; ++x) {
      const std::uint8_t* s = before.ScanLine(1) + 3 * x;
      const auto v = static_cast<std::uint8_t>((s[0] + s[1] + s[2]) / 3);
      ASSERT_EQ(p.Pixel(x, 1), RGBColor(v, v, v)) << x;
    }
  }
}

TEST_P(KernelBuilds, BlurGivesTheReferenceBytes) {
  // Radii with exact sums (the fused kernels) and without (the ordered sums); heights that
  // leave every remainder of the row groups; widths with partial blocks of bytes.
  for (double radius : {0.1, 2.5, 10.0})
    for (auto [w, h] : {std::pair{1, 7}, {22, 5}, {23, 6}, {43, 33}, {70, 3}}) {
      TEffectsBitmap p = RandomPicture(w, h, static_cast<std::uint32_t>(w * 7 + h));
      TEffectsBitmap expected = p;
      // The reference uses no vector kernels, so the forced level affects p.Blur and not the
      // expected bytes.
      OracleBlur(expected, radius);
      p.Blur(radius);
      EXPECT_TRUE(SamePixels(p, expected)) << w << "x" << h << " radius " << radius;
    }
}

TEST(SimdLevel, AForcedLevelLastsAsLongAsItsObject) {
  const TSimdLevel widest = SimdLevelCap();
  EXPECT_EQ(widest, TSimdLevel::Avx512);  // the program itself never lowers the cap
  {
    const TForcedSimdLevel scalar(TSimdLevel::Scalar);
    EXPECT_EQ(SimdLevelCap(), TSimdLevel::Scalar);
  }
  EXPECT_EQ(SimdLevelCap(), widest);
}

INSTANTIATE_TEST_SUITE_P(Levels, KernelBuilds,
                         ::testing::Values(TSimdLevel::Scalar, TSimdLevel::Avx2,
                                           TSimdLevel::Avx512),
                         [](const auto& caseInfo) { return SimdLevelName(caseInfo.param); });
