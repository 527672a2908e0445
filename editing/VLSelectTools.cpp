// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <memory>

#include "editing/PictureDocument.h"
#include "editing/VLPicEditOps.h"
#include "editing/VLPicTools.h"
#include "imaging/Canvas.h"
#include "imaging/PicSelection.h"
#include "imaging/XBitmap.h"

namespace vl {
namespace {

// The common part of the three selection tools: dragging a floating selection, and the left
// button alone making new selections.
class TSelectionTool : public TPicTool {
 public:
  using TPicTool::TPicTool;
  TSelectionUse SelectionUse() const override { return TSelectionUse::GrabOrMerge; }

  TStrokeAfterPress Press(const TToolPoint& point) override {
    // The press still counts as a stroke, but Move and Release return at the same test, so another
    // button does no more than the merge already made by the dispatch.
    if (point.Button != TStrokeButton::Left) return TStrokeAfterPress::GoesOn;
    if (TPictureSelection* selection = DraggedSelection()) {
      // Keeps the distance from the selection's corner to the mouse, so the selection does not
      // jump to the pointer. With Left 40 and a press at 55 the offset is 15; a move to 70 then
      // asks for Left 55.
      selection->DragOffsetX = point.Picture.X - selection->SelRect().Left;
      selection->DragOffsetY = point.Picture.Y - selection->SelRect().Top;
      return TStrokeAfterPress::GoesOn;
    }
    return Begin(Clamped(point.Picture));
  }

  void Move(const TToolPoint& point) override {
    if (point.Button != TStrokeButton::Left) return;
    if (TPictureSelection* selection = DraggedSelection()) {
      // Copied before the move because the repaint must cover both places: going from columns
      // 40-60 to 55-75 repaints 40-75, and the old place would otherwise keep stale pixels.
      const TRect before = selection->SelRect();
      selection->MoveTo(point.Picture.X - selection->DragOffsetX,
                        point.Picture.Y - selection->DragOffsetY);
      const TRect now = selection->SelRect();
      Site().View().RepaintPictureRect(
          {std::min(before.Left, now.Left), std::min(before.Top, now.Top),
           std::max(before.Right, now.Right), std::max(before.Bottom, now.Bottom)},
          0);
      Site().Notify(pcSelMoved);
      return;
    }
    if (banding_) Extend(Clamped(point.Picture));
  }

  void Release(const TToolPoint& point) override {
    if (point.Button != TStrokeButton::Left) return;
    if (TPictureSelection* selection = DraggedSelection()) {
      selection->Dragging = false;
      selection->StartMarching(TMarchStart::Immediately);
      return;
    }
    if (!banding_) return;
    // Cleared before Finish, so an exception while the selection is made cannot leave the tool
    // banding.
    banding_ = false;
    EndRubberBand(Site().View().ViewCanvas());
    Finish(TToolSite::State().SelectionTransparentColour());
  }

 protected:
  /// A press away from a floating selection, at a point of the picture (edges included).
  virtual TStrokeAfterPress Begin(TPoint at) = 0;
  virtual void Extend(TPoint at) = 0;
  virtual void Finish(TColor transparent) = 0;

  // Begin calls this when the selection is drawn out by dragging; without it Move and Release do
  // nothing for a new selection.
  void StartBand() {
    banding_ = true;
    BeginRubberBand(Site().View().ViewCanvas(), TPenStyle::Dot, 1);
  }
  TPoint ToView(TPoint p) const { return Site().View().Mapping().PictureToView(p); }
  // Takes view points in either order and adds one to include the far pixels: (30,10) and (12,25)
  // invalidate {12,10,31,26}.
  void Show(TPoint a, TPoint b) const {
    Site().View().InvalidateView(
        {std::min(a.X, b.X), std::min(a.Y, b.Y), std::max(a.X, b.X) + 1, std::max(a.Y, b.Y) + 1});
  }

 private:
  TPictureSelection* DraggedSelection() const {
    TPictureSelection* selection = Site().Selection();
    return selection && selection->Dragging ? selection : nullptr;
  }
  // The upper limit is the width or height itself, not the last pixel, so that a band can take in
  // the last column and row. In a picture 100 wide, 130 becomes 100 and -5 becomes 0.
  TPoint Clamped(TPoint p) const {
    const TEffectsBitmap& picture = Site().Picture();
    return {std::clamp(p.X, 0, picture.Width()), std::clamp(p.Y, 0, picture.Height())};
  }

  bool banding_ = false;
};

class TSelectRectTool final : public TSelectionTool {
 public:
  using TSelectionTool::TSelectionTool;

 protected:
  TStrokeAfterPress Begin(TPoint at) override {
    const TPoint v = ToView(at);
    band_ = {v.X, v.Y, v.X, v.Y};
    StartBand();
    return TStrokeAfterPress::GoesOn;
  }
  void Extend(TPoint at) override {
    // Drawn at the old corner first, then at the new one: the scheme relies on a second drawing of
    // the same rectangle undoing the first, so band_ must not change before this call.
    DrawBand();
    const TPoint v = ToView(at);
    band_.Right = v.X;
    band_.Bottom = v.Y;
    DrawBand();
  }
  void Finish(TColor transparent) override {
    DrawBand();
    // Left and Top hold the press point, so a drag up or left leaves the band reversed. A press at
    // (50,40) dragged to (20,70) is sorted here into {20,40,50,70}.
    const TRect box{std::min(band_.Left, band_.Right), std::min(band_.Top, band_.Bottom),
                    std::max(band_.Left, band_.Right), std::max(band_.Top, band_.Bottom)};
    Site().EditOps().MakeRectSelection(Site().View().Mapping().ViewRectToPicture(box), transparent);
  }

 private:
  void DrawBand() {
    Site().View().ViewCanvas().Rectangle(band_);
    Show({band_.Left, band_.Top}, {band_.Right, band_.Bottom});
  }

  // In view pixels; converted to picture pixels only in Finish.
  TRect band_;
};

class TSelectFreehandTool final : public TSelectionTool {
 public:
  using TSelectionTool::TSelectionTool;

 protected:
  TStrokeAfterPress Begin(TPoint at) override {
    const TPoint v = ToView(at);
    StartBand();
    Site().View().ViewCanvas().MoveTo(v.X, v.Y);
    points_ = std::make_unique<TFreehandPoints>();
    points_->Add(at);
    return TStrokeAfterPress::GoesOn;
  }
  void Extend(TPoint at) override {
    TCanvas& canvas = Site().View().ViewCanvas();
    // The canvas's pen position carries the end of the last piece from call to call, so it is read
    // before LineTo moves it.
    const TPoint from = canvas.PenPos();
    const TPoint v = ToView(at);
    // Only the drawn line is pulled in by one pixel, as a point on the far edge lies just past the
    // picture; 200 becomes 199 and 0 stays 0. The path itself keeps the exact point.
    const TPoint to{std::max(v.X - 1, 0), std::max(v.Y - 1, 0)};
    canvas.LineTo(to.X, to.Y);
    Show(from, to);
    // Moves that stay on the same picture pixel, common when zoomed in, add no duplicate. Last has
    // a point to return because Begin adds the first.
    if (points_ && points_->Last() != at) points_->Add(at);
  }
  void Finish(TColor transparent) override {
    if (!points_) return;
    // Taken out of the member first, so the path is freed on return even if making the selection
    // throws.
    std::unique_ptr<TFreehandPoints> points = std::move(points_);
    Site().EditOps().MakeFreehandSelection(*points, transparent);
  }

 private:
  std::unique_ptr<TFreehandPoints> points_;
};

class TMagicWandTool final : public TSelectionTool {
 public:
  using TSelectionTool::TSelectionTool;

 protected:
  TStrokeAfterPress Begin(TPoint at) override {
    Site().EditOps().MakeMagicWandSelection(at);
    // The selection is complete at the press, so the dispatch closes the stroke at once; with no
    // band started, Extend and Finish have nothing to do.
    return TStrokeAfterPress::Ends;
  }
  void Extend(TPoint) override {}
  void Finish(TColor) override {}
};

}  // namespace

std::unique_ptr<TPicTool> MakeSelectionTool(TToolIndex index, TToolSite& site) {
  switch (index) {
    case tiSelectFreehand:
      return std::make_unique<TSelectFreehandTool>(site);
    case tiMagicWand:
      return std::make_unique<TMagicWandTool>(site);
    // tiSelectRect has no case of its own and arrives here.
    default:
      return std::make_unique<TSelectRectTool>(site);
  }
}

}  // namespace vl
