// SPDX-License-Identifier: GPL-3.0-or-later
#include "view/PictureScrollBar.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <utility>

#include <QScrollBar>
#include <QWheelEvent>

#include "view/PictureScrollBx.h"

namespace vl {

namespace {

constexpr int kMaxStep = 32767;

constexpr int kWheelNotch = 120;  // angle delta of one wheel notch, in eighths of a degree

// The toolkit's scroll bar, except that a wheel notch over it moves by the model's page
// increment rather than by three line steps.
class TWheelPagingScrollBar : public QScrollBar {
 public:
  TWheelPagingScrollBar(Qt::Orientation orientation, QWidget* parent,
                        std::function<void(int)> scrollNotches)
      : QScrollBar(orientation, parent), scrollNotches_(std::move(scrollNotches)) {}

 protected:
  void wheelEvent(QWheelEvent* event) override {
    const QPoint angle = event->angleDelta();
    pending_ += std::abs(angle.x()) > std::abs(angle.y()) ? angle.x() : angle.y();
    const int notches = pending_ / kWheelNotch;
    pending_ -= notches * kWheelNotch;
    // As the toolkit's sliders read it: a scroll bar's controls are inverted, so a turn away
    // from the user (a positive delta) moves towards the start.
    int steps = notches;
    if (event->inverted()) steps = -steps;
    if (invertedControls()) steps = -steps;
    if (steps != 0) scrollNotches_(steps);
    event->accept();
  }

 private:
  std::function<void(int)> scrollNotches_;
  int pending_ = 0;
};

}  // namespace

TIdleControlScrollBar::TIdleControlScrollBar(TPictureScrollBox& owner, TScrollBarKind kind)
    : owner_(owner), kind_(kind) {
  bar_ = new TWheelPagingScrollBar(
      kind == TScrollBarKind::Horizontal ? Qt::Horizontal : Qt::Vertical, &owner,
      [this](int notches) { ChangePosition(position_ + notches * pageIncrement_, true); });
  bar_->setRange(0, 0);
  bar_->setSingleStep(increment_);
  bar_->setTracking(tracking_);
  bar_->hide();
  QObject::connect(bar_, &QScrollBar::valueChanged, bar_,
                   [this](int value) { BarValueChanged(value); });
}

void TIdleControlScrollBar::SetIncrement(int value) {
  increment_ = std::clamp(value, 1, kMaxStep);
  bar_->setSingleStep(increment_);
}

void TIdleControlScrollBar::SetPageIncrement(int value) {
  pageIncrement_ = std::clamp(value, 1, kMaxStep);
}

void TIdleControlScrollBar::SetPosition(int value) {
  ChangePosition(value, false);
}

void TIdleControlScrollBar::SetRange(int value) {
  range_ = std::max(value, 0);
  owner_.UpdateScrollBars();
}

void TIdleControlScrollBar::SetVisible(bool value) {
  visible_ = value;
  if (!value) {
    position_ = 0;
    range_ = 0;
  }
  owner_.UpdateScrollBars();
}

void TIdleControlScrollBar::SetTracking(bool value) {
  tracking_ = value;
  bar_->setTracking(value);
}

void TIdleControlScrollBar::ScrollBy(int delta) {
  if (delta == 0) return;
  SetPosition(std::clamp(position_ + delta, 0, range_));
}

void TIdleControlScrollBar::Refresh(bool shown, int extent) {
  maxPosition_ = shown ? std::max(range_ - extent, 0) : 0;
  settingBar_ = true;
  // The toolkit's bar runs over positions 0..MaxPosition with a thumb of the visible extent; a
  // click in its trough pages by that extent, as every platform scroll bar does.
  bar_->setRange(0, maxPosition_);
  bar_->setPageStep(std::max(extent, 1));
  bar_->setValue(position_);
  settingBar_ = false;
  ChangePosition(position_, false);
}

void TIdleControlScrollBar::ChangePosition(int value, bool fromUser) {
  value = std::clamp(value, 0, maxPosition_);
  const bool changed = value != position_;
  if (changed) {
    const int delta = position_ - value;
    position_ = value;
    if (kind_ == TScrollBarKind::Horizontal)
      owner_.DoScrolling(delta, 0);
    else
      owner_.DoScrolling(0, delta);
  }
  if (bar_->value() != position_) {
    settingBar_ = true;
    bar_->setValue(position_);
    settingBar_ = false;
    owner_.DoScroll();
  } else if (changed && fromUser) {
    // The user's move already shows on the toolkit's bar; it still counts as a move.
    owner_.DoScroll();
  }
}

void TIdleControlScrollBar::BarValueChanged(int value) {
  if (settingBar_) return;
  ChangePosition(value, true);
}

}  // namespace vl
