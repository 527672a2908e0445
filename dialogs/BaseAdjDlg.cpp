// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/BaseAdjDlg.h"

#include <algorithm>
#include <stdexcept>

#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "controls/AppGlobals.h"
#include "controls/SettingsKeys.h"
#include "controls/TextRoutines.h"
#include "controls/XGraphicCtrls.h"
#include "imaging/PicSelection.h"

namespace vl {

namespace {

constexpr char kPictureInvalid[] = "Can not adjust picture. Picture is invalid";

}  // namespace

// Builds the frame, preview area and empty settings panel. Descendants add their controls
// afterwards and then call PrepareDialog, which places the Preview button and makes the reduced
// copy.
TBaseAdjDialog::TBaseAdjDialog(QWidget* owner, TAdjustTarget* win, TSettingsOpener settings)
    : TStandardDialog(owner), win_(win), settings_(std::move(settings)) {
  if (!win) throw std::runtime_error(kPictureInvalid);

  auto* row = new QHBoxLayout;
  adjPanel_ = new QFrame(this);
  adjPanel_->setObjectName(QStringLiteral("AdjPanel"));
  adjPanel_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  adjPanel_->setLineWidth(2);
  // The extra 4 pixels are the 2-pixel frame on both sides: 229 + 2 + 4 = 235 outside leaves 231
  // inside.
  adjPanel_->setFixedSize(kAdjPanelSize + 4, kAdjPanelSize + 4);
  adjImage_ = new TXDrawSurface(adjPanel_);
  adjImage_->setObjectName(QStringLiteral("AdjImage"));
  // The offset of 3 is the 2-pixel frame plus the spare pixel that the panel has on each side of
  // the image.
  adjImage_->setGeometry(3, 3, kAdjImageSize, kAdjImageSize);
  adjImage_->OnPaint = [this](TXDrawSurface*, QPainter& painter) { AdjImagePaint(painter); };
  row->addWidget(adjPanel_, 0, Qt::AlignTop);

  separaterPanel_ = new QFrame(this);
  separaterPanel_->setObjectName(QStringLiteral("SeparaterPanel"));
  separaterPanel_->setFrameStyle(QFrame::VLine | QFrame::Sunken);
  row->addWidget(separaterPanel_);

  settingsPanel_ = new QWidget(this);
  settingsPanel_->setObjectName(QStringLiteral("SettingsPanel"));
  settingsPanel_->setMinimumWidth(160);
  settingsLayout_ = new QVBoxLayout(settingsPanel_);
  settingsLayout_->setContentsMargins(0, 0, 0, 0);
  row->addWidget(settingsPanel_, 1);
  ClientLayout()->addLayout(row);

  previewButton_ = new QPushButton(tr("Pre&view"), this);
  previewButton_->setObjectName(QStringLiteral("PreviewButton"));
  // Without this, Enter pressed in another field could click Preview instead of the dialog's
  // default button.
  previewButton_->setAutoDefault(false);
  connect(previewButton_, &QPushButton::clicked, this, [this] { PreviewButtonClick(); });
}

TBaseAdjDialog::~TBaseAdjDialog() = default;

// Kept out of the base constructor because the virtual calls made here would not reach a
// descendant's overrides while the base is still being built.
void TBaseAdjDialog::PrepareDialog() {
  settingsLayout_->addStretch(1);
  settingsLayout_->addWidget(previewButton_, 0, Qt::AlignRight);
  // A floating selection takes precedence, so the preview shows the part being adjusted rather
  // than the whole picture.
  if (const TPictureSelection* selection = win_->Selection())
    PreparePreviewFromSelection(*selection);
  else
    PreparePreviewFromPicture(win_->Picture());
  // The final size has to be known before LoadSettings, which uses width() and height() to keep
  // the dialog on the screen.
  adjustSize();
  if (auto store = OpenSettings(settings_)) LoadSettings(*store);
}

void TBaseAdjDialog::PreparePreviewFromPicture(const TXBitmap&) {}

void TBaseAdjDialog::PreparePreviewFromSelection(const TPictureSelection&) {}

void TBaseAdjDialog::ShowPreview(bool recentre) {
  const TXBitmap& shown = ShownBitmap();
  if (recentre) {
    const QRect area = adjPanel_->contentsRect();
    // For a 229 x 100 preview in the 231 x 231 area starting at 2, x is 2 + 2 / 2 = 3 and y is 2 +
    // 131 / 2 = 67, the half pixel being dropped.
    adjImage_->setGeometry(area.x() + (area.width() - shown.Width()) / 2,
                           area.y() + (area.height() - shown.Height()) / 2, shown.Width(),
                           shown.Height());
  }
  adjImage_->update();
}

// Effects change preview_ itself, so starting again from reduced_ keeps one setting from being
// applied on top of another.
void TBaseAdjDialog::ResetPreview() {
  preview_.Assign(reduced_);
}

void TBaseAdjDialog::AdjImagePaint(QPainter& painter) {
  const TXBitmap& shown = ShownBitmap();
  if (shown.Empty()) return;
  // Pixels are repeated, never smoothed, on a scaled screen.
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.drawImage(0, 0, BitmapImage(shown));
}

void TBaseAdjDialog::LoadSettings(TSettingsStore& store) {
  if (!store.OpenKey(QString::fromLatin1(kKeyDialogs), TOpenKeyMode::Existing)) return;
  // Both coordinates are needed; with either one absent the dialog is not moved.
  if (!store.ValueExists(QString::fromLatin1(kValWinLeft)) ||
      !store.ValueExists(QString::fromLatin1(kValWinTop)))
    return;
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 0, 0);
  const int left = store.ReadInteger(QString::fromLatin1(kValWinLeft));
  const int top = store.ReadInteger(QString::fromLatin1(kValWinTop));
  // The saved corner is limited so that the dialog fits the primary screen's free area. On an area
  // 1920 wide starting at 0, a dialog 500 wide saved at 1800 moves to 1420.
  move(Clamp(left, area.left(), area.left() + area.width() - width()),
       Clamp(top, area.top(), area.top() + area.height() - height()));
}

void TBaseAdjDialog::SaveSettings(TSettingsStore& store) {
  if (!store.OpenKey(QString::fromLatin1(kKeyDialogs), TOpenKeyMode::MayCreate)) return;
  store.WriteInteger(QString::fromLatin1(kValWinLeft), x());
  store.WriteInteger(QString::fromLatin1(kValWinTop), y());
}

// QDialog's accept and reject both end in done, so the position is saved whether the dialog is
// confirmed or cancelled.
void TBaseAdjDialog::done(int result) {
  if (auto store = OpenSettings(settings_)) SaveSettings(*store);
  TStandardDialog::done(result);
}

// Catches the failure here because an exception must not escape from a slot into Qt's event loop.
// Only types derived from std::exception are caught.
void TBaseAdjDialog::RunGuarded(const std::function<void()>& request) {
  try {
    request();
  } catch (const std::exception& e) {
    ShowErrorBox(this, QString::fromLocal8Bit(e.what()));
  }
}

}  // namespace vl
