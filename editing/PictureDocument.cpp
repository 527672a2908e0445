// SPDX-License-Identifier: GPL-3.0-or-later
#include "editing/PictureDocument.h"

#include <algorithm>
#include <utility>

#include "editing/ToolState.h"
#include "editing/VLPicEditOps.h"
#include "editing/VLPicTools.h"
#include "imaging/PicSelection.h"

namespace vl {

// ---- the frame's tool requests and the view bracket --------------------------------------

void TToolRequests::SetForegroundColour(TColor colour, TSpectrumMark /*mark*/) {
  ToolState().ForegroundColour = colour;
}

void TToolRequests::SetBackgroundColour(TColor colour, TSpectrumMark /*mark*/) {
  ToolState().BackgroundColour = colour;
}

// The tool and its cursor change together, because ApplyToolCursor later reads ToolCursor alone.
// The view keeps its present cursor until that call.
void TToolRequests::SelectRectTool() {
  ToolState().CurrentTool = tiSelectRect;
  ToolState().ToolCursor = crSelectRect;
}

TViewUpdateBracket::TViewUpdateBracket(TDocumentView& view) : view_(&view) {
  view_->BeginUpdate();
}

TViewUpdateBracket::~TViewUpdateBracket() {
  try {
    Close();
  } catch (...) {
  }
}

void TViewUpdateBracket::Close() {
  // The pointer is cleared before EndUpdate runs, so a Close that throws is not repeated by the
  // destructor, and a second Close does nothing.
  if (TDocumentView* view = std::exchange(view_, nullptr)) view->EndUpdate();
}

// ---- the document ------------------------------------------------------------------------

TPictureDocument::TPictureDocument(TEffectsBitmap& picture, TPictureDocumentSite& site)
    : picture_(picture),
      site_(site),
      editOps_(std::make_unique<TVLPicEditOps>(*this)),
      tools_(std::make_unique<TPicToolDispatch>(*this)) {}

TPictureDocument::~TPictureDocument() {
  // The selection points into the picture: it goes first. The undo history holds no pointers
  // into either.
  selection_.reset();
}

// The right and bottom edges are exclusive: with a width of 100, x = 99 is inside and x = 100 is
// not.
bool TPictureDocument::PointInPicture(int x, int y) const {
  return x >= 0 && x < picture_.Width() && y >= 0 && y < picture_.Height();
}

void TPictureDocument::SetModified(bool modified) {
  if (modified == modified_) return;
  modified_ = modified;
  site_.ModifiedChanged(modified_);
}

void TPictureDocument::NotifyChange(TPicChangeFlags flags, TMarkModified mark) {
  if (flags == 0) return;
  // The mask is 1 | 64 | 128 = 193. pcZoom (4) shares no bit with it and leaves the flag alone,
  // while pcPixels | pcSelCreated (33) shares bit 1 and sets it. SetModified comes first, so the
  // site hears ModifiedChanged before Changed.
  if (!modified_ && mark == TMarkModified::May && (flags & kFlagsThatModify)) SetModified(true);
  site_.Changed(flags);
}

bool TPictureDocument::IsPreviewing() const {
  return editOps_->IsPreviewing();
}

// ---- undo --------------------------------------------------------------------------------

void TPictureDocument::ReportUndoCount() {
  site_.UndoCountChanged(UndoCount());
}

bool TPictureDocument::UndoLast() {
  bool undone = false;
  if (UndoCount() > 0) {
    // The busy state ends with this block, before the count is reported, and also when UndoNewest
    // throws.
    TDocumentBusyScope busy(*this);
    undone = undoActions_.UndoNewest();
  }
  ReportUndoCount();
  return undone;
}

bool TPictureDocument::RedoLast() {
  bool redone = false;
  if (RedoCount() > 0) {
    TDocumentBusyScope busy(*this);
    redone = undoActions_.RedoNewest();
  }
  ReportUndoCount();
  return redone;
}

void TPictureDocument::ForgetNewestAction() {
  // A record without its copies would undo to a wrong picture: it goes, and the change it was
  // made for does not happen.
  undoActions_.DeleteAction(0);
  // NewAction already reported a count that included this action, so the site needs the lower one.
  ReportUndoCount();
}

// ---- selections --------------------------------------------------------------------------

namespace {
// The callback holds the document by reference, which stays valid because the document owns the
// selection and frees it in its destructor.
void HookRepaint(TPictureDocument& document, TPictureSelection& selection) {
  // Each step of the dashes redraws the outline.
  selection.OnChange = [&document](TPictureSelection*) { document.RepaintSelection(); };
  document.Site().HookSelection(selection);
}
}  // namespace

void TPictureDocument::SetSelection(std::unique_ptr<TPictureSelection> selection) {
  selection_ = std::move(selection);
  if (selection_) {
    HookRepaint(*this, *selection_);
    // In an inactive window the dashes are not started here.
    if (site_.IsActive()) selection_->StartMarching(TMarchStart::AfterInterval);
  }
  View().RefreshPicture();
}

// The selection must not be null: unlike SetSelection, this dereferences it unchecked. Passing
// pcPixels also marks the document modified.
void TPictureDocument::AttachSelection(std::unique_ptr<TPictureSelection> selection) {
  selection_ = std::move(selection);
  HookRepaint(*this, *selection_);
  selection_->StartMarching(TMarchStart::Immediately);
  NotifyChange(pcPixels | pcSelCreated, TMarkModified::May);
}

void TPictureDocument::FreeSelection() {
  selection_.reset();
  ApplyToolCursor();
}

void TPictureDocument::ApplyToolCursor() {
  View().SetViewCursor(ToolState().ToolCursor);
}

// ---- the view ----------------------------------------------------------------------------

bool TPictureDocument::FitToPicture() {
  return site_.FitView(picture_.Width(), picture_.Height());
}

void TPictureDocument::RepaintView() {
  View().RefreshPicture();
}

void TPictureDocument::RepaintSelection() {
  if (selection_) View().RepaintPictureRect(selection_->SelRect(), 1);
}

// A selection must be present. The union covers the old place as well as the new: before {10, 10,
// 50, 40} and now {15, 5, 55, 35} repaint {10, 5, 55, 40}, which the view grows by one pixel even
// at margin 0.
void TPictureDocument::RepaintSelectionSince(const TRect& before) {
  const TRect now = selection_->SelRect();
  View().RepaintPictureRect(
      {std::min(before.Left, now.Left), std::min(before.Top, now.Top),
       std::max(before.Right, now.Right), std::max(before.Bottom, now.Bottom)},
      0);
}

}  // namespace vl
