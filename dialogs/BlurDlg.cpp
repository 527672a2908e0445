#include "dialogs/BlurDlg.h"

#include "imaging/Adjustments.h"
#include "imaging/PicSelection.h"

namespace vl {

TBlurDialog::TBlurDialog(QWidget* owner, TAdjustTarget* win)
    : TTrackBarAdjDialog(owner, win, kBlurRadiusRow) {
  StartDialog();
}

void TBlurDialog::SetScaleFrom(const TXBitmap& picture) {
  scale_ = picture.Width() > 0 ? static_cast<double>(reduced_.Width()) / picture.Width() : 1;
}

void TBlurDialog::PreparePreviewFromPicture(const TXBitmap& picture) {
  TTrackBarAdjDialog::PreparePreviewFromPicture(picture);
  SetScaleFrom(picture);
}

void TBlurDialog::PreparePreviewFromSelection(const TPictureSelection& selection) {
  TTrackBarAdjDialog::PreparePreviewFromSelection(selection);
  SetScaleFrom(selection.Bitmap());
}

void TBlurDialog::ApplyEffect(TEffectsBitmap& preview, const TBool2DArray* mask) {
  ApplyBlur(preview, Radius() * scale_, {}, mask);
}

void TBlurDialog::PreviewButtonClick() {
  RunGuarded([this] { Win()->PreviewBlur(Radius()); });
}

}  // namespace vl
