// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/XDocking.h"

#include <algorithm>

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRubberBand>

#include "controls/DockingPnl.h"

namespace vl {

namespace {

// A raised line as the grabbers draw it: highlight along the top and left, shadow along the
// bottom and right, the end of each stroke left out as a line to a point leaves it out.
void RaisedLine(QPainter& painter, int x1, int y1, int x2, int y2, const QPalette& palette) {
  const QColor light = palette.color(QPalette::Light);
  const QColor dark = palette.color(QPalette::Dark);
  painter.fillRect(QRect(QPoint(x1 + 1, y1), QPoint(x2, y1)), light);  // (x2, y1) to (x1, y1)
  painter.fillRect(QRect(QPoint(x1, y1), QPoint(x1, y2 - 1)), light);  // to (x1, y2)
  painter.fillRect(QRect(QPoint(x1, y2), QPoint(x2 - 1, y2)), dark);   // to (x2, y2)
  painter.fillRect(QRect(QPoint(x2, y1), QPoint(x2, y2)), dark);       // to (x2, y1 - 1)
}

void CloseGlyph(QPainter& painter, const QRect& square, const QPalette& palette) {
  painter.fillRect(square, palette.color(QPalette::Button));
  painter.setPen(palette.color(QPalette::Light));
  painter.drawLine(square.topLeft(), square.topRight());
  painter.drawLine(square.topLeft(), square.bottomLeft());
  painter.setPen(palette.color(QPalette::Dark));
  painter.drawLine(square.bottomLeft(), square.bottomRight());
  painter.drawLine(square.topRight(), square.bottomRight());
  const QRect cross = square.adjusted(3, 3, -3, -3);
  painter.setPen(palette.color(QPalette::ButtonText));
  painter.drawLine(cross.topLeft(), cross.bottomRight());
  painter.drawLine(cross.topRight(), cross.bottomLeft());
}

}  // namespace

TXDockTree::TXDockTree(TDockingPanel& dockSite) : dockSite_(dockSite) {}

TXDockTree::~TXDockTree() {
  EndDrag();
  for (const QPointer<QWidget>& pane : panes_)
    if (pane) pane->removeEventFilter(this);
}

QList<QWidget*> TXDockTree::Panes() const {
  QList<QWidget*> panes;
  for (const QPointer<QWidget>& pane : panes_)
    if (pane) panes.append(pane);
  return panes;
}

bool TXDockTree::Contains(const QWidget* pane) const {
  return pane && std::any_of(panes_.begin(), panes_.end(),
                             [pane](const QPointer<QWidget>& p) { return p == pane; });
}

void TXDockTree::InsertPane(QWidget* control) {
  if (!control || Contains(control)) return;
  panes_.append(control);
  // Showing or hiding a docked pane gives its room to the others.
  control->installEventFilter(this);
  LayoutPanes();
  dockSite_.update();
}

void TXDockTree::RemovePane(QWidget* control) {
  dockSite_.update();
  if (!Contains(control)) return;
  control->removeEventFilter(this);
  panes_.removeIf([control](const QPointer<QWidget>& p) { return !p || p == control; });
  if (dragPane_ == control) EndDrag();
  LayoutPanes();
}

bool TXDockTree::GrabberOnTop() const {
  const TPanelAlign align = dockSite_.Alignment();
  return align != TPanelAlign::Top && align != TPanelAlign::Bottom;
}

void TXDockTree::ShrinkByGrabber(QRect& rect) const {
  if (GrabberOnTop())
    rect.setTop(rect.top() + kGrabberSize);
  else
    rect.setLeft(rect.left() + kGrabberSize);
}

QRect TXDockTree::ZoneOf(const QWidget* pane) const {
  if (!Contains(pane)) return {};
  const QRect bounds = pane->geometry();
  return GrabberOnTop() ? bounds.adjusted(0, -kGrabberSize, 0, 0)
                        : bounds.adjusted(-kGrabberSize, 0, 0, 0);
}

QRect TXDockTree::CloseGlyphRect(const QRect& zone) const {
  const QPoint at = GrabberOnTop() ? QPoint(zone.right() + 1 - 11, zone.top() + 1)
                                   : QPoint(zone.left() + 1, zone.top() + 1);
  return QRect(at, QSize(kCloseGlyphSize, kCloseGlyphSize));
}

void TXDockTree::LayoutPanes() {
  QList<QWidget*> shown;
  for (QWidget* pane : Panes())
    if (!pane->isHidden()) shown.append(pane);
  if (shown.isEmpty()) return;
  const QRect area = dockSite_.DockingArea();
  const bool vertical = GrabberOnTop();
  const int total = vertical ? area.height() : area.width();
  int start = vertical ? area.top() : area.left();
  for (int i = 0; i < shown.size(); ++i) {
    // The last pane takes what the division leaves.
    const int end = i + 1 == shown.size() ? (vertical ? area.bottom() + 1 : area.right() + 1)
                                          : start + total / static_cast<int>(shown.size());
    QRect zone = vertical ? QRect(area.left(), start, area.width(), end - start)
                          : QRect(start, area.top(), end - start, area.height());
    ShrinkByGrabber(zone);
    shown[i]->setGeometry(zone.normalized());
    start = end;
  }
  dockSite_.update();
}

void TXDockTree::PaintGrabbers(QPainter& painter) {
  for (QWidget* pane : Panes())
    if (!pane->isHidden()) PaintGrabber(painter, ZoneOf(pane));
}

void TXDockTree::PaintGrabber(QPainter& painter, const QRect& zone) {
  // Exclusive right and bottom edges, as the drawing coordinates are given.
  const int left = zone.left();
  const int top = zone.top();
  const int right = zone.right() + 1;
  const int bottom = zone.bottom() + 1;
  const QPalette& palette = dockSite_.palette();
  CloseGlyph(painter, CloseGlyphRect(zone), palette);
  if (GrabberOnTop()) {
    RaisedLine(painter, left + 2, top + 3, right - 14, top + 5, palette);
    RaisedLine(painter, left + 2, top + 6, right - 14, top + 8, palette);
  } else {
    RaisedLine(painter, left + 3, top + 13, left + 5, bottom - 2, palette);
    RaisedLine(painter, left + 6, top + 13, left + 8, bottom - 2, palette);
  }
}

QWidget* TXDockTree::PaneAtGrabber(QPoint point) const {
  for (QWidget* pane : Panes()) {
    if (pane->isHidden()) continue;
    const QRect zone = ZoneOf(pane);
    if (zone.contains(point) && !pane->geometry().contains(point)) return pane;
  }
  return nullptr;
}

bool TXDockTree::MousePress(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return false;
  QWidget* pane = PaneAtGrabber(event->position().toPoint());
  if (!pane) return false;
  const QRect zone = ZoneOf(pane);
  if (CloseGlyphRect(zone).contains(event->position().toPoint())) {
    PaneCloseClicked(pane);
    return true;
  }
  dragPane_ = pane;
  dragStart_ = event->globalPosition().toPoint();
  dragOffset_ = event->position().toPoint() - zone.topLeft();
  return true;
}

QRect TXDockTree::DragFrame(QPoint globalPos) const {
  // The pane as it would float: its undocked size, its top-left where the zone's would be.
  return QRect(globalPos - dragOffset_, dragPane_ ? FloatingSize(dragPane_) : QSize());
}

bool TXDockTree::MouseMove(QMouseEvent* event) {
  if (!dragPane_) return false;
  const QPoint global = event->globalPosition().toPoint();
  if ((global - dragStart_).manhattanLength() < QApplication::startDragDistance()) return true;
  if (!dragFrame_) dragFrame_ = new QRubberBand(QRubberBand::Rectangle);
  dragFrame_->setGeometry(DragFrame(global));
  dragFrame_->show();
  return true;
}

bool TXDockTree::MouseRelease(QMouseEvent* event) {
  if (!dragPane_ || event->button() != Qt::LeftButton) return false;
  QWidget* pane = dragPane_;
  const QPoint global = event->globalPosition().toPoint();
  const bool moved = dragFrame_ != nullptr;
  EndDrag();
  const QRect panel(dockSite_.mapToGlobal(QPoint(0, 0)), dockSite_.size());
  if (moved && !panel.contains(global)) PaneDraggedOut(pane, global - dragOffset_);
  return true;
}

void TXDockTree::EndDrag() {
  dragPane_ = nullptr;
  delete dragFrame_;
  dragFrame_ = nullptr;
}

void TXDockTree::PaneDraggedOut(QWidget*, QPoint) {}

QSize TXDockTree::FloatingSize(const QWidget* pane) const {
  return pane->size();
}

void TXDockTree::PaneCloseClicked(QWidget* pane) {
  pane->close();
}

bool TXDockTree::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)
    if (Contains(qobject_cast<QWidget*>(watched))) LayoutPanes();
  return QObject::eventFilter(watched, event);
}

// ---- TDockingPanelDockTree ----------------------------------------------------------------

void TDockingPanelDockTree::InsertPane(QWidget* control) {
  TXDockTree::InsertPane(control);
  if (auto* client = qobject_cast<TDockingPanelClient*>(control)) client->SetDocked(true);
}

void TDockingPanelDockTree::RemovePane(QWidget* control) {
  const bool known = Contains(control);
  TXDockTree::RemovePane(control);
  auto* client = qobject_cast<TDockingPanelClient*>(control);
  if (known && client) client->SetDocked(false);
}

void TDockingPanelDockTree::PaneDraggedOut(QWidget* pane, QPoint globalTopLeft) {
  if (auto* client = qobject_cast<TDockingPanelClient*>(pane)) client->FloatAt(globalTopLeft);
}

}  // namespace vl

namespace vl {

QSize TDockingPanelDockTree::FloatingSize(const QWidget* pane) const {
  if (auto* client = qobject_cast<const TDockingPanelClient*>(pane)) return client->FloatingSize();
  return TXDockTree::FloatingSize(pane);
}

}  // namespace vl
