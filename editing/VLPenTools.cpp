// SPDX-License-Identifier: GPL-3.0-or-later
#include "editing/VLPenTools.h"

#include <algorithm>
#include <new>

#include "editing/PictureDocument.h"
#include "editing/VLPicTools.h"
#include "imaging/XBitmap.h"

namespace vl {

// ---- TSprayCan --------------------------------------------------------------------------

TSprayCan::TSprayCan(TToolSite& site, int x, int y, int interval, int opacity, int diffusion)
    : X(x), Y(y), Diffusion(diffusion), site_(site) {
  // The setter is used so that the starting opacity is clamped like later ones.
  SetOpacity(opacity);
  connect(&timer_, &QTimer::timeout, this, &TSprayCan::Tick);
  // A QTimer interval of 0 fires whenever the event loop is idle, so the shortest wait is held at
  // 1 ms.
  timer_.start(std::max(interval, 1));
}

void TSprayCan::SetInterval(int interval) {
  // Setting the interval of a running QTimer starts its wait afresh, so an equal value is left
  // alone.
  if (interval != timer_.interval()) timer_.setInterval(std::max(interval, 1));
}

void TSprayCan::SetOpacity(int opacity) {
  opacity_ = std::clamp(opacity, 0, 100);
}

void TSprayCan::Tick() {
  TEffectsBitmap& picture = site_.Picture();
  try {
    // The undo record must get the old pixels before SprayLine changes them. The segment has no
    // length: both ends are the current point, and the pen width gives the reach around it. The
    // failure is caught here because Tick runs as a timer slot, and exceptions must not pass
    // through Qt's event loop.
    site_.WillChangeSegment({X, Y}, {X, Y}, picture.PenWidth);
  } catch (const std::bad_alloc&) {
    return;  // no memory for the undo record's tiles: this tick sprays nothing
  }
  picture.SprayLine(X, Y, X, Y, opacity_, Diffusion);
  site_.RepaintSegment({X, Y}, {X, Y}, picture.PenWidth / 2);
  site_.Notify(pcPixels);
}

namespace {

// The pen state of a footprint stroke on the picture.
void SetStrokePen(TEffectsBitmap& picture, const TXBitmap& footprint, int width, TColor colour) {
  // The picture is handed the footprint's address, so callers pass the bitmaps of the program-wide
  // state, which outlive any stroke.
  picture.SetPenShape(&footprint);
  picture.PenWidth = width;
  picture.SetPenColour(colour);
}

// The common run of the footprint strokes: each segment drawn, repainted with half the width
// as margin and notified.
class TFootprintTool : public TPicTool {
 public:
  using TPicTool::TPicTool;

  // The press draws a segment from the point to itself, so a click without movement still leaves
  // one footprint. Prepare must run first, because Segment reads the pen width that Prepare puts
  // on the picture.
  TStrokeAfterPress Press(const TToolPoint& point) override {
    last_ = point.Picture;
    Prepare(point);
    Segment(last_, last_);
    return TStrokeAfterPress::GoesOn;
  }
  // Each segment starts where the last one ended, so a fast pointer leaves no gaps. The point
  // advances only after Segment has succeeded.
  void Move(const TToolPoint& point) override {
    Segment(last_, point.Picture);
    last_ = point.Picture;
  }

 protected:
  /// The picture's pen for a stroke starting with this press.
  virtual void Prepare(const TToolPoint& point) = 0;
  // Paints one segment with the pen that Prepare has set; both ends are equal on the press.
  virtual void Draw(TPoint from, TPoint to) = 0;

 private:
  // The order matters: the undo record takes the old pixels, then Draw changes them, then the view
  // repaints. A pen 9 wide is repainted with a margin of 9 / 2 = 4.
  void Segment(TPoint from, TPoint to) {
    // The footprint reaches less than a pen width from the segment's ends.
    Site().WillChangeSegment(from, to, Site().Picture().PenWidth);
    Draw(from, to);
    Site().RepaintSegment(from, to, Site().Picture().PenWidth / 2);
    Site().Notify(pcPixels);
  }

  TPoint last_;
};

class TPenTool final : public TFootprintTool {
 public:
  using TFootprintTool::TFootprintTool;

 protected:
  // The button that starts the stroke picks the colour; Move does not look at the button again.
  void Prepare(const TToolPoint& point) override {
    const TToolState& state = TToolSite::State();
    SetStrokePen(Site().Picture(), state.PenFootprint, state.PenWidth,
                 TToolSite::ButtonColour(point.Button));
  }
  void Draw(TPoint from, TPoint to) override {
    Site().Picture().PenLine(from.X, from.Y, to.X, to.Y);
  }
};

class TFillTool final : public TPicTool {
 public:
  using TPicTool::TPicTool;

  // A fill is complete with its press, so it returns Ends and gets by without Move. The whole
  // picture is announced as changing, because how far the flood spreads is not known beforehand.
  TStrokeAfterPress Press(const TToolPoint& point) override {
    Site().WillChangeAll();
    Site().Picture().FloodFill(point.Picture.X, point.Picture.Y,
                               TToolSite::ButtonColour(point.Button),
                               TToolSite::State().FillTolerance);
    Site().View().RefreshPicture();
    Site().Notify(pcPixels);
    return TStrokeAfterPress::Ends;
  }
};

class TSpecialPenTool final : public TFootprintTool {
 public:
  using TFootprintTool::TFootprintTool;

  // The action is read once and kept in action_, so a stroke keeps its action even if the tool
  // state changes while it runs.
  TStrokeAfterPress Press(const TToolPoint& point) override {
    action_ = TToolSite::State().SpecialPenAction;
    // Only colour replacement gives a double click a meaning of its own, the whole picture at
    // once; for the other actions it starts a normal stroke.
    if (action_ == TSpecialPenAction::ColourReplace && point.Kind == TPressKind::DoubleClick)
      return ReplaceEverywhere(point.Button);
    return TFootprintTool::Press(point);
  }

 protected:
  void Prepare(const TToolPoint& point) override {
    const TToolState& state = TToolSite::State();
    TEffectsBitmap& picture = Site().Picture();
    SetStrokePen(picture, state.SpecialPenFootprint, state.SpecialPenWidth,
                 TToolSite::ButtonColour(point.Button));
    picture.SetReplaceColour(TToolSite::OtherColour(point.Button));
    // Tolerance and opacity are copied at the press and hold for the whole stroke. Draw uses the
    // tolerance for replacing and the opacity for the other three actions.
    tolerance_ = state.SpecialPenTolerance;
    opacity_ = state.SpecialPenOpacity;
  }
  void Draw(TPoint from, TPoint to) override {
    TEffectsBitmap& picture = Site().Picture();
    switch (action_) {
      case TSpecialPenAction::ColourReplace:
        picture.ReplaceLine(from.X, from.Y, to.X, to.Y, tolerance_);
        break;
      case TSpecialPenAction::Smudge:
        picture.SmudgeLine(from.X, from.Y, to.X, to.Y, opacity_);
        break;
      case TSpecialPenAction::Brighten:
        picture.BrightenLine(from.X, from.Y, to.X, to.Y, opacity_);
        break;
      case TSpecialPenAction::Darken:
        picture.DarkenLine(from.X, from.Y, to.X, to.Y, opacity_);
        break;
    }
  }

 private:
  TStrokeAfterPress ReplaceEverywhere(TStrokeButton button) {
    Site().WillChangeAll();
    Site().Picture().ReplaceColourAll(TToolSite::ButtonColour(button),
                                      TToolSite::OtherColour(button),
                                      TToolSite::State().SpecialPenTolerance);
    Site().View().PictureSizeChanged();
    Site().Notify(pcPixels);
    return TStrokeAfterPress::Ends;
  }

  TSpecialPenAction action_ = TSpecialPenAction::ColourReplace;
  int tolerance_ = 0;
  int opacity_ = 0;
};

// The timer of the spray can does the painting here, not the pointer: a press creates the can,
// moves only shift its point, and the release frees it. Holding the pointer still therefore goes
// on spraying.
class TSprayCanTool final : public TPicTool {
 public:
  using TPicTool::TPicTool;

  TStrokeAfterPress Press(const TToolPoint& point) override {
    const TToolState& state = TToolSite::State();
    SetStrokePen(Site().Picture(), state.SprayFootprint, state.SprayWidth,
                 TToolSite::ButtonColour(point.Button));
    // Interval, opacity and diffusion are passed as values at the press. With the default interval
    // of 10 ms, the first spray comes 10 ms after it.
    can_ =
        std::make_unique<TSprayCan>(Site(), point.Picture.X, point.Picture.Y, state.SprayInterval,
                                    state.SprayOpacity, state.SprayDiffusion);
    return TStrokeAfterPress::GoesOn;
  }
  void Move(const TToolPoint& point) override {
    // A move that no press came before has no can to shift.
    if (!can_) return;
    can_->X = point.Picture.X;
    can_->Y = point.Picture.Y;
  }
  // Destroying the can destroys its timer, so no tick follows the release.
  void Release(const TToolPoint&) override { can_.reset(); }

 private:
  std::unique_ptr<TSprayCan> can_;
};

}  // namespace

// The pen is the fallback for tiPen and for each index not named here, so the result is never
// null.
std::unique_ptr<TPicTool> MakePenTool(TToolIndex index, TToolSite& site) {
  switch (index) {
    case tiFill:
      return std::make_unique<TFillTool>(site);
    case tiSpecialPen:
      return std::make_unique<TSpecialPenTool>(site);
    case tiSprayCan:
      return std::make_unique<TSprayCanTool>(site);
    default:
      return std::make_unique<TPenTool>(site);
  }
}

}  // namespace vl
