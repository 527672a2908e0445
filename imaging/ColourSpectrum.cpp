// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/ColourSpectrum.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace vl {

namespace {

std::uint8_t ChannelByte(long double value) {
  // Adding a half rounds to nearest, and clamping comes before the cast because 1.0 gives 255.5
  // and rounding errors may stray outside the byte range. 0.5 becomes 128.
  return static_cast<std::uint8_t>(std::clamp<long double>(value * 255 + 0.5L, 0, 255));
}

struct TColumn {
  long double S;
  long double V;
};

/// Value and saturation of every column, as the running sums give them.
std::vector<TColumn> SpectrumColumns(const TSpectrumLayout& layout) {
  std::vector<TColumn> columns(static_cast<std::size_t>(layout.Width));
  long double v = 0;
  long double s = 1;
  for (int x = 0; x < layout.Width; ++x) {
    columns[static_cast<std::size_t>(x)] = {s, v};
    // With Width 8, Half is 4 and the step 1/3: columns 0 to 3 have values 0, 1/3, 2/3, 1 and
    // columns 4 to 7 saturations 1, 2/3, 1/3, 0. The limits absorb the drift of the sums and the
    // spare column of an odd width.
    if (x < layout.Half)
      v = std::min<long double>(1, v + layout.ColumnStep);
    else
      s = std::max<long double>(0, s - layout.ColumnStep);
  }
  return columns;
}

void BuildHueRows(const TSpectrumLayout& layout, TXBitmap& picture) {
  // Saturation and value depend on the column alone, so they are worked out once for all rows.
  const std::vector<TColumn> columns = SpectrumColumns(layout);
  long double hue = 0;
  for (int y = 0; y < layout.HueRows(); ++y) {
    std::uint8_t* row = picture.ScanLine(y);
    for (int x = 0; x < layout.Width; ++x, row += 3) {
      const TColumn& column = columns[static_cast<std::size_t>(x)];
      const TRgbReal rgb = HsvToRgb(hue, column.S, column.V);
      row[0] = ChannelByte(rgb.B);
      row[1] = ChannelByte(rgb.G);
      row[2] = ChannelByte(rgb.R);
    }
    // The last row stays one step short of 360, which would repeat the red of row 0: 100 rows end
    // at 356.4.
    hue = std::min<long double>(360, hue + layout.HueStep);
  }
}

void BuildGreyBand(const TSpectrumLayout& layout, TXBitmap& picture) {
  if (layout.GreyBandHeight == 0) return;
  std::vector<std::uint8_t> greys(static_cast<std::size_t>(layout.Width));
  // A single column has no step; the test avoids dividing by zero.
  const long double step = layout.Width > 1 ? 255.0L / (layout.Width - 1) : 0;
  long double grey = 0;
  for (int x = 0; x < layout.Width; ++x) {
    greys[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(grey + 0.5L);
    grey = std::min<long double>(255, grey + step);
  }
  for (int y = layout.HueRows(); y < layout.Height; ++y) {
    std::uint8_t* row = picture.ScanLine(y);
    for (int x = 0; x < layout.Width; ++x, row += 3)
      row[0] = row[1] = row[2] = greys[static_cast<std::size_t>(x)];
  }
}

TPoint GreyToPoint(const TSpectrumLayout& layout, int r, int smallest, int largest) {
  if (layout.GreyBandHeight > 0) {
    // The inverse of the step in BuildGreyBand: at Width 256 the step is 1, so grey 128 lands on
    // column 128. Red stands for all channels, as they differ by no more than the tolerance.
    const int x = layout.Width > 1 ? static_cast<int>(r / (255.0L / (layout.Width - 1)) + 0.5L) : 0;
    return {x, layout.Height - layout.GreyBandHeight / 2};
  }
  // Without a band only the black and white edges show greys, so a grey touching neither 0 nor 255
  // has no point.
  if (smallest == 0) return {0, layout.HueRows() / 2};
  if (largest == 255) return {layout.Width - 1, layout.HueRows() / 2};
  return {-1, -1};
}

}  // namespace

TRgbReal HsvToRgb(long double hue, long double s, long double v) {
  if (s == 0) return {v, v, v};
  int i = 0;
  long double f = 0;
  // 360 is the same red as 0, so i and f stay 0.
  if (hue != 360) {
    // i is the 60-degree sector and f the position in it: hue 90 gives i = 1, f = 0.5, and with
    // full saturation and value (0.5, 1, 0).
    i = std::clamp(static_cast<int>(hue / 60), 0, 5);
    f = hue / 60 - i;
  }
  const long double p = v * (1 - s);
  const long double q = v * (1 - s * f);
  const long double t = v * (1 - s * (1 - f));
  switch (i) {
    case 0:
      return {v, t, p};
    case 1:
      return {q, v, p};
    case 2:
      return {p, v, t};
    case 3:
      return {p, q, v};
    case 4:
      return {t, p, v};
    default:
      return {v, p, q};
  }
}

THsvReal RgbToHsv(long double r, long double g, long double b) {
  const long double largest = std::max({r, g, b});
  const long double d = largest - std::min({r, g, b});
  THsvReal hsv;
  hsv.V = largest;
  // Black and greys would divide by zero below; they keep hue and saturation 0.
  if (largest == 0 || d == 0) return hsv;
  hsv.S = d / largest;
  if (r == largest)
    hsv.Hue = 60 * (g - b) / d;
  else if (g == largest)
    hsv.Hue = 60 * (b - r) / d + 120;
  else
    hsv.Hue = 60 * (r - g) / d + 240;
  // Reds leaning to blue come out negative: (1, 0, 0.5) gives -30, hence 330.
  if (hsv.Hue < 0) hsv.Hue += 360;
  return hsv;
}

TSpectrumLayout::TSpectrumLayout(int width, int height, bool showGreys)
    : Width(std::max(width, 0)), Height(std::max(height, 0)) {
  // Must be set before HueStep, since HueRows subtracts it. Height 120 gives 10 grey rows and 110
  // hue rows; below 12 there is no band.
  GreyBandHeight = showGreys ? Height / 12 : 0;
  Half = Width / 2;
  // Below four columns there is no step between black and the hue: go straight to it.
  ColumnStep = Half > 1 ? 1.0L / (Half - 1) : 1;
  HueStep = HueRows() > 0 ? 360.0L / HueRows() : 360;
}

void BuildSpectrumBitmap(const TSpectrumLayout& layout, TXBitmap& picture) {
  // The bitmap needs its size before the two builders write to its rows.
  picture.SetSize(layout.Width, layout.Height);
  BuildHueRows(layout, picture);
  BuildGreyBand(layout, picture);
}

TPoint SpectrumColourToPoint(const TSpectrumLayout& layout, TColor colour, int tolerance) {
  if (colour == -1 || layout.Width <= 0 || layout.HueRows() <= 0) return {-1, -1};
  const int r = RedOf(colour);
  const int g = GreenOf(colour);
  const int b = BlueOf(colour);
  const int smallest = std::min({r, g, b});
  const int largest = std::max({r, g, b});
  if (largest - smallest <= tolerance) return GreyToPoint(layout, r, smallest, largest);

  const THsvReal hsv = RgbToHsv(r / 255.0L, g / 255.0L, b / 255.0L);
  // Hues just below 360 round to the row after the last hue row: they belong to the last.
  const int y = std::min(static_cast<int>(hsv.Hue / layout.HueStep + 0.5L), layout.HueRows() - 1);
  int x = layout.Half;
  // The exact comparisons hold: S is 1 when the smallest channel is 0, and V is 1 when the largest
  // is 255. A pure hue meets both and takes the left half's last column. At Width 8, (255, 170,
  // 170) has S = 1/3 and lands on column 4 + 2 = 6.
  if (hsv.S == 1)
    x = static_cast<int>(hsv.V / layout.ColumnStep + 0.5L);
  else if (hsv.V == 1)
    x = layout.Half + static_cast<int>((1 - hsv.S) / layout.ColumnStep + 0.5L);
  // At Width 1 a pure hue would give column 1, so the limit brings it back to 0.
  return {std::min(x, layout.Width - 1), y};
}

}  // namespace vl
