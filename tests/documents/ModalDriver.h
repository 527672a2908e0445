// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// Answers the modal dialogs a test provokes, one handler per dialog in the order they appear.
/// A timer looks for QApplication::activeModalWidget() while the dialogs' own loops run.

#include <deque>
#include <functional>

#include <QAbstractItemView>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QTimer>

namespace vltest {

class ModalDriver {
 public:
  using Handler = std::function<void(QWidget* modal)>;

  ModalDriver() {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start();
  }

  /// The next message box is answered with the button; its text is added to Texts.
  void Answer(QMessageBox::StandardButton button) {
    handlers_.push_back([this, button](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      if (!box) {
        Unexpected << modal->metaObject()->className();
        modal->close();
        return;
      }
      Texts << box->text();
      Icons << box->icon();
      Buttons << box->standardButtons();
      box->done(button);
    });
  }
  /// The next file dialog: Inspect may look at it, then it chooses the file (or is cancelled
  /// when fileName is empty).
  void ChooseFile(const QString& fileName, std::function<void(QFileDialog*)> inspect = {}) {
    handlers_.push_back([this, fileName, inspect](QWidget* modal) {
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      if (!dialog) {
        Unexpected << modal->metaObject()->className();
        modal->close();
        return;
      }
      if (inspect) inspect(dialog);
      if (fileName.isEmpty()) {
        dialog->reject();
      } else {
        // selectFile leaves a name the user is typing alone: type it, as a user would.
        if (auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit")) {
          for (auto* view : dialog->findChildren<QAbstractItemView*>())
            if (view->selectionModel()) view->selectionModel()->clearSelection();
          edit->setText(fileName);
        } else {
          dialog->selectFile(fileName);
        }
        static_cast<QDialog*>(dialog)->done(QDialog::Accepted);  // no questions of its own
      }
    });
  }

  /// The next modal widget, whatever it is, goes to the handler; also a dialog handled before
  /// that shows again (a dialog its owner keeps).
  void Then(Handler handler) {
    last_ = nullptr;
    handlers_.push_back(std::move(handler));
  }

  bool Done() const { return handlers_.empty(); }

  QStringList Texts;
  QList<QMessageBox::Icon> Icons;
  QList<QMessageBox::StandardButtons> Buttons;
  QStringList Unexpected;

 private:
  void Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || modal == last_ || !modal->isVisible()) return;
    last_ = modal;
    if (handlers_.empty()) {
      Unexpected << modal->metaObject()->className();
      modal->close();
      return;
    }
    Handler handler = std::move(handlers_.front());
    handlers_.pop_front();
    handler(modal);
  }

  QTimer timer_;
  std::deque<Handler> handlers_;
  QPointer<QWidget> last_;
};

}  // namespace vltest
