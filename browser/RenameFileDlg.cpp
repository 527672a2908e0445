#include "browser/RenameFileDlg.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QVBoxLayout>

#include "browser/FileNameCoding.h"
#include "browser/FileOperations.h"

namespace vl {
namespace {

constexpr int kClientWidth = 222;

}  // namespace

QString LowerExtensionOf(const QString& fileName) {
  const qsizetype dot = fileName.lastIndexOf(u'.');
  return dot < 0 ? QString() : fileName.mid(dot).toLower();
}

TRenameFileDialog::TRenameFileDialog(QWidget* owner, const QString& fileName)
    : TStandardDialog(owner), oldName_(QFileInfo(fileName).fileName()) {
  setWindowTitle(tr("Rename File"));
  fileNameEdit_ = new QLineEdit(oldName_, this);
  fileNameEdit_->setObjectName(QStringLiteral("FileNameEdit"));
  ClientLayout()->addWidget(fileNameEdit_);
  ClientLayout()->addStretch(1);
  setMinimumWidth(kClientWidth);
}

QString TRenameFileDialog::GetNewName() const {
  return fileNameEdit_->text();
}

void TRenameFileDialog::showEvent(QShowEvent* event) {
  TStandardDialog::showEvent(event);
  fileNameEdit_->selectAll();
  fileNameEdit_->setFocus();
}

void TRenameFileDialog::OKButtonClick() {
  if (ValidateName(fileNameEdit_->text()))
    TStandardDialog::OKButtonClick();
  else
    fileNameEdit_->setFocus();
}

bool TRenameFileDialog::ValidateName(const QString& text) {
  if (text.isEmpty()) {
    ShowInvalidMessage(tr("You have not specifed the new name for ") + oldName_ + ".");
    return false;
  }
  if (LowerExtensionOf(text) != LowerExtensionOf(oldName_)) {
    ShowInvalidMessage(tr("You must specify the same file extension"));
    return false;
  }
  const std::string reason = InvalidFileNameReason(EncodeFileName(text));
  if (!reason.empty()) {
    QString sentence = QString::fromStdString(reason);
    sentence[0] = sentence[0].toUpper();
    ShowInvalidMessage(sentence + ".");
    return false;
  }
  return true;
}

}  // namespace vl
