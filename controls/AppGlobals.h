// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// Program-wide values prepared once at start-up and read by every window layer.

#include <QImage>
#include <QString>

#include "imaging/XBitmap.h"

class QStyle;

namespace vl {

/// Platform sizes that place the extra caption button of document windows.
struct TCaptionMetrics {
  int FrameWidth = 4;
  int FrameHeight = 4;
  int CaptionHeight = 18;
  int CaptionButtonWidth = 18;
  int ScrollBarWidth = 16;   ///< width of a vertical scroll bar
  int ScrollBarHeight = 16;  ///< height of a horizontal scroll bar
};

struct TProgramValues {
  QString ExeDir;         ///< the executable's directory, ending in "/"
  QImage ExtraBtnImage;   ///< "EXTRABTNIMAGE", 18 x 18
  QImage NonCanvasImage;  ///< "NONCANVASIMAGE", 8 x 8 brush tile
  TCaptionMetrics CaptionMetrics;
};

/// The one instance, filled by the start-up code before the main frame exists.
TProgramValues& ProgramValues();

/// Reads the caption metrics of the program-wide values from the style: at start-up and again
/// when the desktop's look changes.
void ReadCaptionMetrics(const QStyle& style);

/// The "NONCANVASIMAGE" tile as 24-bit rows for a pattern brush; a grey check when the
/// program's tile is missing.
TXBitmap NonCanvasTile();
/// Tiles picture with that pattern, the tile's (0, 0) at the picture's (0, 0): it marks where
/// there is no picture.
void FillWithNoCanvasPattern(TXBitmap& picture);

}  // namespace vl
