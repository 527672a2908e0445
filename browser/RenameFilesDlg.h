// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// "Rename Files": asks for the name template of "Rename pictures".

#include <QString>

#include "browser/IndexTemplate.h"
#include "browser/RenameFileDlg.h"

class QLabel;

namespace vl {

class TRenameFilesDialog : public TRenameDialogBase {
  Q_OBJECT
 public:
  explicit TRenameFilesDialog(QWidget* owner = nullptr);

  QString GetTemplate() const;
  QLabel* MainLabel() const { return mainLabel_; }

 protected:
  bool ValidateName(const QString& text) override;

 private:
  QLabel* mainLabel_;
};

}  // namespace vl
