// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/VLChildBase.h"

#include <QCloseEvent>
#include <QMdiSubWindow>

namespace vl {

// ---- TBasicVLChild ----------------------------------------------------------------------

TBasicVLChild::TBasicVLChild(QWidget* owner, TDocumentKind kind) : QWidget(owner), kind_(kind) {}

// A window destroyed inside its busy bracket must not leave the hourglass behind: the
// cursor goes with busyCursor_.
TBasicVLChild::~TBasicVLChild() = default;

void TBasicVLChild::SetStatusBar(TXStatusBar* statusBar) {
  statusBar_ = statusBar;
}

void TBasicVLChild::DoProgressBegin(int total) {
  if (OnProgressBegin) OnProgressBegin(this, total);
}

void TBasicVLChild::DoProgressStep() {
  if (OnProgressStep) OnProgressStep(this);
}

void TBasicVLChild::DoProgressEnd() {
  if (OnProgressEnd) OnProgressEnd(this);
}

void TBasicVLChild::BeginBusy() {
  if (busyDepth_++ == 0) busyCursor_.emplace();
}

void TBasicVLChild::EndBusy() {
  if (busyDepth_ == 0) return;
  if (--busyDepth_ == 0) busyCursor_.reset();
}

bool TBasicVLChild::CloseQuery() {
  bool canClose = true;
  if (OnCloseQuery) OnCloseQuery(this, canClose);
  return canClose;
}

QMdiSubWindow* TBasicVLChild::SubWindow() const {
  return qobject_cast<QMdiSubWindow*>(parentWidget());
}

void TBasicVLChild::Activated() {
  DoActivate();
  if (OnActivate) OnActivate(this);
}

void TBasicVLChild::Deactivated() {
  DoDeactivate();
}

void TBasicVLChild::closeEvent(QCloseEvent* event) {
  // The sub-window asks this widget first and closes (and frees both) only when it agrees;
  // the frame's MDI area gives its sub-windows WA_DeleteOnClose.
  if (CloseQuery())
    event->accept();
  else
    event->ignore();
}

}  // namespace vl
