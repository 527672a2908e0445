// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// The About box: product name, version, and the operating system and memory of this machine.

#include <QDialog>

class QLabel;

namespace vl {

class TAboutDialog : public QDialog {
  Q_OBJECT
 public:
  explicit TAboutDialog(QWidget* parent = nullptr);

  QLabel* VersionLabel = nullptr;
  QLabel* OSVerLabel = nullptr;
  QLabel* OSBuildLabel = nullptr;
  QLabel* MemLabel = nullptr;
};

}  // namespace vl
