#pragma once
/// "Adjust Brightness": a percentage from -100 to 100.

#include "dialogs/TrackBarAdjDlg.h"

namespace vl {

class TAdjBrightDialog : public TTrackBarAdjDialog {
  Q_OBJECT
 public:
  TAdjBrightDialog(QWidget* owner, TAdjustTarget* win);

  double Factor() const { return Value(); }
  /// trunc(Factor): the percentage for Brighten.
  int Percent() const { return static_cast<int>(Factor()); }
  TXSpinEdit* BFactorSpin() const { return WholeSpin(); }

 protected:
  void ApplyEffect(TEffectsBitmap& preview, const TBool2DArray* mask) override;
  void PreviewButtonClick() override;
};

}  // namespace vl
