// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/RotateDlg.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include "controls/TextRoutines.h"
#include "controls/XGraphicCtrls.h"
#include "controls/XSpinEdits.h"
#include "imaging/BitmapUtils.h"
#include "imaging/PicSelection.h"

namespace vl {

namespace {

// Turns a reduced copy of a picture or selection by the chosen angle and shows it on a frame of
// fixed size. The spin edit, the dial and the quarter-turn buttons lead to ShowAngle, which keeps
// the angle in angle_, writes it to the controls and has RenderPreview draw it. While it writes,
// handlersEnabled_ is off, so that a control changed by code does not report back. Rendering
// copies reduced_ to preview_, turns that and draws it on frame_, so one of the preparing methods
// must have filled reduced_ first. transparent_ marks a selection, whose background_ pixels are
// left out in drawing.
constexpr int kDialSize = 79;

/// The dial's face: a white disc with a tick every 30 degrees on the given colour, which the
/// dial leaves transparent (so the disc's smoothed edge blends into what shows through).
QImage DialFace(const QColor& surround) {
  QImage face(kDialSize, kDialSize, QImage::Format_RGB32);
  face.fill(surround);
  QPainter painter(&face);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(96, 96, 96), 1));
  painter.setBrush(Qt::white);
  painter.drawEllipse(QRectF(1.5, 1.5, kDialSize - 4, kDialSize - 4));
  const QPointF centre(kDialSize / 2 + 0.5, kDialSize / 2 + 0.5);
  // Zero degrees points up and angles grow clockwise, as y grows downwards: 0 gives the direction
  // (0, -1) and 90 gives (1, 0). With a size of 79 the ticks run from radius 31 to radius 36.
  for (int degrees = 0; degrees < 360; degrees += 30) {
    const double a = degrees * 3.14159265358979323846 / 180;
    const QPointF direction(std::sin(a), -std::cos(a));
    painter.drawLine(centre + direction * (kDialSize / 2 - 8),
                     centre + direction * (kDialSize / 2 - 3));
  }
  return face;
}

/// Draws source onto target centred, clipped, leaving out the pixels of the key colour when
/// one is given (>= 0).
void DrawCentred(const TXBitmap& source, TXBitmap& target, TColor key) {
  // The margin is never negative: a 101 pixel source in a 150 pixel target starts at 24, while a
  // source larger than the target starts at 0 and loses its right and bottom parts.
  const int left = std::max(0, target.Width() - source.Width()) / 2;
  const int top = std::max(0, target.Height() - source.Height()) / 2;
  const int width = std::min(source.Width(), target.Width() - left);
  const int height = std::min(source.Height(), target.Height() - top);
  const TPixelTriple skip = TripleOf(key);
  for (int y = 0; y < height; ++y) {
    const auto* from = reinterpret_cast<const TPixelTriple*>(source.ScanLine(y));
    auto* to = reinterpret_cast<TPixelTriple*>(target.ScanLine(top + y)) + left;
    for (int x = 0; x < width; ++x)
      if (key < 0 || !(from[x] == skip)) to[x] = from[x];
  }
}

}  // namespace

TRotateDialog::TRotateDialog(QWidget* owner, TColor background, TAdjustTarget* win,
                             TSettingsOpener settings)
    : TBaseAdjDialog(owner, win, std::move(settings)), background_(background) {
  setWindowTitle(tr("Rotate Picture"));
  auto* label = new QLabel(tr("Rotation angle"), SettingsPanel());
  rotateSpinEdit_ = new TXSpinEdit(SettingsPanel());
  rotateSpinEdit_->setObjectName(QStringLiteral("RotateSpinEdit"));
  // The whole int range is allowed so that entries such as 450 or -30 can be typed; ShowAngle
  // wraps them.
  rotateSpinEdit_->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
  label->setBuddy(rotateSpinEdit_);
  rotateDial_ = new TDial(SettingsPanel());
  rotateDial_->setObjectName(QStringLiteral("RotateDial"));
  rotateDial_->SetBackground(DialFace(palette().color(QPalette::Window)));
  // One increment a degree makes the dial's position the angle itself, which ShowAngle and
  // RotateDialChange rely on.
  rotateDial_->SetIncrements(360);
  rotateDial_->SetNeedleGap(4);
  rotateDial_->SetNeedleWidth(2);
  rotateDial_->SetTransParent(true);
  rotateDial_->setFixedSize(kDialSize, kDialSize);
  rotateAWBut_ = new QToolButton(SettingsPanel());
  rotateAWBut_->setObjectName(QStringLiteral("RotateAWBut"));
  rotateAWBut_->setToolTip(tr("Rotate 90 AntiClockWise"));
  rotateAWBut_->setText(QStringLiteral("\u21B6"));
  rotateCWBut_ = new QToolButton(SettingsPanel());
  rotateCWBut_->setObjectName(QStringLiteral("RotateCWBut"));
  rotateCWBut_->setToolTip(tr("Rotate 90 ClockWise"));
  rotateCWBut_->setText(QStringLiteral("\u21B7"));

  SettingsLayout()->addWidget(label);
  SettingsLayout()->addWidget(rotateSpinEdit_);
  auto* dialRow = new QGridLayout;
  dialRow->addWidget(rotateAWBut_, 0, 0, Qt::AlignBottom);
  dialRow->addWidget(rotateDial_, 0, 1, Qt::AlignCenter);
  dialRow->addWidget(rotateCWBut_, 0, 2, Qt::AlignBottom);
  SettingsLayout()->addLayout(dialRow);

  connect(rotateSpinEdit_, &QSpinBox::textChanged, this, [this] { RotateSpinEditChange(); });
  rotateSpinEdit_->OnUpClick = [this](TXSpinEdit*, bool& handled) {
    RotateSpinEditUpClick(handled);
  };
  rotateSpinEdit_->OnDownClick = [this](TXSpinEdit*, bool& handled) {
    RotateSpinEditDownClick(handled);
  };
  // The angle already follows the typing, so this only rewrites the text: 450 becomes 90 when the
  // edit is left.
  connect(rotateSpinEdit_, &QSpinBox::editingFinished, this, [this] { SetAngle(angle_); });
  rotateDial_->OnChange = [this](TDial*) { RotateDialChange(); };
  connect(rotateAWBut_, &QToolButton::clicked, this, [this] { SetAngle(angle_ - 90); });
  connect(rotateCWBut_, &QToolButton::clicked, this, [this] { SetAngle(angle_ + 90); });

  PrepareDialog();
  // This writes to both controls and draws the preview, so it needs them created. The handlers are
  // still off here, and ShowAngle puts the flag back as it found it, so they start working only
  // with the next line.
  SetAngle(0);
  handlersEnabled_ = true;
}

TRotateDialog::~TRotateDialog() {
  // The dialog's own hiding, later in its destruction, ends the edit: no handler may run then.
  disconnect(rotateSpinEdit_, nullptr, this, nullptr);
}

QSize TRotateDialog::PreviewSize(int width, int height, int areaWidth) {
  if (width <= 0 || height <= 0) return {0, 0};
  // The reduced diagonal is the height times sqrt(ratio * ratio + 1), so dividing the area by that
  // root gives the largest height that fits. For 400 x 300 in an area of 100, the root is 1.667
  // and the result 80 x 60, with a diagonal of 100. The picture's own height is the upper limit,
  // so a small picture is not enlarged.
  const double ratio = static_cast<double>(width) / height;
  const double h0 = std::min(areaWidth / std::sqrt(ratio * ratio + 1), static_cast<double>(height));
  return {std::max(1, static_cast<int>(ratio * h0 + 0.5)), std::max(1, static_cast<int>(h0 + 0.5))};
}

QSize TRotateDialog::ReducedSize(const TXBitmap& picture) const {
  return PreviewSize(picture.Width(), picture.Height(), kAdjImageSize);
}

void TRotateDialog::PreparePreviewFromPicture(const TXBitmap& picture) {
  const QSize size = ReducedSize(picture);
  AreaAverageResize(picture, reduced_, size.width(), size.height());
  preview_.Assign(reduced_);
  frame_.SetSize(kAdjPanelSize, kAdjPanelSize);
  transparent_ = false;
  FillFrame();
  ShowPreview(true);
}

void TRotateDialog::PreparePreviewFromSelection(const TPictureSelection& selection) {
  const TXBitmap& picture = selection.Bitmap();
  const QSize size = ReducedSize(picture);
  if (selection.HasMask()) {
    TBool2DArray outside;
    AreaAverageResizeMasked(picture, reduced_, size.width(), size.height(), selection.Mask(),
                            selection.TransparentColour(), &outside);
    // The order matters: the resize yields the outside mask, the search then picks a colour for
    // background_ with that mask at hand, and only then are the outside pixels filled with it.
    // RenderPreview fills the corners that turning adds with the same colour, so one key hides
    // both.
    FindUnusedColour(reduced_, &outside, background_);
    FillMasked(&reduced_, &outside, background_);
  } else {
    AreaAverageResize(picture, reduced_, size.width(), size.height());
    FindUnusedColour(reduced_, nullptr, background_);
  }
  preview_.Assign(reduced_);
  frame_.SetSize(kAdjPanelSize, kAdjPanelSize);
  transparent_ = true;
  FillFrame();
  ShowPreview(true);
}

void TRotateDialog::FillFrame() {
  if (transparent_) {
    FillWithNoCanvasPattern(frame_);
    return;
  }
  const QColor face = palette().color(QPalette::Button);
  const TPixelTriple colour{static_cast<std::uint8_t>(face.blue()),
                            static_cast<std::uint8_t>(face.green()),
                            static_cast<std::uint8_t>(face.red())};
  for (int y = 0; y < frame_.Height(); ++y)
    std::fill_n(reinterpret_cast<TPixelTriple*>(frame_.ScanLine(y)), frame_.Width(), colour);
}

void TRotateDialog::RenderPreview() {
  // Each turn starts from the unturned copy, so angles do not add up: 30 followed by 45 shows 45,
  // not 75.
  preview_.Assign(reduced_);
  preview_.Rotate(angle_, background_);
  FillFrame();
  DrawCentred(preview_, frame_, transparent_ ? background_ : -1);
  ShowPreview(false);
}

void TRotateDialog::SetAngle(int angle) {
  ShowAngle(angle, TEditText::Rewrite);
}

void TRotateDialog::ShowAngle(int angle, TEditText text) {
  // The first remainder lies within -359 .. 359, so adding 360 cannot overflow, and the second
  // brings it into 0 .. 359: -30 becomes 330 and 450 becomes 90.
  angle_ = (angle % 360 + 360) % 360;
  // The flag is restored rather than set, as the constructor calls this before the handlers may
  // run.
  const bool wereEnabled = handlersEnabled_;
  handlersEnabled_ = false;
  if (text == TEditText::Rewrite && rotateSpinEdit_->cleanText() != QString::number(angle_))
    rotateSpinEdit_->setValue(angle_);
  if (rotateDial_->Position() != angle_) rotateDial_->SetPosition(angle_);
  handlersEnabled_ = wereEnabled;
  RenderPreview();
}

void TRotateDialog::RotateSpinEditChange() {
  // The text being typed stays as it is ("-" on the way to "-30"); it shows the wrapped angle
  // once the edit is left or the dialog accepted.
  if (!handlersEnabled_) return;
  // Text that is not an integer leaves the angle and the preview alone. On the way to "-30", "-3"
  // already shows 357 and "-30" then shows 330.
  if (const auto typed = IntegerFromText(rotateSpinEdit_->cleanText()))
    ShowAngle(*typed, TEditText::Keep);
}

void TRotateDialog::RotateDialChange() {
  if (handlersEnabled_) SetAngle(rotateDial_->Position());
}

void TRotateDialog::RotateSpinEditUpClick(bool& handled) {
  handled = true;
  const auto shown = IntegerFromText(rotateSpinEdit_->cleanText());
  // Unreadable text is replaced by the current angle without a step. Otherwise the step starts
  // from the wrapped angle, not from the text: with 450 shown, the angle is 90 and goes to 91.
  if (!shown)
    SetAngle(angle_);
  else
    SetAngle(*shown == 359 ? 0 : angle_ + 1);
}

void TRotateDialog::RotateSpinEditDownClick(bool& handled) {
  handled = true;
  const auto shown = IntegerFromText(rotateSpinEdit_->cleanText());
  if (!shown)
    SetAngle(angle_);
  else
    SetAngle(*shown == 0 ? 359 : angle_ - 1);
}

void TRotateDialog::PreviewButtonClick() {
  RunGuarded([this] { Win()->PreviewRotate(angle_, background_); });
}

void TRotateDialog::changeEvent(QEvent* event) {
  TBaseAdjDialog::changeEvent(event);
  // The frame around a picture is painted in the palette's button colour and must be repainted
  // when that changes; a selection's pattern is left as it is. An empty frame means that no
  // preview has been prepared yet. preview_ is already turned, so it is only drawn again.
  if (event->type() == QEvent::PaletteChange && !transparent_ && !frame_.Empty()) {
    FillFrame();
    DrawCentred(preview_, frame_, -1);
    ShowPreview(false);
  }
}

}  // namespace vl
