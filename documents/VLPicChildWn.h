#pragma once
/// The picture document window: the view with its picture, the floating selection, the undo
/// history, the file and display names, the modified state, sizing to fit, zoom, the status
/// panels and saving; and its three ways of coming to be (a new picture, a copy of a picture,
/// a picture file). Its editing operations are in documents/VLPicEditOps (EditOps).

#include <functional>
#include <memory>
#include <string>
#include <type_traits>

#include <QString>

#include "documents/VLChildClasses.h"
#include "documents/VLUndo.h"
#include "imaging/Types.h"
#include "imaging/XBitmap.h"

namespace vl {

class TPicToolDispatch;
class TPictureScrollBox;
class TPictureSelection;
class TVLPicEditOps;

/// What changed in a picture window; NotifyChange takes any combination.
enum TPicChangeFlag : unsigned {
  pcPixels = 1,       ///< pixels of the picture changed (the only flag that marks modified)
  pcScroll = 2,       ///< the view scrolled
  pcZoom = 4,         ///< the zoom factor changed
  pcViewSize = 8,     ///< the view's size changed
  pcPicSize = 16,     ///< the picture's width or height changed
  pcSelCreated = 32,  ///< a selection was created
  pcSelMoved = 64,    ///< the selection moved
  pcSelPixels = 128,  ///< pixels of the selection changed
  pcSelGone = 256,    ///< the selection was dropped into the picture or discarded
};
using TPicChangeFlags = unsigned;

/// Whether NotifyChange may mark the window modified (only pcPixels ever does).
enum class TMarkModified { May, MayNot };

/// The view's update bracket (BeginUpdate ... EndUpdate). Close() ends it and may throw; a
/// bracket left by an exception is ended by the destructor, which swallows a second failure.
class TViewUpdateBracket {
 public:
  explicit TViewUpdateBracket(TPictureScrollBox& view);
  ~TViewUpdateBracket();
  TViewUpdateBracket(const TViewUpdateBracket&) = delete;
  TViewUpdateBracket& operator=(const TViewUpdateBracket&) = delete;
  void Close();

 private:
  TPictureScrollBox* view_;
};

class TVLPicChildWin : public TExtraBtnForm {
  Q_OBJECT

 public:
  using TChangeEvent = std::function<void(TVLPicChildWin* sender, TPicChangeFlags flags)>;
  using TUndoCountEvent = std::function<void(TVLPicChildWin* sender, int count)>;

  /// frame gives the free area for BestFit; none leaves the window's size alone.
  TVLPicChildWin(QWidget* owner, TDocumentFrame* frame);
  ~TVLPicChildWin() override;

  TPictureScrollBox* PictureScrollBox() const { return pictureScrollBox_; }
  TEffectsBitmap& Bitmap() const;

  TChangeEvent OnChange;
  TUndoCountEvent OnUndoCountChange;

  QString FileName() const { return fileName_; }
  QString DisplayName() const { return displayName_; }
  bool Modified() const { return modified_; }
  /// When the value changes and a status bar is set, panel 2 shows "Modified" or is emptied.
  void SetModified(bool modified);

  /// Frame width and height: what the sub-window and the view's border add to the picture
  /// area. Measured from the sub-window once the window is in one.
  int FrameWidth() const;
  int FrameHeight() const;

  /// Sizes the sub-window to show a picture of pw x ph at the current zoom within the free
  /// area; nothing (false) without a frame, a sub-window, or in a maximised or minimised state.
  /// True when the size changed.
  bool BestFit(int pw, int ph);
  /// BestFit with the picture's size.
  bool FitToPicture();
  /// Zooms about the picture point (cx, cy); a negative coordinate is the middle of the
  /// visible part. Zooms outside 1 .. 15 leave the zoom; caption and notification follow
  /// anyway.
  void SetZoom(int zoom, int cx, int cy);
  int Zoom() const;
  /// Centres the view on the picture point and notifies pcScroll.
  void CentreViewOn(int x, int y);

  /// Reports a change: marks the window modified (pcPixels with TMarkModified::May), updates
  /// the size panel (pcPicSize), then raises OnChange. Flags 0 do nothing.
  void NotifyChange(TPicChangeFlags flags, TMarkModified mark = TMarkModified::May);

  /// Writes the picture (with a floating selection drawn into a copy) in the format of the
  /// file name's extension; on success stores the name, sets the display name and clears the
  /// modified state. False on any failure, with the old name kept, no message shown and the
  /// failure's text in *error when it is given.
  bool SaveToFile(const QString& fileName, QString* error = nullptr);

  /// Whether an adjustment dialog's live preview shows in the window (TVLPicEditOps).
  bool IsPreviewing() const;
  int UndoCount() const { return undoActions_.Count(); }
  /// The window's undo history.
  TVLUndoActionFactory& UndoActions() { return undoActions_; }
  /// A new action of the history (see TVLUndoActionFactory::NewAction); a picture action
  /// keeps the current modified flag. The undo count is reported.
  template <class Action>
  Action& NewAction();
  /// Undoes the newest action and reports the undo count; false when there was none.
  bool UndoLast();
  int RedoCount() const { return undoActions_.RedoCount(); }
  /// Gives back what the newest undo took back and reports the undo count; false when there
  /// was nothing to redo.
  bool RedoLast();

  /// The editing operations: the commands, the live preview and the selections.
  TVLPicEditOps& EditOps() const { return *editOps_; }

  /// The floating selection, or none.
  TPictureSelection* Selection() const { return selection_.get(); }
  bool HasSelection() const { return selection_ != nullptr; }
  /// Takes the selection (none discards the current one) and gives it the window's march
  /// timer and repaints; the caller notifies pcSelCreated or pcSelGone.
  void SetSelection(std::unique_ptr<TPictureSelection> selection);
  /// Frees the selection without merging it or notifying, and gives the view the current
  /// tool's cursor.
  void FreeSelection();
  /// Gives the view the cursor of the current tool.
  void ApplyToolCursor();

  /// The frame the window was made for, or none.
  TDocumentFrame* Frame() const { return frame_; }
  /// Whether this is the active window of its document area (or stands in none).
  bool IsActiveDocument() const { return IsCurrentDocument(); }
  /// The drawing tools of the window and its stroke state.
  TPicToolDispatch& Tools() const { return *tools_; }

  void SetStatusBar(TXStatusBar* statusBar) override;
  void BeginBusy() override;
  void EndBusy() override;
  void MetricsChanged() override;
  /// The picture's file as last saved; none for a picture without one.
  QMimeData* ExtraBtnDragData() const override;

  /// The default size, until the window sizes itself to its picture.
  QSize sizeHint() const override;

 protected:
  void DoExtraBtnClick() override;
  void DoExtraBtnEnter() override;
  void DoExtraBtnLeave() override;
  void DoActivate() override;
  void DoDeactivate() override;
  virtual void DoUndoCountChange();

  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

  void SetFileName(const QString& fileName) { fileName_ = fileName; }
  /// When the name differs from the current one: stores it and sets the caption.
  void SetDisplayName(const QString& name);
  void UpdateCaption();

 private:
  friend class TVLPicEditOps;  // the window's own operations, in a unit of their own

  /// The status panels the window fills.
  enum TStatusPanel { spHint = 0, spSize = 1, spModified = 2, spPointer = 3 };
  /// The caption for a display name and zoom: "%s [%d:1]".
  static QString CaptionFor(const QString& displayName, int zoom);
  void ShowPointerPos(int x, int y);
  void ClearPointerPos();
  void FormMouseWheel(int steps);
  void FormKeyDown(QKeyEvent* event);
  void RefreshStatusPanels();
  /// The current window of its document area (or in none): the one that owns the status bar.
  bool IsCurrentDocument() const;
  void SetPanel(int index, const QString& text);
  void PictureScrollBoxExit();
  // The view's mouse, passed to the current drawing tool (view coordinates).
  void PictureScrollBoxMouseDown(Qt::MouseButton button, bool doubleClick, int x, int y);
  void PictureScrollBoxMouseMove(int x, int y);
  void PictureScrollBoxMouseUp(Qt::MouseButton button, int x, int y);
  void MoveSelectionBy(int dx, int dy);
  void PictureScrollBoxBeforeZoomPaint(TXBitmap& picImage, const TRect& gRect);
  void PictureScrollBoxPainting(TXBitmap& viewImage, const TRect& gRect);
  void RepaintSelection();
  void RepaintView();
  /// Repaints the smallest rectangle holding before and the selection's rectangle now.
  void RepaintSelectionSince(const TRect& before);
  /// Points the selection's timer, change event and progress events at the window.
  void HookSelection();
  /// Takes a new selection: progress through the window, repainting on change, moving dashes
  /// from now on; notifies pcPixels | pcSelCreated.
  void AttachSelection(std::unique_ptr<TPictureSelection> selection);
  /// Removes the action just made, when its copies could not be stored.
  void ForgetNewestAction();

  TPictureScrollBox* pictureScrollBox_ = nullptr;
  TDocumentFrame* frame_ = nullptr;
  QString fileName_;
  QString displayName_;
  bool modified_ = false;
  int wheelRemainder_ = 0;
  std::unique_ptr<TPictureSelection> selection_;
  TVLUndoActionFactory undoActions_{this};
  std::unique_ptr<TVLPicEditOps> editOps_;
  std::unique_ptr<TPicToolDispatch> tools_;
};

template <class Action>
Action& TVLPicChildWin::NewAction() {
  Action& action = undoActions_.NewAction<Action>();
  if constexpr (std::is_base_of_v<TVLPicUndoAction, Action>) action.SetWasModified(modified_);
  DoUndoCountChange();
  return action;
}

/// A new picture of one colour, never saved.
class TVLNewPicChildWin : public TVLPicChildWin {
  Q_OBJECT
 public:
  TVLNewPicChildWin(QWidget* owner, TDocumentFrame* frame, const QString& name, int width,
                    int height, TColor colour);
};

/// A copy of a picture, never saved. Throws EVermiluxError "Invalid Picture" without one.
class TVLCopyPicChildWin : public TVLPicChildWin {
  Q_OBJECT
 public:
  TVLCopyPicChildWin(QWidget* owner, TDocumentFrame* frame, const TXBitmap* picture,
                     const QString& name);
};

/// A picture file. Throws EVermiluxError "File %s does not exist" or "Invalid Picture format
/// in %s" (full path).
class TVLFilePicChildWin : public TVLPicChildWin {
  Q_OBJECT
 public:
  TVLFilePicChildWin(QWidget* owner, TDocumentFrame* frame, const QString& fileName);
};

}  // namespace vl
