// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// The picture document window: the view with its picture, the document shown in it
/// (TPictureDocument: the floating selection, the undo history, the modified state, the editing
/// operations and the drawing tools), the file and display names, sizing to fit, zoom, the
/// status panels and saving; and its three ways of coming to be (a new picture, a copy of a
/// picture, a picture file). The window is the document's site (editing/DocumentSite).

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include <QString>

#include "documents/VLChildClasses.h"
#include "editing/DocumentSite.h"
#include "imaging/ColourProfile.h"
#include "imaging/PictureColour.h"
#include "imaging/PictureMetadata.h"
#include "imaging/Types.h"
#include "imaging/XBitmap.h"

namespace vl {

class TPictureDocument;
class TPictureScrollBox;
class TPictureSelection;
class TVLPicEditOps;

class TVLPicChildWin : public TExtraBtnForm, private TPictureDocumentSite {
  Q_OBJECT

 public:
  using TChangeEvent = std::function<void(TVLPicChildWin* sender, TPicChangeFlags flags)>;
  using TUndoCountEvent = std::function<void(TVLPicChildWin* sender, int count)>;

  /// frame gives the free area for BestFit; none leaves the window's size alone.
  TVLPicChildWin(QWidget* owner, TDocumentFrame* frame);
  ~TVLPicChildWin() override;

  TPictureScrollBox* PictureScrollBox() const { return pictureScrollBox_; }
  TEffectsBitmap& Bitmap() const;
  /// The document the window shows: its selection, history, operations and tools.
  TPictureDocument& Document() const { return *document_; }

  TChangeEvent OnChange;
  TUndoCountEvent OnUndoCountChange;
  /// The mouse's back (forward false) or forward button was pressed over the picture.
  std::function<void(TVLPicChildWin* sender, bool forward)> OnBackForwardButton;

  QString FileName() const { return fileName_; }
  QString DisplayName() const { return displayName_; }
  bool Modified() const;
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
  /// visible part. A zoom level (TViewMapping); others leave the zoom, and caption and
  /// notification follow anyway. The window is no longer fitted.
  void SetZoom(int zoom, int cx, int cy);
  /// The zoom level: z:1 for z >= 1, 1:n for -n.
  int Zoom() const;
  /// Zooms to the largest reduction (or 1:1) that shows the whole picture in the room the
  /// frame has (the view's own size without a frame) and sizes the window to it. False, with
  /// nothing changed, when the picture fits at 1:1.
  bool ZoomToFit();
  /// Whether the zoom was chosen by ZoomToFit (the caption shows "[Fit]").
  bool Fitted() const { return fitted_; }
  /// Centres the view on the picture point and notifies pcScroll.
  void CentreViewOn(int x, int y);

  /// Reports a change: marks the window modified (pcPixels with TMarkModified::May), updates
  /// the size panel (pcPicSize), then raises OnChange. Flags 0 do nothing.
  void NotifyChange(TPicChangeFlags flags, TMarkModified mark = TMarkModified::May);

  /// Writes the picture (with a floating selection drawn into a copy) in the format of the
  /// file name's extension, with the metadata of the file it was read from unless told to
  /// strip it; on success stores the name, sets the display name and clears the
  /// modified state. False on any failure, with the old name kept, no message shown and the
  /// failure's text in *error when it is given.
  bool SaveToFile(const QString& fileName, QString* error = nullptr,
                  const TSaveOptions& options = {},
                  TMetadataOnSave metadata = TMetadataOnSave::Keep);
  /// The Exif, XMP, IPTC and colour profile blocks of the file the picture was read from.
  const TPictureMetadata& Metadata() const { return metadata_; }
  /// Shows the picture converted from its file's colours to sRGB (on) or as its pixels are.
  void SetColourManaged(bool on);
  bool ColourManaged() const { return colourManaged_; }
  /// The conversion the picture is shown through; none when it is shown as its pixels are.
  const std::shared_ptr<const TSrgbTransform>& DisplayTransform() const;

  /// Whether an adjustment dialog's live preview shows in the window (TVLPicEditOps).
  bool IsPreviewing() const;
  int UndoCount() const;
  int RedoCount() const;
  /// Undoes the newest action and reports the undo count; false when there was none.
  bool UndoLast();
  /// Gives back what the newest undo took back and reports the undo count; false when there
  /// was nothing to redo.
  bool RedoLast();

  /// The editing operations: the commands, the live preview and the selections.
  TVLPicEditOps& EditOps() const;
  /// The floating selection, or none.
  TPictureSelection* Selection() const;
  bool HasSelection() const;
  /// Gives the view the cursor of the current tool.
  void ApplyToolCursor();

  /// The frame the window was made for, or none.
  TDocumentFrame* Frame() const { return frame_; }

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

  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

  void SetFileName(const QString& fileName) { fileName_ = fileName; }
  void SetMetadata(TPictureMetadata metadata) { metadata_ = std::move(metadata); }
  /// Reads the metadata and the colours of the file the picture now comes from.
  void ReadFileDescription(const std::string& path);
  /// Takes the metadata and colours read of the file the picture now comes from, giving back
  /// those held before.
  void ExchangeFileDescription(TPictureMetadata& metadata, TPictureColour& colour);
  /// When the name differs from the current one: stores it and sets the caption.
  void SetDisplayName(const QString& name);
  void UpdateCaption();
  /// Drops a floating selection and the undo history, as for a picture just opened.
  void ForgetEdits();

 private:
  class TScrollBoxView;
  bool fitted_ = false;
  class TAppClipboard;

  /// The status panels the window fills.
  enum TStatusPanel { spHint = 0, spSize = 1, spModified = 2, spPointer = 3 };
  /// The caption for a display name and zoom: "%s [4:1]", "%s [1:4]", "%s [Fit]".
  static QString CaptionFor(const QString& displayName, int zoom, bool fitted);
  /// SetZoom's work without the caption and notification.
  void ApplyZoom(int zoom, int cx, int cy);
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

  // The document's site.
  TDocumentView& View() override;
  TToolRequests& ToolRequests() override;
  TPictureClipboard& Clipboard() override;
  bool IsActive() const override { return IsCurrentDocument(); }
  void ReportError(const QString& text) override;
  bool FitView(int pw, int ph) override { return BestFit(pw, ph); }
  void Changed(TPicChangeFlags flags) override;
  void ModifiedChanged(bool modified) override;
  void UndoCountChanged(int count) override;
  void HookSelection(TPictureSelection& selection) override;

  TPictureScrollBox* pictureScrollBox_ = nullptr;
  TDocumentFrame* frame_ = nullptr;
  QString fileName_;
  TPictureMetadata metadata_;
  TPictureColour colour_;      ///< what the file says of its colours
  bool colourManaged_ = true;  ///< as the frame last set it; on, as the View menu starts
  QString displayName_;
  int wheelRemainder_ = 0;
  std::unique_ptr<TScrollBoxView> view_;
  std::unique_ptr<TAppClipboard> clipboard_;
  std::unique_ptr<TDocumentFrame> ownRequests_;  ///< the tool requests outside a frame
  std::unique_ptr<TPictureDocument> document_;
};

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
/// in %s" (full path) with the reader's reason on a second line.
class TVLFilePicChildWin : public TVLPicChildWin {
  Q_OBJECT
 public:
  TVLFilePicChildWin(QWidget* owner, TDocumentFrame* frame, const QString& fileName);

  /// Shows another picture file in this window, as if it had been opened in it: a floating
  /// selection and the undo history go, the metadata and colour profile are the file's, the
  /// window is unmodified at 1:1. The file is read first: when that fails (false, with the
  /// reason in error) the window keeps its picture.
  bool ReplaceWithFile(const QString& fileName, QString* error);
  /// The same with the file's picture, metadata and colours read already (elsewhere), taken
  /// without a copy: `picture`, `metadata` and `colour` receive those of the picture shown
  /// before.
  void ReplaceWithPicture(const QString& fileName, TXBitmap& picture, TPictureMetadata& metadata,
                          TPictureColour& colour);
};

}  // namespace vl
