// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// The base of every OK/Cancel dialog, and the program's error box.

#include <functional>
#include <map>

#include <QDialog>

class QAction;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace vl {

/// The program's error box with an OK button, titled with the application's name. The normal
/// cursor shows while it is up; an hourglass set before is set again afterwards.
void ShowErrorBox(QWidget* parent, const QString& text);

/// A modal dialog with `ButtonPanel` at the bottom: `OKButton` ("&OK", the default button) and
/// `CancelButton` ("&Cancel", through `CancelAction`, shortcut Escape). Descendants put their
/// controls into `ClientLayout()`.
class TStandardDialog : public QDialog {
  Q_OBJECT
 public:
  explicit TStandardDialog(QWidget* owner = nullptr);

  QWidget* ButtonPanel() const { return buttonPanel_; }
  QPushButton* OKButton() const { return okButton_; }
  QPushButton* CancelButton() const { return cancelButton_; }
  QAction* CancelAction() const { return cancelAction_; }

 protected:
  /// Closes with the OK result; descendants check their values first.
  virtual void OKButtonClick();
  /// Closes with the cancel result.
  void CancelActionExecute();
  /// When the focused control is exactly a plain line edit (not a descendant class), runs its
  /// exit handler, so that a value typed but not yet confirmed counts before OK is judged.
  void CommitActiveEdit();
  /// Runs `handler` whenever `edit` loses the focus, and from `CommitActiveEdit`.
  void SetExitHandler(QLineEdit* edit, std::function<void()> handler);
  /// The information box of a rejected OK; the dialog stays open.
  void ShowInvalidMessage(const QString& text);

  QVBoxLayout* ClientLayout() const { return clientLayout_; }
  bool eventFilter(QObject* watched, QEvent* event) override;
  /// On the first show: the tab order follows the layouts (the buttons at the bottom last,
  /// however early they were made), and the focus starts in the first control that is not a
  /// button, unless a descendant gave it to one already.
  void showEvent(QShowEvent* event) override;

 private:
  void OrderFocusByLayout();

  bool focusOrdered_ = false;
  QVBoxLayout* clientLayout_;
  QWidget* buttonPanel_;
  QPushButton* okButton_;
  QPushButton* cancelButton_;
  QAction* cancelAction_;
  std::map<QObject*, std::function<void()>> exitHandlers_;
};

}  // namespace vl
