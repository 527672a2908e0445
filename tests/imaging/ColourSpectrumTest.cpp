// SPDX-License-Identifier: GPL-3.0-or-later
// The colour spectrum's bitmap and the way from a colour back to its point.
#include "imaging/ColourSpectrum.h"

#include <cmath>

#include <gtest/gtest.h>

namespace {

using vl::RGBColor;
using vl::TPoint;
using vl::TSpectrumLayout;
using vl::TXBitmap;

// Checks the painted spectrum against independently computed colours, then the reverse way from a
// colour to its point. One layout serves both directions: it shapes the bitmap, and the point
// lookup answers for the same shape. At 105 x 105 with greys there are 97 hue rows above an 8-row
// grey band. In a hue row, columns 0 to 51 rise from black to the pure hue, columns 52 to 103 fade
// from it to white, and the odd column 104 is white too.
TXBitmap Spectrum(const TSpectrumLayout& layout) {
  TXBitmap picture;
  vl::BuildSpectrumBitmap(layout, picture);
  return picture;
}

/// Textbook hue-sector conversion, an oracle independent of the six-case table.
vl::TColor OracleHsv(long double hue, long double s, long double v) {
  const long double c = v * s;
  // The second-largest channel before m is added. For hue 90, 90 / 60 = 1.5 and |1.5 - 1| = 0.5,
  // so x is half of c.
  const long double x = c * (1 - std::fabs(std::fmod(hue / 60, 2.0L) - 1));
  const long double m = v - c;
  long double r = 0, g = 0, b = 0;
  // The remainder sends hue 360 to sector 0, so it gives the same red as hue 0.
  switch (static_cast<int>(hue / 60) % 6) {
    case 0:
      r = c, g = x;
      break;
    case 1:
      r = x, g = c;
      break;
    case 2:
      g = c, b = x;
      break;
    case 3:
      g = x, b = c;
      break;
    case 4:
      r = x, b = c;
      break;
    default:
      r = c, b = x;
      break;
  }
  // Adding 0.5 before the cast rounds to the nearest level: 0.5 * 255 = 127.5 becomes 128.
  const auto byte = [](long double value) { return static_cast<std::uint8_t>(value * 255 + 0.5L); };
  return RGBColor(byte(r + m), byte(g + m), byte(b + m));
}

TEST(ColourSpectrum, LayoutOfTheDefaultSize) {
  const TSpectrumLayout layout(105, 105, true);
  EXPECT_EQ(layout.GreyBandHeight, 8);
  EXPECT_EQ(layout.HueRows(), 97);
  EXPECT_EQ(layout.Half, 52);
  EXPECT_EQ(TSpectrumLayout(105, 105, false).GreyBandHeight, 0);
}

TEST(ColourSpectrum, ColumnsRunFromBlackThroughThePureHueToWhite) {
  const TSpectrumLayout layout(105, 105, true);
  const TXBitmap picture = Spectrum(layout);
  for (int y = 0; y < layout.HueRows(); ++y) {
    EXPECT_EQ(picture.Pixel(0, y), RGBColor(0, 0, 0)) << y;
    EXPECT_EQ(picture.Pixel(104, y), RGBColor(255, 255, 255)) << y;
    // Each half has its own full-hue end, so the two middle columns must agree in every hue row.
    EXPECT_EQ(picture.Pixel(51, y), picture.Pixel(52, y)) << y;
  }
  EXPECT_EQ(picture.Pixel(51, 0), RGBColor(255, 0, 0));
  EXPECT_EQ(picture.Pixel(103, 0), RGBColor(255, 255, 255));
}

TEST(ColourSpectrum, HueRowsMatchTheTextbookConversion) {
  const TSpectrumLayout layout(105, 105, true);
  const TXBitmap picture = Spectrum(layout);
  // Row y stands for y * 360 / 97 degrees, about 3.71 degrees a row, reached here by repeated
  // addition.
  long double hue = 0;
  for (int y = 0; y < layout.HueRows(); ++y) {
    EXPECT_EQ(picture.Pixel(52, y), OracleHsv(hue, 1, 1)) << "row " << y;
    // Half-way down the left half: value 26 steps of 1/51, full saturation.
    EXPECT_EQ(picture.Pixel(26, y), OracleHsv(hue, 1, 26.0L / 51)) << "row " << y;
    // The cap keeps the rounding of many additions from carrying the hue past 360.
    hue = std::min<long double>(360, hue + 360.0L / 97);
  }
  // The bands of the primaries lie a third and two thirds of the way down.
  EXPECT_EQ(picture.Pixel(52, 32), OracleHsv(32 * 360.0L / 97, 1, 1));
  // Row 33 is at about 122.5 degrees and row 65 at about 241.2, just past pure green and pure
  // blue, where that channel is still at its maximum.
  EXPECT_EQ(vl::GreenOf(picture.Pixel(52, 33)), 255);
  EXPECT_EQ(vl::BlueOf(picture.Pixel(52, 65)), 255);
}

TEST(ColourSpectrum, GreyBandRunsFromBlackToWhite) {
  const TSpectrumLayout layout(105, 105, true);
  const TXBitmap picture = Spectrum(layout);
  for (int y = 97; y < 105; ++y) {
    EXPECT_EQ(picture.Pixel(0, y), RGBColor(0, 0, 0));
    EXPECT_EQ(picture.Pixel(26, y), RGBColor(64, 64, 64));  // trunc(26 * 255 / 104 + 0.5)
    EXPECT_EQ(picture.Pixel(104, y), RGBColor(255, 255, 255));
  }
  // Without greys the last row is a hue row.
  const TXBitmap plain = Spectrum(TSpectrumLayout(105, 105, false));
  // With 105 hue rows the step is 360 / 105, which puts row 104 at about 356.6 degrees.
  EXPECT_EQ(plain.Pixel(51, 104), OracleHsv(104 * 360.0L / 105, 1, 1));
}

// One colour to look up. The colour -1 stands for no colour, and the expected point {-1, -1} means
// that the spectrum has no place for it.
struct PointCase {
  const char* name;
  bool greys;
  vl::TColor colour;
  // How far apart the channels may lie for the colour to count as grey: at 30, (250, 250, 240)
  // lands in the grey band, while at 0, (128, 64, 64) keeps its hue row.
  int tolerance;
  TPoint expected;
};

class SpectrumPoint : public testing::TestWithParam<PointCase> {};

TEST_P(SpectrumPoint, OfColour) {
  const PointCase& c = GetParam();
  const TSpectrumLayout layout(105, 105, c.greys);
  EXPECT_EQ(vl::SpectrumColourToPoint(layout, c.colour, c.tolerance), c.expected);
}

// The expected points follow from the ramps. DarkGreen has value 102 / 255 = 0.4, so column 0.4 *
// 51 = 20.4, rounded to 20, and row 120 * 97 / 360 = 32.3, rounded to 32. PaleBlue has saturation
// 0.4, so column 52 + 0.6 * 51 = 82.6, rounded to 83. Without a grey band, near-black and
// near-white go to the edge columns at mid-height, and a middle grey has no point.
INSTANTIATE_TEST_SUITE_P(
    ColourSpectrum, SpectrumPoint,
    testing::Values(PointCase{"PureRed", true, RGBColor(255, 0, 0), 30, {51, 0}},
                    PointCase{"GreyWithinTolerance", true, RGBColor(250, 250, 240), 30, {102, 101}},
                    PointCase{"NoColour", true, -1, 30, {-1, -1}},
                    PointCase{"DarkGreen", true, RGBColor(0, 102, 0), 0, {20, 32}},
                    PointCase{"PaleBlue", true, RGBColor(153, 153, 255), 0, {83, 65}},
                    PointCase{"GreyBlackWithoutBand", false, RGBColor(10, 0, 5), 30, {0, 52}},
                    PointCase{
                        "GreyWhiteWithoutBand", false, RGBColor(255, 250, 240), 30, {104, 52}},
                    PointCase{"MidGreyWithoutBand", false, RGBColor(128, 128, 128), 30, {-1, -1}},
                    // Neither saturated nor of full value: the middle column, the row of its hue.
                    PointCase{"DullRed", true, RGBColor(128, 64, 64), 0, {52, 0}},
                    // A hue just below 360 rounds past the last hue row: it stays on the last one.
                    PointCase{"RedJustBelow360", true, RGBColor(255, 0, 3), 0, {51, 96}}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST(ColourSpectrum, PointsOfSpectrumColoursComeBackToTheirPlace) {
  const TSpectrumLayout layout(105, 105, true);
  const TXBitmap picture = Spectrum(layout);
  // The steps leave out columns 0 and 104, since black and white carry no hue to lead back to a
  // row.
  for (int y = 0; y < layout.HueRows(); y += 8)
    for (int x = 8; x < 104; x += 8) {
      const TPoint point = vl::SpectrumColourToPoint(layout, picture.Pixel(x, y), 0);
      // One pixel of slack covers the rounding to 8-bit channels. In column 8 the brightest
      // channel is 40, so one level shifts the hue by 60 / 40 = 1.5 degrees, less than one row.
      EXPECT_NEAR(point.X, x, 1) << x << "," << y;
      EXPECT_NEAR(point.Y, y, 1) << x << "," << y;
    }
}

TEST(ColourSpectrum, HsvConversionsOfThePrimaries) {
  EXPECT_EQ(vl::HsvToRgb(360, 1, 1).R, 1);
  EXPECT_EQ(vl::HsvToRgb(360, 1, 1).G, 0);
  // At saturation 0 the hue has no effect, so each channel equals the value.
  EXPECT_EQ(vl::HsvToRgb(200, 0, 0.5L).B, 0.5L);
  EXPECT_EQ(vl::RgbToHsv(0, 1, 0).Hue, 120);
  EXPECT_EQ(vl::RgbToHsv(0, 0, 1).Hue, 240);
  EXPECT_EQ(vl::RgbToHsv(1, 0, 1).Hue, 300);
  // Only the saturation is checked, because a grey has no meaningful hue.
  EXPECT_EQ(vl::RgbToHsv(0.5L, 0.5L, 0.5L).S, 0);
}

TEST(ColourSpectrum, TinySizesBuildAndPointInside) {
  // Includes an empty picture and sizes too small for full ramps; building them must not fail.
  for (const auto& [w, h] : {std::pair{0, 0}, {1, 1}, {2, 2}, {3, 13}, {4, 1}}) {
    const TSpectrumLayout layout(w, h, true);
    const TXBitmap picture = Spectrum(layout);
    EXPECT_EQ(picture.Width(), w);
    const TPoint point = vl::SpectrumColourToPoint(layout, RGBColor(200, 30, 60), 0);
    // Without hue rows there is no valid row to compare with, so the point is left unchecked.
    if (layout.HueRows() > 0) {
      EXPECT_GE(point.X, 0);
      EXPECT_LT(point.X, w);
      EXPECT_LT(point.Y, layout.HueRows());
    }
  }
}

}  // namespace
