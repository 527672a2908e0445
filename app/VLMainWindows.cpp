// SPDX-License-Identifier: GPL-3.0-or-later
// The document windows' arrangement: the Window menu's commands and list, and keeping the
// windows inside a shrinking area.
#include "app/VLMain.h"

#include <algorithm>

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QResizeEvent>
#include <QStyle>

namespace vl {

// Arranges the document windows of the MDI area: brings one forward, cascades, tiles, minimises or
// closes them, and lists them in the Window menu. The layouts take the windows in creation order,
// so the result does not depend on which one is on top, and they measure the area's viewport.
// Separately, an event filter watches that viewport and pulls windows back inside when it shrinks.
void TVermiluxMain::BringToFront(QMdiSubWindow* sub) {
  // A minimised window chosen by the user is wanted in its normal size.
  if (sub->isMinimized())
    sub->showNormal();
  else
    sub->raise();
  mdiArea_->setActiveSubWindow(sub);
}

// Each window starts one step further right and down until less than the smallest size would be
// left, then the offset restarts at 0. With an area of 400x300, a smallest size of 100x50 and a
// step of 25, offsets run from 0 to 250, and the twelfth window is back at 0 because 275 + 50
// exceeds 300.
std::vector<QRect> TVermiluxMain::CascadePlacements(QSize area, const std::vector<QSize>& sizes,
                                                    QSize smallest, int step) {
  std::vector<QRect> placements;
  placements.reserve(sizes.size());
  int offset = 0;
  for (const QSize& size : sizes) {
    if (offset > 0 &&
        (offset + smallest.width() > area.width() || offset + smallest.height() > area.height()))
      offset = 0;
    // At least one pixel remains, even when the area is empty.
    const QSize room(std::max(area.width() - offset, 1), std::max(area.height() - offset, 1));
    placements.emplace_back(QPoint(offset, offset), size.boundedTo(room));
    offset += step;
  }
  return placements;
}

void TVermiluxMain::CascadeDocuments() {
  std::vector<QMdiSubWindow*> windows;
  for (QMdiSubWindow* w : mdiArea_->subWindowList(QMdiArea::CreationOrder))
    if (w->isVisible() && !w->isMinimized()) windows.push_back(w);
  if (windows.empty()) return;
  std::vector<QSize> sizes;
  for (QMdiSubWindow* w : windows) {
    // Restored first, so that size() gives the normal size and not the maximised one.
    if (w->isMaximized()) w->showNormal();
    sizes.push_back(w->size());
  }
  const int step =
      style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, windows.front()) +
      style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, windows.front());
  const QSize smallest = windows.front()->minimumSizeHint().expandedTo(QSize(step * 4, step * 2));
  const std::vector<QRect> placements =
      CascadePlacements(mdiArea_->viewport()->size(), sizes, smallest, step);
  // Raising in list order puts each window above the one before it, so the last is on top and
  // becomes the active one.
  for (std::size_t i = 0; i < windows.size(); ++i) {
    windows[i]->setGeometry(placements[i]);
    windows[i]->raise();
  }
  mdiArea_->setActiveSubWindow(windows.back());
}

bool TVermiluxMain::eventFilter(QObject* watched, QEvent* event) {
  if (watched == mdiArea_->viewport() && event->type() == QEvent::Resize) {
    const auto* resize = static_cast<QResizeEvent*>(event);
    if (resize->size().width() < resize->oldSize().width() ||
        resize->size().height() < resize->oldSize().height())
      KeepDocumentsInside();
  }
  return QMainWindow::eventFilter(watched, event);
}

void TVermiluxMain::KeepDocumentsInside() {
  const QRect area = mdiArea_->viewport()->rect();
  for (QMdiSubWindow* w : mdiArea_->subWindowList()) {
    if (!w->isVisible() || w->isMinimized() || w->isMaximized()) continue;
    QRect placed = w->geometry();
    if (area.contains(placed)) continue;
    placed.setSize(placed.size().boundedTo(area.size()));
    // In an area 400 wide, a window 100 wide at x 350 has its right edge at 449; moved to 399, it
    // starts at 300. Left and top come last, so the title bar's corner wins.
    placed.moveRight(std::min(placed.right(), area.right()));
    placed.moveBottom(std::min(placed.bottom(), area.bottom()));
    placed.moveLeft(std::max(placed.left(), 0));
    placed.moveTop(std::max(placed.top(), 0));
    w->setGeometry(placed);
  }
}

void TVermiluxMain::RebuildWindowMenu() {
  // deleteLater keeps an action alive until control is back in the event loop, so a rebuild
  // started from its own triggered signal does not destroy it too early.
  for (QAction* a : windowListActions_)
    Menu(TMenuId::Window)->removeAction(a), a->deleteLater();
  windowListActions_.clear();
  const auto windows = mdiArea_->subWindowList(QMdiArea::CreationOrder);
  if (!windows.isEmpty()) windowListActions_.append(Menu(TMenuId::Window)->addSeparator());
  int number = 1;
  for (QMdiSubWindow* w : windows) {
    QAction* a = Menu(TMenuId::Window)
                     ->addAction(QStringLiteral("&%1 %2").arg(number++).arg(w->windowTitle()));
    a->setCheckable(true);
    a->setChecked(w == mdiArea_->activeSubWindow());
    connect(a, &QAction::triggered, this, [this, w] { BringToFront(w); });
    windowListActions_.append(a);
  }
}

void TVermiluxMain::TileWindows(TTileOrientation orientation) {
  QList<QMdiSubWindow*> windows;
  for (QMdiSubWindow* w : mdiArea_->subWindowList(QMdiArea::CreationOrder))
    if (!w->isMinimized()) windows.append(w);
  if (windows.isEmpty()) return;
  const QRect area = mdiArea_->viewport()->rect();
  const bool stacked = orientation == TTileOrientation::Horizontal;
  // The early return above keeps the divisor from being zero. The division rounds down: three
  // windows in 1000 pixels get 333 each, and one pixel stays free.
  const int step = (stacked ? area.height() : area.width()) / static_cast<int>(windows.size());
  for (int i = 0; i < windows.size(); ++i) {
    windows[i]->showNormal();
    if (stacked)
      windows[i]->setGeometry(0, i * step, area.width(), step);
    else
      windows[i]->setGeometry(i * step, 0, step, area.height());
  }
}

void TVermiluxMain::MinimizeAll() {
  for (QMdiSubWindow* w : mdiArea_->subWindowList())
    w->showMinimized();
}

void TVermiluxMain::CloseAllDocuments() {
  const auto windows = mdiArea_->subWindowList(QMdiArea::CreationOrder);
  // Newest first, over a copied list that closing does not change. A window that refuses to close
  // does not stop the others from being asked.
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    (*it)->close();
  }
}

void TVermiluxMain::ArrangeAll() {
  // Lines up the minimised windows along the bottom of the area, left to right.
  const QRect area = mdiArea_->viewport()->rect();
  int x = 0;
  int y = area.bottom();
  for (QMdiSubWindow* w : mdiArea_->subWindowList(QMdiArea::CreationOrder)) {
    if (!w->isMinimized()) continue;
    const QSize size = w->size();
    if (x > 0 && x + size.width() > area.width()) {
      x = 0;
      y -= size.height();
    }
    // y is the last pixel row, hence the + 1: with y at 299, a window 30 high starts at 270.
    w->move(x, y - size.height() + 1);
    x += size.width();
  }
}

}  // namespace vl
