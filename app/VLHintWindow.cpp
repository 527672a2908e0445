// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/VLHintWindow.h"

#include <QApplication>
#include <QPainter>
#include <QStyleOption>

namespace vl {

// Draws the tooltip panel as a plain fill with a thin outline and passes other elements to the
// base style.
void TVLHintWindow::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                  QPainter* painter, const QWidget* widget) const {
  if (element != PE_PanelTipLabel) {
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    return;
  }
  const QRect r = option->rect;
  painter->fillRect(r, option->palette.toolTipBase());
  painter->setPen(option->palette.color(QPalette::WindowText));
  painter->setBrush(Qt::NoBrush);
  // A one-pixel pen draws one pixel beyond the rectangle's width and height: 100 x 20 is passed as
  // 99 x 19 to keep the right and bottom lines inside.
  painter->drawRect(r.adjusted(0, 0, -1, -1));  // the flat form of a raised outer edge
}

int TVLHintWindow::pixelMetric(PixelMetric metric, const QStyleOption* option,
                               const QWidget* widget) const {
  if (metric == PM_ToolTipLabelFrameWidth) return 1;
  return QProxyStyle::pixelMetric(metric, option, widget);
}

void TVLHintWindow::Install() {
  // The base style is made afresh from its name, because setStyle deletes the application's
  // previous style object.
  QApplication::setStyle(new TVLHintWindow(QApplication::style()->name()));
}

}  // namespace vl
