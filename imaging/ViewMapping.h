// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// How a view maps a picture onto its pixels: magnified by an integer zoom (pixel replication)
/// or reduced 1:n (one view pixel shows an n x n block of picture pixels), and scrolled by view
/// pixels. The view keeps the zoom and its scroll positions and hands out this value; tools and
/// operations convert with it. Divisions by the zoom truncate toward zero; divisions by the
/// reduction round down, so a block keeps its view pixel on both sides of the picture's edge.
///
///   view x:   0    Z    2Z   3Z          picture column c covers view columns
///             |----|----|----|           c * Z - SnapToZoom(H) .. (c + 1) * Z - 1
///   picture:  L    L+1  L+2              where L = H div Z, H the horizontal scroll position
///
///   reduced:  view column v shows picture columns (v + H) * n .. (v + H) * n + n - 1
///
/// Zoom levels name both in one integer: z >= 1 is z:1, -n is 1:n.

#include <string>

#include "imaging/Types.h"

namespace vl {

/// The magnifications run 1 .. kMaxMagnification; the reductions are these, smallest first.
inline constexpr int kMaxMagnification = 15;
inline constexpr int kReductions[] = {2, 3, 4, 6, 8, 12, 16};
inline constexpr int kSmallestZoomLevel = -16;

/// Whether level is one of the zoom levels (1 .. 15, or minus one of kReductions).
bool IsZoomLevel(int level);
/// The next level up (down) from level; the largest (smallest) level stays.
int ZoomLevelIn(int level);
int ZoomLevelOut(int level);
/// The largest level up to maxLevel (>= 1) at which a picture of width x height fits within
/// client width x height; the smallest reduction when none does.
int FittingZoomLevel(int width, int height, int clientWidth, int clientHeight, int maxLevel = 1);
/// "4:1", "1:4".
std::string ZoomLevelText(int level);

struct TViewMapping {
  int Zoom = 1;
  /// The scroll positions in view pixels (not necessarily multiples of the zoom).
  int ScrollX = 0;
  int ScrollY = 0;
  /// Picture pixels per view pixel on each axis; above 1 only with Zoom 1.
  int Reduction = 1;

  static constexpr TViewMapping ForLevel(int level, int scrollX, int scrollY) {
    return level >= 1 ? TViewMapping{level, scrollX, scrollY, 1}
                      : TViewMapping{1, scrollX, scrollY, -level};
  }
  constexpr int Level() const { return Reduction > 1 ? -Reduction : Zoom; }
  /// A picture extent's size in view pixels.
  constexpr int ViewExtent(int pictureExtent) const {
    return (pictureExtent + Reduction - 1) / Reduction * Zoom;
  }

  /// (v div Zoom) * Zoom.
  constexpr int SnapToZoom(int v) const { return (v / Zoom) * Zoom; }
  /// Reduced, the first picture pixel of the view pixel's block.
  constexpr int ViewToPictureX(int x) const { return (x + SnapToZoom(ScrollX)) / Zoom * Reduction; }
  constexpr int ViewToPictureY(int y) const { return (y + SnapToZoom(ScrollY)) / Zoom * Reduction; }
  constexpr int PictureToViewX(int x) const { return ReduceDown(x) * Zoom - SnapToZoom(ScrollX); }
  constexpr int PictureToViewY(int y) const { return ReduceDown(y) * Zoom - SnapToZoom(ScrollY); }
  constexpr TPoint ViewToPicture(TPoint p) const {
    return {ViewToPictureX(p.X), ViewToPictureY(p.Y)};
  }
  constexpr TPoint PictureToView(TPoint p) const {
    return {PictureToViewX(p.X), PictureToViewY(p.Y)};
  }
  /// Each corner mapped on its own; reduced, the right and bottom edges round up so that the
  /// view rectangle covers every block the picture rectangle touches.
  constexpr TRect PictureRectToView(const TRect& r) const {
    return {PictureToViewX(r.Left), PictureToViewY(r.Top),
            ReduceUp(r.Right) * Zoom - SnapToZoom(ScrollX),
            ReduceUp(r.Bottom) * Zoom - SnapToZoom(ScrollY)};
  }
  constexpr TRect ViewRectToPicture(const TRect& r) const {
    return {ViewToPictureX(r.Left), ViewToPictureY(r.Top), ViewToPictureX(r.Right),
            ViewToPictureY(r.Bottom)};
  }

  /// The scroll position on one axis that puts picture pixel p in the middle of a client extent,
  /// limited to the picture's view extent (never below 0).
  int CentredScrollPos(int p, int client, int pictureExtent) const;

  /// Picture coordinate p down (up) to its block's index.
  constexpr int ReduceDown(int p) const {
    return p >= 0 ? p / Reduction : -((-p + Reduction - 1) / Reduction);
  }
  constexpr int ReduceUp(int p) const { return -ReduceDown(-p); }

  friend bool operator==(const TViewMapping&, const TViewMapping&) = default;
};

}  // namespace vl
