/*
 * Declares the brightness dialog, whose value lives in the track bar base class and is reached
 * through Value(). Factor and Percent read that one value, and the protected overrides supply what
 * is particular to brightness: range, conversions, effect and messages.
 */
#pragma once
/// "Adjust Brightness": a percentage from -100 to 100.

#include "dialogs/TrackBarAdjDlg.h"

namespace vl {

class TXSpinEdit;

class TAdjBrightDialog : public TTrackBarAdjDialog {
  Q_OBJECT
 public:
  TAdjBrightDialog(QWidget* owner, TAdjustTarget* win, TSettingsOpener settings = {});

  double Factor() const { return Value(); }
  /// trunc(Factor): the percentage for Brighten.
  int Percent() const { return static_cast<int>(Factor()); }
  TXSpinEdit* BFactorSpin() const { return bFactorSpin_; }

 protected:
  int ValueToPosition(double value) const override;
  double PositionToValue(int position) const override;
  double ClampValue(double value) const override;
  std::optional<double> SpinValue() const override;
  void SetSpinValue(double value) override;
  void ApplyEffect(TEffectsBitmap& preview, const TBool2DArray* mask) override;
  void OKButtonClick() override;
  void PreviewButtonClick() override;

 private:
  // Created in the constructor with the settings panel as its Qt parent, which deletes it.
  TXSpinEdit* bFactorSpin_;
};

}  // namespace vl
