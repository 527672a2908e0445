// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// The two rename dialogs: "Rename File" asks for the new name of one picture, keeping its
/// extension; "Rename Files" (RenameFilesDlg) for the name template of "Rename pictures".

#include <QString>

#include "controls/StandardDialog.h"

class QLineEdit;

namespace vl {

/// A name typed into one line edit, checked at OK: the text is wholly selected when the dialog
/// shows, and focused again after a refusal.
class TRenameDialogBase : public TStandardDialog {
  Q_OBJECT
 public:
  TRenameDialogBase(QWidget* owner, const QString& title, const QString& text, int clientWidth);

  QLineEdit* FileNameEdit() const { return fileNameEdit_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void OKButtonClick() override;
  /// Shows why `text` cannot be taken and returns false, or returns true.
  virtual bool ValidateName(const QString& text) = 0;

 private:
  QLineEdit* fileNameEdit_;
};

class TRenameFileDialog : public TRenameDialogBase {
  Q_OBJECT
 public:
  /// `fileName` may carry a directory; the dialog shows the name alone.
  TRenameFileDialog(QWidget* owner, const QString& fileName);

  const QString& OldName() const { return oldName_; }
  QString GetNewName() const;

 protected:
  bool ValidateName(const QString& text) override;

 private:
  QString oldName_;
};

/// The extension from the last dot, dot included, lower-cased; empty when there is none.
QString LowerExtensionOf(const QString& fileName);

}  // namespace vl
