// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ToolCursors.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPixmap>
#include <QString>

#include "editing/ToolState.h"

namespace vl {
namespace {

// Ties each cursor identifier to the name of its resource picture and its hot spot.
// RegisterToolCursors walks the table once, picks the plain or the doubled picture by the screen's
// scale, and passes each cursor that loads to RegisterToolCursor.
struct TCursorImage {
  TCursorId Id;
  const char* Name;
  int HotX, HotY;  ///< in 1x pixels: where the tool acts
};

// The cross of the drawing cursors has its centre at (15, 15).
constexpr TCursorImage kCursors[] = {
    {crPen, "PEN", 15, 15},
    {crFill, "FILL", 15, 15},
    {crDropper, "DROPPER", 15, 15},
    {crCircleFill, "CIRCLE_FILL", 15, 15},
    {crCircleLine, "CIRCLE_LINE", 15, 15},
    {crRectFill, "RECT_FILL", 15, 15},
    {crRectLine, "RECT_LINE", 15, 15},
    {crLine, "LINE", 15, 15},
    {crZoom, "ZOOM", 15, 15},
    {crSelectRect, "SELECTRECT", 15, 15},
    {crSelectFreehand, "SELECTFREEHAND", 15, 15},
    {crMagicWand, "MAGICWAND", 15, 15},
    {crMove, "MOVE", 15, 15},
    {crText, "TEXT", 15, 15},
    {crSmallDropper, "SML_DROPPER", 1, 14},
    {crSprayCan, "SPRAYCAN", 15, 15},
    {crDrag, "DRAG", 15, 15},
};

}  // namespace

void RegisterToolCursors() {
  // A ratio of 1.25 still takes the plain pictures, 1.5 and above the "@2x" ones. The choice is
  // made once per call, for the whole table.
  const bool doubled = qGuiApp && qGuiApp->devicePixelRatio() >= 1.5;
  for (const TCursorImage& image : kCursors) {
    const QString name =
        QStringLiteral(":/cursors/%1%2.png").arg(QLatin1String(image.Name), doubled ? "@2x" : "");
    QPixmap pixmap(name);
    if (pixmap.isNull()) continue;  // an unregistered identifier shows the arrow
    // A doubled picture 64 pixels wide then counts as 32, so the table's 1x hot spots fit both
    // sizes.
    if (doubled) pixmap.setDevicePixelRatio(2.0);
    RegisterToolCursor(image.Id, QCursor(pixmap, image.HotX, image.HotY));
  }
}

}  // namespace vl
