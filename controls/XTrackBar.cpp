// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/XTrackBar.h"

#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSlider>

namespace vl {

TXTrackBar::TXTrackBar(QWidget* parent) : QSlider(Qt::Horizontal, parent) {}

// The rectangle is asked of the style on each call, from a freshly filled option, so it follows
// the slider's present value, size and style.
QRect TXTrackBar::ThumbRect() const {
  QStyleOptionSlider option;
  initStyleOption(&option);
  return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
}

bool TXTrackBar::IsPointOnThumb(int x, int y) const {
  return ThumbRect().contains(x, y);
}

int TXTrackBar::ThumbLength() const {
  return ThumbRect().width();
}

int TXTrackBar::PositionAtX(int x) const {
  return PositionAtX(x, width(), ThumbLength(), minimum(), maximum());
}

// With a width of 210, a thumb of 10 and a range of -100 to 100, span is 200 and scale 1, so x =
// 105 gives 100 - 100 = 0. At x = 0 the result is -105, below min, so callers have to limit it.
int TXTrackBar::PositionAtX(int x, int clientWidth, int thumbLength, int min, int max) {
  const int span = clientWidth - thumbLength;
  if (span <= 0) return 0;
  const double scale = (static_cast<double>(max) - min) / span;
  return static_cast<int>(scale * (x - thumbLength / 2)) + min;
}

// QSlider handles the event first, so the callback sees the slider's state after the press.
void TXTrackBar::mousePressEvent(QMouseEvent* event) {
  QSlider::mousePressEvent(event);
  if (OnMouseDown) OnMouseDown(this, event);
}

void TXTrackBar::mouseMoveEvent(QMouseEvent* event) {
  QSlider::mouseMoveEvent(event);
  if (OnMouseMove) OnMouseMove(this, event);
}

void TXTrackBar::mouseReleaseEvent(QMouseEvent* event) {
  QSlider::mouseReleaseEvent(event);
  if (OnMouseUp) OnMouseUp(this, event);
}

}  // namespace vl
