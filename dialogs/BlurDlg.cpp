/*
 * Lets the user pick a blur radius in hundredths and previews it on the reduced copy. The radius
 * is held by the base class in full-size pixels; scale_ shrinks it for the preview only, while the
 * document window gets it unscaled.
 */
#include "dialogs/BlurDlg.h"

#include "controls/TextRoutines.h"
#include "controls/XSpinEdits.h"
#include "imaging/Adjustments.h"
#include "imaging/PicSelection.h"

namespace vl {

TBlurDialog::TBlurDialog(QWidget* owner, TAdjustTarget* win, TSettingsOpener settings)
    : TTrackBarAdjDialog(owner, win, std::move(settings)) {
  setWindowTitle(tr("Blur Picture"));
  blurFactorSpin_ =
      AddHundredthsControls(tr("Blur Radius"), QStringLiteral("BlurFactorSpin"), kMaxRadius);
  PrepareDialog();
  StartWith(1.0);
}

// A picture 2290 wide reduced to 229 gives 0.1, so a radius of 5 blurs the preview with 0.5. A
// width of 0 gives 1, which avoids the division.
void TBlurDialog::SetScaleFrom(const TXBitmap& picture) {
  scale_ = picture.Width() > 0 ? static_cast<double>(reduced_.Width()) / picture.Width() : 1;
}

void TBlurDialog::PreparePreviewFromPicture(const TXBitmap& picture) {
  // The base class goes first because SetScaleFrom reads the width of reduced_, which has to be
  // made by then.
  TTrackBarAdjDialog::PreparePreviewFromPicture(picture);
  SetScaleFrom(picture);
}

void TBlurDialog::PreparePreviewFromSelection(const TPictureSelection& selection) {
  TTrackBarAdjDialog::PreparePreviewFromSelection(selection);
  // The selection's own bitmap is the full-size reference here, not the whole picture.
  SetScaleFrom(selection.Bitmap());
}

int TBlurDialog::ValueToPosition(double value) const {
  return HundredthsPosition(value);
}

double TBlurDialog::ClampValue(double value) const {
  return Clamp(value, 0.0, kMaxRadius);
}

std::optional<double> TBlurDialog::SpinValue() const {
  return FloatFromText(blurFactorSpin_->text());
}

void TBlurDialog::SetSpinValue(double value) {
  blurFactorSpin_->SetValue(value);
}

void TBlurDialog::ApplyEffect(TEffectsBitmap& preview, const TBool2DArray* mask) {
  ApplyBlur(preview, Radius() * scale_, {}, mask);
}

// Text that is not a number keeps the dialog open after the message.
void TBlurDialog::OKButtonClick() {
  if (!IsFloatText(blurFactorSpin_->text())) {
    ShowInvalidMessage(tr("The blur radius is invalid"));
    return;
  }
  accept();
}

void TBlurDialog::PreviewButtonClick() {
  RunGuarded([this] { Win()->PreviewBlur(Radius()); });
}

}  // namespace vl
