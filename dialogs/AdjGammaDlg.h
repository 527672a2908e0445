#pragma once
/// "Gamma Correction": a factor from 0 to 4.99 in hundredths.

#include "dialogs/TrackBarAdjDlg.h"

namespace vl {

class TAdjGammaDialog : public TTrackBarAdjDialog {
  Q_OBJECT
 public:
  TAdjGammaDialog(QWidget* owner, TAdjustTarget* win);

  double Factor() const { return Value(); }
  TDoubleSpinEdit* GCFactorSpin() const { return HundredthsSpin(); }

 protected:
  void ApplyEffect(TEffectsBitmap& preview, const TBool2DArray* mask) override;
  void PreviewButtonClick() override;
};

}  // namespace vl
