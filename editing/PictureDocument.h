// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// The picture document: a picture, its floating selection, the undo history, the modified
/// state, the editing operations (TVLPicEditOps) and the drawing tools (TPicToolDispatch),
/// without a widget. It reaches its view and window only through TPictureDocumentSite
/// (editing/DocumentSite), which the picture window implements.
///
///   window's mouse -> Tools() -> tool -> picture / EditOps() -> NewAction -> NotifyChange
///                                                     -> Site().Changed (panels, frame)

#include <memory>
#include <type_traits>

#include <QObject>

#include "editing/DocumentSite.h"
#include "editing/VLUndo.h"
#include "imaging/XBitmap.h"

namespace vl {

class TPicToolDispatch;
class TPictureSelection;
class TVLPicEditOps;

class TPictureDocument : public QObject {
  Q_OBJECT

 public:
  /// picture is the document's picture, kept by the caller for the document's lifetime.
  TPictureDocument(TEffectsBitmap& picture, TPictureDocumentSite& site);
  ~TPictureDocument() override;

  TEffectsBitmap& Bitmap() const { return picture_; }
  TPictureDocumentSite& Site() const { return site_; }
  TDocumentView& View() const { return site_.View(); }
  /// 0 <= x < picture width and 0 <= y < picture height.
  bool PointInPicture(int x, int y) const;

  bool Modified() const { return modified_; }
  /// Tells the site when the value changes.
  void SetModified(bool modified);
  /// Reports a change: marks the document modified (kFlagsThatModify with TMarkModified::May), then
  /// tells the site. Flags 0 do nothing.
  void NotifyChange(TPicChangeFlags flags, TMarkModified mark = TMarkModified::May);

  /// The editing operations: the commands, the live preview and the selections.
  TVLPicEditOps& EditOps() const { return *editOps_; }
  /// The drawing tools and their stroke state.
  TPicToolDispatch& Tools() const { return *tools_; }
  /// Whether an adjustment dialog's live preview shows (TVLPicEditOps).
  bool IsPreviewing() const;

  /// The undo history.
  TVLUndoActionFactory& UndoActions() { return undoActions_; }
  int UndoCount() const { return undoActions_.Count(); }
  int RedoCount() const { return undoActions_.RedoCount(); }
  /// A new action of the history (see TVLUndoActionFactory::NewAction); a picture action
  /// keeps the current modified flag. The undo count is reported.
  template <class Action>
  Action& NewAction();
  /// Undoes the newest action in the busy state and reports the undo count; false when there
  /// was none.
  bool UndoLast();
  /// Gives back what the newest undo took back and reports the undo count; false when there
  /// was nothing to redo.
  bool RedoLast();
  /// Removes the action just made, when its copies could not be stored.
  void ForgetNewestAction();

  /// The floating selection, or none.
  TPictureSelection* Selection() const { return selection_.get(); }
  bool HasSelection() const { return selection_ != nullptr; }
  /// Takes the selection (none discards the current one), hooks it and repaints; the caller
  /// notifies pcSelCreated or pcSelGone.
  void SetSelection(std::unique_ptr<TPictureSelection> selection);
  /// Takes a new selection: hooked, moving dashes from now on; notifies pcPixels |
  /// pcSelCreated.
  void AttachSelection(std::unique_ptr<TPictureSelection> selection);
  /// Frees the selection without merging it or notifying, and gives the view the current
  /// tool's cursor.
  void FreeSelection();
  /// Gives the view the cursor of the current tool.
  void ApplyToolCursor();

  /// Sizes the window to the picture (TPictureDocumentSite::FitView).
  bool FitToPicture();
  void RepaintView();
  void RepaintSelection();
  /// Repaints the smallest rectangle holding before and the selection's rectangle now.
  void RepaintSelectionSince(const TRect& before);

 private:
  void ReportUndoCount();

  TEffectsBitmap& picture_;
  TPictureDocumentSite& site_;
  bool modified_ = false;
  std::unique_ptr<TPictureSelection> selection_;
  TVLUndoActionFactory undoActions_{this};
  std::unique_ptr<TVLPicEditOps> editOps_;
  std::unique_ptr<TPicToolDispatch> tools_;
};

template <class Action>
Action& TPictureDocument::NewAction() {
  Action& action = undoActions_.NewAction<Action>();
  if constexpr (std::is_base_of_v<TVLPicUndoAction, Action>) action.SetWasModified(modified_);
  ReportUndoCount();
  return action;
}

/// The document's busy state for a scope, ended also when an exception passes.
class TDocumentBusyScope {
 public:
  explicit TDocumentBusyScope(TPictureDocument& document) : site_(document.Site()) {
    site_.BeginBusy();
  }
  ~TDocumentBusyScope() { site_.EndBusy(); }
  TDocumentBusyScope(const TDocumentBusyScope&) = delete;
  TDocumentBusyScope& operator=(const TDocumentBusyScope&) = delete;

 private:
  TPictureDocumentSite& site_;
};

}  // namespace vl
