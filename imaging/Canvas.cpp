// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/Canvas.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "imaging/CanvasRaster.h"

namespace vl {
namespace canvas_detail {

namespace {

// C++ remainders take the sign of the dividend, so a negative result is lifted by one period: -1
// with m = 8 gives -1, then 7. That keeps tile lookups in range left of or above the brush origin.
// m must be positive.
std::int64_t PositiveMod(std::int64_t a, std::int64_t m) {
  const std::int64_t r = a % m;
  return r < 0 ? r + m : r;
}

}  // namespace

// The paint carries only whether to draw, the mode and the colour. Pen width and any style other
// than Clear have no effect here, so the caller has to turn them into geometry.
TPaint PenPaint(const TPen& pen) {
  TPaint p;
  p.Active = pen.Style != TPenStyle::Clear;
  p.Mode = pen.Mode;
  p.Colour = TripleOf(pen.Color);
  return p;
}

// For a pattern the paint keeps a pointer to the brush's own bitmap, so the brush must outlive the
// paint and keep its pattern unchanged meanwhile.
TPaint BrushPaint(const TBrush& brush, TPenMode mode) {
  TPaint p;
  p.Mode = mode;
  switch (brush.Style) {
    case TBrushStyle::Solid:
      p.Active = true;
      p.Colour = TripleOf(brush.Color);
      break;
    case TBrushStyle::Clear:
      break;
    case TBrushStyle::Pattern:
      // An empty pattern paints nothing. PaintSpan relies on this, since it takes remainders by
      // the tile's width and height.
      p.Active = !brush.Pattern.Empty();
      p.Tile = &brush.Pattern;
      p.Origin = brush.Origin;
      break;
  }
  return p;
}

// Paints the half-open run [x0, x1) of row y. Nothing is clipped here: y and both ends must
// already lie inside the bitmap, which FillClipped, TSpanRows and ScanFill see to beforehand.
void PaintSpan(TXBitmap& bitmap, const TPaint& paint, int y, int x0, int x1) {
  if (!paint.Active || x0 >= x1) return;
  std::uint8_t* p = bitmap.ScanLine(y) + static_cast<std::size_t>(x0) * 3;
  const std::size_t n = static_cast<std::size_t>(x1 - x0);
  // Inversion depends only on what is already in the bitmap, so it comes before the colour and
  // tile cases and ignores both.
  if (paint.Mode == TPenMode::Not) {
    // Byte-wise, so the compiler can vectorise the rubber bands' inversion.
    for (std::size_t i = 0; i < n * 3; ++i)
      p[i] = static_cast<std::uint8_t>(~p[i]);
    return;
  }
  if (!paint.Tile) {
    const TPixelTriple c = paint.Colour;
    if (paint.Mode == TPenMode::Copy) {
      for (std::size_t i = 0; i < n; ++i, p += 3) {
        p[0] = c.Blue;
        p[1] = c.Green;
        p[2] = c.Red;
      }
    } else {
      for (std::size_t i = 0; i < n; ++i, p += 3) {
        p[0] ^= c.Blue;
        p[1] ^= c.Green;
        p[2] ^= c.Red;
      }
    }
    return;
  }
  // The tile is anchored at paint.Origin rather than at the span, so neighbouring spans and
  // separate calls line up into one continuous pattern.
  const TXBitmap& tile = *paint.Tile;
  const int tw = tile.Width();
  const std::uint8_t* row =
      tile.ScanLine(static_cast<int>(PositiveMod(std::int64_t{y} - paint.Origin.Y, tile.Height())));
  int tx = static_cast<int>(PositiveMod(std::int64_t{x0} - paint.Origin.X, tw));
  if (paint.Mode == TPenMode::Copy) {
    // One period from the tile, then the span copies itself in doubling blocks: every block
    // is a whole number of periods long, so the pattern stays in phase.
    const std::size_t first = std::min<std::size_t>(n, static_cast<std::size_t>(tw));
    for (std::size_t i = 0; i < first; ++i) {
      std::memcpy(p + i * 3, row + tx * 3, 3);
      if (++tx == tw) tx = 0;
    }
    // With a tile 3 wide and n = 10, done goes 3, 6, 10: blocks of 3, 3 and 4 pixels. k never
    // exceeds done, so source and destination do not overlap, as memcpy requires.
    for (std::size_t done = first; done < n;) {
      const std::size_t k = std::min(done, n - done);
      std::memcpy(p + done * 3, p, k * 3);
      done += k;
    }
    return;
  }
  // XOR has to go pixel by pixel: the result depends on the old destination, so finished pixels
  // cannot serve as the source for later ones.
  for (std::size_t i = 0; i < n; ++i, p += 3) {
    const std::uint8_t* s = row + tx * 3;
    p[0] ^= s[0];
    p[1] ^= s[1];
    p[2] ^= s[2];
    if (++tx == tw) tx = 0;
  }
}

// Takes 64-bit edges so that callers can pass sums such as t + 1 without int overflow. An empty or
// inverted rectangle, before or after clipping, paints nothing. The clip must lie inside the
// bitmap, because PaintSpan does not check.
void FillClipped(TXBitmap& bitmap, const TRect& clip, std::int64_t l, std::int64_t t,
                 std::int64_t r, std::int64_t b, const TPaint& paint) {
  if (!paint.Active) return;
  const int x0 = static_cast<int>(std::max<std::int64_t>(l, clip.Left));
  const int x1 = static_cast<int>(std::min<std::int64_t>(r, clip.Right));
  const int y0 = static_cast<int>(std::max<std::int64_t>(t, clip.Top));
  const int y1 = static_cast<int>(std::min<std::int64_t>(b, clip.Bottom));
  if (x0 >= x1) return;
  for (int y = y0; y < y1; ++y)
    PaintSpan(bitmap, paint, y, x0, x1);
}

// Raising the bottom to at least top makes a reversed range hold zero rows instead of a negative
// count, and Add then rejects every y.
TSpanRows::TSpanRows(int top, int bottom, int left, int right)
    : top_(top), bottom_(std::max(top, bottom)), left_(left), right_(right) {
  rows_.resize(static_cast<std::size_t>(bottom_ - top_));
}

// Records the run x0..x1 of row y with both ends included, unlike PaintSpan's half-open run. Rows
// outside the range are dropped and the ends are clamped to left_ and right_ - 1, so runs from
// shapes reaching far outside are accepted.
void TSpanRows::Add(std::int64_t y, std::int64_t x0, std::int64_t x1) {
  if (y < top_ || y >= bottom_) return;
  x0 = std::max<std::int64_t>(x0, left_);
  x1 = std::min<std::int64_t>(x1, std::int64_t{right_} - 1);
  if (x0 > x1) return;
  rows_[static_cast<std::size_t>(y - top_)].emplace_back(static_cast<int>(x0),
                                                         static_cast<int>(x1));
}

// Joins each row's runs before painting, so a pixel covered by several of them is painted once.
// With Not or XOR a second pass would undo the first.
void TSpanRows::Paint(TXBitmap& bitmap, const TPaint& paint) {
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    auto& spans = rows_[i];
    if (spans.empty()) continue;
    std::sort(spans.begin(), spans.end());
    const int y = top_ + static_cast<int>(i);
    int a = spans[0].first;
    int b = spans[0].second;
    for (std::size_t k = 1; k < spans.size(); ++k) {
      // Sorted by start, a run that overlaps or directly follows the current one extends it: 2..5
      // and 6..9 become 2..9, painted as [2, 10). The max matters when the next run lies wholly
      // inside the current one.
      if (spans[k].first <= b + 1) {
        b = std::max(b, spans[k].second);
      } else {
        PaintSpan(bitmap, paint, y, a, b + 1);
        a = spans[k].first;
        b = spans[k].second;
      }
    }
    PaintSpan(bitmap, paint, y, a, b + 1);
  }
}

// Finds the pixels of row y whose centres lie in the ellipse inscribed in [l, r) x [t, b), both
// ends included, and returns false when there are none. For a 4 x 4 box at the origin, row 0 gives
// 1..2 and row 1 gives 0..3.
bool EllipseRow(std::int64_t l, std::int64_t t, std::int64_t r, std::int64_t b, std::int64_t y,
                std::int64_t& x0, std::int64_t& x1) {
  // Doubled coordinates relative to the centre keep everything integral: the pixel (x, y)
  // is inside when X^2 B^2 + Y^2 A^2 <= A^2 B^2 with X = 2x + 1 - (l + r), A = r - l.
  const Int128 a = r - l;
  const Int128 bb = b - t;
  Int128 yy = 2 * Int128{y} + 1 - (Int128{t} + b);
  if (yy < 0) yy = -yy;
  // Also rejects boxes without height: yy is odd and so at least 1, which is more than a bb of
  // zero or less. The division by bb below is therefore never by zero.
  if (yy > bb) return false;
  const Int128 q = a * a * (bb * bb - yy * yy);
  const Int128 b2 = bb * bb;
  // The floating-point root is only a first guess for the largest X with X^2 B^2 <= q. The two
  // loops correct it with exact integers, so rounding cannot shift an edge by a pixel.
  Int128 xm =
      static_cast<Int128>(std::sqrt(static_cast<long double>(q)) / static_cast<long double>(bb));
  while ((xm + 1) * (xm + 1) * b2 <= q)
    ++xm;
  while (xm > 0 && xm * xm * b2 > q)
    --xm;
  // Undoes the doubling: X = 2x - c, so x runs from (c - xm) / 2 rounded up to (c + xm) / 2
  // rounded down. Row 0 of the 4 x 4 box has c = 3 and xm = 2, giving 1 and 2.
  const Int128 c = Int128{l} + r - 1;
  x0 = static_cast<std::int64_t>(CeilDiv(c - xm, 2));
  x1 = static_cast<std::int64_t>(FloorDiv(c + xm, 2));
  return x0 <= x1;
}

}  // namespace canvas_detail

using namespace canvas_detail;

namespace {

// Disjoint rectangles give the default rectangle rather than one with crossed edges.
TRect Intersect(const TRect& a, const TRect& b) {
  TRect r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
          std::min(a.Bottom, b.Bottom)};
  if (r.IsEmpty()) return {};
  return r;
}

bool SameTriple(const std::uint8_t* p, TPixelTriple t) {
  return p[0] == t.Blue && p[1] == t.Green && p[2] == t.Red;
}

}  // namespace

// The rectangle is stored as given. ClipRect cuts it to the bitmap on each query, so it may reach
// outside the target.
void TCanvas::SetClipRect(const TRect& r) {
  clipped_ = true;
  clip_ = r;
}

void TCanvas::ResetClipRect() {
  clipped_ = false;
}

// The drawing methods rest on this result lying within the bitmap: they index scan lines with
// clipped coordinates and make no further check.
TRect TCanvas::ClipRect() const {
  const TRect bounds = target_.BoundsRect();
  return clipped_ ? Intersect(bounds, clip_) : (bounds.IsEmpty() ? TRect{} : bounds);
}

// Reading obeys the clip as well: a pixel that exists but lies outside the clip rectangle gives
// -1. Pixels are stored blue, green, red, hence the reversed indices.
TColor TCanvas::Pixel(int x, int y) const {
  if (!ClipRect().Contains(x, y)) return -1;
  const std::uint8_t* p = target_.ScanLine(y) + static_cast<std::size_t>(x) * 3;
  return RGBColor(p[2], p[1], p[0]);
}

// Overwrites the pixel whatever the pen's mode is; outside the clip it does nothing.
void TCanvas::SetPixel(int x, int y, TColor colour) {
  if (!ClipRect().Contains(x, y)) return;
  std::uint8_t* p = target_.ScanLine(y) + static_cast<std::size_t>(x) * 3;
  const TPixelTriple t = TripleOf(colour);
  p[0] = t.Blue;
  p[1] = t.Green;
  p[2] = t.Red;
}

void TCanvas::FillRect(const TRect& r) {
  FillClipped(target_, ClipRect(), r.Left, r.Top, r.Right, r.Bottom,
              BrushPaint(Brush, TPenMode::Copy));
}

void TCanvas::FrameRect(const TRect& r) {
  if (r.IsEmpty()) return;
  const TRect clip = ClipRect();
  const TPaint paint = BrushPaint(Brush, TPenMode::Copy);
  // Widened to 64 bits so that the edge arithmetic below cannot overflow at the limits of int.
  const std::int64_t l = r.Left, t = r.Top, rr = r.Right, b = r.Bottom;
  FillClipped(target_, clip, l, t, rr, t + 1, paint);
  // A frame one pixel high has the same top and bottom line, so the second is skipped. The sides
  // run from t + 1 to b - 1 and leave the corners to the horizontal lines.
  if (b - 1 > t) FillClipped(target_, clip, l, b - 1, rr, b, paint);
  FillClipped(target_, clip, l, t + 1, l + 1, b - 1, paint);
  if (rr - 1 > l) FillClipped(target_, clip, rr - 1, t + 1, rr, b - 1, paint);
}

void TCanvas::DrawEdge(const TRect& r, TEdgeKind kind, const TEdgeColours& colours) {
  struct TRing {
    TColor TopLeft, BottomRight;
  };
  const TRing raisedOuter{colours.Light, colours.DarkShadow};
  const TRing raisedInner{colours.Highlight, colours.Shadow};
  const TRing sunkenOuter{colours.Shadow, colours.Highlight};
  const TRing sunkenInner{colours.DarkShadow, colours.Light};
  std::vector<TRing> rings;
  // Rings are listed from the outside in, since the loop below shrinks the rectangle by one pixel
  // on each side after every ring.
  switch (kind) {
    case TEdgeKind::Raised:
      rings = {raisedOuter, raisedInner};
      break;
    case TEdgeKind::Sunken:
      rings = {sunkenOuter, sunkenInner};
      break;
    case TEdgeKind::Bump:
      rings = {raisedOuter, sunkenInner};
      break;
    case TEdgeKind::Etched:
      rings = {sunkenOuter, raisedInner};
      break;
    case TEdgeKind::RaisedOuter:
      rings = {raisedOuter};
      break;
    case TEdgeKind::SunkenOuter:
      rings = {sunkenOuter};
      break;
    case TEdgeKind::RaisedInner:
      rings = {raisedInner};
      break;
    case TEdgeKind::SunkenInner:
      rings = {sunkenInner};
      break;
  }
  const TRect clip = ClipRect();
  std::int64_t l = r.Left, t = r.Top, rr = r.Right, b = r.Bottom;
  for (const TRing& ring : rings) {
    // Stops once the rectangle is used up: a 2 x 2 rectangle takes the outer ring only. In a 1 x 1
    // one the top-left lines are empty and the single pixel gets the bottom-right colour.
    if (rr - l < 1 || b - t < 1) break;
    TPaint tl;
    tl.Active = true;
    tl.Colour = TripleOf(ring.TopLeft);
    TPaint br = tl;
    br.Colour = TripleOf(ring.BottomRight);
    // Top-left first; the bottom and right lines then run the full length and so take
    // the top-right and bottom-left corner pixels.
    FillClipped(target_, clip, l, t, rr - 1, t + 1, tl);
    FillClipped(target_, clip, l, t, l + 1, b - 1, tl);
    FillClipped(target_, clip, rr - 1, t, rr, b, br);
    FillClipped(target_, clip, l, b - 1, rr, b, br);
    ++l;
    ++t;
    --rr;
    --b;
  }
}

namespace {

// Scan-line fill with an explicit stack of seeds: each popped seed grows into the widest
// open run of its row, which is painted; every open run in the rows above and below pushes
// one seed. kSelfMarking: painting takes a pixel out of the area, so no mask is needed.
template <bool kSelfMarking, bool kSurface>
void ScanFill(TXBitmap& target, const TRect& clip, TPixelTriple key, const TPaint& paint, int x,
              int y) {
  // The mask has one byte per pixel of the clip rectangle, not of the whole bitmap.
  const std::size_t cw = static_cast<std::size_t>(clip.Width());
  std::vector<std::uint8_t> visited;
  if constexpr (!kSelfMarking) visited.assign(cw * static_cast<std::size_t>(clip.Height()), 0);
  auto maskRow = [&](int py) -> std::uint8_t* {
    if constexpr (kSelfMarking) return nullptr;
    // Shifted back by clip.Left so that the row can be indexed with target x coordinates, like the
    // pixels.
    return visited.data() + static_cast<std::size_t>(py - clip.Top) * cw - clip.Left;
  };
  auto open = [&](const std::uint8_t* row, const std::uint8_t* mask, int px) {
    if constexpr (!kSelfMarking) {
      if (mask[px]) return false;
    }
    // With kSurface the area is the pixels equal to key; without it key is the border and every
    // other colour belongs to the area.
    return SameTriple(row + static_cast<std::size_t>(px) * 3, key) == kSurface;
  };
  std::vector<TPoint> stack{{x, y}};
  while (!stack.empty()) {
    const TPoint s = stack.back();
    stack.pop_back();
    const std::uint8_t* row = target.ScanLine(s.Y);
    std::uint8_t* mask = maskRow(s.Y);
    // Several seeds can fall into one run, for example from the rows above and below it. The first
    // one popped fills the run, and the rest end here.
    if (!open(row, mask, s.X)) continue;
    int xl = s.X;
    int xr = s.X;
    while (xl > clip.Left && open(row, mask, xl - 1))
      --xl;
    while (xr + 1 < clip.Right && open(row, mask, xr + 1))
      ++xr;
    // Marked in full before the neighbours are scanned, so seeds pushed from those rows cannot
    // reopen this run.
    if constexpr (!kSelfMarking) std::fill(mask + xl, mask + xr + 1, std::uint8_t{1});
    PaintSpan(target, paint, s.Y, xl, xr + 1);
    for (int ny : {s.Y - 1, s.Y + 1}) {
      if (ny < clip.Top || ny >= clip.Bottom) continue;
      const std::uint8_t* nrow = target.ScanLine(ny);
      const std::uint8_t* nmask = maskRow(ny);
      bool inRun = false;
      // Only the stretch under the painted run is searched, which makes the fill 4-connected. A
      // neighbouring run that reaches further is widened when its seed is popped.
      for (int px = xl; px <= xr; ++px) {
        const bool o = open(nrow, nmask, px);
        if (o && !inRun) stack.push_back({px, ny});
        inRun = o;
      }
    }
  }
}

}  // namespace

void TCanvas::FloodFill(int x, int y, TColor colour, TFillStyle style) {
  const TRect clip = ClipRect();
  if (!clip.Contains(x, y)) return;
  const TPaint paint = BrushPaint(Brush, TPenMode::Copy);
  if (!paint.Active) return;
  const TPixelTriple key = TripleOf(colour);
  const bool surface = style == TFillStyle::Surface;
  const std::uint8_t* seed = target_.ScanLine(y) + static_cast<std::size_t>(x) * 3;
  // The start pixel must belong to the area itself: it has to equal the colour for a surface fill
  // and differ from it for a border fill.
  if (SameTriple(seed, key) != surface) return;
  if (surface && !paint.Tile) {
    // This return is also what lets the maskless fill end: painted in the key colour, pixels would
    // stay open and keep producing seeds.
    if (paint.Colour == key) return;  // would change nothing
    // A solid fill in another colour takes each painted pixel out of the area.
    ScanFill<true, true>(target_, clip, key, paint, x, y);
  } else if (surface) {
    // A pattern may contain the key colour, so painted pixels can still look open and the mask has
    // to remember them.
    ScanFill<false, true>(target_, clip, key, paint, x, y);
  } else {
    // Here too the painted colour says nothing about being done, since anything but the border
    // colour counts as open.
    ScanFill<false, false>(target_, clip, key, paint, x, y);
  }
}

void TCanvas::Draw(int x, int y, const TXBitmap& source) {
  Draw(x, y, source, source.BoundsRect());
}

namespace {

// Where a copy of the source part sr to (x, y) lands after clipping: the destination
// rectangle in target coordinates and the source pixel of its top-left corner.
struct TBlit {
  TRect Dest;
  int SourceX = 0, SourceY = 0;
};

// Clips twice, first the part to the source bitmap and then the result to the clip, moving the
// other side along each time. A part starting at -5 drawn at x = 10 lands at 15; with a clip
// starting at 20, SourceX becomes 5. Returns nothing when no pixel is left.
std::optional<TBlit> PlanBlit(const TRect& clip, int x, int y, const TXBitmap& source,
                              const TRect& sourceRect) {
  const TRect sr = Intersect(sourceRect, source.BoundsRect());
  if (sr.IsEmpty()) return std::nullopt;
  const std::int64_t dx = std::int64_t{x} + (sr.Left - std::int64_t{sourceRect.Left});
  const std::int64_t dy = std::int64_t{y} + (sr.Top - std::int64_t{sourceRect.Top});
  const std::int64_t l = std::max<std::int64_t>(dx, clip.Left);
  const std::int64_t t = std::max<std::int64_t>(dy, clip.Top);
  const std::int64_t r = std::min<std::int64_t>(dx + sr.Width(), clip.Right);
  const std::int64_t b = std::min<std::int64_t>(dy + sr.Height(), clip.Bottom);
  if (l >= r || t >= b) return std::nullopt;
  TBlit blit;
  blit.Dest = {static_cast<int>(l), static_cast<int>(t), static_cast<int>(r), static_cast<int>(b)};
  blit.SourceX = static_cast<int>(sr.Left + (l - dx));
  blit.SourceY = static_cast<int>(sr.Top + (t - dy));
  return blit;
}

}  // namespace

void TCanvas::Draw(int x, int y, const TXBitmap& source, const TRect& sourceRect) {
  if (&source == &target_) {
    const TXBitmap copy(source);  // overlapping rows would otherwise be read after writing
    Draw(x, y, copy, sourceRect);
    return;
  }
  const auto blit = PlanBlit(ClipRect(), x, y, source, sourceRect);
  if (!blit) return;
  const std::size_t bytes = static_cast<std::size_t>(blit->Dest.Width()) * 3;
  // PlanBlit has made both sides fit, so whole rows are copied without checks per pixel.
  for (int row = 0; row < blit->Dest.Height(); ++row)
    std::memcpy(target_.ScanLine(blit->Dest.Top + row) + std::size_t(blit->Dest.Left) * 3,
                source.ScanLine(blit->SourceY + row) + std::size_t(blit->SourceX) * 3, bytes);
}

void TCanvas::DrawTransparent(int x, int y, const TXBitmap& source, TColor transparent) {
  // Reading from a copy keeps pixels written earlier in this call from being taken as source.
  if (&source == &target_) {
    const TXBitmap copy(source);
    DrawTransparent(x, y, copy, transparent);
    return;
  }
  const auto blit = PlanBlit(ClipRect(), x, y, source, source.BoundsRect());
  if (!blit) return;
  const TPixelTriple key = TripleOf(transparent);
  for (int row = 0; row < blit->Dest.Height(); ++row) {
    std::uint8_t* d = target_.ScanLine(blit->Dest.Top + row) + std::size_t(blit->Dest.Left) * 3;
    const std::uint8_t* s = source.ScanLine(blit->SourceY + row) + std::size_t(blit->SourceX) * 3;
    for (int i = 0; i < blit->Dest.Width(); ++i, d += 3, s += 3) {
      // Source pixels in the key colour are skipped, so the target shows through.
      if (SameTriple(s, key)) continue;
      d[0] = s[0];
      d[1] = s[1];
      d[2] = s[2];
    }
  }
}

void TCanvas::StretchDraw(const TRect& dest, const TXBitmap& source) {
  StretchDraw(dest, source, source.BoundsRect());
}

void TCanvas::StretchDraw(const TRect& dest, const TXBitmap& source, const TRect& sourceRect) {
  if (dest.IsEmpty() || sourceRect.IsEmpty() || source.Empty()) return;
  if (&source == &target_) {
    const TXBitmap copy(source);
    StretchDraw(dest, copy, sourceRect);
    return;
  }
  const TRect clip = ClipRect();
  const TRect vis = Intersect(dest, clip);
  if (vis.IsEmpty()) return;
  // Each destination pixel takes the source pixel under its centre:
  // s = sourceLeft + floor((2i + 1) * sw / (2 * dw)), exact in 128-bit integers.
  auto map = [](int from, int destStart, std::int64_t dw, int srcStart, std::int64_t sw,
                int srcLimit, std::vector<int>& out, int count) {
    out.resize(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k) {
      // Counted from the edge of the whole destination, not of its visible part, so clipping does
      // not change which source pixel a destination pixel gets.
      const Int128 i = Int128{from} + k - destStart;
      // Doubling 2 source pixels to 4 gives 0, 0, 1, 1; halving 4 to 2 gives 1 and 3.
      const Int128 s = srcStart + FloorDiv((2 * i + 1) * sw, 2 * Int128{dw});
      // The source rectangle may reach outside the bitmap. Positions there become -1, and the
      // loops below leave those target pixels untouched.
      out[static_cast<std::size_t>(k)] = (s < 0 || s >= srcLimit) ? -1 : static_cast<int>(s);
    }
  };
  std::vector<int> cols, rows;
  map(vis.Left, dest.Left, std::int64_t{dest.Right} - dest.Left, sourceRect.Left,
      std::int64_t{sourceRect.Right} - sourceRect.Left, source.Width(), cols, vis.Width());
  map(vis.Top, dest.Top, std::int64_t{dest.Bottom} - dest.Top, sourceRect.Top,
      std::int64_t{sourceRect.Bottom} - sourceRect.Top, source.Height(), rows, vis.Height());
  // Copying a finished row is right only if every column was written. With gaps, the row above
  // holds its own old background there, which must not spread downwards.
  const bool allColumns = std::find(cols.begin(), cols.end(), -1) == cols.end();
  const std::size_t rowBytes = static_cast<std::size_t>(vis.Width()) * 3;
  int lastSource = -1;
  const std::uint8_t* lastRow = nullptr;
  for (int j = 0; j < vis.Height(); ++j) {
    const int sy = rows[static_cast<std::size_t>(j)];
    if (sy < 0) continue;
    std::uint8_t* d = target_.ScanLine(vis.Top + j) + std::size_t(vis.Left) * 3;
    if (allColumns && sy == lastSource && lastRow) {
      // A magnified row repeats the row above: copy it instead of mapping it again.
      std::memcpy(d, lastRow, rowBytes);
    } else {
      const std::uint8_t* s = source.ScanLine(sy);
      for (std::size_t i = 0; i < cols.size(); ++i) {
        if (cols[i] < 0) continue;
        const std::uint8_t* p = s + std::size_t(cols[i]) * 3;
        d[i * 3] = p[0];
        d[i * 3 + 1] = p[1];
        d[i * 3 + 2] = p[2];
      }
    }
    // lastRow points into the target, at a row that has just been completed, so the repeat needs
    // no buffer of its own.
    lastSource = sy;
    lastRow = d;
  }
}

// Inverting is its own inverse, so drawing the same outline a second time restores the pixels
// beneath it. The clear brush keeps the interior out of it.
void BeginRubberBand(TCanvas& canvas, TPenStyle style, int width) {
  canvas.Pen.Mode = TPenMode::Not;
  canvas.Pen.Style = style;
  canvas.Pen.Width = width;
  canvas.Brush.Style = TBrushStyle::Clear;
}

// Sets fixed values and does not bring back what BeginRubberBand replaced; Pen.Width keeps the
// band's width. A caller that needs its earlier pen or brush has to save them.
void EndRubberBand(TCanvas& canvas) {
  canvas.Pen.Mode = TPenMode::Copy;
  canvas.Pen.Style = TPenStyle::Solid;
  canvas.Brush.Style = TBrushStyle::Solid;
}

}  // namespace vl
