// SPDX-License-Identifier: GPL-3.0-or-later
#include "browser/RenameFileDlg.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QVBoxLayout>

#include "browser/FileNameCoding.h"
#include "browser/FileOperations.h"

namespace vl {
namespace {

// Prompts for a name in one line edit and refuses OK until the text passes a check. The OK handler
// asks the virtual ValidateName, and the base dialog's own OK handling runs only when that returns
// true.
constexpr int kClientWidth = 222;

}  // namespace

QString LowerExtensionOf(const QString& fileName) {
  const qsizetype dot = fileName.lastIndexOf(u'.');
  // The dot is kept and only the last one counts: "Photo.JPG" gives ".jpg" and "a.tar.gz" gives
  // ".gz".
  return dot < 0 ? QString() : fileName.mid(dot).toLower();
}

TRenameDialogBase::TRenameDialogBase(QWidget* owner, const QString& title, const QString& text,
                                     int clientWidth)
    : TStandardDialog(owner) {
  setWindowTitle(title);
  fileNameEdit_ = new QLineEdit(text, this);
  fileNameEdit_->setObjectName(QStringLiteral("FileNameEdit"));
  ClientLayout()->addWidget(fileNameEdit_);
  ClientLayout()->addStretch(1);
  setMinimumWidth(clientWidth);
}

void TRenameDialogBase::showEvent(QShowEvent* event) {
  TStandardDialog::showEvent(event);
  fileNameEdit_->selectAll();
  fileNameEdit_->setFocus();
}

void TRenameDialogBase::OKButtonClick() {
  if (ValidateName(fileNameEdit_->text()))
    TStandardDialog::OKButtonClick();
  else
    fileNameEdit_->setFocus();
}

TRenameFileDialog::TRenameFileDialog(QWidget* owner, const QString& fileName)
    : TRenameDialogBase(owner, tr("Rename File"), QFileInfo(fileName).fileName(), kClientWidth),
      oldName_(QFileInfo(fileName).fileName()) {}

QString TRenameFileDialog::GetNewName() const {
  return FileNameEdit()->text();
}

bool TRenameFileDialog::ValidateName(const QString& text) {
  if (text.isEmpty()) {
    ShowInvalidMessage(tr("You have not specifed the new name for ") + oldName_ + ".");
    return false;
  }
  // Case is ignored, so "a.JPG" may become "b.jpg"; a name without an extension can only become
  // another without one.
  if (LowerExtensionOf(text) != LowerExtensionOf(oldName_)) {
    ShowInvalidMessage(tr("You must specify the same file extension"));
    return false;
  }
  // The name is judged in its encoded form, and an empty reason means it is acceptable.
  const std::string reason = InvalidFileNameReason(EncodeFileName(text));
  if (!reason.empty()) {
    QString sentence = QString::fromStdString(reason);
    // Indexing the first character relies on the reason being non-empty, as tested above.
    sentence[0] = sentence[0].toUpper();
    ShowInvalidMessage(sentence + ".");
    return false;
  }
  return true;
}

}  // namespace vl
