#include "dialogs/AdjGammaDlg.h"

#include "imaging/Adjustments.h"

namespace vl {

TAdjGammaDialog::TAdjGammaDialog(QWidget* owner, TAdjustTarget* win)
    : TTrackBarAdjDialog(owner, win, kGammaRow) {
  StartDialog();
}

void TAdjGammaDialog::ApplyEffect(TEffectsBitmap& preview, const TBool2DArray* mask) {
  ApplyGammaCorrect(preview, Factor(), {}, mask);
}

void TAdjGammaDialog::PreviewButtonClick() {
  RunGuarded([this] { Win()->PreviewGammaCorrect(Factor()); });
}

}  // namespace vl
