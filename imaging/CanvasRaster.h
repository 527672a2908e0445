// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// Internal helpers of the canvas: exact integer arithmetic, span painting and span unions.
/// Not part of the canvas's interface.

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "imaging/Canvas.h"
#include "imaging/Types.h"
#include "imaging/XBitmap.h"

namespace vl::canvas_detail {

// Products of two coordinate differences reach 2^64; 128-bit integers keep them exact.
__extension__ typedef __int128 Int128;

/// floor(a / b) for b > 0.
inline Int128 FloorDiv(Int128 a, Int128 b) {
  Int128 q = a / b;
  if ((a % b != 0) && (a < 0)) --q;
  return q;
}
/// ceil(a / b) for b > 0.
inline Int128 CeilDiv(Int128 a, Int128 b) {
  return -FloorDiv(-a, b);
}

inline std::int64_t ClampTo(Int128 v, std::int64_t lo, std::int64_t hi) {
  if (v < lo) return lo;
  if (v > hi) return hi;
  return static_cast<std::int64_t>(v);
}

/// What a span of pixels becomes: a solid colour or a tile, combined by a mode.
struct TPaint {
  bool Active = false;  ///< false: paints nothing (clear pen or brush, empty tile)
  TPenMode Mode = TPenMode::Copy;
  TPixelTriple Colour;
  const TXBitmap* Tile = nullptr;  ///< set: the colour comes from the tile
  TPoint Origin;
};

TPaint PenPaint(const TPen& pen);
/// The brush, combined by mode (shapes use the pen mode, fills always copy).
TPaint BrushPaint(const TBrush& brush, TPenMode mode);

/// Paints the pixels x0 .. x1 - 1 of row y; the caller has clipped them to the picture.
void PaintSpan(TXBitmap& bitmap, const TPaint& paint, int y, int x0, int x1);

/// Paints one pixel inside the picture with a solid paint (lines).
inline void PlotSolid(std::uint8_t* p, const TPaint& paint) {
  switch (paint.Mode) {
    case TPenMode::Copy:
      p[0] = paint.Colour.Blue;
      p[1] = paint.Colour.Green;
      p[2] = paint.Colour.Red;
      break;
    case TPenMode::Not:
      p[0] = static_cast<std::uint8_t>(~p[0]);
      p[1] = static_cast<std::uint8_t>(~p[1]);
      p[2] = static_cast<std::uint8_t>(~p[2]);
      break;
    case TPenMode::Xor:
      p[0] ^= paint.Colour.Blue;
      p[1] ^= paint.Colour.Green;
      p[2] ^= paint.Colour.Red;
      break;
  }
}

/// A set of pixels kept as spans per row, painted so that each pixel is touched once even
/// where the parts that built it overlap (inverting modes depend on that).
class TSpanRows {
 public:
  /// Rows top .. bottom - 1; spans are clipped to the columns left .. right - 1.
  TSpanRows(int top, int bottom, int left, int right);
  /// Adds the pixels x0 .. x1 (inclusive) of row y; anything outside is dropped.
  void Add(std::int64_t y, std::int64_t x0, std::int64_t x1);
  void Paint(TXBitmap& bitmap, const TPaint& paint);

 private:
  int top_, bottom_, left_, right_;
  std::vector<std::vector<std::pair<int, int>>> rows_;
};

/// Paints the rectangle of pixels l .. r - 1, t .. b - 1 cut to clip.
void FillClipped(TXBitmap& bitmap, const TRect& clip, std::int64_t l, std::int64_t t,
                 std::int64_t r, std::int64_t b, const TPaint& paint);

/// Pens wider than this draw at this width, which bounds the work of one stroke.
constexpr int kMaxPenWidth = 4096;
inline int EffectiveWidth(const TPen& pen) {
  return std::clamp(pen.Width, 1, kMaxPenWidth);
}

/// The span of row y of the ellipse inscribed in the box (pixel centres inside or on it):
/// returns false for an empty row. The box must be non-empty and within +-2^30.
bool EllipseRow(std::int64_t l, std::int64_t t, std::int64_t r, std::int64_t b, std::int64_t y,
                std::int64_t& x0, std::int64_t& x1);

}  // namespace vl::canvas_detail
