#pragma once
/// "Rename Files": asks for the name template of "Rename pictures".

#include <QString>

#include "browser/IndexTemplate.h"
#include "controls/StandardDialog.h"

class QLabel;
class QLineEdit;

namespace vl {

class TRenameFilesDialog : public TStandardDialog {
  Q_OBJECT
 public:
  explicit TRenameFilesDialog(QWidget* owner = nullptr);

  QString GetTemplate() const;
  QLabel* MainLabel() const { return mainLabel_; }
  QLineEdit* FileNameEdit() const { return fileNameEdit_; }

 protected:
  /// Selects the whole template and focuses the edit.
  void showEvent(QShowEvent* event) override;
  void OKButtonClick() override;
  /// Shows why `text` cannot be the template and returns false, or returns true.
  virtual bool ValidateName(const QString& text);

 private:
  QLabel* mainLabel_;
  QLineEdit* fileNameEdit_;
};

}  // namespace vl
