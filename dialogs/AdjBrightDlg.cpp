#include "dialogs/AdjBrightDlg.h"

#include "imaging/Adjustments.h"

namespace vl {

TAdjBrightDialog::TAdjBrightDialog(QWidget* owner, TAdjustTarget* win)
    : TTrackBarAdjDialog(owner, win, kBrightnessRow) {
  StartDialog();
}

void TAdjBrightDialog::ApplyEffect(TEffectsBitmap& preview, const TBool2DArray* mask) {
  ApplyBrighten(preview, Percent(), {}, mask);
}

void TAdjBrightDialog::PreviewButtonClick() {
  RunGuarded([this] { Win()->PreviewBrighten(Percent()); });
}

}  // namespace vl
