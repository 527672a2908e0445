// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AboutDlg.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/StartUp.h"
#include "app/VersionInfo.h"

namespace vl {

// Builds the whole About box in its constructor: the picture on the left, a column of texts with
// the OK button on the right. Product name and version are constants, while the system lines come
// from GetOSDescription. The labels are filled before the layouts are sized, because the fixed
// height at the end is taken from the finished content.
TAboutDialog::TAboutDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("About %1").arg(kProductName));
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

  auto* picture = new QLabel;
  picture->setPixmap(QPixmap(":/bitmaps/ABOUTIMAGE"));
  picture->setFrameShape(QFrame::Panel);
  picture->setFrameShadow(QFrame::Sunken);
  picture->setAlignment(Qt::AlignTop);

  auto* product = new QLabel(kProductName);
  QFont bold("Arial");
  bold.setBold(true);
  bold.setPointSize(14);
  product->setFont(bold);
  VersionLabel = new QLabel(kVersionText);
  auto* line = new QFrame;
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  OSVerLabel = new QLabel;
  OSBuildLabel = new QLabel;
  MemLabel = new QLabel;
  OSBuildLabel->setWordWrap(true);

  TOSDescription os;
  // When the description can't be had, the three labels stay empty but keep their places in the
  // column.
  if (GetOSDescription(os)) {
    OSVerLabel->setText(os.Name);
    OSBuildLabel->setText("Build " + os.Build);
    MemLabel->setText("Total Memory: " + os.Memory);
  }

  auto* ok = new QPushButton("OK");
  ok->setDefault(true);  // Return and Esc both close the box
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);

  auto* text = new QVBoxLayout;
  for (QWidget* w : std::initializer_list<QWidget*>{product, VersionLabel, line, OSVerLabel,
                                                    OSBuildLabel, MemLabel})
    text->addWidget(w);
  text->addStretch();
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  text->addLayout(buttons);

  // Built on the dialog, this layout makes the widgets placed in it, and in the layouts nested
  // below, the dialog's children, so they are deleted with it.
  auto* top = new QHBoxLayout(this);
  top->addWidget(picture);
  top->addLayout(text, 1);
  setFixedWidth(360);
  setFixedHeight(sizeHint().height());
}

}  // namespace vl
