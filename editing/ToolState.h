// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// The program-wide tool state: one set of values for the whole program, set by the main
/// frame's tool and colour controls and read by the picture windows' tools and operations.

#include <QCursor>

#include "imaging/SelectRectBMP.h"
#include "imaging/Types.h"
#include "imaging/XBitmap.h"

namespace vl {

/// The twelve tools, in the order of their commands.
enum TToolIndex : int {
  tiPen = 0,
  tiFill,
  tiSpecialPen,
  tiSprayCan,
  tiShapes,
  tiAddText,
  tiDropper,
  tiDrag,
  tiZoom,
  tiSelectRect,
  tiSelectFreehand,
  tiMagicWand,
};

/// Cursor identifiers of the tools (registered by the main frame).
constexpr TCursorId crPen = 10;
constexpr TCursorId crFill = 11;
constexpr TCursorId crDropper = 12;
constexpr TCursorId crCircleFill = 13;
constexpr TCursorId crCircleLine = 14;
constexpr TCursorId crRectFill = 15;
constexpr TCursorId crRectLine = 16;
constexpr TCursorId crLine = 17;
constexpr TCursorId crZoom = 18;
constexpr TCursorId crSelectRect = 19;
constexpr TCursorId crSelectFreehand = 20;
constexpr TCursorId crMagicWand = 21;
constexpr TCursorId crMove = 22;
constexpr TCursorId crText = 23;
constexpr TCursorId crSmallDropper = 24;
constexpr TCursorId crSprayCan = 25;
constexpr TCursorId crDrag = 26;

/// The footprint shapes of the pens.
enum class TPenShape { Round, Square, Triangle, LeftSlash, RightSlash };
/// What the special pen does under its footprint.
enum class TSpecialPenAction { ColourReplace, Smudge, Brighten, Darken };
enum class TShapeKind { Line, Square, Rectangle, Circle, Ellipse };
enum class TShapeStyle { Outlined, Filled };

/// The footprint bitmap of a pen: w x w, black where the pen paints and white elsewhere.
TXBitmap MakePenFootprint(int width, TPenShape shape);

/// The cursor of the Shapes tool for a shape kind and style.
TCursorId ShapeCursor(TShapeKind kind, TShapeStyle style);

struct TToolState {
  TToolState();

  TToolIndex CurrentTool = tiPen;
  TColor ForegroundColour = clBlack;
  TColor BackgroundColour = clWhite;
  TCursorId ToolCursor = crPen;

  int PenWidth = 1;
  TPenShape PenShape = TPenShape::Round;
  TXBitmap PenFootprint;

  int FillTolerance = 0;

  TSpecialPenAction SpecialPenAction = TSpecialPenAction::ColourReplace;
  int SpecialPenWidth = 1;
  TPenShape SpecialPenShape = TPenShape::Round;
  int SpecialPenTolerance = 0;
  int SpecialPenOpacity = 40;
  TXBitmap SpecialPenFootprint;

  int SprayWidth = 60;
  int SprayOpacity = 60;
  int SprayDiffusion = 0;
  int SprayInterval = 10;   ///< milliseconds
  TXBitmap SprayFootprint;  ///< always round

  int ShapeBorderWidth = 1;
  TShapeKind ShapeKind = TShapeKind::Line;
  TShapeStyle ShapeStyle = TShapeStyle::Outlined;

  int MagicWandTolerance = 0;
  /// Whether new selections have a transparent colour, and which one.
  bool TransparentSelection = false;
  bool TransparentIsForeground = false;

  /// Width and shape setters rebuild their footprint.
  void SetPen(int width, TPenShape shape);
  void SetSpecialPen(int width, TPenShape shape);
  void SetSprayWidth(int width);

  /// The transparent colour for a new selection: -1 while transparent selection is off, else
  /// the foreground or the background colour as chosen.
  TColor SelectionTransparentColour() const {
    if (!TransparentSelection) return -1;
    return TransparentIsForeground ? ForegroundColour : BackgroundColour;
  }
};

/// The one instance.
TToolState& ToolState();

/// Gives a cursor identifier its cursor; identifiers never registered show the arrow.
void RegisterToolCursor(TCursorId id, const QCursor& cursor);
QCursor ToolCursorFor(TCursorId id);

}  // namespace vl
