#pragma once
/// How a view maps a picture onto its pixels: magnified by an integer zoom (pixel replication)
/// and scrolled by view pixels. The view keeps the zoom and its scroll positions and hands out
/// this value; tools and operations convert with it. All divisions truncate toward zero.
///
///   view x:   0    Z    2Z   3Z          picture column c covers view columns
///             |----|----|----|           c * Z - SnapToZoom(H) .. (c + 1) * Z - 1
///   picture:  L    L+1  L+2              where L = H div Z, H the horizontal scroll position

#include "imaging/Types.h"

namespace vl {

struct TViewMapping {
  int Zoom = 1;
  /// The scroll positions in view pixels (not necessarily multiples of the zoom).
  int ScrollX = 0;
  int ScrollY = 0;

  /// (v div Zoom) * Zoom.
  constexpr int SnapToZoom(int v) const { return (v / Zoom) * Zoom; }
  constexpr int ViewToPictureX(int x) const { return (x + SnapToZoom(ScrollX)) / Zoom; }
  constexpr int ViewToPictureY(int y) const { return (y + SnapToZoom(ScrollY)) / Zoom; }
  constexpr int PictureToViewX(int x) const { return x * Zoom - SnapToZoom(ScrollX); }
  constexpr int PictureToViewY(int y) const { return y * Zoom - SnapToZoom(ScrollY); }
  constexpr TPoint ViewToPicture(TPoint p) const {
    return {ViewToPictureX(p.X), ViewToPictureY(p.Y)};
  }
  constexpr TPoint PictureToView(TPoint p) const {
    return {PictureToViewX(p.X), PictureToViewY(p.Y)};
  }
  /// Each corner mapped on its own.
  constexpr TRect PictureRectToView(const TRect& r) const {
    return {PictureToViewX(r.Left), PictureToViewY(r.Top), PictureToViewX(r.Right),
            PictureToViewY(r.Bottom)};
  }
  constexpr TRect ViewRectToPicture(const TRect& r) const {
    return {ViewToPictureX(r.Left), ViewToPictureY(r.Top), ViewToPictureX(r.Right),
            ViewToPictureY(r.Bottom)};
  }

  /// The scroll position on one axis that puts picture pixel p in the middle of a client extent,
  /// limited to the magnified picture extent (never below 0).
  int CentredScrollPos(int p, int client, int pictureExtent) const;

  friend bool operator==(const TViewMapping&, const TViewMapping&) = default;
};

}  // namespace vl
