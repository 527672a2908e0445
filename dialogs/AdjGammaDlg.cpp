/*
 * Lets the user pick a gamma factor through a spin edit and a track bar working in hundredths. The
 * base class holds the value; the overrides here limit it, exchange it with the spin edit and
 * apply it to the preview or, on request, to the document.
 */
#include "dialogs/AdjGammaDlg.h"

#include "controls/TextRoutines.h"
#include "controls/XSpinEdits.h"
#include "imaging/Adjustments.h"

namespace vl {

TAdjGammaDialog::TAdjGammaDialog(QWidget* owner, TAdjustTarget* win, TSettingsOpener settings)
    : TTrackBarAdjDialog(owner, win, std::move(settings)) {
  setWindowTitle(tr("Gamma Correction"));
  gcFactorSpin_ = AddHundredthsControls(tr("Factor"), QStringLiteral("GCFactorSpin"), kMaxFactor);
  // The spin edit has to exist first, since the Preview button is laid out after it.
  PrepareDialog();
  StartWith(1.0);
}

double TAdjGammaDialog::ClampValue(double value) const {
  return Clamp(value, 0.0, kMaxFactor);
}

std::optional<double> TAdjGammaDialog::SpinValue() const {
  return FloatFromText(gcFactorSpin_->text());
}

void TAdjGammaDialog::SetSpinValue(double value) {
  gcFactorSpin_->SetValue(value);
}

void TAdjGammaDialog::ApplyEffect(TEffectsBitmap& preview, const TBool2DArray* mask) {
  ApplyGammaCorrect(preview, Factor(), {}, mask);
}

// Accepts only when the text reads as a number; otherwise the message is shown and the dialog
// stays open.
void TAdjGammaDialog::OKButtonClick() {
  if (!IsFloatText(gcFactorSpin_->text())) {
    ShowInvalidMessage(tr("The correction factor is invalid"));
    return;
  }
  accept();
}

void TAdjGammaDialog::PreviewButtonClick() {
  RunGuarded([this] { Win()->PreviewGammaCorrect(Factor()); });
}

}  // namespace vl
