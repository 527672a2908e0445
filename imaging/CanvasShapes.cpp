// SPDX-License-Identifier: GPL-3.0-or-later
// Lines, polylines, polygons, rectangles and ellipses of TCanvas.
#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "imaging/Canvas.h"
#include "imaging/CanvasRaster.h"

namespace vl {

using namespace canvas_detail;

namespace {

using i64 = std::int64_t;

/// The pixels of a line from (x0, y0) to (x1, y1) by steps of its major axis. Step i has the
/// major coordinate start + i * sign and the minor coordinate
/// start + floor((2 i d + n - 1) / (2 n)), the exact line rounded to the nearest pixel with
/// ties going toward the smaller coordinate (up or left), whichever way the line runs.
class TLineWalk {
 public:
  TLineWalk(i64 x0, i64 y0, i64 x1, i64 y1) {
    const i64 dx = x1 - x0, dy = y1 - y0;
    xMajor_ = (dx < 0 ? -dx : dx) >= (dy < 0 ? -dy : dy);
    majorStart_ = xMajor_ ? x0 : y0;
    minorStart_ = xMajor_ ? y0 : x0;
    const i64 dm = xMajor_ ? dx : dy;
    majorSign_ = dm < 0 ? -1 : 1;
    n_ = dm < 0 ? -dm : dm;
    d_ = xMajor_ ? dy : dx;
  }
  /// Number of steps from start to end (the end itself is step n).
  i64 Length() const { return n_; }

  /// The steps of 0 .. count - 1 that land in columns [left, right) and rows [top, bottom):
  /// a contiguous range, because both coordinates move monotonically.
  std::pair<i64, i64> Range(i64 count, i64 left, i64 top, i64 right, i64 bottom) const {
    const i64 majLo = xMajor_ ? left : top, majHi = xMajor_ ? right : bottom;
    const i64 minLo = xMajor_ ? top : left, minHi = xMajor_ ? bottom : right;
    i64 s = 0, e = count;
    if (majorSign_ > 0) {
      s = std::max(s, majLo - majorStart_);
      e = std::min(e, majHi - majorStart_);
    } else {
      s = std::max(s, majorStart_ - majHi + 1);
      e = std::min(e, majorStart_ - majLo + 1);
    }
    if (s >= e) return {0, 0};
    auto first = [&](i64 lo, i64 hi, auto pred) {
      while (lo < hi) {
        const i64 mid = lo + (hi - lo) / 2;
        if (pred(MinorAt(mid)))
          hi = mid;
        else
          lo = mid + 1;
      }
      return lo;
    };
    i64 s2, e2;
    if (d_ >= 0) {
      s2 = first(s, e, [&](i64 v) { return v >= minLo; });
      e2 = first(s2, e, [&](i64 v) { return v >= minHi; });
    } else {
      s2 = first(s, e, [&](i64 v) { return v < minHi; });
      e2 = first(s2, e, [&](i64 v) { return v < minLo; });
    }
    return s2 < e2 ? std::pair{s2, e2} : std::pair<i64, i64>{0, 0};
  }

  /// Positions the walk at step s; then X(), Y() and Next().
  void Start(i64 s) {
    step_ = s;
    const Int128 twoN = 2 * Int128{n_};
    const Int128 num = 2 * Int128{s} * d_ + n_ - 1;
    const Int128 q = FloorDiv(num, twoN);
    q_ = static_cast<i64>(q);
    rem_ = static_cast<i64>(num - q * twoN);
  }
  void Next() {
    ++step_;
    // |2d| <= 2n, so one correction keeps the remainder in [0, 2n).
    rem_ += 2 * d_;
    if (rem_ >= 2 * n_) {
      rem_ -= 2 * n_;
      ++q_;
    } else if (rem_ < 0) {
      rem_ += 2 * n_;
      --q_;
    }
  }
  i64 X() const { return xMajor_ ? majorStart_ + majorSign_ * step_ : minorStart_ + q_; }
  i64 Y() const { return xMajor_ ? minorStart_ + q_ : majorStart_ + majorSign_ * step_; }

 private:
  i64 MinorAt(i64 i) const {
    return minorStart_ + static_cast<i64>(FloorDiv(2 * Int128{i} * d_ + n_ - 1, 2 * Int128{n_}));
  }

  bool xMajor_ = true;
  i64 majorStart_ = 0, minorStart_ = 0, majorSign_ = 1, n_ = 0, d_ = 0;
  i64 step_ = 0, q_ = 0, rem_ = 0;
};

/// On and off run lengths of the dashed styles, starting with an "on" run.
std::vector<int> StyleRuns(TPenStyle style) {
  switch (style) {
    case TPenStyle::Dash:
      return {18, 6};
    case TPenStyle::Dot:
      return {3, 3};
    case TPenStyle::DashDot:
      return {9, 6, 3, 6};
    case TPenStyle::DashDotDot:
      return {9, 3, 3, 3, 3, 3};
    default:
      return {};
  }
}

/// The disc a wide pen stamps at every pixel of its path: the ellipse inscribed in a w x w
/// box, as one span per row relative to the box's corner.
std::vector<std::pair<int, int>> DiscRows(int w) {
  std::vector<std::pair<int, int>> rows(static_cast<std::size_t>(w));
  for (int j = 0; j < w; ++j) {
    i64 a = 0, b = -1;
    EllipseRow(0, 0, w, w, j, a, b);
    rows[static_cast<std::size_t>(j)] = {static_cast<int>(a), static_cast<int>(b)};
  }
  return rows;
}

/// Adds a wide pen's stroke from p to q (both ends included) to the span set.
void AddThickSegment(TSpanRows& spans, const TRect& clip, TPoint p, TPoint q, int w,
                     const std::vector<std::pair<int, int>>& disc) {
  TLineWalk walk(p.X, p.Y, q.X, q.Y);
  if (walk.Length() == 0) return;
  const int half = w / 2, rest = w - half - 1;
  // A stamp at c covers c - half .. c + rest, so only stamps in this band reach the clip.
  const auto [s, e] = walk.Range(walk.Length() + 1, i64{clip.Left} - rest, i64{clip.Top} - rest,
                                 i64{clip.Right} + half, i64{clip.Bottom} + half);
  if (s >= e) return;
  // Consecutive stamps differ by at most one pixel each way and the disc's rows nest, so
  // each row of one segment is a single span: track its ends, add it once.
  const i64 rowTop = std::max<i64>(std::min<i64>(p.Y, q.Y) - half, clip.Top);
  const i64 rowBottom = std::min<i64>(std::max<i64>(p.Y, q.Y) + rest + 1, clip.Bottom);
  if (rowTop >= rowBottom) return;
  std::vector<i64> lo(static_cast<std::size_t>(rowBottom - rowTop),
                      std::numeric_limits<i64>::max());
  std::vector<i64> hi(lo.size(), std::numeric_limits<i64>::min());
  walk.Start(s);
  for (i64 i = s; i < e; ++i, walk.Next()) {
    const i64 cx = walk.X() - half, cy = walk.Y() - half;
    const i64 j0 = std::max<i64>(0, rowTop - cy), j1 = std::min<i64>(w, rowBottom - cy);
    for (i64 j = j0; j < j1; ++j) {
      const auto [a, b] = disc[static_cast<std::size_t>(j)];
      const std::size_t k = static_cast<std::size_t>(cy + j - rowTop);
      lo[k] = std::min(lo[k], cx + a);
      hi[k] = std::max(hi[k], cx + b);
    }
  }
  for (std::size_t k = 0; k < lo.size(); ++k)
    if (lo[k] <= hi[k]) spans.Add(rowTop + static_cast<i64>(k), lo[k], hi[k]);
}

/// Paints the pixels x0 .. x1 (inclusive) of row y, cut to the clip.
void PaintRow(TXBitmap& bitmap, const TRect& clip, const TPaint& paint, i64 y, i64 x0, i64 x1) {
  if (y < clip.Top || y >= clip.Bottom) return;
  x0 = std::max<i64>(x0, clip.Left);
  x1 = std::min<i64>(x1, i64{clip.Right} - 1);
  if (x0 <= x1)
    PaintSpan(bitmap, paint, static_cast<int>(y), static_cast<int>(x0), static_cast<int>(x1 + 1));
}

// Ellipse boxes are limited to +-2^30 so that the products of EllipseRow stay within 128 bits;
// such a box is a billion pixels away from any picture.
constexpr i64 kEllipseLimit = i64{1} << 30;

}  // namespace

void TCanvas::MoveTo(int x, int y) {
  penPos_ = {x, y};
  styleCounter_ = 0;
}

void TCanvas::LineTo(int x, int y) {
  const TPoint from = penPos_;
  penPos_ = {x, y};
  if (EffectiveWidth(Pen) == 1) {
    DrawThinLine(from, penPos_);
  } else {
    const TPoint pts[] = {from, penPos_};
    ClosedOrOpenPath(pts, false);
  }
}

void TCanvas::DrawThinLine(TPoint from, TPoint to) {
  TLineWalk walk(from.X, from.Y, to.X, to.Y);
  const i64 n = walk.Length();
  const i64 base = styleCounter_;
  styleCounter_ += n;  // clipped pixels count too, so the pattern never depends on the clip
  const TPaint paint = PenPaint(Pen);
  const TRect clip = ClipRect();
  if (n == 0 || !paint.Active || clip.IsEmpty()) return;
  const auto [s, e] = walk.Range(n, clip.Left, clip.Top, clip.Right, clip.Bottom);
  if (s >= e) return;
  const std::vector<int> runs = StyleRuns(Pen.Style);
  if (runs.empty() && from.Y == to.Y) {
    // Horizontal solid lines (grids, frames) go through the span painter.
    const i64 sign = to.X > from.X ? 1 : -1;
    const i64 a = std::min(from.X + sign * s, from.X + sign * (e - 1));
    const i64 b = std::max(from.X + sign * s, from.X + sign * (e - 1));
    PaintSpan(target_, paint, from.Y, static_cast<int>(a), static_cast<int>(b + 1));
    return;
  }
  std::array<bool, 24> on{};
  int period = 0;
  for (std::size_t r = 0; r < runs.size(); ++r)
    for (int k = 0; k < runs[r]; ++k)
      on[static_cast<std::size_t>(period++)] = (r % 2 == 0);
  int phase = period ? static_cast<int>((base + s) % period) : 0;
  walk.Start(s);
  for (i64 i = s; i < e; ++i, walk.Next()) {
    if (period == 0 || on[static_cast<std::size_t>(phase)])
      PlotSolid(target_.ScanLine(static_cast<int>(walk.Y())) + walk.X() * 3, paint);
    if (period && ++phase == period) phase = 0;
  }
}

void TCanvas::ClosedOrOpenPath(std::span<const TPoint> points, bool closed) {
  if (points.size() < 2) return;
  const TPaint paint = PenPaint(Pen);
  const TRect clip = ClipRect();
  if (!paint.Active || clip.IsEmpty()) return;
  const int w = EffectiveWidth(Pen);
  const std::size_t segments = closed ? points.size() : points.size() - 1;
  if (w == 1) {
    // Each segment leaves out its end, which the next one starts with; a closed path thus
    // draws every vertex once. The style pattern runs on along the whole path.
    const i64 saved = styleCounter_;
    styleCounter_ = 0;
    for (std::size_t k = 0; k < segments; ++k)
      DrawThinLine(points[k], points[(k + 1) % points.size()]);
    styleCounter_ = saved;
    return;
  }
  // A wide path is one area: overlapping segments and joins paint each pixel once.
  TSpanRows spans(clip.Top, clip.Bottom, clip.Left, clip.Right);
  if (discWidth_ != w) {
    disc_ = DiscRows(w);
    discWidth_ = w;
  }
  for (std::size_t k = 0; k < segments; ++k)
    AddThickSegment(spans, clip, points[k], points[(k + 1) % points.size()], w, disc_);
  spans.Paint(target_, paint);
}

void TCanvas::Polyline(std::span<const TPoint> points) {
  ClosedOrOpenPath(points, false);
}

void TCanvas::Polygon(std::span<const TPoint> points) {
  const TRect clip = ClipRect();
  const TPaint brush = BrushPaint(Brush, Pen.Mode);
  if (points.size() >= 3 && brush.Active && !clip.IsEmpty()) {
    // Scan-line fill, even-odd rule, sampled at pixel centres (x + 0.5, y + 0.5). An edge
    // from y0 to y1 (y0 < y1) crosses the centres of rows y0 .. y1 - 1; on row y it starts
    // the pixels from ceil(xc - 0.5) on, xc being its x at y + 0.5. Vertices are integers,
    // so all of this is exact in integers.
    struct TEdge {
      i64 X0, Y0, X1, Y1;
    };
    std::vector<TEdge> edges;
    edges.reserve(points.size());
    i64 minY = std::numeric_limits<i64>::max(), maxY = std::numeric_limits<i64>::min();
    for (std::size_t k = 0; k < points.size(); ++k) {
      TPoint a = points[k], b = points[(k + 1) % points.size()];
      if (a.Y == b.Y) continue;
      if (a.Y > b.Y) std::swap(a, b);
      edges.push_back({a.X, a.Y, b.X, b.Y});
      minY = std::min<i64>(minY, a.Y);
      maxY = std::max<i64>(maxY, b.Y);
    }
    std::sort(edges.begin(), edges.end(),
              [](const TEdge& a, const TEdge& b) { return a.Y0 < b.Y0; });
    const i64 rowStart = std::max<i64>(minY, clip.Top);
    const i64 rowEnd = std::min<i64>(maxY, clip.Bottom);
    std::vector<const TEdge*> active;
    std::vector<i64> xs;
    std::size_t next = 0;
    for (i64 y = rowStart; y < rowEnd; ++y) {
      while (next < edges.size() && edges[next].Y0 <= y)
        active.push_back(&edges[next++]);
      std::erase_if(active, [y](const TEdge* e) { return e->Y1 <= y; });
      xs.clear();
      for (const TEdge* e : active) {
        const Int128 dy = e->Y1 - e->Y0;
        const Int128 dx = e->X1 - e->X0;
        const Int128 num =
            2 * Int128{e->X0} * dy + (2 * Int128{y} + 1 - 2 * Int128{e->Y0}) * dx - dy;
        xs.push_back(ClampTo(CeilDiv(num, 2 * dy), clip.Left, clip.Right));
      }
      std::sort(xs.begin(), xs.end());
      for (std::size_t k = 0; k + 1 < xs.size(); k += 2)
        PaintSpan(target_, brush, static_cast<int>(y), static_cast<int>(xs[k]),
                  static_cast<int>(xs[k + 1]));
    }
  }
  ClosedOrOpenPath(points, true);
}

void TCanvas::Rectangle(int left, int top, int right, int bottom) {
  const i64 l = std::min(left, right), r = std::max(left, right);
  const i64 t = std::min(top, bottom), b = std::max(top, bottom);
  if (l == r || t == b) return;
  const TRect clip = ClipRect();
  if (clip.IsEmpty()) return;
  const TPaint brush = BrushPaint(Brush, Pen.Mode);
  const TPaint pen = PenPaint(Pen);
  const int w = EffectiveWidth(Pen);
  if (!pen.Active) {
    // Without an outline the filled area is one pixel smaller to the right and bottom, as
    // the platform's canvas does it.
    FillClipped(target_, clip, l, t, r - 1, b - 1, brush);
    return;
  }
  if (w == 1) {
    FillClipped(target_, clip, l + 1, t + 1, r - 1, b - 1, brush);
    // Walk the outline so that a styled pen's pattern runs round it; each pixel once.
    const i64 saved = styleCounter_;
    styleCounter_ = 0;
    const int L = static_cast<int>(l), T = static_cast<int>(t);
    const int R1 = static_cast<int>(r - 1), B1 = static_cast<int>(b - 1);
    if (r - l == 1)
      DrawThinLine({L, T}, {L, static_cast<int>(b)});
    else if (b - t == 1)
      DrawThinLine({L, T}, {static_cast<int>(r), T});
    else {
      DrawThinLine({L, T}, {R1, T});
      DrawThinLine({R1, T}, {R1, B1});
      DrawThinLine({R1, B1}, {L, B1});
      DrawThinLine({L, B1}, {L, T});
    }
    styleCounter_ = saved;
    return;
  }
  // A wide pen: a band around the outline pixels, square at the corners. Outer box and the
  // hole it leaves, both inclusive.
  const int half = w / 2, rest = w - half - 1;
  i64 ol, ot, orr, ob, il, it, ir, ib;
  if (Pen.Style == TPenStyle::InsideFrame) {
    ol = l, ot = t, orr = r - 1, ob = b - 1;
    il = l + w, it = t + w, ir = r - 1 - w, ib = b - 1 - w;
  } else {
    ol = l - half, ot = t - half, orr = r - 1 + rest, ob = b - 1 + rest;
    il = l + rest + 1, it = t + rest + 1, ir = r - 1 - half - 1, ib = b - 1 - half - 1;
  }
  const bool hole = il <= ir && it <= ib;
  if (hole) FillClipped(target_, clip, il, it, ir + 1, ib + 1, brush);
  const i64 y0 = std::max<i64>(ot, clip.Top), y1 = std::min<i64>(ob + 1, clip.Bottom);
  for (i64 y = y0; y < y1; ++y) {
    if (hole && y >= it && y <= ib) {
      PaintRow(target_, clip, pen, y, ol, il - 1);
      PaintRow(target_, clip, pen, y, ir + 1, orr);
    } else {
      PaintRow(target_, clip, pen, y, ol, orr);
    }
  }
}

void TCanvas::Ellipse(int left, int top, int right, int bottom) {
  auto lim = [](i64 v) { return std::clamp(v, -kEllipseLimit, kEllipseLimit); };
  const i64 l = lim(std::min(left, right)), r = lim(std::max(left, right));
  const i64 t = lim(std::min(top, bottom)), b = lim(std::max(top, bottom));
  if (l == r || t == b) return;
  const TRect clip = ClipRect();
  if (clip.IsEmpty()) return;
  const TPaint brush = BrushPaint(Brush, Pen.Mode);
  const TPaint pen = PenPaint(Pen);
  const int w = EffectiveWidth(Pen);
  if (!pen.Active) {
    if (r - l < 2 || b - t < 2) return;
    const i64 y0 = std::max<i64>(t, clip.Top), y1 = std::min<i64>(b - 1, clip.Bottom);
    for (i64 y = y0; y < y1; ++y) {
      i64 a, c;
      if (EllipseRow(l, t, r - 1, b - 1, y, a, c)) PaintRow(target_, clip, brush, y, a, c);
    }
    return;
  }
  if (w == 1) {
    // The outline is the ellipse's boundary: its pixels with a 4-neighbour outside. Rows of
    // a convex shape nest, so the inside of row y is what rows y - 1 and y + 1 both cover,
    // less one pixel at each end.
    const i64 y0 = std::max<i64>(t, clip.Top), y1 = std::min<i64>(b, clip.Bottom);
    for (i64 y = y0; y < y1; ++y) {
      i64 a, c;
      if (!EllipseRow(l, t, r, b, y, a, c)) continue;
      i64 innerA = a + 1, innerC = c - 1;
      for (i64 ny : {y - 1, y + 1}) {
        i64 na, nc;
        if (ny >= t && ny < b && EllipseRow(l, t, r, b, ny, na, nc)) {
          innerA = std::max(innerA, na);
          innerC = std::min(innerC, nc);
        } else {
          innerC = innerA - 1;  // a row at the top or bottom is all boundary
        }
      }
      if (innerA <= innerC) {
        PaintRow(target_, clip, brush, y, innerA, innerC);
        PaintRow(target_, clip, pen, y, a, innerA - 1);
        PaintRow(target_, clip, pen, y, innerC + 1, c);
      } else {
        PaintRow(target_, clip, pen, y, a, c);
      }
    }
    return;
  }
  // A wide pen: the ring between an outer and an inner ellipse with the same centre.
  const int half = w / 2, rest = w - half - 1;
  i64 ol, ot, orr, ob, il, it, ir, ib;  // boxes with exclusive right and bottom
  if (Pen.Style == TPenStyle::InsideFrame) {
    ol = l, ot = t, orr = r, ob = b;
    il = l + w, it = t + w, ir = r - w, ib = b - w;
  } else {
    ol = l - half, ot = t - half, orr = r + rest, ob = b + rest;
    il = l + rest + 1, it = t + rest + 1, ir = r - half - 1, ib = b - half - 1;
  }
  const bool hole = il < ir && it < ib;
  const i64 y0 = std::max<i64>(ot, clip.Top), y1 = std::min<i64>(ob, clip.Bottom);
  for (i64 y = y0; y < y1; ++y) {
    i64 a, c;
    if (!EllipseRow(ol, ot, orr, ob, y, a, c)) continue;
    i64 ia, ic;
    if (hole && y >= it && y < ib && EllipseRow(il, it, ir, ib, y, ia, ic)) {
      ia = std::max(ia, a + 1);
      ic = std::min(ic, c - 1);
      PaintRow(target_, clip, brush, y, ia, ic);
      PaintRow(target_, clip, pen, y, a, ia - 1);
      PaintRow(target_, clip, pen, y, ic + 1, c);
    } else {
      PaintRow(target_, clip, pen, y, a, c);
    }
  }
}

}  // namespace vl
