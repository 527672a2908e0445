// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// Floating selections: a piece of picture lifted out of the document's picture into a picture
/// of its own, which can be moved, transformed, adjusted, copied and dropped back.
///
/// A selection's Bitmap may hold pixels that are not part of it (outside a freehand outline, a
/// magic-wand region, the corners of a rotated piece). They carry TransparentColour, a colour
/// no selected pixel has, and Mask marks them true. While Mask is present every operation
/// keeps this invariant: Mask has Bitmap's size and an item is true exactly where the pixel
/// equals TransparentColour.
///
///   parent picture                      SelRect = (Left, Top, Left + w, Top + h), half-open
///   +--------------------------+
///   |     (Left, Top)          |        Bitmap: w x h, pixel (x, y) floats above parent
///   |        +------+          |        pixel (Left + x, Top + y)
///   |        | w x h|          |
///   |        +------+          |
///   +--------------------------+

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <vector>

#include "imaging/ArrayObjects.h"
#include "imaging/Types.h"
#include "imaging/XBitmap.h"

namespace vl {

class EPicSelectionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// Most points a point list holds.
constexpr int kMaxPicPoints = 134217727;

/// An ordered list of points. Every failure is an EPicSelectionError.
class TPicPointArray {
 public:
  virtual ~TPicPointArray() = default;

  /// Appends and returns the new point's index; "Add Error - Can not exceed maximum index" when
  /// the list is full.
  int Add(TPoint point);
  /// "Get Point - Point index invalid" outside the list.
  TPoint Points(int index) const;
  int Count() const { return static_cast<int>(points_.size()); }
  /// "Can not get first point" / "Can not get last point" on an empty list.
  TPoint First() const;
  TPoint Last() const;
  /// Overwrite the last point or one coordinate of it; "Can not get last point" when empty.
  void SetLast(TPoint point);
  void SetLastX(int x);
  void SetLastY(int y);
  /// Copies the source's points; nothing without a source.
  void Assign(const TPicPointArray* source);
  /// The closed outline through the rectangle's edge pixels: (Left, Top), (Right - 1, Top),
  /// (Right - 1, Bottom - 1), (Left, Bottom - 1), (Left, Top).
  void SetFromRect(const TRect& rect);
  void OffsetBy(int dx, int dy);
  /// (min X, min Y, max X, max Y), the maxima inclusive; (0, 0, 0, 0) for an empty list.
  TRect BoundsRect() const;
  void Clear() { points_.clear(); }
  /// The points for drawing routines.
  std::span<const TPoint> Data() const { return points_; }

 private:
  void CheckNotEmpty() const;
  std::vector<TPoint> points_;
};

/// The mouse path of the freehand tool.
class TFreehandPoints : public TPicPointArray {
 public:
  /// True when the list is not empty and some point after the first differs from the first in
  /// both X and Y (so that the path encloses an area).
  bool IsValid() const;
};

/// The outline of a selection: polylines in view coordinates, and the view position they
/// currently belong to.
class TPicSelectionPoints {
 public:
  /// Clear, then copies Offset and each polyline.
  void Assign(const TPicSelectionPoints& source);
  /// Appends a new empty polyline.
  TPicPointArray& AddArray();
  /// Releases all polylines; Offset becomes (0, 0).
  void Clear();
  int Count() const { return static_cast<int>(arrays_.size()); }
  /// "Get Point - index invalid" outside the list.
  TPicPointArray& Arrays(int index);
  const TPicPointArray& Arrays(int index) const;
  /// Moves every point by P - Offset when P differs from Offset; Offset becomes P.
  void MoveTo(TPoint p);

  TPoint Offset;

 private:
  std::vector<std::unique_ptr<TPicPointArray>> arrays_;
};

/// Where CopyToClipboard sends a selection; the GUI layer implements it with the program's
/// clipboard. CopyBitmap may throw; the selection then reports failure.
class ISelectionClipboard {
 public:
  virtual ~ISelectionClipboard() = default;
  /// transparent is -1 for a picture without a transparent colour.
  virtual void CopyBitmap(const TXBitmap& bitmap, TColor transparent) = 0;
};

/// A running repeating timer; destroying it stops it. The GUI layer supplies the platform
/// timer through a TSelectionTimerFactory.
class ISelectionTimer {
 public:
  virtual ~ISelectionTimer() = default;
};
/// Makes a timer that calls tick every intervalMs milliseconds on the calling thread.
using TSelectionTimerFactory =
    std::function<std::unique_ptr<ISelectionTimer>(int intervalMs, std::function<void()> tick)>;

/// Whether StartMarching moves the dashes at once or first after one interval.
enum class TMarchStart { AfterInterval, Immediately };

/// Milliseconds between two steps of the moving outline.
constexpr int kMarchIntervalMs = 400;

class TPictureSelection {
 public:
  using TChangeEvent = std::function<void(TPictureSelection* sender)>;

  /// An empty selection on parentBitmap (not owned). No parent, or one without pixels:
  /// "There was an error creating selection. Parent Bitmap is invalid".
  explicit TPictureSelection(TEffectsBitmap* parentBitmap);
  virtual ~TPictureSelection();
  TPictureSelection(const TPictureSelection&) = delete;
  TPictureSelection& operator=(const TPictureSelection&) = delete;

  // Virtual operations, in the order descendants see them.
  /// Raises OnChange when set.
  virtual void DoChange();
  /// Copies shape, parent, pixels, position, mask, transparency, outline, march phase and
  /// OnChange from source; nothing without a source.
  virtual void Assign(const TPictureSelection* source);
  /// Reuses this selection for graphic placed at position; transparent >= 0 gives a mask of
  /// the pixels of that colour (after trimming to the other pixels), otherwise no mask.
  /// Nothing without a graphic.
  virtual void AssignGraphic(const TXBitmap* graphic, TPoint position, TColor transparent);
  /// With a mask, a copy of Bitmap with TransparentColour, else Bitmap with -1; false when the
  /// clipboard fails.
  virtual bool CopyToClipboard(ISelectionClipboard& clipboard);

  /// Empties Bitmap, Outline and Mask (the mask is kept, 0 x 0), stops the march.
  void Clear();

  bool Shaped() const { return shaped_; }
  TEffectsBitmap* ParentBitmap() const { return parent_; }
  /// The floating piece. Changing its pixels directly must keep the mask invariant.
  TEffectsBitmap& Bitmap() { return bitmap_; }
  const TEffectsBitmap& Bitmap() const { return bitmap_; }
  bool Transparent() const { return transparent_; }
  TColor TransparentColour() const { return transparentColour_; }
  const TRect& SelRect() const { return selRect_; }
  const TPicSelectionPoints& Outline() const { return outline_; }
  int OutlineZoom() const { return outlineZoom_; }
  bool HasMask() const { return mask_ != nullptr; }
  const TBool2DArray* Mask() const { return mask_.get(); }
  int MarchPhase() const { return marchPhase_; }
  bool Marching() const { return marchTimer_ != nullptr; }

  /// Nothing when colour is TransparentColour already; else it becomes TransparentColour and,
  /// with a mask, the non-selected pixels are repainted with it.
  void SetTransparentColour(TColor colour);
  /// The lowest colour no selected pixel has becomes TransparentColour; "Unable not find a
  /// suitable transparent colour" when there is none. The mask is unchanged.
  void RefreshTransparentColour();

  /// Whether (x, y) on the parent picture grabs the selection. With a mask, a non-selected
  /// pixel next to a selected one counts too while the outline's zoom is 2 or less.
  bool PointInSelection(int x, int y) const;
  void MoveTo(int x, int y);
  void OffsetBy(int dx, int dy);

  /// Draws the part of the selection inside rect (parent coordinates) into target, whose
  /// pixel (0, 0) shows rect's top-left; non-selected pixels are left out.
  void DrawPart(const TRect& rect, TXBitmap& target) const;
  /// Draws the selection at SelRect into target (clipped), leaving out non-selected pixels.
  void DrawInto(TXBitmap* target) const;
  /// DrawInto(ParentBitmap).
  void Commit();

  // Effects on the floating piece; with a mask the non-selected pixels keep the invariant.
  void GreyScale();
  void Negative();
  void Flip();
  void Mirror();
  void Brighten(int percent);
  void GammaCorrect(double gamma);
  void Blur(double radius);
  void AdjustRGB(int red, int green, int blue);
  /// Clockwise by whole degrees; the piece grows, keeps its top-left corner and becomes shaped.
  void Rotate(int angle);

  // The outline and its moving dashes.
  /// Rebuilds the outline when zoom differs from OutlineZoom, then moves it to viewRect's
  /// top-left. viewRect is SelRect in view pixels.
  void UpdateOutline(const TRect& viewRect, int zoom);
  /// Draws the dashed outline into target, which shows the view rectangle paintRect;
  /// selViewRect is SelRect in view pixels.
  void DrawOutline(TXBitmap& target, const TRect& paintRect, int zoom, const TRect& selViewRect);
  /// Starts a new timer (through MarchTimerFactory; none without a factory) that calls
  /// MarchStep every 400 ms, after one MarchStep at once with TMarchStart::Immediately.
  void StartMarching(TMarchStart start);
  void StopMarching();
  /// DoChange, then the dashes move by one pixel.
  void MarchStep();

  TChangeEvent OnChange;
  /// Supplies the platform timer for StartMarching.
  TSelectionTimerFactory MarchTimerFactory;
  /// Set by the selection tool while the user drags the selection.
  bool Dragging = false;
  int DragOffsetX = 0;
  int DragOffsetY = 0;

 protected:
  // The steps the descendants' constructors share.
  /// Cuts Bitmap down to the box of pixels other than TransparentColour (when that box is
  /// smaller than the picture and at least two pixels each way); SelRect follows.
  void Trim();
  /// Mask := Bitmap's size, true exactly where the pixel is TransparentColour. "Error creating
  /// selection MaskArray" for an empty Bitmap.
  void BuildMask();
  /// Every parent pixel under a selected pixel becomes backColour.
  void CutFromParent(TColor backColour);
  /// Creates an empty mask unless one exists.
  void EnsureMask();
  /// Runs a descendant's construction, raising any failure with the creation message.
  static void Construct(const std::function<void()>& build);

  bool shaped_ = false;
  TEffectsBitmap* parent_ = nullptr;
  TEffectsBitmap bitmap_;
  bool transparent_ = false;
  TColor transparentColour_ = -1;
  TRect selRect_;
  TPicSelectionPoints outline_;
  int outlineZoom_ = -1;
  std::unique_ptr<TBool2DArray> mask_;
  std::unique_ptr<ISelectionTimer> marchTimer_;
  int marchPhase_ = 0;

 private:
  /// After a point operation through the mask: a new transparent colour.
  template <class Apply>
  void AdjustThroughMask(Apply&& apply);
};

/// A rectangle of the picture; with a transparent colour (>= 0) the parent pixels of that
/// colour stay in the picture and show through.
class TRectPictureSelection : public TPictureSelection {
 public:
  TRectPictureSelection(TEffectsBitmap* parentBitmap, TRect rect, TColor backColour,
                        TColor transparentColour);
};

/// The area inside a freehand outline (even-odd rule). The points are moved by the selection's
/// offset from the parent's origin.
class TFreehandPictureSelection : public TPictureSelection {
 public:
  TFreehandPictureSelection(TEffectsBitmap* parentBitmap, TPicPointArray* points, TColor backColour,
                            TColor transparentColour);
};

/// A picture pasted in at position; nothing is cut from the parent.
class TBitmapPictureSelection : public TPictureSelection {
 public:
  TBitmapPictureSelection(TEffectsBitmap* parentBitmap, const TXBitmap* graphic, TPoint position,
                          TColor transparentColour);
};

/// The 4-connected region of colours within tolerance of the start pixel's colour.
class TMagicWandPictureSelection : public TPictureSelection {
 public:
  TMagicWandPictureSelection(TEffectsBitmap* parentBitmap, TPoint startPoint, int tolerance,
                             TColor backColour);
};

/// What the undo history keeps of a selection: its pixels, top-left and transparent colour.
class TVLCompactSelection {
 public:
  /// "Invalid Picture Selection" without a selection.
  explicit TVLCompactSelection(const TPictureSelection* selection);
  /// "Invalid Picture Selection" without a selection.
  void Assign(const TPictureSelection* selection);

  TXBitmap Bitmap;
  int Left = 0;
  int Top = 0;
  /// The selection's TransparentColour when it has a mask, else -1.
  TColor TransparentColour = -1;
};

}  // namespace vl
