#include "dialogs/TrackBarAdjDlg.h"

#include <cmath>

#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "controls/XSpinEdits.h"
#include "controls/XTrackBar.h"

namespace vl {

int HundredthsPosition(double value) {
  // A product just below a whole number by rounding error counts as that number.
  return static_cast<int>(std::trunc(value * 100 + (value < 0 ? -1e-7 : 1e-7)));
}

TTrackBarAdjDialog::TTrackBarAdjDialog(QWidget* owner, TAdjustTarget* win, TSettingsOpener settings)
    : TSimpleAdjDialog(owner, win, std::move(settings)) {}

void TTrackBarAdjDialog::AddValueControls(const QString& label, QWidget* spinEdit, int minPosition,
                                          int maxPosition) {
  mainLabel_ = new QLabel(label, SettingsPanel());
  mainLabel_->setObjectName(QStringLiteral("MainLabel"));
  mainLabel_->setBuddy(spinEdit);
  mainTrackBar_ = new TXTrackBar(SettingsPanel());
  mainTrackBar_->setObjectName(QStringLiteral("MainTrackBar"));
  mainTrackBar_->setRange(minPosition, maxPosition);
  SettingsLayout()->addWidget(mainLabel_);
  SettingsLayout()->addWidget(spinEdit);
  SettingsLayout()->addWidget(mainTrackBar_);
  connect(mainTrackBar_, &QSlider::valueChanged, this, [this] { MainTrackBarChange(); });
  mainTrackBar_->OnMouseUp = [this](TXTrackBar*, QMouseEvent* event) {
    MainTrackBarMouseUp(event);
  };
}

TDoubleSpinEdit* TTrackBarAdjDialog::AddHundredthsControls(const QString& label,
                                                           const QString& name, double maxValue) {
  auto* spin = new TDoubleSpinEdit(SettingsPanel());
  spin->setObjectName(name);
  spin->SetNumDecimalPoints(2);
  spin->SetIncrement(0.01);
  spin->SetMinValue(0);
  spin->SetMaxValue(maxValue);
  AddValueControls(label, spin, 0, HundredthsPosition(maxValue));
  connect(spin, &QLineEdit::textChanged, this, [this] { SpinEditChange(); });
  return spin;
}

void TTrackBarAdjDialog::StartWith(double value) {
  SetValue(value);
  RunLivePreview();
  EnableHandlers();
}

void TTrackBarAdjDialog::SetValue(double value) {
  value = ClampValue(value);
  if (value == value_) return;
  value_ = value;
  ValueChanged(false, value);
}

void TTrackBarAdjDialog::ValueChanged(bool fromTrackBar, double value) {
  if (SpinValue() != value) SetSpinValue(value);
  if (!fromTrackBar) SetTrackBarPosition(value);
}

void TTrackBarAdjDialog::SetTrackBarPosition(double value) {
  const int position = ValueToPosition(value);
  if (mainTrackBar_->value() != position) mainTrackBar_->setValue(position);
}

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

void TTrackBarAdjDialog::MainTrackBarChange() {
  // A position set by a handler at work (or by construction) is that handler's business.
  if (!HandlersEnabled()) return;
  ValueChanged(true, PositionToValue(mainTrackBar_->value()));
}

void TTrackBarAdjDialog::MainTrackBarMouseUp(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (mainTrackBar_->IsPointOnThumb(at.x(), at.y())) return;
  mainTrackBar_->setValue(mainTrackBar_->PositionAtX(at.x()));
}

}  // namespace vl
