// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/DockingPnl.h"

#include <QCursor>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QPainter>
#include <QTimer>

#include "controls/XDocking.h"

namespace vl {

// ---- TDockingPanel -----------------------------------------------------------------------

TDockingPanel::TDockingPanel(QWidget* parent) : TXPanel(parent) {}

TDockingPanel::~TDockingPanel() = default;

TDockingPanelDockTree& TDockingPanel::DockTree() {
  if (!dockTree_) dockTree_ = std::make_unique<TDockingPanelDockTree>(*this);
  return *dockTree_;
}

void TDockingPanel::SetAlignment(TPanelAlign alignment) {
  if (alignment_ == alignment) return;
  alignment_ = alignment;
  if (dockTree_) dockTree_->LayoutPanes();
  update();
}

void TDockingPanel::DoPaint(QPainter& painter) {
  TXPanel::DoPaint(painter);
  if (dockTree_) dockTree_->PaintGrabbers(painter);
}

void TDockingPanel::mousePressEvent(QMouseEvent* event) {
  if (!dockTree_ || !dockTree_->MousePress(event)) TXPanel::mousePressEvent(event);
}

void TDockingPanel::mouseMoveEvent(QMouseEvent* event) {
  if (!dockTree_ || !dockTree_->MouseMove(event)) TXPanel::mouseMoveEvent(event);
}

void TDockingPanel::mouseReleaseEvent(QMouseEvent* event) {
  if (!dockTree_ || !dockTree_->MouseRelease(event)) TXPanel::mouseReleaseEvent(event);
}

void TDockingPanel::resizeEvent(QResizeEvent* event) {
  TXPanel::resizeEvent(event);
  if (dockTree_) dockTree_->LayoutPanes();
}

// ---- TDockingPanelClient -----------------------------------------------------------------

namespace {

// A floating pane: a tool window that stays above its main frame, sizeable, with a caption
// and a close button.
constexpr Qt::WindowFlags kFloatingFlags =
    Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;

}  // namespace

TDockingPanelClient::TDockingPanelClient(TDockingPanel* targetPanel, QWidget* floatingParent)
    : QWidget(floatingParent ? floatingParent : (targetPanel ? targetPanel->window() : nullptr),
              kFloatingFlags),
      targetPanel_(targetPanel),
      floatingParent_(parentWidget()) {
  CursorPosition = [] { return QCursor::pos(); };
  restTimer_ = new QTimer(this);
  restTimer_->setSingleShot(true);
  restTimer_->setInterval(kDockRestMs);
  connect(restTimer_, &QTimer::timeout, this, &TDockingPanelClient::DockIfRestingOverPanel);
}

TDockingPanelClient::~TDockingPanelClient() = default;

void TDockingPanelClient::SetDocked(bool value) {
  docked_ = value;
}

void TDockingPanelClient::Reparent(QWidget* parent, Qt::WindowFlags flags) {
  // Reparenting hides the widget; a shown pane stays shown.
  const bool shown = !isHidden();
  reparenting_ = true;
  setParent(parent, flags);
  reparenting_ = false;
  if (shown) show();
}

void TDockingPanelClient::DockToPanel() {
  if (!targetPanel_ || docked_) return;
  restTimer_->stop();
  savedWidth_ = width();
  floatPosition_ = pos();
  floatSize_ = size();
  Reparent(targetPanel_, Qt::Widget);
  // The panel decides the docked size, also below what the pane's layout would like: what
  // does not fit is cut off.
  setMinimumSize(1, 1);
  targetPanel_->DockTree().InsertPane(this);
}

void TDockingPanelClient::FloatPane() {
  if (docked_) FloatAt(floatPosition_);
}

void TDockingPanelClient::FloatAt(QPoint globalTopLeft) {
  if (docked_ && targetPanel_) targetPanel_->DockTree().RemovePane(this);
  docked_ = false;
  setMinimumSize(0, 0);  // the layout's minimum again
  if (floatSize_.isValid()) {
    reparenting_ = true;
    resize(floatSize_);
    reparenting_ = false;
  }
  if (isWindow()) {
    move(globalTopLeft);
    return;
  }
  const bool shown = !isHidden();
  reparenting_ = true;
  setParent(floatingParent_, kFloatingFlags);
  reparenting_ = false;
  // The user's drop is a move of the user's: it counts as a new place of the pane.
  move(globalTopLeft);
  if (shown) show();
}

namespace {

// Where a collapsed side bar opens to: its bar alone is too thin a place to drop a pane on.
QRect ExpandedExtent(const TCollapsingPanel& bar, QRect rect) {
  const int size = bar.ExpandedSize();
  switch (bar.Alignment()) {
    case TPanelAlign::Right:
      rect.setLeft(rect.right() + 1 - size);
      break;
    case TPanelAlign::Left:
      rect.setWidth(size);
      break;
    case TPanelAlign::Bottom:
      rect.setTop(rect.bottom() + 1 - size);
      break;
    case TPanelAlign::Top:
      rect.setHeight(size);
      break;
    default:
      break;
  }
  return rect;
}

// The collapsed side bar that holds the panel, or none.
TCollapsingPanel* CollapsedHolder(const QWidget* panel) {
  auto* bar = qobject_cast<TCollapsingPanel*>(panel->parentWidget());
  return bar && !bar->Expanded() ? bar : nullptr;
}

}  // namespace

QRect TDockingPanelClient::DockTargetRect() const {
  if (!targetPanel_) return {};
  const QWidget* target = targetPanel_;
  if (!target->isVisible() && target->parentWidget()) target = target->parentWidget();
  if (!target->isVisible()) return {};
  const QRect rect(target->mapToGlobal(QPoint(0, 0)), target->size());
  const TCollapsingPanel* bar = CollapsedHolder(targetPanel_);
  return bar ? ExpandedExtent(*bar, rect) : rect;
}

void TDockingPanelClient::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  // The user drags a window by its caption: the pointer is on it while it moves. A move with
  // the pointer elsewhere (the window manager placing it, say) docks nothing.
  if (isWindow() && !docked_ && !ProgramMove() && targetPanel_ &&
      frameGeometry().contains(CursorPosition()))
    restTimer_->start();
}

void TDockingPanelClient::DockIfRestingOverPanel() {
  if (!isWindow() || docked_ || isHidden()) return;
  if (!DockTargetRect().contains(CursorPosition())) return;
  DockToPanel();
  // The user put it there to see it: a collapsed side bar opens, unless locked shut.
  if (TCollapsingPanel* bar = CollapsedHolder(targetPanel_); bar && !bar->Locked())
    bar->SetExpanded(true);
}

}  // namespace vl
