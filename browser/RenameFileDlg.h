#pragma once
/// "Rename File": asks for the new name of one picture, keeping its extension.

#include <QString>

#include "controls/StandardDialog.h"

class QLineEdit;

namespace vl {

class TRenameFileDialog : public TStandardDialog {
  Q_OBJECT
 public:
  /// `fileName` may carry a directory; the dialog shows the name alone.
  TRenameFileDialog(QWidget* owner, const QString& fileName);

  const QString& OldName() const { return oldName_; }
  QString GetNewName() const;
  QLineEdit* FileNameEdit() const { return fileNameEdit_; }

 protected:
  /// Selects the whole name and focuses the edit.
  void showEvent(QShowEvent* event) override;
  void OKButtonClick() override;
  /// Shows why `text` cannot be the new name and returns false, or returns true.
  virtual bool ValidateName(const QString& text);

 private:
  QString oldName_;
  QLineEdit* fileNameEdit_;
};

/// The extension from the last dot, dot included, lower-cased; empty when there is none.
QString LowerExtensionOf(const QString& fileName);

}  // namespace vl
