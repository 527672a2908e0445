// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/AdjRGBDlg.h"

#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "controls/TextRoutines.h"
#include "controls/XSpinEdits.h"
#include "controls/XTrackBar.h"
#include "imaging/Adjustments.h"

namespace vl {

namespace {

// These limits set the track bars' range and also clamp typed numbers, so a value taken from the
// spin edit always fits its track bar.
constexpr int kMinPercent = -100;
constexpr int kMaxPercent = 100;

}  // namespace

// Builds the same label, spin edit and track bar for each channel. The channel index picks the
// entry in all three member arrays, and the lambdas capture it by value because the loop variable
// is gone when they run.
TAdjRGBDialog::TAdjRGBDialog(QWidget* owner, TAdjustTarget* win, TSettingsOpener settings)
    : TSimpleAdjDialog(owner, win, std::move(settings)) {
  setWindowTitle(tr("Adjust RGB"));
  const QString names[3] = {QStringLiteral("Red"), QStringLiteral("Green"), QStringLiteral("Blue")};
  const QString labels[3] = {tr("Red (%)"), tr("Green (%)"), tr("Blue (%)")};
  for (int channel = 0; channel < 3; ++channel) {
    auto* label = new QLabel(labels[channel], SettingsPanel());
    auto* spin = new TXSpinEdit(SettingsPanel());
    spin->setObjectName(names[channel] + QStringLiteral("FactorSpin"));
    // Wider than the range, so that a typed 250 is held as 100.
    spin->setRange(-999, 9999);
    spin->Editor()->setMaxLength(4);
    label->setBuddy(spin);
    auto* trackBar = new TXTrackBar(SettingsPanel());
    trackBar->setObjectName(names[channel] + QStringLiteral("TrackBar"));
    trackBar->setRange(kMinPercent, kMaxPercent);
    SettingsLayout()->addWidget(label);
    SettingsLayout()->addWidget(spin);
    SettingsLayout()->addWidget(trackBar);
    spins_[channel] = spin;
    trackBars_[channel] = trackBar;
    connect(spin, &QSpinBox::textChanged, this, [this, channel] { HandleSpinChange(channel); });
    connect(trackBar, &QSlider::valueChanged, this,
            [this, channel] { HandleTrackBarChange(channel); });
    trackBar->OnMouseUp = [this, channel](TXTrackBar*, QMouseEvent* event) {
      HandleTrackBarMouseUp(channel, event);
    };
  }
  // Runs after the loop because it adds the Preview button below the channel controls and makes
  // the reduced copy that the first live preview needs.
  PrepareDialog();
  RunLivePreview();
  EnableHandlers();
}

// Both ways of changing a channel end here. A typed 250 is stored as 100, written back to the spin
// edit and passed to the track bar before the preview is redone. The guard is taken before the
// setValue calls because they raise change signals that lead back to these handlers.
void TAdjRGBDialog::HandleSpinChange(int channel) {
  if (!HandlersEnabled()) return;
  const auto typed = IntegerFromText(spins_[channel]->cleanText());
  // Text that gives no integer leaves the channel's last value, its track bar and the preview as
  // they were.
  if (!typed) return;
  THandlerGuard guard(*this);
  const int value = Clamp(*typed, kMinPercent, kMaxPercent);
  values_[channel] = value;
  if (value != *typed) spins_[channel]->setValue(value);
  trackBars_[channel]->setValue(value);
  RunLivePreview();
}

// Only the spin edit is set; its textChanged signal then runs HandleSpinChange, which stores the
// value and redoes the preview.
void TAdjRGBDialog::HandleTrackBarChange(int channel) {
  if (!HandlersEnabled()) return;
  spins_[channel]->setValue(trackBars_[channel]->value());
}

// A release away from the thumb moves the thumb to that x. PositionAtX may go past the ends, but
// QSlider's setValue limits the position to the range.
void TAdjRGBDialog::HandleTrackBarMouseUp(int channel, QMouseEvent* event) {
  TXTrackBar* trackBar = trackBars_[channel];
  const QPoint at = event->position().toPoint();
  if (!trackBar->IsPointOnThumb(at.x(), at.y())) trackBar->setValue(trackBar->PositionAtX(at.x()));
}

void TAdjRGBDialog::ApplyEffect(TEffectsBitmap& preview, const TBool2DArray* mask) {
  ApplyAdjustRGB(preview, Red(), Green(), Blue(), {}, mask);
}

void TAdjRGBDialog::PreviewButtonClick() {
  RunGuarded([this] { Win()->PreviewAdjustRGB(Red(), Green(), Blue()); });
}

}  // namespace vl
