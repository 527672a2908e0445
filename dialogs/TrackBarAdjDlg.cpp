// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/TrackBarAdjDlg.h"

#include <cmath>

#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "controls/TextRoutines.h"
#include "controls/XSpinEdits.h"
#include "controls/XTrackBar.h"
#include "imaging/Adjustments.h"
#include "imaging/PicSelection.h"

namespace vl {

// Runs an adjustment dialog for one number, with a table row supplying the texts, the range, the
// start value and two effect callbacks. Construction builds the spin edit and the track bar, then
// sets the start value and runs a first preview before the handlers are enabled. Later, typed text
// passes through SpinEditChange into SetValue, which clamps and stores it. A track-bar move
// rewrites the spin edit and leaves the storing to that edit's change signal. The reduced copy is
// drawn from value_ and scale_, while the document gets value_ unscaled.
const TSingleValueRow kBrightnessRow = {
    "Adjust Brightness",
    "Brightness (%)",
    "BFactorSpin",
    "Brightness factor",
    false,
    -100,
    100,
    10,
    "The brightness factor is invalid",
    [](TEffectsBitmap& preview, double value, double, const TBool2DArray* mask) {
      ApplyBrighten(preview, static_cast<int>(value), {}, mask);
    },
    [](TAdjustTarget& target, double value) { target.PreviewBrighten(static_cast<int>(value)); }};

const TSingleValueRow kGammaRow = {
    "Gamma Correction",
    "Factor",
    "GCFactorSpin",
    "",
    true,
    0,
    4.99,
    1.0,
    "The correction factor is invalid",
    [](TEffectsBitmap& preview, double value, double, const TBool2DArray* mask) {
      ApplyGammaCorrect(preview, value, {}, mask);
    },
    [](TAdjustTarget& target, double value) { target.PreviewGammaCorrect(value); }};

const TSingleValueRow kBlurRadiusRow = {
    "Blur Picture",
    "Blur Radius",
    "BlurFactorSpin",
    "",
    true,
    0,
    20,
    1.0,
    "The blur radius is invalid",
    [](TEffectsBitmap& preview, double value, double scale, const TBool2DArray* mask) {
      // On a copy a quarter as wide as the picture the scale is 0.25, so a radius of 10 is drawn
      // here as 2.5.
      ApplyBlur(preview, value * scale, {}, mask);
    },
    [](TAdjustTarget& target, double value) { target.PreviewBlur(value); }};

// In binary 0.29 * 100 comes out just under 29, which truncation alone would turn into 28. The
// small nudge points away from zero, so negative values behave the same way.
int HundredthsPosition(double value) {
  // A product just below a whole number by rounding error counts as that number.
  return static_cast<int>(std::trunc(value * 100 + (value < 0 ? -1e-7 : 1e-7)));
}

TTrackBarAdjDialog::TTrackBarAdjDialog(QWidget* owner, TAdjustTarget* win,
                                       const TSingleValueRow& row, TSettingsOpener settings)
    : TSimpleAdjDialog(owner, win, std::move(settings)), row_(row) {
  setWindowTitle(tr(row.Title));
  if (row.Hundredths)
    AddHundredthsSpin();
  else
    AddWholeSpin();
  PrepareDialog();
  // The handlers are still off, so the text and position changes made here store and draw nothing
  // more. That is why the first preview is run explicitly afterwards.
  SetValue(row_.StartValue);
  RunLivePreview();
  EnableHandlers();
}

void TTrackBarAdjDialog::AddWholeSpin() {
  wholeSpin_ = new TXSpinEdit(SettingsPanel());
  wholeSpin_->setObjectName(QString::fromLatin1(row_.SpinName));
  if (*row_.SpinToolTip) wholeSpin_->setToolTip(tr(row_.SpinToolTip));
  // The edit takes wider numbers than the range, so that a typed 250 is held as 100; four
  // characters, so that -100 fits.
  wholeSpin_->setRange(-999, 9999);
  wholeSpin_->Editor()->setMaxLength(4);
  AddValueControls(wholeSpin_);
  // Track-bar moves depend on this connection too, because value_ is stored by the handler it
  // calls.
  connect(wholeSpin_, &QSpinBox::textChanged, this, [this] { SpinEditChange(); });
}

void TTrackBarAdjDialog::AddHundredthsSpin() {
  hundredthsSpin_ = new TDoubleSpinEdit(SettingsPanel());
  hundredthsSpin_->setObjectName(QString::fromLatin1(row_.SpinName));
  if (*row_.SpinToolTip) hundredthsSpin_->setToolTip(tr(row_.SpinToolTip));
  hundredthsSpin_->SetNumDecimalPoints(2);
  hundredthsSpin_->SetIncrement(0.01);
  hundredthsSpin_->SetMinValue(row_.MinValue);
  hundredthsSpin_->SetMaxValue(row_.MaxValue);
  AddValueControls(hundredthsSpin_);
  connect(hundredthsSpin_, &QLineEdit::textChanged, this, [this] { SpinEditChange(); });
}

void TTrackBarAdjDialog::AddValueControls(QWidget* spinEdit) {
  mainLabel_ = new QLabel(tr(row_.Label), SettingsPanel());
  mainLabel_->setObjectName(QStringLiteral("MainLabel"));
  mainLabel_->setBuddy(spinEdit);
  mainTrackBar_ = new TXTrackBar(SettingsPanel());
  mainTrackBar_->setObjectName(QStringLiteral("MainTrackBar"));
  // Both ends go through the same conversion as the value, so a row in hundredths from 0 to 4.99
  // gives positions 0 to 499.
  mainTrackBar_->setRange(ValueToPosition(row_.MinValue), ValueToPosition(row_.MaxValue));
  SettingsLayout()->addWidget(mainLabel_);
  SettingsLayout()->addWidget(spinEdit);
  SettingsLayout()->addWidget(mainTrackBar_);
  connect(mainTrackBar_, &QSlider::valueChanged, this, [this] { MainTrackBarChange(); });
  mainTrackBar_->OnMouseUp = [this](TXTrackBar*, QMouseEvent* event) {
    MainTrackBarMouseUp(event);
  };
}

// A copy 200 wide of a picture 800 wide gives 0.25. A picture without width gives 1, which avoids
// dividing by zero.
void TTrackBarAdjDialog::SetScaleFrom(const TXBitmap& picture) {
  scale_ = picture.Width() > 0 ? static_cast<double>(reduced_.Width()) / picture.Width() : 1;
}

void TTrackBarAdjDialog::PreparePreviewFromPicture(const TXBitmap& picture) {
  TSimpleAdjDialog::PreparePreviewFromPicture(picture);
  SetScaleFrom(picture);
}

// The base call comes first because the scale is read from reduced_. The width compared is that of
// the selection's own bitmap, not of the whole picture.
void TTrackBarAdjDialog::PreparePreviewFromSelection(const TPictureSelection& selection) {
  TSimpleAdjDialog::PreparePreviewFromSelection(selection);
  SetScaleFrom(selection.Bitmap());
}

void TTrackBarAdjDialog::ApplyEffect(TEffectsBitmap& preview, const TBool2DArray* mask) {
  row_.ApplyToPreview(preview, value_, scale_, mask);
}

void TTrackBarAdjDialog::PreviewButtonClick() {
  RunGuarded([this] { row_.PreviewOnDocument(*Win(), value_); });
}

int TTrackBarAdjDialog::ValueToPosition(double value) const {
  return row_.Hundredths ? HundredthsPosition(value) : static_cast<int>(value);
}

double TTrackBarAdjDialog::PositionToValue(int position) const {
  return row_.Hundredths ? position / 100.0 : position;
}

std::optional<double> TTrackBarAdjDialog::SpinValue() const {
  if (hundredthsSpin_) return FloatFromText(hundredthsSpin_->text());
  if (const auto value = IntegerFromText(wholeSpin_->cleanText())) return *value;
  return std::nullopt;
}

void TTrackBarAdjDialog::SetSpinValue(double value) {
  if (hundredthsSpin_)
    hundredthsSpin_->SetValue(value);
  else
    wholeSpin_->setValue(static_cast<int>(value));
}

// Clamps before comparing, so 250 on the brightness row becomes 100 and counts as no change when
// 100 is already held. In that case neither control is touched, and SpinEditChange has to correct
// the text itself.
void TTrackBarAdjDialog::SetValue(double value) {
  value = Clamp(value, row_.MinValue, row_.MaxValue);
  if (value == value_) return;
  value_ = value;
  ValueChanged(false, value);
}

void TTrackBarAdjDialog::ValueChanged(bool fromTrackBar, double value) {
  // An empty optional differs from every number, so unreadable text is replaced as well.
  if (SpinValue() != value) SetSpinValue(value);
  if (!fromTrackBar) SetTrackBarPosition(value);
}

void TTrackBarAdjDialog::SetTrackBarPosition(double value) {
  const int position = ValueToPosition(value);
  if (mainTrackBar_->value() != position) mainTrackBar_->setValue(position);
}

// Text that is not a number yet, such as a lone minus sign, leaves the value and the preview as
// they were. The guard lasts to the end of the method, so the control changes made below do not
// start the handlers again.
void TTrackBarAdjDialog::SpinEditChange() {
  if (!HandlersEnabled()) return;
  const std::optional<double> typed = SpinValue();
  if (!typed) return;
  THandlerGuard guard(*this);
  SetValue(*typed);
  // A value beyond the range that is held already (the arrow at the end) is shown as held.
  if (SpinValue() != Value()) SetSpinValue(Value());
  RunLivePreview();
}

// Checks the text rather than value_, which still holds the last valid number while the edit is
// unreadable. Refusing leaves the dialog open.
void TTrackBarAdjDialog::OKButtonClick() {
  if (!SpinValue()) {
    ShowInvalidMessage(tr(row_.InvalidMessage));
    return;
  }
  accept();
}

void TTrackBarAdjDialog::MainTrackBarChange() {
  // A position set by a handler at work (or by construction) is that handler's business.
  if (!HandlersEnabled()) return;
  // Nothing is stored here: the rewritten text triggers SpinEditChange, which sets value_ and runs
  // the preview.
  ValueChanged(true, PositionToValue(mainTrackBar_->value()));
}

// A click beside the thumb makes the thumb jump to that point. A release on the thumb, as after a
// drag, keeps the position it has.
void TTrackBarAdjDialog::MainTrackBarMouseUp(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (mainTrackBar_->IsPointOnThumb(at.x(), at.y())) return;
  mainTrackBar_->setValue(mainTrackBar_->PositionAtX(at.x()));
}

}  // namespace vl
