// SPDX-License-Identifier: GPL-3.0-or-later
#include "view/PictureScrollBoxCanvas.h"

#include <cmath>

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include "view/PictureScrollBx.h"

namespace vl {

namespace {

TShiftState ShiftOf(const QMouseEvent* event, bool doubleClick = false) {
  return {event->modifiers(), event->buttons(), doubleClick};
}

// Mouse positions in view pixels: logical positions times the device pixel ratio, rounded
// down so that a position just left of the surface stays negative.
int DeviceCoord(double logical, double dpr) {
  return static_cast<int>(std::floor(logical * dpr));
}
}  // namespace

TPictureScrollBoxCanvas::TPictureScrollBoxCanvas(TPictureScrollBox& view)
    : QWidget(&view), view_(view) {
  // Every pixel is painted from the screen image: no background erase, no system background.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  setMouseTracking(true);
}

void TPictureScrollBoxCanvas::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  view_.PaintScreenTo(painter, event->rect());
}

void TPictureScrollBoxCanvas::mousePressEvent(QMouseEvent* event) {
  const double dpr = devicePixelRatioF();
  if (event->button() == Qt::RightButton) grabMouse();
  if (event->button() == Qt::LeftButton) clickPending_ = true;
  view_.SurfaceMouseDown(event->button(), ShiftOf(event), DeviceCoord(event->position().x(), dpr),
                         DeviceCoord(event->position().y(), dpr));
}

void TPictureScrollBoxCanvas::mouseDoubleClickEvent(QMouseEvent* event) {
  const double dpr = devicePixelRatioF();
  if (event->button() == Qt::RightButton) grabMouse();
  if (event->button() == Qt::LeftButton && view_.OnDblClick) view_.OnDblClick(&view_);
  view_.SurfaceMouseDown(event->button(), ShiftOf(event, true),
                         DeviceCoord(event->position().x(), dpr),
                         DeviceCoord(event->position().y(), dpr));
}

void TPictureScrollBoxCanvas::mouseMoveEvent(QMouseEvent* event) {
  const double dpr = devicePixelRatioF();
  view_.SurfaceMouseMove(ShiftOf(event), DeviceCoord(event->position().x(), dpr),
                         DeviceCoord(event->position().y(), dpr));
}

void TPictureScrollBoxCanvas::mouseReleaseEvent(QMouseEvent* event) {
  const double dpr = devicePixelRatioF();
  if (event->button() == Qt::RightButton && QWidget::mouseGrabber() == this) releaseMouse();
  const int x = DeviceCoord(event->position().x(), dpr);
  const int y = DeviceCoord(event->position().y(), dpr);
  view_.SurfaceMouseUp(event->button(), ShiftOf(event), x, y);
  // A click is a left press and release over the surface.
  if (event->button() == Qt::LeftButton && clickPending_) {
    clickPending_ = false;
    if (rect().contains(event->position().toPoint()) && view_.OnClick) view_.OnClick(&view_);
  }
}

void TPictureScrollBoxCanvas::enterEvent(QEnterEvent* /*event*/) {
  mouseInside_ = true;
  view_.SurfaceEnter();
}

void TPictureScrollBoxCanvas::leaveEvent(QEvent* /*event*/) {
  if (!mouseInside_) return;
  mouseInside_ = false;
  view_.SurfaceLeave();
}

}  // namespace vl
