/*
 * Declares the gamma dialog, which keeps its factor in the base class and converts between that
 * factor and whole track bar positions of a hundredth each.
 */
#pragma once
/// "Gamma Correction": a factor from 0 to 4.99 in hundredths.

#include "dialogs/TrackBarAdjDlg.h"

namespace vl {

class TDoubleSpinEdit;

class TAdjGammaDialog : public TTrackBarAdjDialog {
  Q_OBJECT
 public:
  // The upper limit for both the controls' setup and ClampValue, so the two agree.
  static constexpr double kMaxFactor = 4.99;

  TAdjGammaDialog(QWidget* owner, TAdjustTarget* win, TSettingsOpener settings = {});

  double Factor() const { return Value(); }
  TDoubleSpinEdit* GCFactorSpin() const { return gcFactorSpin_; }

 protected:
  int ValueToPosition(double value) const override { return HundredthsPosition(value); }
  // Dividing by 100.0 keeps the fraction: position 250 gives 2.5, where an integer division would
  // give 2.
  double PositionToValue(int position) const override { return position / 100.0; }
  double ClampValue(double value) const override;
  std::optional<double> SpinValue() const override;
  void SetSpinValue(double value) override;
  void ApplyEffect(TEffectsBitmap& preview, const TBool2DArray* mask) override;
  void OKButtonClick() override;
  void PreviewButtonClick() override;

 private:
  TDoubleSpinEdit* gcFactorSpin_;
};

}  // namespace vl
