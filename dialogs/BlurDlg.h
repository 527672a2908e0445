#pragma once
/// "Blur Picture": a radius from 0 to 20 in hundredths; the preview is blurred with the
/// radius scaled as the picture is, so that it looks like the full-size result.

#include "dialogs/TrackBarAdjDlg.h"

namespace vl {

class TBlurDialog : public TTrackBarAdjDialog {
  Q_OBJECT
 public:
  TBlurDialog(QWidget* owner, TAdjustTarget* win);

  double Radius() const { return Value(); }
  /// The reduced copy's width over the picture's.
  double Scale() const { return scale_; }
  TDoubleSpinEdit* BlurFactorSpin() const { return HundredthsSpin(); }

 protected:
  void PreparePreviewFromPicture(const TXBitmap& picture) override;
  void PreparePreviewFromSelection(const TPictureSelection& selection) override;
  void ApplyEffect(TEffectsBitmap& preview, const TBool2DArray* mask) override;
  void PreviewButtonClick() override;

 private:
  void SetScaleFrom(const TXBitmap& picture);

  double scale_ = 1;
};

}  // namespace vl
