#pragma once
/// The picture document window: the view with its picture, the file and display names, the
/// modified state, sizing to fit, zoom, the status panels and saving; and its three ways of
/// coming to be (a new picture, a copy of a picture, a picture file).

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <variant>

#include <QString>

#include "documents/VLChildClasses.h"
#include "documents/VLUndo.h"
#include "imaging/Types.h"
#include "imaging/XBitmap.h"

namespace vl {

class TFreehandPoints;
class TPictureScrollBox;
class TPictureSelection;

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

/// A step of an adjustment dialog's live preview, or the dialog's final OK.
enum class TAdjustCall { Preview, Final };
/// Whether a dropped selection goes into the picture or is thrown away.
enum class TDropAction { Merge, Discard };
/// Whether dropping a selection repaints where it was.
enum class TDropRepaint { Repaint, NoRepaint };

/// The live-preview store: while active, what the picture (or, with a floating selection, the
/// selection) was before the first preview step, and the setting the window shows now.
class TPicturePreview {
 public:
  /// The setting of a preview step, compared by value.
  using TKey = std::variant<std::monostate, int, double, std::string>;

  bool Active() const { return active_; }
  /// Turns previewing on; the copies are given with SavePicture / SaveSelection.
  void Start() { active_ = true; }
  /// Turns previewing off and frees both copies.
  void Stop();

  const TKey& LastKey() const { return lastKey_; }
  void SetLastKey(TKey key) { lastKey_ = std::move(key); }

  const TXBitmap* SavedPicture() const { return picture_.get(); }
  const TPictureSelection* SavedSelection() const { return selection_.get(); }
  void SavePicture(const TXBitmap& picture);
  void SaveSelection(const TPictureSelection& selection);

 private:
  bool active_ = false;
  TKey lastKey_;
  std::unique_ptr<TXBitmap> picture_;
  std::unique_ptr<TPictureSelection> selection_;
};

class TVLPicChildWin : public TExtraBtnForm {
  Q_OBJECT

 public:
  using TChangeEvent = std::function<void(TVLPicChildWin* sender, TPicChangeFlags flags)>;
  using TUndoCountEvent = std::function<void(TVLPicChildWin* sender, int count)>;

  /// The status panels the window fills.
  enum TStatusPanel { spHint = 0, spSize = 1, spModified = 2, spPointer = 3 };

  /// frame gives the free area for BestFit; none leaves the window's size alone.
  TVLPicChildWin(QWidget* owner, TDocumentFrame* frame);
  ~TVLPicChildWin() override;

  TPictureScrollBox* PictureScrollBox() const { return pictureScrollBox_; }
  TEffectsBitmap& Bitmap() const;

  TChangeEvent OnChange;
  TUndoCountEvent OnUndoCountChange;

  QString FileName() const { return fileName_; }
  QString DisplayName() const { return displayName_; }
  /// When the name differs from the current one: stores it and sets the caption.
  void SetDisplayName(const QString& name);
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

  void ShowPointerPos(int x, int y);
  void ClearPointerPos();

  /// Writes the picture (with a floating selection drawn into a copy) in the format of the
  /// file name's extension; on success stores the name, sets the display name and clears the
  /// modified state. False on any failure, with the old name kept and no message.
  bool SaveToFile(const QString& fileName);

  bool IsPreviewing() const { return preview_.Active(); }
  int UndoCount() const { return undoActions_.Count(); }
  /// The window's undo history.
  TVLUndoActionFactory& UndoActions() { return undoActions_; }
  /// A new action of the history (see TVLUndoActionFactory::NewAction); a picture action
  /// keeps the current modified flag. The undo count is reported.
  template <class Action>
  Action& NewAction();
  /// Undoes the newest action and reports the undo count; false when there was none.
  bool UndoLast();

  // ---- editing operations ---------------------------------------------------------------
  // Each works on the floating selection when there is one, else on the whole picture,
  // records one undo action before it changes anything, repaints and notifies. Failures of
  // the imaging core pass on as exceptions once the view and the busy state are restored; the
  // undo action made before stays in the history.

  /// Without a selection: the picture filled with the background colour. With one: the
  /// selection thrown away (where it was lifted from keeps the background colour).
  void ClearPic();
  void GreyScalePic();
  void NegativePic();
  /// Upside down.
  void FlipPic();
  /// Left to right.
  void MirrorPic();
  /// Merges a selection first; always records, also for the current size.
  void ResizePic(int width, int height);
  /// Merges a selection first; nothing at all for the current size.
  void ResamplePic(int width, int height);
  /// A selection stays floating; nothing at all for the current size.
  void EnlargePicCanvas(int width, int height, TColor fillColour,
                        TEffectsBitmap::TCanvasPlacement placement);

  // Live preview: a Preview call shows the setting in the window without marking it modified
  // (the state before the first preview step is kept); the Final call records one undo
  // action and applies the setting once to the state before the preview.
  /// Clockwise by whole degrees; the picture's new corners get the fill colour.
  void RotatePic(int angle, TColor fillColour, TAdjustCall call);
  void BrightenPic(int amount, TAdjustCall call);
  void GammaCorrectPic(double gamma, TAdjustCall call);
  /// amount is the blur radius.
  void BlurPic(double amount, TAdjustCall call);
  void AdjustRGBPic(int red, int green, int blue, TAdjustCall call);
  /// Puts back the state before the preview (a cancelled dialog); nothing when not previewing.
  void CancelPreview();

  /// The picture becomes the selection's pixels; nothing without a selection.
  void CropPic();
  /// The whole picture becomes a rectangle selection.
  void SelectAll();
  /// With a selection: it goes to the clipboard and is merged into the picture. Without one:
  /// the picture goes to the clipboard. False when the clipboard failed.
  bool CopyPic();
  /// As CopyPic, but the selection is thrown away, or without one the picture is cleared.
  bool CutPic();
  /// Pastes the clipboard's first item; false when it holds none.
  bool PasteIntoPic();
  /// Floats picture as a new selection at the top-left of the visible part (merging an
  /// existing one); false without a picture.
  bool PasteBitmap(const TXBitmap* picture, TColor transparent);

  // ---- selections ------------------------------------------------------------------------
  // transparent is a colour the selection lets the picture show through, or -1 (opaque). A
  // selection that cannot be made leaves the window without one and shows the error.

  /// Lifts the rectangle out of the picture (its place gets the background colour); nothing
  /// for an empty rectangle.
  void MakeRectSelection(const TRect& rect, TColor transparent);
  /// Lifts the area inside the freehand path; an invalid path only repaints the view.
  void MakeFreehandSelection(TFreehandPoints& points, TColor transparent);
  /// Floats a copy of picture at position over the window's picture; nothing without one.
  void MakeBitmapSelection(const TXBitmap* picture, TPoint position, TColor transparent);
  /// Lifts the region of colours near the colour at point (the magic-wand tolerance).
  void MakeMagicWandSelection(TPoint point);
  /// Ends the floating selection; nothing without one.
  void DropSelection(TDropAction action, TDropRepaint repaint);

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

  void SetStatusBar(TXStatusBar* statusBar) override;
  void BeginBusy() override;
  void EndBusy() override;
  void MetricsChanged() override;

  /// The designed size, until the window sizes itself to its picture.
  QSize sizeHint() const override;

  /// The caption for a display name and zoom: "%s [%d:1]".
  static QString CaptionFor(const QString& displayName, int zoom);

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
  void UpdateCaption();

 private:
  void FormMouseWheel(int steps);
  void FormKeyDown(QKeyEvent* event);
  void RefreshStatusPanels();
  /// The current window of its document area (or in none): the one that owns the status bar.
  bool IsCurrentDocument() const;
  void SetPanel(int index, const QString& text);
  void PictureScrollBoxExit();
  void MoveSelectionBy(int dx, int dy);
  void PictureScrollBoxBeforeZoomPaint(TXBitmap& picImage, const TRect& gRect);
  void PictureScrollBoxPainting(TXBitmap& viewImage, const TRect& gRect);
  void RepaintSelection();
  void RepaintView();
  /// Points the selection's timer, change event and progress events at the window.
  void HookSelection();
  /// Takes a new selection: progress through the window, repainting on change, moving dashes
  /// from now on; notifies pcPixels | pcSelCreated.
  void AttachSelection(std::unique_ptr<TPictureSelection> selection);
  /// Runs make (which builds a selection); a failure leaves no selection, repaints rect and
  /// shows the error.
  void MakeSelection(const std::function<std::unique_ptr<TPictureSelection>()>& make,
                     const TRect& repaintRect);
  /// A new general action holding copies of the picture and/or the selection.
  enum TStore : unsigned { stNothing = 0, stPicture = 1, stSelection = 2 };
  TVLPicGenUndoAction& NewGeneralAction(unsigned store);
  /// Removes the action just made, when its copies could not be stored.
  void ForgetNewestAction();
  template <class Action>
  void NewReversibleAction();
  template <class Action, class OnSelection, class OnPicture>
  void RunSelfInverse(OnSelection&& onSelection, OnPicture&& onPicture);
  enum class TMergeFirst { No, Yes };
  /// Resize, resample and enlarge: one record, the picture changed, fitted, 25 notified.
  void ChangePictureSize(const std::function<void(TEffectsBitmap&)>& change, TMergeFirst merge);
  bool CopyOrCut(TDropAction dropAction);
  /// The state before the first preview step: the selection when there is one, else the
  /// picture.
  void SavePreviewState();
  void RestorePreviewState();
  /// The preview gate: true when the call is to apply its setting.
  bool PreviewGate(TPicturePreview::TKey key, TAdjustCall call);
  /// The common run of the five previewed operations.
  void RunAdjustment(TPicturePreview::TKey key, TAdjustCall call, bool changesAnything,
                     TPicChangeFlags pictureFlags,
                     const std::function<void(TPictureSelection&)>& onSelection,
                     const std::function<void(TEffectsBitmap&)>& onPicture);
  void ReportError(const QString& text);

  TPictureScrollBox* pictureScrollBox_ = nullptr;
  TDocumentFrame* frame_ = nullptr;
  QString fileName_;
  QString displayName_;
  bool modified_ = false;
  int wheelRemainder_ = 0;
  std::unique_ptr<TPictureSelection> selection_;
  TVLUndoActionFactory undoActions_{this};
  TPicturePreview preview_;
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
