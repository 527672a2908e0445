// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// A picture that can show a sizing rectangle with eight handles drawn into its own pixels by
/// inversion (drawing the frame twice removes it), tell which handle a point is over, give
/// the matching cursor, and move or resize the rectangle from any handle.
///
/// The rectangle's edges are inclusive pixel positions here: the frame covers the columns
/// Left ... max(Right - 1, Left) and rows Top ... max(Bottom - 1, Top). Handle codes:
///
///     1 ---- 2 ---- 3        1, 3, 6, 8 corners; 2, 7 top and bottom middles;
///     |             |        4, 5 left and right middles; 9 inside the rectangle;
///     4      9      5        0 elsewhere.
///     |             |
///     6 ---- 7 ---- 8

#include <cstdint>
#include <functional>

#include "imaging/Types.h"
#include "imaging/XBitmap.h"

namespace vl {

/// Mouse cursor identifiers; the GUI layer maps them to its cursors. Values from 0 on are the
/// caller's own (for example a tool's cursor passed as the default).
using TCursorId = int;
constexpr TCursorId crDefault = 0;
constexpr TCursorId crSizeNWSE = -1;
constexpr TCursorId crSizeNS = -2;
constexpr TCursorId crSizeNESW = -3;
constexpr TCursorId crSizeWE = -4;
constexpr TCursorId crSizeAll = -5;

class TSelectRectBitmap : public TXBitmap {
 public:
  using TChangeEvent = std::function<void(TSelectRectBitmap* sender, bool visible)>;

  // Virtual operations, in the order a descendant overrides them.
  /// Computes the handle bands from SelRect and HandleSize.
  virtual void CalcHandles();
  /// Raises OnChange when set.
  virtual void DoChange(bool visible);

  /// No rectangle shown, SelRect (-1, -1, -1, -1).
  explicit TSelectRectBitmap(std::uint8_t handleSize);
  ~TSelectRectBitmap() override = default;

  /// The edges a handle moves, as bits.
  static constexpr unsigned kLeftEdge = 1, kTopEdge = 2, kRightEdge = 4, kBottomEdge = 8;
  /// The edges the handle of code 1 ... 8 moves; none for 0 and 9.
  static unsigned EdgesOfHandle(int handle);

  /// Each setter returns at once when nothing would change; otherwise it erases the frame
  /// (when shown), stores the new edges, recomputes the handles, draws the frame again, sets
  /// Modified and raises DoChange(ShowRect).
  /// Moves the rectangle's top-left to (x, y), size kept.
  virtual void MoveTo(int x, int y);
  /// Moves the given edges, a left or right one to x, a top or bottom one to y; an edge never
  /// passes the opposite one. Every edge setter comes here.
  virtual void SetEdges(unsigned edges, int x, int y);
  void SetTop(int y) { SetEdges(kTopEdge, 0, y); }
  void SetLeft(int x) { SetEdges(kLeftEdge, x, 0); }
  void SetTopLeft(int x, int y) { SetEdges(kTopEdge | kLeftEdge, x, y); }
  void SetTopRight(int x, int y) { SetEdges(kTopEdge | kRightEdge, x, y); }
  void SetRight(int x) { SetEdges(kRightEdge, x, 0); }
  void SetBottom(int y) { SetEdges(kBottomEdge, 0, y); }
  void SetBottomLeft(int x, int y) { SetEdges(kBottomEdge | kLeftEdge, x, y); }
  void SetBottomRight(int x, int y) { SetEdges(kBottomEdge | kRightEdge, x, y); }

  bool ShowRect() const { return showRect_; }
  /// Draws or erases the frame and raises DoChange(true); nothing when unchanged.
  void SetShowRect(bool value);
  std::uint8_t HandleSize() const { return handleSize_; }
  const TRect& SelRect() const { return selRect_; }

  /// Handle code 0 ... 9 of the point (see the diagram above).
  int HitTest(int x, int y) const;
  /// Left <= x <= Right and Top <= y <= Bottom.
  bool InRect(int x, int y) const;
  /// The cursor for the point's handle; defaultCursor when no rectangle is shown or the point
  /// is outside it.
  TCursorId CursorAt(int x, int y, TCursorId defaultCursor) const;

  /// Inverts the frame once (drawn or erased).
  void InvertFrame();

  /// Set by every change of the rectangle.
  bool Modified = false;
  TChangeEvent OnChange;

  // The handle bands, as CalcHandles leaves them.
  int TopInner = 0, BottomInner = 0, LeftInner = 0, RightInner = 0;
  int MidXStart = 0, MidXEnd = 0, MidYStart = 0, MidYEnd = 0;

 protected:
  /// Applies new edges as every setter does.
  void ChangeRect(const TRect& rect);

  TRect selRect_{-1, -1, -1, -1};

 private:
  bool showRect_ = false;
  std::uint8_t handleSize_;
};

}  // namespace vl
