// SPDX-License-Identifier: GPL-3.0-or-later
// The adjustments and the blur through a mask: masked pixels stay, unmasked ones change as
// without a mask.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "imaging/Adjustments.h"
#include "tests/support/TestPictures.h"

namespace vl {
namespace {

TBool2DArray Checker(int w, int h) {
  TBool2DArray m;
  m.SetSize(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      m.Row(y)[x] = ((x / 3 + y / 2) & 1) != 0;
  return m;
}

struct TMaskedCase {
  std::string Name;
  std::function<void(TXBitmap&, const TBool2DArray*)> Apply;
};

class MaskedAdjustment : public testing::TestWithParam<TMaskedCase> {};

// Each unmasked pixel equals the unmasked operation's result, each masked one is unchanged.
TEST_P(MaskedAdjustment, ChangesOnlyUnmaskedPixelsAsWithoutMask) {
  const TXBitmap original = vltest::RandomPicture(37, 11, 7);
  const TBool2DArray mask = Checker(37, 11);
  TXBitmap whole = original, masked = original;
  GetParam().Apply(whole, nullptr);
  GetParam().Apply(masked, &mask);
  for (int y = 0; y < 11; ++y)
    for (int x = 0; x < 37; ++x)
      ASSERT_EQ(masked.Pixel(x, y), mask.Row(y)[x] ? original.Pixel(x, y) : whole.Pixel(x, y))
          << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(
    PointOperations, MaskedAdjustment,
    testing::Values(
        TMaskedCase{"Brighten",
                    [](TXBitmap& b, const TBool2DArray* m) { ApplyBrighten(b, 30, {}, m); }},
        TMaskedCase{"Gamma",
                    [](TXBitmap& b, const TBool2DArray* m) { ApplyGammaCorrect(b, 2.2, {}, m); }},
        TMaskedCase{
            "AdjustRGB",
            [](TXBitmap& b, const TBool2DArray* m) { ApplyAdjustRGB(b, 20, -40, 60, {}, m); }},
        TMaskedCase{"GreyScale",
                    [](TXBitmap& b, const TBool2DArray* m) { ApplyGreyScale(b, {}, m); }},
        TMaskedCase{"Negative",
                    [](TXBitmap& b, const TBool2DArray* m) { ApplyNegative(b, {}, m); }}),
    [](const auto& caseInfo) { return caseInfo.param.Name; });

TEST(MaskedBlur, AllFalseMaskGivesTheUnmaskedBytes) {
  for (const double radius : {0.7, 2.5, 9.0}) {
    TXBitmap plain = vltest::RandomPicture(70, 23, 3), masked = plain;
    TBool2DArray none;
    none.SetSize(70, 23);
    ApplyBlur(plain, radius);
    ApplyBlur(masked, radius, {}, &none);
    EXPECT_EQ(0, std::memcmp(plain.Bits(), masked.Bits(), plain.ByteSize())) << radius;
  }
}

// A masked right half stays as it was and its colour does not reach the left half: the left
// half is one colour, and stays exactly that colour.
TEST(MaskedBlur, MaskedHalfNeitherChangesNorSpreads) {
  TXBitmap b(20, 6);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 20; ++x)
      b.SetPixel(x, y,
                 x < 10 ? RGBColor(200, 100, 50)
                        : RGBColor(static_cast<std::uint8_t>(x * 10),
                                   static_cast<std::uint8_t>(y * 30), 7));
  const TXBitmap before = b;
  TBool2DArray mask;
  mask.SetSize(20, 6);
  for (int y = 0; y < 6; ++y)
    for (int x = 10; x < 20; ++x)
      mask.Row(y)[x] = true;
  int steps = 0;
  ApplyBlur(
      b, 4.0, [&](int n) { steps += n; }, &mask);
  EXPECT_EQ(steps, 26);
  // Every left pixel sums the same colour only, so all come out alike (the weights' rounded
  // total may lose one level in each pass).
  const TColor left = b.Pixel(0, 0);
  EXPECT_LE(200 - RedOf(left), 2);
  EXPECT_LE(100 - GreenOf(left), 2);
  EXPECT_LE(50 - BlueOf(left), 2);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 20; ++x)
      ASSERT_EQ(b.Pixel(x, y), x < 10 ? left : before.Pixel(x, y)) << x << "," << y;
}

TEST(MaskedAdjustments, SmallerMaskFailsBeforeAnyChange) {
  TXBitmap b = vltest::RandomPicture(8, 8, 1);
  const TXBitmap before = b;
  TBool2DArray small;
  small.SetSize(8, 7);
  EXPECT_THROW(ApplyNegative(b, {}, &small), EBool2DArrayError);
  EXPECT_THROW(ApplyBlur(b, 2.0, {}, &small), EBool2DArrayError);
  EXPECT_EQ(0, std::memcmp(b.Bits(), before.Bits(), b.ByteSize()));
}

}  // namespace
}  // namespace vl
