// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/XToolBar.h"

namespace vl {

TXToolBar::TXToolBar(const QString& title, QWidget* parent) : QToolBar(title, parent) {}
TXToolBar::TXToolBar(QWidget* parent) : QToolBar(parent) {}

void TXToolBar::setVisible(bool visible) {
  // isHidden() is the tool bar's own state; isVisible() would also follow its window.
  const bool wasHidden = isHidden();
  QToolBar::setVisible(visible);
  if (wasHidden != isHidden()) emit OnVisibleChange(this);
}

}  // namespace vl
