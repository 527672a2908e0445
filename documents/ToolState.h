#pragma once
/// The program-wide tool state: one set of values for the whole program, set by the main
/// frame's tool and colour controls and read by the picture windows' tools and operations.

#include <QCursor>

#include "imaging/SelectRectBMP.h"
#include "imaging/Types.h"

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

struct TToolState {
  TToolIndex CurrentTool = tiPen;
  TColor ForegroundColour = clBlack;
  TColor BackgroundColour = clWhite;
  TCursorId ToolCursor = crPen;
  int MagicWandTolerance = 0;
  /// Whether new selections have a transparent colour, and which one.
  bool TransparentSelection = false;
  bool TransparentIsForeground = false;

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
