#include "controls/XScrollBx.h"

#include <QResizeEvent>

namespace vl {

TXScrollBox::TXScrollBox(QWidget* parent) : QScrollArea(parent) {
  SetClearOnPaint(true);
}

void TXScrollBox::SetClearOnPaint(bool clear) {
  clearOnPaint_ = clear;
  // The viewport's background fill is the erase; an opaque viewport promises to paint all.
  viewport()->setAutoFillBackground(clear);
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent, !clear);
}

void TXScrollBox::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  viewport()->update();
}

}  // namespace vl
