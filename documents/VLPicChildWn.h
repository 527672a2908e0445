#pragma once
/// The picture document window: the view with its picture, the file and display names, the
/// modified state, sizing to fit, zoom, the status panels and saving; and its three ways of
/// coming to be (a new picture, a copy of a picture, a picture file).

#include <functional>
#include <memory>
#include <string>
#include <type_traits>

#include <QString>

#include "documents/VLChildClasses.h"
#include "documents/VLUndo.h"
#include "imaging/Types.h"

namespace vl {

class TEffectsBitmap;
class TPictureScrollBox;
class TPictureSelection;
class TXBitmap;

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

  bool IsPreviewing() const { return false; }
  int UndoCount() const { return undoActions_.Count(); }
  /// The window's undo history.
  TVLUndoActionFactory& UndoActions() { return undoActions_; }
  /// A new action of the history (see TVLUndoActionFactory::NewAction); a picture action
  /// keeps the current modified flag. The undo count is reported.
  template <class Action>
  Action& NewAction();
  /// Undoes the newest action and reports the undo count; false when there was none.
  bool UndoLast();
  /// Frees any selection and floats a bitmap selection holding picture at position over the
  /// window's picture (transparent >= 0: that colour shows the picture through). Nothing
  /// without a picture. The caller notifies.
  void MakeBitmapSelection(const TXBitmap* picture, TPoint position, TColor transparent);
  /// The floating selection, or none.
  TPictureSelection* Selection() const { return selection_.get(); }
  bool HasSelection() const { return selection_ != nullptr; }
  /// Takes the selection (none discards the current one) and gives it the window's march
  /// timer and repaints; the caller notifies pcSelCreated or pcSelGone.
  void SetSelection(std::unique_ptr<TPictureSelection> selection);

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

  TPictureScrollBox* pictureScrollBox_ = nullptr;
  TDocumentFrame* frame_ = nullptr;
  QString fileName_;
  QString displayName_;
  bool modified_ = false;
  int wheelRemainder_ = 0;
  std::unique_ptr<TPictureSelection> selection_;
  TVLUndoActionFactory undoActions_{this};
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
