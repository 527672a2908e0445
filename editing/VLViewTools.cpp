// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <cstdlib>

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include "editing/PictureDocument.h"
#include "editing/VLPicEditOps.h"
#include "editing/VLPicTools.h"
#include "imaging/Canvas.h"
#include "imaging/XBitmap.h"

namespace vl {

TXBitmap MakeTextBitmap(const QString& text, const QFont& font, TColor colour) {
  QString lines = text;
  // Windows line ends become single newlines before measuring, so that the size and the drawing
  // come from the same string.
  lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  const QSize size = QFontMetrics(font).boundingRect(QRect(), 0, lines).size();
  // Text that measures as empty still gets a bitmap of one pixel by one.
  TXBitmap bitmap(std::max(size.width(), 1), std::max(size.height(), 1));
  TCanvas canvas(bitmap);
  // The ground is white, or black under white text, so the letters always differ from it. The mask
  // compares only the low 24 bits, so higher bits in colour do not matter.
  canvas.Brush.Color = (colour & 0xFFFFFF) == clWhite ? clBlack : clWhite;
  canvas.FillRect({0, 0, bitmap.Width(), bitmap.Height()});
  // The painter draws straight into the bitmap's rows.
  QImage rows(bitmap.Bits(), bitmap.Width(), bitmap.Height(),
              static_cast<qsizetype>(bitmap.Stride()), QImage::Format_BGR888);
  // rows borrows the bitmap's memory without owning it, so the bitmap must stay alive and keep its
  // buffer while the painter works. The ground has to be filled beforehand, or it would cover the
  // text.
  QPainter painter(&rows);
  painter.setFont(font);
  painter.setPen(QColor(RedOf(colour), GreenOf(colour), BlueOf(colour)));
  painter.drawText(rows.rect(), Qt::TextWordWrap, lines);
  return bitmap;
}

namespace {

// Pastes a confirmed, non-blank text of the add-text dialog as a floating selection.
class TTextTool final : public TPicTool {
 public:
  using TPicTool::TPicTool;
  TSelectionUse SelectionUse() const override { return TSelectionUse::Leave; }
  // The paste makes its own undo step, which AddTextToPicture takes back through UndoLast; a step
  // made for the press as well would get in between.
  TUndoUse UndoUse() const override { return TUndoUse::None; }

  // The dialog runs to its end inside the press, so no stroke is left to follow.
  TStrokeAfterPress Press(const TToolPoint&) override {
    AddTextToPicture(Site().EditOps(), Site().Frame());
    return TStrokeAfterPress::Ends;
  }
};

class TDropperTool final : public TPicTool {
 public:
  using TPicTool::TPicTool;
  TUndoUse UndoUse() const override { return TUndoUse::None; }

  TStrokeAfterPress Press(const TToolPoint& point) override {
    Site().PickColour(point.Button, Site().Picture().Pixel(point.Picture.X, point.Picture.Y));
    return TStrokeAfterPress::Ends;
  }
  void Hover(const TToolPoint& point) override {
    Site().Frame().ShowColourReadout(Site().Picture().Pixel(point.Picture.X, point.Picture.Y));
  }
};

// The picture follows the pointer.
class TDragTool final : public TPicTool {
 public:
  using TPicTool::TPicTool;
  TSelectionUse SelectionUse() const override { return TSelectionUse::Pause; }
  TUndoUse UndoUse() const override { return TUndoUse::None; }

  TStrokeAfterPress Press(const TToolPoint& point) override {
    last_ = point.View;
    return TStrokeAfterPress::GoesOn;
  }
  void Move(const TToolPoint& point) override {
    // Measured in view coordinates, because the picture point under the pointer shifts with each
    // scroll. A pointer going from 100 to 90 scrolls by +10, so the picture moves left with it.
    Site().View().ScrollPictureBy(last_.X - point.View.X, last_.Y - point.View.Y);
    last_ = point.View;
  }

 private:
  TPoint last_;
};

// A click zooms in (left) or out by one step; a rectangle zooms to fill the free area with it.
class TZoomTool final : public TPicTool {
 public:
  using TPicTool::TPicTool;
  TSelectionUse SelectionUse() const override { return TSelectionUse::Pause; }
  TUndoUse UndoUse() const override { return TUndoUse::None; }

  // The band lives in view coordinates and is drawn on the view's canvas, not into the picture,
  // which is why this tool needs no undo record.
  TStrokeAfterPress Press(const TToolPoint& point) override {
    const TViewMapping view = Site().View().Mapping();
    band_ = {view.SnapToZoom(point.View.X), view.SnapToZoom(point.View.Y),
             view.SnapToZoom(point.View.X), view.SnapToZoom(point.View.Y)};
    BeginRubberBand(Site().View().ViewCanvas(), TPenStyle::Dot, 1);
    return TStrokeAfterPress::GoesOn;
  }
  void Move(const TToolPoint& point) override {
    // Erases the band at its old corner, so it must come before band_ changes; the second call
    // draws the new one.
    DrawBand();
    const TViewMapping view = Site().View().Mapping();
    band_.Right = view.SnapToZoom(point.View.X);
    band_.Bottom = view.SnapToZoom(point.View.Y);
    DrawBand();
  }
  void Release(const TToolPoint& point) override {
    // Erased while the canvas still inverts, before EndRubberBand.
    DrawBand();
    TDocumentView& view = Site().View();
    EndRubberBand(view.ViewCanvas());
    const TViewMapping mapping = view.Mapping();
    // Put in order first, since the drag may have gone up or to the left, and the width and height
    // below have to come out positive.
    const TRect r = mapping.ViewRectToPicture(Normalised(band_));
    const int w = r.Width();
    const int h = r.Height();
    const int zoom = mapping.Level();
    // A click: the band is one screen pixel, n picture pixels at 1:n.
    if (w <= 10 * mapping.Reduction || h <= 10 * mapping.Reduction) {
      // One short side is enough, so a long thin band of 300 by 8 picture pixels also counts as a
      // click. At a Reduction of 4 the bound is 40 picture pixels.
      Site().SetZoom(point.Button == TStrokeButton::Left ? ZoomLevelIn(zoom) : ZoomLevelOut(zoom),
                     r.Left, r.Top);
      return;
    }
    const QSize free = Site().FreeArea();
    const int fitted = FittingZoomLevel(w, h, free.width(), free.height(), kMaxMagnification);
    // A rectangle zooms about its centre, unlike a click, which passes the corner: edges at 100
    // and 300 give 200.
    Site().SetZoom(fitted, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
  }

 private:
  static TRect Normalised(const TRect& r) {
    return {std::min(r.Left, r.Right), std::min(r.Top, r.Bottom), std::max(r.Left, r.Right),
            std::max(r.Top, r.Bottom)};
  }
  // Draws the band or, called again with band_ unchanged, erases it. The area to refresh must be
  // ordered and reaches one pixel further right and down: {50, 40, 20, 10} refreshes {20, 10, 51,
  // 41}.
  void DrawBand() {
    TDocumentView& view = Site().View();
    view.ViewCanvas().Rectangle(band_);
    TRect shown = Normalised(band_);
    ++shown.Right;
    ++shown.Bottom;
    view.InvalidateView(shown);
  }

  TRect band_;
};

}  // namespace

namespace {

// Empty text counts as blank too, as all_of is true for an empty range.
bool IsBlankText(const QString& text) {
  return std::all_of(text.begin(), text.end(), [](QChar c) { return c.isSpace(); });
}

}  // namespace

void AddTextToPicture(TVLPicEditOps& editOps, TToolRequests& frame) {
  // Each Apply replaces the text the one before pasted; OK replaces it with the final
  // choices and Cancel takes it back, so the dialog leaves at most one text behind.
  bool applied = false;
  // Serves both as the dialog's Apply callback and for the final OK. It captures locals by
  // reference, so it must not be called after this function returns.
  const auto drawText = [&](const QString& text, const QFont& font, TColor colour) {
    // Only a text pasted by this dialog is undone; without the test, the first Apply would take
    // back the user's previous change.
    if (applied) editOps.Document().UndoLast();
    // Cleared before the blank check: after an Apply with blank text nothing of ours is left, and
    // Cancel must not undo an older step.
    applied = false;
    // Trailing white space is left off when drawn: a text of nothing else is blank.
    if (IsBlankText(text)) return;
    const TXBitmap bitmap = MakeTextBitmap(text, font, colour);
    // Takes the paste's own result, so a paste that did not happen is not undone later.
    applied = editOps.PasteBitmap(&bitmap, ToolState().BackgroundColour);
  };
  QString text;
  QFont font;
  TColor colour = ToolState().ForegroundColour;
  const bool confirmed =
      frame.AskForText(text, font, colour, ToolState().ForegroundColour, drawText);
  if (confirmed) {
    drawText(text, font, colour);
  } else if (applied) {
    editOps.Document().UndoLast();
    applied = false;
  }
  // Reached with applied set only when a text stays behind; Cancel or a blank text leaves the
  // current tool selected.
  if (applied) frame.SelectRectTool();
}

std::unique_ptr<TPicTool> MakeViewTool(TToolIndex index, TToolSite& site) {
  switch (index) {
    case tiAddText:
      return std::make_unique<TTextTool>(site);
    case tiDropper:
      return std::make_unique<TDropperTool>(site);
    case tiDrag:
      return std::make_unique<TDragTool>(site);
    // Every index without a case of its own yields the zoom tool, so a new view tool needs its
    // case added here.
    default:
      return std::make_unique<TZoomTool>(site);
  }
}

}  // namespace vl
