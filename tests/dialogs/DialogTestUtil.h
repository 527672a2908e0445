// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Driving modal dialogs from a test: an action runs on the next modal window that opens.

#include <functional>
#include <memory>

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

namespace vltest {

/// While it lives, waits (polling from the event loop that the modal window runs) for a modal
/// window other than `current` and hands it once to `action`. Gives up after a few seconds so
/// that a test that never opens the window fails instead of hanging; destroying it stops the
/// wait, so no action outlives its test.
class OnNextModal {
 public:
  explicit OnNextModal(std::function<void(QWidget*)> action, QWidget* current = nullptr)
      : timer_(new QTimer) {
    QObject::connect(timer_.get(), &QTimer::timeout, [this, action, current] {
      QWidget* modal = QApplication::activeModalWidget();
      if (modal && modal != current) {
        timer_->stop();
        action(modal);
      } else if (++tries_ > 500) {
        timer_->stop();
      }
    });
    timer_->start(10);
  }

 private:
  std::unique_ptr<QTimer> timer_;
  int tries_ = 0;
};

/// Answers the next message box with OK, storing its text.
inline std::unique_ptr<OnNextModal> AnswerNextMessageBox(QString* text) {
  return std::make_unique<OnNextModal>([text](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (!box) return;
    *text = box->text();
    box->button(QMessageBox::Ok)->click();
  });
}

}  // namespace vltest
