// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/SelectRectBMP.h"

#include <algorithm>

namespace vl {

// Keeps a sizing rectangle in step with the frame that is inverted into the picture's pixels.
// MoveTo and SetEdges work out new edges and hand them to ChangeRect, which takes the old frame
// off, stores the edges, has CalcHandles renew the handle bands and puts the new frame on.
// InvertFrame and HitTest both read those bands, so the bands have to match selRect_ whenever
// either runs. CursorAt turns HitTest's code into a cursor, and EdgesOfHandle turns it into the
// bits SetEdges takes.
TSelectRectBitmap::TSelectRectBitmap(std::uint8_t handleSize) : handleSize_(handleSize) {
  TSelectRectBitmap::CalcHandles();
}

void TSelectRectBitmap::CalcHandles() {
  const int hs = handleSize_;
  const int half = hs / 2;
  // Halving by a shift rounds toward minus infinity, so the middle handles of a rectangle that
  // reaches left of or above the picture stay in its middle.
  const int mx = static_cast<int>((static_cast<long long>(selRect_.Left) + selRect_.Right) >> 1);
  const int my = static_cast<int>((static_cast<long long>(selRect_.Top) + selRect_.Bottom) >> 1);
  TopInner = selRect_.Top + hs;
  BottomInner = selRect_.Bottom - hs;
  LeftInner = selRect_.Left + hs;
  RightInner = selRect_.Right - hs;
  // With a handle size of 5 and mx = 10, half is 2 and the band runs from 9 to 13, which
  // InvertFrame fills as five columns.
  MidXStart = mx - half + 1;
  MidXEnd = mx + hs - half;
  MidYStart = my - half + 1;
  MidYEnd = my + hs - half;
}

void TSelectRectBitmap::DoChange(bool visible) {
  if (OnChange) OnChange(this, visible);
}

void TSelectRectBitmap::SetShowRect(bool value) {
  if (value == showRect_) return;
  showRect_ = value;
  // InvertFrame does not look at showRect_, so it has to be called exactly once per real change of
  // the flag; the early return sees to that.
  InvertFrame();
  DoChange(true);
}

void TSelectRectBitmap::InvertFrame() {
  const TRect& r = selRect_;
  // The maximum keeps a rectangle of no width one column wide. The initial edges of -1 give a = b
  // = -1, so the row loop, which starts at 0, does not run.
  const int a = std::max(r.Right - 1, r.Left);
  const int b = std::max(r.Bottom - 1, r.Top);
  const auto invert = [this](int x, int y) {
    std::uint8_t* p = ScanLine(y) + 3 * static_cast<std::size_t>(x);
    p[0] = static_cast<std::uint8_t>(255 - p[0]);
    p[1] = static_cast<std::uint8_t>(255 - p[1]);
    p[2] = static_cast<std::uint8_t>(255 - p[2]);
  };
  for (int y = std::max(r.Top, 0); y <= std::min(b, Height() - 1); ++y) {
    if (y == r.Top || y == b) {
      for (int x = std::max(r.Left, 0); x <= std::min(a, Width() - 1); ++x)
        invert(x, y);
      // The row is finished; going on would invert its pixels a second time and undo them.
      continue;
    }
    const bool topOrBottomBand = y < TopInner || y > BottomInner;
    const bool middleBand = MidYStart <= y && y <= MidYEnd;
    // These rows stop one column short of the picture's last column.
    for (int x = std::max(r.Left, 0); x <= std::min(a, Width() - 2); ++x) {
      bool on;
      if (x == r.Left || x == a)
        on = true;  // the sides
      else if (x < LeftInner || x > RightInner)
        on = topOrBottomBand || middleBand;  // corner and side handles
      else
        on = topOrBottomBand && MidXStart <= x && x <= MidXEnd;  // top and bottom middles
      if (on) invert(x, y);
    }
  }
}

int TSelectRectBitmap::HitTest(int x, int y) const {
  const TRect& r = selRect_;
  int code = 0;
  const auto columns = [&](int left, int middle, int right) {
    if (r.Left <= x && x < LeftInner) return left;
    if (middle && MidXStart <= x && x < MidXEnd) return middle;
    if (RightInner <= x && x < r.Right) return right;
    return 0;
  };
  // The first band that matches wins where bands overlap in a small rectangle. With edges 0 and 20
  // and a handle size of 5, (10, 2) gives 2, while (7, 2) lies between two handles and becomes 9
  // below.
  if (r.Top <= y && y < TopInner)
    code = columns(1, 2, 3);
  else if (MidYStart <= y && y < MidYEnd)
    code = columns(4, 0, 5);
  else if (BottomInner <= y && y < r.Bottom)
    code = columns(6, 7, 8);
  if (code == 0 && InRect(x, y)) code = 9;
  return code;
}

bool TSelectRectBitmap::InRect(int x, int y) const {
  return selRect_.Left <= x && x <= selRect_.Right && selRect_.Top <= y && y <= selRect_.Bottom;
}

TCursorId TSelectRectBitmap::CursorAt(int x, int y, TCursorId defaultCursor) const {
  if (!showRect_) return defaultCursor;
  switch (HitTest(x, y)) {
    case 1:
    case 8:
      return crSizeNWSE;
    case 2:
    case 7:
      return crSizeNS;
    case 3:
    case 6:
      return crSizeNESW;
    case 4:
    case 5:
      return crSizeWE;
    case 9:
      return crSizeAll;
    default:
      return defaultCursor;
  }
}

void TSelectRectBitmap::ChangeRect(const TRect& rect) {
  if (rect == selRect_) return;
  // Has to come before the edges and bands change, since the old frame is removed by inverting the
  // same pixels it was drawn on.
  if (showRect_) InvertFrame();
  selRect_ = rect;
  CalcHandles();
  if (showRect_) InvertFrame();
  Modified = true;
  DoChange(showRect_);
}

void TSelectRectBitmap::MoveTo(int x, int y) {
  TRect r{x, y, x + selRect_.Width(), y + selRect_.Height()};
  if (r.Left > r.Right) std::swap(r.Left, r.Right);
  if (r.Top > r.Bottom) std::swap(r.Top, r.Bottom);
  ChangeRect(r);
}

unsigned TSelectRectBitmap::EdgesOfHandle(int handle) {
  static constexpr unsigned kEdges[] = {
      0,          kTopEdge | kLeftEdge,    kTopEdge,    kTopEdge | kRightEdge,   kLeftEdge,
      kRightEdge, kBottomEdge | kLeftEdge, kBottomEdge, kBottomEdge | kRightEdge};
  // No bits for 0 and 9 means that SetEdges passes on an unchanged rectangle and ChangeRect
  // returns at once.
  return handle >= 1 && handle <= 8 ? kEdges[handle] : 0;
}

void TSelectRectBitmap::SetEdges(unsigned edges, int x, int y) {
  TRect r = selRect_;
  // With Right = 20, moving the left edge to x = 25 stops it at 20.
  if (edges & kLeftEdge) r.Left = std::min(x, r.Right);
  if (edges & kRightEdge) r.Right = std::max(x, r.Left);
  if (edges & kTopEdge) r.Top = std::min(y, r.Bottom);
  if (edges & kBottomEdge) r.Bottom = std::max(y, r.Top);
  ChangeRect(r);
}

}  // namespace vl
