// SPDX-License-Identifier: GPL-3.0-or-later
#include "editing/ToolState.h"

#include <array>
#include <map>

#include "imaging/Canvas.h"

namespace vl {

namespace {

// Draws the black-on-white pen footprints, keeps the one tool state that caches them, and maps
// cursor identifiers to cursors. The state's constructor and setters both build footprints through
// MakePenFootprint, so a width or shape has to be changed through its setter; assigning the field
// directly would leave the old bitmap in place. The state and the cursor map are function-local
// statics, created on first use and shared from then on.
TXBitmap MirroredFootprint(const TXBitmap& footprint) {
  TXBitmap mirrored(footprint.Width(), footprint.Height());
  for (int y = 0; y < footprint.Height(); ++y)
    for (int x = 0; x < footprint.Width(); ++x)
      mirrored.SetPixel(footprint.Width() - 1 - x, y, footprint.Pixel(x, y));
  return mirrored;
}

}  // namespace

TXBitmap MakePenFootprint(int width, TPenShape shape) {
  // A width below 1 is raised to 1, so the bitmap has at least one pixel.
  const int w = std::max(width, 1);
  TXBitmap footprint(w, w);
  TCanvas canvas(footprint);
  canvas.Brush.Color = clBlack;
  // A single pixel is black whatever the shape, so it shares the square's full fill.
  if (w == 1 || shape == TPenShape::Square) {
    canvas.FillRect({0, 0, w, w});
    return footprint;
  }
  // The shapes below cover only part of the bitmap, so the rest must be made white first.
  canvas.Brush.Color = clWhite;
  canvas.FillRect({0, 0, w, w});
  canvas.Brush.Color = clBlack;
  canvas.Pen.Color = clBlack;
  // The band of the slashes: RoundHalfUp(w / 10) + 1, exact in integers for positive w.
  const int b = (w + 5) / 10 + 1;
  switch (shape) {
    case TPenShape::Round:
      canvas.Ellipse(0, 0, w, w);
      break;
    case TPenShape::Triangle: {
      const std::array<TPoint, 3> points{{{0, w}, {w, w}, {w / 2, 0}}};
      canvas.Polygon(points);
      break;
    }
    case TPenShape::LeftSlash: {
      // For w = 10, b is 15 / 10 + 1 = 2, which gives the corners (0,0), (2,0), (10,8), (10,10),
      // (8,10) and (0,2).
      const std::array<TPoint, 6> points{{{0, 0}, {b, 0}, {w, w - b}, {w, w}, {w - b, w}, {0, b}}};
      canvas.Polygon(points);
      break;
    }
    case TPenShape::RightSlash:
      // The mirror image of the left slash: the polygon of this band, filled as drawn, leaves a
      // diagonal of unpainted pixels inside it.
      return MirroredFootprint(MakePenFootprint(width, TPenShape::LeftSlash));
    // Squares have already returned above; the case only keeps the switch complete.
    case TPenShape::Square:
      break;
  }
  return footprint;
}

TCursorId ShapeCursor(TShapeKind kind, TShapeStyle style) {
  const bool filled = style == TShapeStyle::Filled;
  switch (kind) {
    case TShapeKind::Line:
      return crLine;
    case TShapeKind::Square:
    case TShapeKind::Rectangle:
      return filled ? crRectFill : crRectLine;
    case TShapeKind::Circle:
    case TShapeKind::Ellipse:
      return filled ? crCircleFill : crCircleLine;
  }
  return crLine;
}

// Members are initialised in declaration order, so each width and shape must stay declared before
// the footprint that is built from it.
TToolState::TToolState()
    : PenFootprint(MakePenFootprint(PenWidth, PenShape)),
      SpecialPenFootprint(MakePenFootprint(SpecialPenWidth, SpecialPenShape)),
      SprayFootprint(MakePenFootprint(SprayWidth, TPenShape::Round)) {}

void TToolState::SetPen(int width, TPenShape shape) {
  if (width == PenWidth && shape == PenShape) return;
  PenWidth = width;
  PenShape = shape;
  PenFootprint = MakePenFootprint(width, shape);
}

void TToolState::SetSpecialPen(int width, TPenShape shape) {
  if (width == SpecialPenWidth && shape == SpecialPenShape) return;
  SpecialPenWidth = width;
  SpecialPenShape = shape;
  SpecialPenFootprint = MakePenFootprint(width, shape);
}

void TToolState::SetSprayWidth(int width) {
  if (width == SprayWidth) return;
  SprayWidth = width;
  SprayFootprint = MakePenFootprint(width, TPenShape::Round);
}

TToolState& ToolState() {
  static TToolState state;
  return state;
}

namespace {
std::map<TCursorId, QCursor>& Cursors() {
  static std::map<TCursorId, QCursor> cursors;
  return cursors;
}
}  // namespace

void RegisterToolCursor(TCursorId id, const QCursor& cursor) {
  // Registering an identifier again replaces its earlier cursor.
  Cursors()[id] = cursor;
}

QCursor ToolCursorFor(TCursorId id) {
  // A lookup with find leaves the map unchanged, where operator[] would add an empty entry for an
  // unknown identifier.
  const auto found = Cursors().find(id);
  return found != Cursors().end() ? found->second : QCursor(Qt::ArrowCursor);
}

}  // namespace vl
