// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/SelectionOutline.h"

#include <cmath>
#include <cstdlib>

namespace vl {

// ---- TPicSelectionPoints -------------------------------------------------------------------

void TPicSelectionPoints::Assign(const TPicSelectionPoints& source) {
  // Clear would otherwise destroy the very arrays that are to be copied.
  if (&source == this) return;
  Clear();
  // Set after Clear, which resets it. The copied points already include this offset.
  Offset = source.Offset;
  for (const auto& array : source.arrays_)
    AddArray().Assign(array.get());
}

TPicPointArray& TPicSelectionPoints::AddArray() {
  // Each array is allocated on its own, so a reference returned here stays valid while more arrays
  // are added, until Clear.
  arrays_.push_back(std::make_unique<TPicPointArray>());
  return *arrays_.back();
}

void TPicSelectionPoints::Clear() {
  arrays_.clear();
  Offset = {};
}

TPicPointArray& TPicSelectionPoints::Arrays(int index) {
  if (index < 0 || index >= Count()) throw EPicSelectionError("Get Point - index invalid");
  return *arrays_[static_cast<std::size_t>(index)];
}

const TPicPointArray& TPicSelectionPoints::Arrays(int index) const {
  if (index < 0 || index >= Count()) throw EPicSelectionError("Get Point - index invalid");
  return *arrays_[static_cast<std::size_t>(index)];
}

void TPicSelectionPoints::MoveTo(TPoint p) {
  if (p == Offset) return;
  // The stored points already contain the old Offset, so they move by the difference: from (10, 5)
  // to (13, 5) adds 3 to every X.
  for (const auto& array : arrays_)
    array->OffsetBy(p.X - Offset.X, p.Y - Offset.Y);
  Offset = p;
}

// ---- Tracing -------------------------------------------------------------------------------

void BuildEdgeFlags(const TBool2DArray& mask, TByte2DArray& flags) {
  const int w = mask.Width(), h = mask.Height();
  flags.SetSize(w, h);
  for (int y = 0; y < h; ++y) {
    const bool* row = mask.Row(y);
    const bool* above = y > 0 ? mask.Row(y - 1) : nullptr;
    const bool* below = y < h - 1 ? mask.Row(y + 1) : nullptr;
    std::uint8_t* f = flags.Row(y);
    for (int x = 0; x < w; ++x) {
      // A true cell lies outside the selection and gets no flags. A false cell gets one bit for
      // each side that faces a true cell or the end of the mask, so inner cells end up as 0 too.
      if (row[x]) {
        f[x] = 0;
        continue;
      }
      std::uint8_t v = 0;
      if (x == 0 || row[x - 1]) v |= efLeft;
      if (x == w - 1 || row[x + 1]) v |= efRight;
      if (!above || above[x]) v |= efTop;
      if (!below || below[x]) v |= efBottom;
      f[x] = v;
    }
  }
}

namespace {

// Zoom 1: chains of boundary pixels, each pixel used once.
void TracePixels(TByte2DArray& flags, TPicSelectionPoints& outline) {
  // The neighbours clockwise from straight up; the first one still flagged is taken. A 2 x 2 block
  // gives (0, 0), (1, 0), (1, 1), (0, 1) as one chain.
  static constexpr int kSteps[8][2] = {{0, -1}, {1, -1}, {1, 0},  {1, 1},
                                       {0, 1},  {-1, 1}, {-1, 0}, {-1, -1}};
  for (int y = 0; y < flags.Height(); ++y)
    for (int x = 0; x < flags.Width(); ++x) {
      if (flags.Row(y)[x] == 0) continue;
      TPicPointArray& line = outline.AddArray();
      int cx = x, cy = y;
      for (;;) {
        // Clearing the pixel before looking for the next one keeps the chain from turning back and
        // makes it end.
        flags.Row(cy)[cx] = 0;
        line.Add({cx, cy});
        bool moved = false;
        for (const auto& step : kSteps) {
          const int nx = cx + step[0], ny = cy + step[1];
          if (flags.InRange(nx, ny) && flags.Row(ny)[nx] != 0) {
            cx = nx;
            cy = ny;
            moved = true;
            break;
          }
        }
        if (!moved) break;
      }
    }
}

// Zoom above 1: one polyline per run of pixel edges, in view pixels.
class TEdgeTracer {
 public:
  TEdgeTracer(TByte2DArray& flags, int zoom) : flags_(flags), z_(zoom) {}

  // Follows one run of edges from edge d of pixel (x, y), which must be set, and uses up each edge
  // it passes. Left edges run upwards, top ones to the right, right ones downwards and bottom ones
  // to the left, so the selected side is on the right hand. p is the line's last point; px, py and
  // c are the pixel and edge it belongs to.
  void Trace(int x, int y, int d, TPicPointArray& line) {
    // With its starting edge cleared, a closed run stops when it comes round again.
    Clear(x, y, d);
    TPoint p;
    switch (d) {
      case efLeft:
        line.Add({X0(x), Y1(y)});
        p = {X0(x), Y0(y)};
        break;
      case efTop:
        line.Add({X0(x), Y0(y)});
        p = {X1(x), Y0(y)};
        break;
      case efRight:
        line.Add({X1(x), Y0(y)});
        p = {X1(x), Y1(y)};
        break;
      default:
        line.Add({X1(x), Y1(y)});
        p = {X0(x), Y1(y)};
        break;
    }
    line.Add(p);
    int px = x, py = y, c = d;
    while (Step(x, y, d)) {
      Clear(x, y, d);
      TPoint next = p;
      if (d == efTop || d == efBottom) {
        if (x == px) {
          // Same pixel, so this is an outer corner: p is at one end of the edge and the segment
          // goes to the other. This needs X0 and X1 to differ, hence a zoom above 1.
          next.X = p.X != X1(x) ? X1(x) : X0(x);
        } else {
          if (y != py) {  // a turn round an inner corner: the previous point moves to this row
            // At zoom 4 the left edge of pixel (2, 3) ends at (8, 12). If the bottom edge of pixel
            // (1, 2) follows, p moves to (8, 11), the last view row of mask row 2, and the next
            // point is (4, 11).
            if (c == efLeft && d == efBottom && x < px) p.Y = Y1(y);
            if (c == efRight && d == efTop && x > px) p.Y = Y0(y);
            line.SetLast(p);
          }
          next.X = x > px ? X1(x) : X0(x);
        }
        next.Y = p.Y;
      } else {
        if (y == py) {
          next.Y = p.Y != Y1(y) ? Y1(y) : Y0(y);
        } else {
          if (x != px) {
            if (c == efBottom && d == efRight && y > py) p.X = X1(x);
            if (c == efTop && d == efLeft && y < py) p.X = X0(x);
            line.SetLast(p);
          }
          next.Y = y > py ? Y1(y) : Y0(y);
        }
        next.X = p.X;
      }
      if (d == c)
        line.SetLast(next);  // straight on: one longer segment
      else
        line.Add(next);
      p = next;
      px = x;
      py = y;
      c = d;
    }
  }

 private:
  int X0(int x) const { return x * z_; }
  // The last view pixel inside the mask pixel, not the first of the next: at zoom 4, x = 2 covers
  // 8 to 11.
  int X1(int x) const { return (x + 1) * z_ - 1; }
  int Y0(int y) const { return y * z_; }
  int Y1(int y) const { return (y + 1) * z_ - 1; }
  bool Has(int x, int y, int d) const { return (flags_.Row(y)[x] & d) != 0; }
  void Clear(int x, int y, int d) { flags_.Row(y)[x] &= static_cast<std::uint8_t>(~d); }

  // The next edge from pixel (x, y) travelling along edge d; false where the run ends.
  bool Step(int& x, int& y, int& d) const {
    // Has does not check its range, so each look at a neighbour is guarded by these limits or by
    // 0. For each direction the order is a turn on the same pixel, straight on, then the diagonal
    // pixel at an inner corner. Trying the turn first keeps a run on its own pixel, while that
    // edge is unused, where two pixels touch at a corner. x, y and d change only when an edge is
    // found.
    const int lastX = flags_.Width() - 1, lastY = flags_.Height() - 1;
    switch (d) {
      case efLeft:
        if (Has(x, y, efTop)) {
          d = efTop;
        } else if (y > 0 && Has(x, y - 1, efLeft)) {
          --y;
        } else if (y > 0 && x > 0 && Has(x - 1, y - 1, efBottom)) {
          d = efBottom;
          --x;
          --y;
        } else {
          return false;
        }
        return true;
      case efTop:
        if (Has(x, y, efRight)) {
          d = efRight;
        } else if (x < lastX && Has(x + 1, y, efTop)) {
          ++x;
        } else if (x < lastX && y > 0 && Has(x + 1, y - 1, efLeft)) {
          d = efLeft;
          ++x;
          --y;
        } else {
          return false;
        }
        return true;
      case efRight:
        if (Has(x, y, efBottom)) {
          d = efBottom;
        } else if (y < lastY && Has(x, y + 1, efRight)) {
          ++y;
        } else if (y < lastY && x < lastX && Has(x + 1, y + 1, efTop)) {
          d = efTop;
          ++x;
          ++y;
        } else {
          return false;
        }
        return true;
      default:
        if (Has(x, y, efLeft)) {
          d = efLeft;
        } else if (x > 0 && Has(x - 1, y, efBottom)) {
          --x;
        } else if (x > 0 && y < lastY && Has(x - 1, y + 1, efRight)) {
          d = efRight;
          --x;
          ++y;
        } else {
          return false;
        }
        return true;
    }
  }

  TByte2DArray& flags_;
  int z_;
};

void TraceEdges(TByte2DArray& flags, int zoom, TPicSelectionPoints& outline) {
  TEdgeTracer tracer(flags, zoom);
  for (int y = 0; y < flags.Height(); ++y)
    for (int x = 0; x < flags.Width(); ++x) {
      if (flags.Row(y)[x] == 0) continue;
      // The flags are read again for each side, because a run started from one side may have used
      // up the others. What is left, such as the rim of a hole, starts a line of its own.
      for (const int d : {efLeft, efTop, efRight, efBottom})
        if (flags.Row(y)[x] & d) tracer.Trace(x, y, d, outline.AddArray());
    }
}

// ---- Dashes --------------------------------------------------------------------------------

class TDashPen {
 public:
  // Phases 0 to 5 move the pattern of three white and three black pixels along the line by one
  // each. Phase 0 starts with three white ones, since the first Pixel call flips black_ at once;
  // phase 1 starts with one black pixel and then three white.
  TDashPen(TXBitmap& target, int phase) : target_(target), black_(phase < 3), skew_(phase % 3) {}

  void Pixel(int x, int y) {
    if (counter_ >= skew_ && (counter_ - skew_) % 3 == 0) black_ = !black_;
    if (x >= 0 && y >= 0 && x < target_.Width() && y < target_.Height()) {
      std::uint8_t* p = target_.ScanLine(y) + 3 * static_cast<std::size_t>(x);
      const std::uint8_t v = black_ ? 0 : 255;
      p[0] = p[1] = p[2] = v;
    }
    // Counted for pixels off the target too, so that clipping does not shift the dashes.
    ++counter_;
  }

  // From a to b, leaving out b unless the segment is one point.
  void Segment(TPoint a, TPoint b) {
    // The end point is left to the next segment, which starts there; drawing it twice would
    // advance the dash count twice.
    if (a == b) return Pixel(a.X, a.Y);
    const long long dx = static_cast<long long>(b.X) - a.X;
    const long long dy = static_cast<long long>(b.Y) - a.Y;
    // Steps along the longer axis, so that the line has no gaps. With the default rounding, (0, 0)
    // to (4, 2) draws (0, 0), (1, 0), (2, 1) and (3, 2).
    if (std::llabs(dx) > std::llabs(dy)) {
      const int step = dx > 0 ? 1 : -1;
      for (int x = a.X; x != b.X; x += step) {
        const double t = static_cast<double>(x - static_cast<long long>(a.X)) *
                         static_cast<double>(dy) / static_cast<double>(dx);
        Pixel(x, a.Y + static_cast<int>(std::nearbyint(t)));
      }
    } else {
      const int step = dy > 0 ? 1 : -1;
      // A vertical segment has no slope to divide by; for any other one here dy is not 0, so s can
      // be divided by.
      const double s = dx == 0 ? 0.0 : static_cast<double>(dy) / static_cast<double>(dx);
      for (int y = a.Y; y != b.Y; y += step) {
        const int x = dx == 0
                          ? a.X
                          : a.X + static_cast<int>(std::nearbyint(
                                      static_cast<double>(y - static_cast<long long>(a.Y)) / s));
        Pixel(x, y);
      }
    }
  }

 private:
  TXBitmap& target_;
  bool black_;
  int skew_;
  long long counter_ = 0;
};

}  // namespace

void TraceOutline(const TBool2DArray& mask, int zoom, TPicSelectionPoints& outline) {
  // Also puts Offset back to its origin, which matches the traced points: they count from the
  // mask's top-left corner.
  outline.Clear();
  TByte2DArray flags;
  BuildEdgeFlags(mask, flags);
  // At zoom 1 both ends of a pixel edge fall on the same view pixel, so whole pixels are chained
  // instead.
  if (zoom == 1)
    TracePixels(flags, outline);
  else
    TraceEdges(flags, zoom, outline);
}

void DrawOutlineDashes(const TPicSelectionPoints& outline, int phase, TXBitmap& target) {
  for (int i = 0; i < outline.Count(); ++i) {
    const std::span<const TPoint> points = outline.Arrays(i).Data();
    if (points.empty()) continue;
    // A new pen for each line starts its dashes from the same phase; within the line the count
    // runs on round the corners.
    TDashPen pen(target, phase);
    for (std::size_t k = 1; k < points.size(); ++k)
      pen.Segment(points[k - 1], points[k]);
    // Draws the last point, which the segments left out, and the whole of a line that has a single
    // point.
    pen.Segment(points.back(), points.back());
  }
}

// ---- The selection's outline ---------------------------------------------------------------

void TPictureSelection::UpdateOutline(const TRect& viewRect, int zoom) {
  const TPoint topLeft{viewRect.Left, viewRect.Top};
  // Zoom is the only key of the stored outline. After a change of the mask or of the rectangle's
  // size at the same zoom, outlineZoom_ has to be given another value before this call, or the old
  // shape is merely moved.
  if (zoom != outlineZoom_) {
    outlineZoom_ = zoom;
    outline_.Clear();
    // Holds for the rectangle, whose points are already in view coordinates, so that MoveTo below
    // adds nothing. TraceOutline resets it, and MoveTo then shifts the traced points into place.
    outline_.Offset = topLeft;
    if ((!shaped_ && !transparent_) || !mask_)
      outline_.AddArray().SetFromRect(viewRect);
    else
      TraceOutline(*mask_, zoom, outline_);
  }
  outline_.MoveTo(topLeft);
}

void TPictureSelection::DrawOutline(TXBitmap& target, const TRect& paintRect, int zoom,
                                    const TRect& selViewRect) {
  // The target's pixel (0, 0) stands for paintRect's top-left corner: a selection at 120 with
  // paintRect.Left = 100 is drawn from column 20. Parts outside may be negative; the pen skips
  // them.
  const TRect r{selViewRect.Left - paintRect.Left, selViewRect.Top - paintRect.Top,
                selViewRect.Right - paintRect.Left, selViewRect.Bottom - paintRect.Top};
  UpdateOutline(r, zoom);
  DrawOutlineDashes(outline_, marchPhase_, target);
}

}  // namespace vl
