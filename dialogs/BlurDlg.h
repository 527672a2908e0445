#pragma once
/// "Blur Picture": a radius from 0 to 20 in hundredths; the preview is blurred with the
/// radius scaled as the picture is, so that it looks like the full-size result.

#include "dialogs/TrackBarAdjDlg.h"

namespace vl {

class TDoubleSpinEdit;

class TBlurDialog : public TTrackBarAdjDialog {
  Q_OBJECT
 public:
  static constexpr double kMaxRadius = 20;

  TBlurDialog(QWidget* owner, TAdjustTarget* win, TSettingsOpener settings = {});

  double Radius() const { return Value(); }
  /// The reduced copy's width over the picture's.
  double Scale() const { return scale_; }
  TDoubleSpinEdit* BlurFactorSpin() const { return blurFactorSpin_; }

 protected:
  void PreparePreviewFromPicture(const TXBitmap& picture) override;
  void PreparePreviewFromSelection(const TPictureSelection& selection) override;
  int ValueToPosition(double value) const override;
  double PositionToValue(int position) const override { return position / 100.0; }
  double ClampValue(double value) const override;
  std::optional<double> SpinValue() const override;
  void SetSpinValue(double value) override;
  void ApplyEffect(TEffectsBitmap& preview, const TBool2DArray* mask) override;
  void OKButtonClick() override;
  void PreviewButtonClick() override;

 private:
  void SetScaleFrom(const TXBitmap& picture);

  double scale_ = 1;
  TDoubleSpinEdit* blurFactorSpin_;
};

}  // namespace vl
