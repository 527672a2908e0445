// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// The drawing tools of a picture document. The window's three mouse handlers pass view events
/// to the document's TPicToolDispatch, which turns them into picture coordinates, makes the undo
/// record of a press, treats a floating selection, and calls the current tool's Press, Move,
/// Release or Cancel. A tool sees only a TToolPoint and the TToolSite: the document's picture,
/// view, selection and operations, the tool state and the frame's tool requests.
///
///   mouse on the view -> TVLPicChildWin::PictureScrollBoxMouseDown/Move/Up
///                     -> TPicToolDispatch (stroke state, undo record, floating selection)
///                     -> TPicTool::Press/Move/Release (pixels, repaint, notification)

#include <array>
#include <memory>

#include <QString>

#include "editing/DocumentSite.h"
#include "editing/ToolState.h"
#include "imaging/Types.h"

class QFont;

namespace vl {

class TEffectsBitmap;
class TPictureDocument;
class TPictureSelection;
class TVLPicEditOps;

/// The button that started a stroke (None outside a stroke).
enum class TStrokeButton { None, Left, Right, Middle };
/// Whether a press is the second press of a double click.
enum class TPressKind { Single, DoubleClick };
/// What a press tells the dispatch: the stroke goes on until the release, or ends at once.
enum class TStrokeAfterPress { GoesOn, Ends };

/// One mouse event as a tool receives it.
struct TToolPoint {
  TPoint View;     ///< view (device) pixels
  TPoint Picture;  ///< picture pixels; may lie outside the picture during a stroke
  TStrokeButton Button = TStrokeButton::Left;
  TPressKind Kind = TPressKind::Single;
};

/// What the tools may reach of their document: a narrow door to the document, its view and the
/// frame's tool requests.
class TToolSite {
 public:
  explicit TToolSite(TPictureDocument& document) : document_(document) {}

  TEffectsBitmap& Picture() const;
  TDocumentView& View() const;
  TVLPicEditOps& EditOps() const;
  TPictureSelection* Selection() const;
  TToolRequests& Frame() const;
  static TToolState& State() { return ToolState(); }

  /// The colour of a stroke: foreground for the left button, background otherwise; Other is
  /// the opposite one.
  static TColor ButtonColour(TStrokeButton button);
  static TColor OtherColour(TStrokeButton button);
  /// Sets the foreground (left button) or background colour through the frame, marked in the
  /// spectrum.
  void PickColour(TStrokeButton button, TColor colour) const;

  /// Before a stroke changes the picture in rect (picture pixels, right and bottom exclusive):
  /// the stroke's undo record takes the tiles of rect it lacks.
  void WillChange(const TRect& rect) const;
  /// WillChange for the segment's rectangle grown by margin on every side.
  void WillChangeSegment(TPoint from, TPoint to, int margin) const;
  /// WillChange for the whole picture: for a change whose extent is known only once it is made.
  void WillChangeAll() const;
  /// Repaints the segment's rectangle grown by margin.
  void RepaintSegment(TPoint from, TPoint to, int margin) const;
  /// NotifyChange with may-mark-modified.
  void Notify(unsigned flags) const;
  void SetZoom(int zoom, int cx, int cy) const;
  /// The frame's free area for windows.
  QSize FreeArea() const;
  void SetViewCursor(TCursorId cursor) const;

 private:
  TPictureDocument& document_;
};

/// The base of the twelve tools.
class TPicTool {
 public:
  /// How a press treats a floating selection before the tool acts.
  enum class TSelectionUse {
    Merge,       ///< merged into the picture
    Pause,       ///< the dashes stop until the release (Drag, Zoom)
    Leave,       ///< left floating (Text)
    GrabOrMerge  ///< dragged when pressed on with the left button, else merged (selection tools)
  };
  /// Whether a press makes the general undo record.
  enum class TUndoUse { Record, None };

  explicit TPicTool(TToolSite& site) : site_(site) {}
  virtual ~TPicTool() = default;
  TPicTool(const TPicTool&) = delete;
  TPicTool& operator=(const TPicTool&) = delete;

  virtual TSelectionUse SelectionUse() const { return TSelectionUse::Merge; }
  virtual TUndoUse UndoUse() const { return TUndoUse::Record; }
  /// Called with a point inside the picture.
  virtual TStrokeAfterPress Press(const TToolPoint& point) = 0;
  virtual void Move(const TToolPoint& /*point*/) {}
  virtual void Release(const TToolPoint& /*point*/) {}
  /// A press during this tool's stroke: true when the stroke was cancelled (Shapes), false
  /// when the press is to be ignored.
  virtual bool CancelOnPress() { return false; }
  /// Any movement over the picture, also outside a stroke.
  virtual void Hover(const TToolPoint& /*point*/) {}

 protected:
  TToolSite& Site() const { return site_; }

 private:
  TToolSite& site_;
};

/// The tools of one window and its stroke state.
class TPicToolDispatch {
 public:
  explicit TPicToolDispatch(TPictureDocument& document);
  ~TPicToolDispatch();

  void MouseDown(TStrokeButton button, TPressKind kind, int x, int y);
  void MouseMove(int x, int y);
  void MouseUp(TStrokeButton button, int x, int y);

  TStrokeButton Stroke() const { return stroke_; }
  /// The tool object for an index (made on first use).
  TPicTool& Tool(TToolIndex index);

 private:
  TToolPoint PointAt(int x, int y, TStrokeButton button, TPressKind kind) const;
  /// The stroke is over: no stroke state, the record's copy closed.
  void EndStroke();
  /// Before the tool acts on a press: the floating selection is paused, left alone, grabbed
  /// for dragging or merged into the picture, as the tool's SelectionUse asks.
  void TreatSelection(TPicTool& tool, const TToolPoint& point);
  void UpdateCursorOverSelection(TPoint at);

  TPictureDocument& document_;
  TToolSite site_;
  std::array<std::unique_ptr<TPicTool>, tiMagicWand + 1> tools_;
  TStrokeButton stroke_ = TStrokeButton::None;
  TToolIndex strokeTool_ = tiPen;
};

/// Makes the tool object of an index (the tool families' units).
std::unique_ptr<TPicTool> MakePenTool(TToolIndex index, TToolSite& site);
std::unique_ptr<TPicTool> MakeShapesTool(TToolSite& site);
std::unique_ptr<TPicTool> MakeViewTool(TToolIndex index, TToolSite& site);
std::unique_ptr<TPicTool> MakeSelectionTool(TToolIndex index, TToolSite& site);

/// The Text tool's work, also run by the frame when the tool is selected: asks the frame for
/// a text and a font; a confirmed text that is not blank at its end is pasted as a floating
/// selection (the background colour transparent) and the frame selects the rectangle tool.
void AddTextToPicture(TVLPicEditOps& editOps, TToolRequests& frame);

/// The picture of a text as the Text tool pastes it: the font's measure of the text with its
/// line breaks, white behind (black when the colour is exactly white), the text drawn in colour.
TXBitmap MakeTextBitmap(const QString& text, const QFont& font, TColor colour);

}  // namespace vl
