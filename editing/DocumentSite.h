// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// What a picture document (editing/PictureDocument) reaches of the world around it: the
/// view that shows it, the frame's tool requests, the clipboard, and the window that holds it.
/// The picture window implements them over its widgets; a test implements them without any.

#include <functional>

#include <QSize>
#include <QString>

#include "imaging/PicSelection.h"
#include "imaging/SelectRectBMP.h"
#include "imaging/Types.h"
#include "imaging/ViewMapping.h"

class QFont;

namespace vl {

class TCanvas;
class TEffectsBitmap;
class TXBitmap;

/// What changed in a picture document; NotifyChange takes any combination.
enum TPicChangeFlag : unsigned {
  pcPixels = 1,       ///< pixels of the picture changed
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

/// The changes that mark a document modified: its pixels, and the floating selection's
/// pixels and place, since a save draws the selection into the file.
inline constexpr TPicChangeFlags kFlagsThatModify = pcPixels | pcSelMoved | pcSelPixels;

/// Whether NotifyChange may mark the document modified (only kFlagsThatModify ever do).
enum class TMarkModified { May, MayNot };

/// Whether a colour being set is also marked in the colour spectrum.
enum class TSpectrumMark { Mark, NoMark };

/// The view showing a document, in view (device) pixels.
class TDocumentView {
 public:
  virtual ~TDocumentView() = default;

  virtual TViewMapping Mapping() const = 0;
  /// The size of the area the picture is shown in.
  virtual int ClientWidth() const = 0;
  virtual int ClientHeight() const = 0;
  /// The largest scroll positions (0 on an axis that does not scroll).
  virtual int MaxScrollX() const = 0;
  virtual int MaxScrollY() const = 0;
  /// What the last full repaint covered, in picture pixels.
  virtual TRect VisiblePicRect() const = 0;

  /// Repaints one picture rectangle grown by margin + 1 (corners in any order).
  virtual void RepaintPictureRect(const TRect& rect, int margin) = 0;
  void RepaintPictureRect(int x1, int y1, int x2, int y2, int margin) {
    RepaintPictureRect({x1, y1, x2, y2}, margin);
  }
  /// A full repaint (outside an update bracket).
  virtual void RefreshPicture() = 0;
  /// The scroll ranges follow the picture's size, then a full repaint.
  virtual void PictureSizeChanged() = 0;
  /// The update bracket: nestable; nothing is drawn while open; the outermost end re-centres
  /// when the picture's size changed, and repaints.
  virtual void BeginUpdate() = 0;
  virtual void EndUpdate() = 0;
  /// Scrolls by view pixels, then repaints.
  virtual void ScrollPictureBy(int dx, int dy) = 0;

  /// A canvas on what is on screen, for rubber bands; InvalidateView shows a changed part.
  virtual TCanvas& ViewCanvas() = 0;
  virtual void InvalidateView(const TRect& viewRect) = 0;
  virtual void SetViewCursor(TCursorId cursor) = 0;
};

/// The view's update bracket (BeginUpdate ... EndUpdate). Close() ends it and may throw; a
/// bracket left by an exception is ended by the destructor, which swallows a second failure.
class TViewUpdateBracket {
 public:
  explicit TViewUpdateBracket(TDocumentView& view);
  ~TViewUpdateBracket();
  TViewUpdateBracket(const TViewUpdateBracket&) = delete;
  TViewUpdateBracket& operator=(const TViewUpdateBracket&) = delete;
  void Close();

 private:
  TDocumentView* view_;
};

/// What the drawing tools ask of the frame that keeps the tool state. The defaults serve a
/// frame without a colour panel: they change the tool state alone.
class TToolRequests {
 public:
  virtual ~TToolRequests() = default;
  /// The room for documents, in the coordinates of the document area.
  virtual QSize FreeArea() const = 0;
  /// A colour picked by a tool (the Dropper): foreground or background, marked in the
  /// spectrum.
  virtual void SetForegroundColour(TColor colour, TSpectrumMark mark);
  virtual void SetBackgroundColour(TColor colour, TSpectrumMark mark);
  /// The colour readout for the pixel under the Dropper; Hide when the pointer left.
  virtual void ShowColourReadout(TColor /*colour*/) {}
  virtual void HideColourReadout() {}
  /// Draws a text with a font and colour on the picture (the add-text question's Apply).
  using TTextDrawer = std::function<void(const QString& text, const QFont& font, TColor colour)>;
  /// The add-text question, offering foreground as the text's colour: true with the text, font
  /// and colour when confirmed. Its Apply calls `apply` with the current choices while the
  /// question stays open.
  virtual bool AskForText(QString& text, QFont& font, TColor& colour, TColor foreground,
                          const TTextDrawer& apply) = 0;
  /// After a text was pasted: the rectangle-selection tool becomes current.
  virtual void SelectRectTool();
};

/// The clipboard as a document uses it: selections copy themselves through the
/// ISelectionClipboard part (a transparent colour of -1 for none).
class TPictureClipboard : public ISelectionClipboard {
 public:
  /// Throws when the clipboard refused the picture.
  virtual void CopyPicture(const TXBitmap& picture) = 0;
  virtual bool HasItems() const = 0;
  /// The newest item and its transparent colour.
  virtual void PasteFirst(TXBitmap& picture, TColor& transparent) = 0;
};

/// The window a document is shown in.
class TPictureDocumentSite {
 public:
  virtual ~TPictureDocumentSite() = default;

  virtual TDocumentView& View() = 0;
  /// The frame's tool requests; a window outside a frame answers them itself.
  virtual TToolRequests& ToolRequests() = 0;
  virtual TPictureClipboard& Clipboard() = 0;

  /// Whether the window is the active one of its document area (or stands in none).
  virtual bool IsActive() const = 0;
  /// The window's busy state (hourglass, dashes stopped); brackets nest.
  virtual void BeginBusy() = 0;
  virtual void EndBusy() = 0;
  /// Shows a failure to the user.
  virtual void ReportError(const QString& text) = 0;
  /// Sizes the window to show a picture of pw x ph at the current zoom; true when it changed.
  virtual bool FitView(int pw, int ph) = 0;
  /// Zooms about the picture point (cx, cy); a negative coordinate keeps the visible middle.
  virtual void SetZoom(int zoom, int cx, int cy) = 0;
  /// A change the document has taken in (after marking itself modified).
  virtual void Changed(TPicChangeFlags flags) = 0;
  virtual void ModifiedChanged(bool modified) = 0;
  virtual void UndoCountChanged(int count) = 0;
  /// A new floating selection: the window gives it its march timer and progress events.
  virtual void HookSelection(TPictureSelection& selection) = 0;
};

}  // namespace vl
