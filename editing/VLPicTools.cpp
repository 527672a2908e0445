// SPDX-License-Identifier: GPL-3.0-or-later
#include "editing/VLPicTools.h"

#include <algorithm>

#include "editing/PictureDocument.h"
#include "editing/VLPicEditOps.h"
#include "imaging/PicSelection.h"

namespace vl {

// ---- TToolSite --------------------------------------------------------------------------

TEffectsBitmap& TToolSite::Picture() const {
  return document_.Bitmap();
}

TDocumentView& TToolSite::View() const {
  return document_.View();
}

TVLPicEditOps& TToolSite::EditOps() const {
  return document_.EditOps();
}

TPictureSelection* TToolSite::Selection() const {
  return document_.Selection();
}

TToolRequests& TToolSite::Frame() const {
  return document_.Site().ToolRequests();
}

TColor TToolSite::ButtonColour(TStrokeButton button) {
  return button == TStrokeButton::Left ? State().ForegroundColour : State().BackgroundColour;
}

TColor TToolSite::OtherColour(TStrokeButton button) {
  return button == TStrokeButton::Left ? State().BackgroundColour : State().ForegroundColour;
}

void TToolSite::PickColour(TStrokeButton button, TColor colour) const {
  if (button == TStrokeButton::Left)
    Frame().SetForegroundColour(colour, TSpectrumMark::Mark);
  else
    Frame().SetBackgroundColour(colour, TSpectrumMark::Mark);
}

void TToolSite::WillChange(const TRect& rect) const {
  EditOps().CoverChange(rect);
}

void TToolSite::WillChangeSegment(TPoint from, TPoint to, int margin) const {
  // The far sides get one pixel more because WillChange takes right and bottom as exclusive. A
  // segment from (10,5) to (4,8) with margin 2 gives left 2, top 3, right 13, bottom 11, so
  // columns 2 to 12 and rows 3 to 10 are covered whichever way the stroke runs.
  WillChange({std::min(from.X, to.X) - margin, std::min(from.Y, to.Y) - margin,
              std::max(from.X, to.X) + margin + 1, std::max(from.Y, to.Y) + margin + 1});
}

void TToolSite::WillChangeAll() const {
  WillChange(Picture().BoundsRect());
}

void TToolSite::RepaintSegment(TPoint from, TPoint to, int margin) const {
  View().RepaintPictureRect(from.X, from.Y, to.X, to.Y, margin);
}

void TToolSite::Notify(unsigned flags) const {
  document_.NotifyChange(flags, TMarkModified::May);
}

void TToolSite::SetZoom(int zoom, int cx, int cy) const {
  document_.Site().SetZoom(zoom, cx, cy);
}

QSize TToolSite::FreeArea() const {
  return Frame().FreeArea();
}

void TToolSite::SetViewCursor(TCursorId cursor) const {
  View().SetViewCursor(cursor);
}

// ---- TPicToolDispatch -------------------------------------------------------------------

namespace {
bool IsSelectionTool(TToolIndex tool) {
  return tool == tiSelectRect || tool == tiSelectFreehand || tool == tiMagicWand;
}

// Each index that Tool may be asked for needs a case here, since Tool dereferences the result. A
// new index also needs room in tools_, which is sized by tiMagicWand.
std::unique_ptr<TPicTool> MakeTool(TToolIndex index, TToolSite& site) {
  switch (index) {
    case tiPen:
    case tiFill:
    case tiSpecialPen:
    case tiSprayCan:
      return MakePenTool(index, site);
    case tiShapes:
      return MakeShapesTool(site);
    case tiAddText:
    case tiDropper:
    case tiDrag:
    case tiZoom:
      return MakeViewTool(index, site);
    case tiSelectRect:
    case tiSelectFreehand:
    case tiMagicWand:
      return MakeSelectionTool(index, site);
  }
  return nullptr;
}
}  // namespace

TPicToolDispatch::TPicToolDispatch(TPictureDocument& document)
    : document_(document), site_(document) {}

TPicToolDispatch::~TPicToolDispatch() = default;

TPicTool& TPicToolDispatch::Tool(TToolIndex index) {
  // A reference to the slot, so the assignment below fills the array. Later calls give the same
  // object, which lets a tool keep its stroke's state between Press, Move and Release.
  std::unique_ptr<TPicTool>& tool = tools_[index];
  if (!tool) tool = MakeTool(index, site_);
  return *tool;
}

TToolPoint TPicToolDispatch::PointAt(int x, int y, TStrokeButton button, TPressKind kind) const {
  return TToolPoint{{x, y}, site_.View().Mapping().ViewToPicture({x, y}), button, kind};
}

void TPicToolDispatch::MouseDown(TStrokeButton button, TPressKind kind, int x, int y) {
  // A press during a stroke never starts a second one: the running tool may cancel its stroke, and
  // the press is used up either way.
  if (stroke_ != TStrokeButton::None || !document_.Site().IsActive()) {
    if (stroke_ != TStrokeButton::None && Tool(strokeTool_).CancelOnPress()) EndStroke();
    return;
  }
  const TToolPoint point = PointAt(x, y, button, kind);
  if (!document_.PointInPicture(point.Picture.X, point.Picture.Y)) return;
  // Fixed for the whole stroke: Move and Release go to the tool that took the press, even if the
  // current tool changes before the button is let go.
  strokeTool_ = ToolState().CurrentTool;
  TPicTool& tool = Tool(strokeTool_);
  // The record has to come before TreatSelection, which may merge the floating selection; made
  // later, it would no longer hold the selection as it was at the press.
  if (tool.UndoUse() == TPicTool::TUndoUse::Record) site_.EditOps().RecordToolAction();
  try {
    TreatSelection(tool, point);
    // Set before Press, so the stroke counts as running while the tool acts. A tool that answers
    // Ends, as the magic wand does, has it cleared again at once.
    stroke_ = button;
    if (tool.Press(point) == TStrokeAfterPress::Ends) EndStroke();
  } catch (...) {
    EndStroke();  // a failed press leaves no stroke behind
    throw;
  }
}

// Also runs after a press whose tool asked for no undo record.
void TPicToolDispatch::EndStroke() {
  stroke_ = TStrokeButton::None;
  site_.EditOps().EndToolRecord();
}

void TPicToolDispatch::TreatSelection(TPicTool& tool, const TToolPoint& point) {
  TPictureSelection* selection = site_.Selection();
  if (!selection) return;
  switch (tool.SelectionUse()) {
    case TPicTool::TSelectionUse::Pause:
      selection->StopMarching();
      return;
    case TPicTool::TSelectionUse::Leave:
      return;
    case TPicTool::TSelectionUse::GrabOrMerge:
      // Only a left press inside the selection grabs it. A right press inside, a press outside, or
      // a selection still marked as dragged goes on to the merge below.
      if (point.Button == TStrokeButton::Left && !selection->Dragging &&
          selection->PointInSelection(point.Picture.X, point.Picture.Y)) {
        // This flag is how the selection tool's Press, called next, learns that it is to drag
        // rather than begin a new selection.
        selection->Dragging = true;
        selection->StopMarching();
        return;
      }
      break;
    case TPicTool::TSelectionUse::Merge:
      break;
  }
  // Undo takes the merge back: by the press's own record, or by one made for the merge.
  if (tool.UndoUse() == TPicTool::TUndoUse::Record)
    site_.EditOps().DropSelection(TDropAction::Merge, TDropRepaint::Repaint);
  else
    site_.EditOps().MergeSelectionRecorded();
}

void TPicToolDispatch::MouseMove(int x, int y) {
  if (!document_.Site().IsActive()) return;
  // The button is the one that started the stroke, so it is None when the mouse merely passes over
  // the view.
  const TToolPoint point = PointAt(x, y, stroke_, TPressKind::Single);
  const TToolIndex current = ToolState().CurrentTool;
  // Hover goes to the current tool and only inside the picture; Move below goes to the stroke's
  // tool and also outside it, so a drag can run past the edge.
  if (document_.PointInPicture(point.Picture.X, point.Picture.Y)) Tool(current).Hover(point);
  UpdateCursorOverSelection(point.Picture);
  if (stroke_ == TStrokeButton::None) return;
  Tool(strokeTool_).Move(point);
}

void TPicToolDispatch::UpdateCursorOverSelection(TPoint at) {
  const TPictureSelection* selection = site_.Selection();
  const TToolIndex tool = ToolState().CurrentTool;
  if (!selection || tool == tiDrag || tool == tiZoom) return;
  // The move cursor appears only where a left press would grab the selection. Other tools would
  // not drag it, so they keep their own cursor there.
  const bool grab = IsSelectionTool(tool) && selection->PointInSelection(at.X, at.Y);
  site_.SetViewCursor(grab ? crMove : ToolState().ToolCursor);
}

void TPicToolDispatch::MouseUp(TStrokeButton button, int x, int y) {
  // Letting go of another button does not end the stroke: one begun with the left button lasts
  // until the left button is released.
  if (stroke_ == TStrokeButton::None || button != stroke_) return;
  const TToolPoint point = PointAt(x, y, button, TPressKind::Single);
  // The stroke is over whatever the release does.
  stroke_ = TStrokeButton::None;
  try {
    Tool(strokeTool_).Release(point);
  } catch (...) {
    // The record is closed on this path too, so that a failed release does not leave it taking
    // tiles for later changes.
    site_.EditOps().EndToolRecord();
    throw;
  }
  site_.EditOps().EndToolRecord();
  // Restarts the dashes that TreatSelection stopped for a pausing tool. The selection is fetched
  // anew because the release may have changed it; a dragged one is restarted by the selection
  // tool's own Release.
  if (TPictureSelection* selection = site_.Selection())
    if (Tool(strokeTool_).SelectionUse() == TPicTool::TSelectionUse::Pause)
      selection->StartMarching(TMarchStart::Immediately);
}

}  // namespace vl
