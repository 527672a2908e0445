// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/PenStrokes.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include "imaging/BitmapUtils.h"
#include "imaging/Random.h"

namespace vl {
namespace {

using std::int64_t;

// Calls stamp(x, y) for each footprint centre of the segment. Coordinates are 64-bit so that
// stepping near the ends of the int range neither overflows nor loops forever.
//
// The products and quotients below are evaluated in long double (x87 extended) with the
// slope stored as a double: at an exact tie the two precisions round differently (5 * 0.1 is
// 0.5 in double but just above it in extended), and the extended result is the stroke's.
//
// Centres whose footprint cannot reach the picture on the stepping axis (outside lo .. hi)
// stamp nothing and draw no random numbers, so the walk starts at the first step inside that
// range and stops after it: a segment from far outside costs nothing.
template <class Stamp>
void ForEachStamp(int width, int x1In, int y1In, int x2In, int y2In, int64_t xLo, int64_t xHi,
                  int64_t yLo, int64_t yHi, Stamp stamp) {
  if (width < 1) return;  // an empty footprint; a step below 1 would never advance
  // trunc(width / 10 + 0.5) + 1, in integers: exact for every positive width.
  const int64_t step = (int64_t{width} + 5) / 10 + 1;
  const auto firstStep = [step](int64_t from, int64_t lo) {
    return from >= lo ? from : from + (lo - from + step - 1) / step * step;
  };
  int64_t x1 = x1In, y1 = y1In, x2 = x2In, y2 = y2In;
  if (std::llabs(x1 - x2) > std::llabs(y1 - y2)) {
    if (x1 > x2) {
      std::swap(x1, x2);
      std::swap(y1, y2);
    }
    const double slope =
        static_cast<double>(static_cast<long double>(y2 - y1) / static_cast<long double>(x2 - x1));
    for (int64_t x = firstStep(x1, xLo); x <= std::min(x2, xHi); x += step) {
      const long double t = static_cast<long double>(x - x1) * slope;
      // rint in the default rounding mode: to nearest, ties to even.
      stamp(x, static_cast<int64_t>(std::rint(t)) + y1);
    }
  } else {
    if (y1 > y2) {
      std::swap(x1, x2);
      std::swap(y1, y2);
    }
    const double slope = x1 == x2 ? 0.0
                                  : static_cast<double>(static_cast<long double>(y2 - y1) /
                                                        static_cast<long double>(x2 - x1));
    for (int64_t y = firstStep(y1, yLo); y <= std::min(y2, yHi); y += step) {
      int64_t x = x1;
      if (slope != 0.0)
        x = static_cast<int64_t>(std::rint(static_cast<long double>(y - y1) / slope)) + x1;
      stamp(x, y);
    }
  }
}

// Walks the stroke and calls action(pixel, x, y) for every footprint pixel inside the picture
// that the pen mask does not leave out, rows top to bottom, columns left to right.
template <class Action>
void Stroke(TXBitmap& picture, const TStrokePen& pen, int x1, int y1, int x2, int y2,
            Action action) {
  const int64_t width = pen.Width;
  const int64_t half = width / 2;
  const int64_t rest = width - half - 1;
  // A mask at least as large as the footprint is read at (x - L, y - T), inside 0 .. Width - 1
  // on both axes; a smaller one is ignored.
  const TPenMaskArray* mask =
      pen.Mask && width <= pen.Mask->Width() && width <= pen.Mask->Height() ? pen.Mask : nullptr;
  const int64_t pictureWidth = picture.Width(), pictureHeight = picture.Height();
  ForEachStamp(pen.Width, x1, y1, x2, y2, -rest, pictureWidth - 1 + half, -rest,
               pictureHeight - 1 + half, [&](int64_t cx, int64_t cy) {
                 const int64_t left = cx - half, top = cy - half;
                 const int64_t right = cx + rest, bottom = cy + rest;
                 const int64_t rowFirst = std::max<int64_t>(top, 0);
                 const int64_t rowLast = std::min(bottom, pictureHeight - 1);
                 const int64_t colFirst = std::max<int64_t>(left, 0);
                 const int64_t colLast = std::min(right, pictureWidth - 1);
                 for (int64_t y = rowFirst; y <= rowLast; ++y) {
                   std::uint8_t* row = picture.ScanLine(static_cast<int>(y));
                   const bool* outside = mask ? mask->Row(static_cast<int>(y - top)) : nullptr;
                   for (int64_t x = colFirst; x <= colLast; ++x) {
                     if (outside && outside[x - left]) continue;
                     action(row + x * 3, static_cast<int>(x), static_cast<int>(y));
                   }
                 }
               });
}

}  // namespace

void BuildPenMask(const TXBitmap& shape, TPenMaskArray& mask) {
  mask.SetSize(shape.Width(), shape.Height());
  for (int y = 0; y < shape.Height(); ++y) {
    const std::uint8_t* p = shape.ScanLine(y);
    bool* item = mask.Row(y);
    for (int x = 0; x < shape.Width(); ++x, p += 3)
      item[x] = p[0] == 255 && p[1] == 255 && p[2] == 255;
  }
}

void StrokePen(TXBitmap& picture, const TStrokePen& pen, int x1, int y1, int x2, int y2) {
  const TPixelTriple c = pen.Colour;
  Stroke(picture, pen, x1, y1, x2, y2, [c](std::uint8_t* p, int, int) {
    p[0] = c.Blue;
    p[1] = c.Green;
    p[2] = c.Red;
  });
}

void StrokeReplace(TXBitmap& picture, const TStrokePen& pen, TPixelTriple replacement,
                   int tolerance, int x1, int y1, int x2, int y2) {
  const TPixelTriple from = pen.Colour;
  // The test reads the pixel as it is now, so a second pass over a replaced pixel compares
  // the replacement with the pen colour.
  Stroke(picture, pen, x1, y1, x2, y2, [&](std::uint8_t* p, int, int) {
    if (ColoursWithinTolerance(tolerance, TPixelTriple{p[0], p[1], p[2]}, from)) {
      p[0] = replacement.Blue;
      p[1] = replacement.Green;
      p[2] = replacement.Red;
    }
  });
}

void StrokeSmudge(TXBitmap& picture, const TStrokePen& pen, int strength, int x1, int y1, int x2,
                  int y2) {
  // A negative strength would push pixels away from the mean and past 0 .. 255; it changes
  // nothing instead, as 0 does.
  const int percent = std::clamp(strength, 0, 100);
  const double f = static_cast<double>(static_cast<long double>(percent) / 100);
  // trunc((centre - mean) * f) for every difference -255 .. 255, evaluated as the formula
  // states (the product in extended precision).
  std::array<int, 511> shift{};
  for (int d = -255; d <= 255; ++d)
    shift[d + 255] = static_cast<int>(std::trunc(static_cast<long double>(d) * f));
  const int lastColumn = picture.Width() - 1;
  const int lastRow = picture.Height() - 1;
  Stroke(picture, pen, x1, y1, x2, y2, [&](std::uint8_t* p, int x, int y) {
    // The block repeats the edge pixels at the picture border and reads pixels already
    // smudged by this footprint above and to the left.
    const std::size_t cols[3] = {static_cast<std::size_t>(std::max(x - 1, 0)) * 3,
                                 static_cast<std::size_t>(x) * 3,
                                 static_cast<std::size_t>(std::min(x + 1, lastColumn)) * 3};
    const std::uint8_t* rows[3] = {picture.ScanLine(std::max(y - 1, 0)), picture.ScanLine(y),
                                   picture.ScanLine(std::min(y + 1, lastRow))};
    for (int c = 0; c < 3; ++c) {
      int sum = 0;
      for (const std::uint8_t* r : rows)
        sum += r[cols[0] + c] + r[cols[1] + c] + r[cols[2] + c];
      const int centre = p[c];
      const int mean = sum / 9;
      p[c] = static_cast<std::uint8_t>(centre - shift[centre - mean + 255]);
    }
  });
}

void StrokeTint(TXBitmap& picture, const TStrokePen& pen, TTintDirection direction, int strength,
                int x1, int y1, int x2, int y2) {
  const int percent = std::clamp(strength, 0, 100);
  // The new value of every channel value, looked up per pixel.
  std::array<std::uint8_t, 256> tinted{};
  for (int v = 0; v < 256; ++v) {
    const int target = direction == TTintDirection::Brighten ? 255 : 0;
    tinted[v] = static_cast<std::uint8_t>(v + (target - v) * percent / 100);
  }
  Stroke(picture, pen, x1, y1, x2, y2, [&](std::uint8_t* p, int, int) {
    p[0] = tinted[p[0]];
    p[1] = tinted[p[1]];
    p[2] = tinted[p[2]];
  });
}

void StrokeSpray(TXBitmap& picture, const TStrokePen& pen, int opacity, int diffusion, int x1,
                 int y1, int x2, int y2) {
  const int chance =
      static_cast<int>(std::clamp<int64_t>(100 - int64_t{opacity}, INT_MIN, INT_MAX));
  const TPixelTriple c = pen.Colour;
  Stroke(picture, pen, x1, y1, x2, y2, [&](std::uint8_t* p, int, int) {
    if (Random(chance) != 0) return;
    // The draws are made red, blue, green.
    const int red = std::max(c.Red - Random(diffusion), 0);
    const int blue = std::max(c.Blue - Random(diffusion), 0);
    const int green = std::max(c.Green - Random(diffusion), 0);
    p[0] = static_cast<std::uint8_t>(blue);
    p[1] = static_cast<std::uint8_t>(green);
    p[2] = static_cast<std::uint8_t>(red);
  });
}

void TEffectsBitmap::SetPenShape(const TXBitmap* shape) {
  if (!shape) {
    PenMask.reset();
    return;
  }
  if (!PenMask) PenMask = std::make_unique<TPenMaskArray>();
  BuildPenMask(*shape, *PenMask);
}

namespace {
TStrokePen PenOf(const TEffectsBitmap& picture) {
  return TStrokePen{picture.PenWidth, picture.PenMask.get(), picture.PenColour};
}
}  // namespace

void TEffectsBitmap::PenLine(int x1, int y1, int x2, int y2) {
  StrokePen(*this, PenOf(*this), x1, y1, x2, y2);
}

void TEffectsBitmap::ReplaceLine(int x1, int y1, int x2, int y2, int tolerance) {
  StrokeReplace(*this, PenOf(*this), ReplaceColour, tolerance, x1, y1, x2, y2);
}

void TEffectsBitmap::SmudgeLine(int x1, int y1, int x2, int y2, int strength) {
  StrokeSmudge(*this, PenOf(*this), strength, x1, y1, x2, y2);
}

void TEffectsBitmap::BrightenLine(int x1, int y1, int x2, int y2, int strength) {
  StrokeTint(*this, PenOf(*this), TTintDirection::Brighten, strength, x1, y1, x2, y2);
}

void TEffectsBitmap::DarkenLine(int x1, int y1, int x2, int y2, int strength) {
  StrokeTint(*this, PenOf(*this), TTintDirection::Darken, strength, x1, y1, x2, y2);
}

void TEffectsBitmap::SprayLine(int x1, int y1, int x2, int y2, int opacity, int diffusion) {
  StrokeSpray(*this, PenOf(*this), opacity, diffusion, x1, y1, x2, y2);
}

}  // namespace vl
