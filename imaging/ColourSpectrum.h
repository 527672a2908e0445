// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// The colour spectrum of the colour panel: hue down the rows, black to the pure hue to white
/// across the columns, and an optional band of greys at the bottom; and the way back from a
/// colour to the point that shows it.
///
///   column 0          half - 1 | half          W - 1
///   black  --- value grows ---> pure hue --- saturation falls ---> white   rows 0 .. H - G - 1
///   black  ------------------ greys ------------------------------> white   rows H - G .. H - 1

#include "imaging/Types.h"
#include "imaging/XBitmap.h"

namespace vl {

/// A colour's channels, each in 0 .. 1.
struct TRgbReal {
  long double R = 0;
  long double G = 0;
  long double B = 0;
};

/// Hue in degrees (0 .. 360), saturation and value in 0 .. 1; a grey has saturation 0 and
/// hue 0.
struct THsvReal {
  long double Hue = 0;
  long double S = 0;
  long double V = 0;
};

TRgbReal HsvToRgb(long double hue, long double s, long double v);
THsvReal RgbToHsv(long double r, long double g, long double b);

/// The geometry every spectrum of a size shares.
struct TSpectrumLayout {
  int Width = 0;
  int Height = 0;
  /// Rows of greys at the bottom: Height div 12 with greys, else 0.
  int GreyBandHeight = 0;
  /// Width div 2: the first column of the right half.
  int Half = 0;
  /// Change of value (left half) or saturation (right half) from one column to the next.
  long double ColumnStep = 1;
  /// Change of hue from one row to the next.
  long double HueStep = 0;

  TSpectrumLayout(int width, int height, bool showGreys);
  int HueRows() const { return Height - GreyBandHeight; }
};

/// Fills picture (sized to the layout) with the spectrum.
void BuildSpectrumBitmap(const TSpectrumLayout& layout, TXBitmap& picture);

/// The point of the spectrum that shows colour: a grey (channels within tolerance) on the
/// grey band, or at the black or white end without one; other colours on the row of their
/// hue and the column of their value (saturated) or saturation (full value). Colours that are
/// neither take the middle column. (-1, -1) for -1 and for a grey the spectrum cannot show.
TPoint SpectrumColourToPoint(const TSpectrumLayout& layout, TColor colour, int tolerance);

}  // namespace vl
