/*
 * Asks for a template from which the names of several files are made, with %d marking the place of
 * the index. The edit starts as a bare "%d" and is selected on showing, so typing replaces it. OK
 * reaches the base class only after ValidateName accepts the text; otherwise the edit gets the
 * focus back and the user can correct it.
 */
#include "browser/RenameFilesDlg.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace vl {
namespace {

constexpr int kClientWidth = 283;
constexpr int kMainLabelHeight = 65;

}  // namespace

TRenameFilesDialog::TRenameFilesDialog(QWidget* owner) : TStandardDialog(owner) {
  setWindowTitle(tr("Rename Files"));
  mainLabel_ = new QLabel(tr("Enter a template name to rename files to.\n"
                             "\n"
                             "Use %d to indicate where the file index should be added\n"
                             "e.g. If 'Name_%d' was used then the first file in the\n"
                             "directory would be renamed 'Name_01' plus any extension."),
                          this);
  mainLabel_->setObjectName(QStringLiteral("Main_Label"));
  mainLabel_->setMinimumHeight(kMainLabelHeight);
  fileNameEdit_ = new QLineEdit(QStringLiteral("%d"), this);
  fileNameEdit_->setObjectName(QStringLiteral("FileNameEdit"));
  ClientLayout()->addWidget(mainLabel_);
  ClientLayout()->addWidget(fileNameEdit_);
  ClientLayout()->addStretch(1);
  setMinimumWidth(kClientWidth);
}

QString TRenameFilesDialog::GetTemplate() const {
  return fileNameEdit_->text();
}

void TRenameFilesDialog::showEvent(QShowEvent* event) {
  TStandardDialog::showEvent(event);
  fileNameEdit_->selectAll();
  fileNameEdit_->setFocus();
}

void TRenameFilesDialog::OKButtonClick() {
  if (ValidateName(fileNameEdit_->text()))
    TStandardDialog::OKButtonClick();
  else
    fileNameEdit_->setFocus();
}

bool TRenameFilesDialog::ValidateName(const QString& text) {
  if (text.isEmpty()) {
    ShowInvalidMessage(tr("You have not specifed the new name template."));
    return false;
  }
  // The index is what tells the new names apart, so a template without its marker is refused.
  if (!text.contains(QStringLiteral("%d"))) {
    ShowInvalidMessage(tr("You have not specifed where the index should go (%d)."));
    return false;
  }
  // The template is the user's text: refuse what the naming cannot do before any file moves.
  if (const QString error = IndexTemplateError(ExpandIndexTemplate(text, 1)); !error.isEmpty()) {
    ShowInvalidMessage(error);
    return false;
  }
  return true;
}

}  // namespace vl
