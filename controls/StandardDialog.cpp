// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/StandardDialog.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace vl {

namespace {

constexpr int kDialogBorder = 6;

}  // namespace

void ShowErrorBox(QWidget* parent, const QString& text) {
  int busy = 0;
  for (; QApplication::overrideCursor() != nullptr; ++busy)
    QApplication::restoreOverrideCursor();
  QMessageBox::critical(parent, QApplication::applicationName(), text, QMessageBox::Ok);
  for (; busy > 0; --busy)
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

// ---- TStandardDialog ---------------------------------------------------------------------

TStandardDialog::TStandardDialog(QWidget* owner) : QDialog(owner) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(kDialogBorder, kDialogBorder, kDialogBorder, kDialogBorder);
  clientLayout_ = new QVBoxLayout;
  outer->addLayout(clientLayout_, 1);

  buttonPanel_ = new QWidget(this);
  buttonPanel_->setObjectName(QStringLiteral("ButtonPanel"));
  auto* buttons = new QHBoxLayout(buttonPanel_);
  buttons->setContentsMargins(0, kDialogBorder, 0, 0);
  buttons->addStretch(1);
  okButton_ = new QPushButton(tr("&OK"), buttonPanel_);
  okButton_->setObjectName(QStringLiteral("OKButton"));
  okButton_->setDefault(true);
  cancelButton_ = new QPushButton(tr("&Cancel"), buttonPanel_);
  cancelButton_->setObjectName(QStringLiteral("CancelButton"));
  buttons->addWidget(okButton_);
  buttons->addWidget(cancelButton_);
  outer->addWidget(buttonPanel_);

  cancelAction_ = new QAction(tr("&Cancel"), this);
  cancelAction_->setObjectName(QStringLiteral("CancelAction"));
  cancelAction_->setShortcut(QKeySequence(Qt::Key_Escape));
  cancelAction_->setShortcutContext(Qt::WindowShortcut);
  addAction(cancelAction_);

  connect(okButton_, &QPushButton::clicked, this, [this] { OKButtonClick(); });
  connect(cancelButton_, &QPushButton::clicked, cancelAction_, &QAction::trigger);
  connect(cancelAction_, &QAction::triggered, this, [this] { CancelActionExecute(); });
}

void TStandardDialog::OKButtonClick() {
  accept();
}

void TStandardDialog::CancelActionExecute() {
  reject();
}

void TStandardDialog::CommitActiveEdit() {
  QWidget* focused = QApplication::focusWidget();
  if (!focused || focused->metaObject() != &QLineEdit::staticMetaObject) return;
  const auto found = exitHandlers_.find(focused);
  if (found != exitHandlers_.end()) found->second();
}

void TStandardDialog::SetExitHandler(QLineEdit* edit, std::function<void()> handler) {
  exitHandlers_[edit] = std::move(handler);
  edit->installEventFilter(this);
}

void TStandardDialog::ShowInvalidMessage(const QString& text) {
  QMessageBox::information(this, tr("Information"), text, QMessageBox::Ok);
}

namespace {

void CollectInLayoutOrder(const QLayout& layout, std::vector<QWidget*>& stops);

// A control takes the Tab key itself and keeps the order of its own parts (the edit of a spin
// box, the pages of a tab widget); a panel gives the order of its layout.
void CollectWidget(QWidget& w, std::vector<QWidget*>& stops) {
  if (w.focusPolicy() & Qt::TabFocus) {
    stops.push_back(&w);
  } else if (const QLayout* layout = w.layout()) {
    CollectInLayoutOrder(*layout, stops);
  }
}

void CollectInLayoutOrder(const QLayout& layout, std::vector<QWidget*>& stops) {
  for (int i = 0; i < layout.count(); ++i) {
    QLayoutItem* item = layout.itemAt(i);
    if (QWidget* w = item->widget())
      CollectWidget(*w, stops);
    else if (const QLayout* inner = item->layout())
      CollectInLayoutOrder(*inner, stops);
  }
}

bool IsButton(const QWidget* w) {
  return qobject_cast<const QAbstractButton*>(w) != nullptr;
}

}  // namespace

void TStandardDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (std::exchange(focusOrdered_, true)) return;
  OrderFocusByLayout();
}

void TStandardDialog::OrderFocusByLayout() {
  std::vector<QWidget*> stops;
  if (const QLayout* outer = layout()) CollectInLayoutOrder(*outer, stops);
  if (stops.empty()) return;
  for (std::size_t i = 1; i < stops.size(); ++i)
    setTabOrder(stops[i - 1], stops[i]);
  QWidget* chosen = focusWidget();
  if (chosen && chosen != this && !IsButton(chosen)) return;
  const auto field = std::find_if(stops.begin(), stops.end(), [this](const QWidget* w) {
    return !IsButton(w) && w->isVisibleTo(this) && w->isEnabled();
  });
  if (field != stops.end()) (*field)->setFocus(Qt::TabFocusReason);
}

bool TStandardDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusOut) {
    const auto found = exitHandlers_.find(watched);
    if (found != exitHandlers_.end()) found->second();
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace vl
