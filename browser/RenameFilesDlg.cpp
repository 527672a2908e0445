// SPDX-License-Identifier: GPL-3.0-or-later
#include "browser/RenameFilesDlg.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace vl {
namespace {

// Asks for a name template with "%d" where the index goes, reusing the line edit and OK handling
// of the base dialog and adding a label and its own checks.
constexpr int kClientWidth = 283;
constexpr int kMainLabelHeight = 65;

}  // namespace

TRenameFilesDialog::TRenameFilesDialog(QWidget* owner)
    : TRenameDialogBase(owner, tr("Rename Files"), QStringLiteral("%d"), kClientWidth) {
  mainLabel_ = new QLabel(tr("Enter a template name to rename files to.\n"
                             "\n"
                             "Use %d to indicate where the file index should be added\n"
                             "e.g. If 'Name_%d' was used then the first file in the\n"
                             "directory would be renamed 'Name_01' plus any extension."),
                          this);
  mainLabel_->setObjectName(QStringLiteral("Main_Label"));
  mainLabel_->setMinimumHeight(kMainLabelHeight);
  // The base constructor has already added the edit, so position 0 puts the label above it.
  ClientLayout()->insertWidget(0, mainLabel_);
}

QString TRenameFilesDialog::GetTemplate() const {
  return FileNameEdit()->text();
}

// Tests run from simple to involved: empty text, missing "%d", then a trial expansion with index
// 1. IndexTemplateError judges that expanded name rather than the raw template, and its message is
// shown unchanged.
bool TRenameFilesDialog::ValidateName(const QString& text) {
  if (text.isEmpty()) {
    ShowInvalidMessage(tr("You have not specifed the new name template."));
    return false;
  }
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
