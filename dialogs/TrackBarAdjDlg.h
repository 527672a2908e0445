// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// The single-value adjustment dialogs ("Adjust Brightness", "Gamma Correction", "Blur
/// Picture"): a spin edit and a track bar kept in step with the value, each dialog one row of
/// texts, kind, range and effect.
///
///   spin edit typed -> SpinEditChange -> SetValue (clamped) -> ValueChanged(false): track bar
///   track bar moved -> MainTrackBarChange -> ValueChanged(true): spin edit -> SpinEditChange

#include <optional>

#include "dialogs/SimpleAdjDlg.h"

class QLabel;
class QMouseEvent;

namespace vl {

class TDoubleSpinEdit;
class TXSpinEdit;
class TXTrackBar;

/// The track-bar position of a value in hundredths: trunc(value x 100), the product taken to
/// the hundredth the value was typed with (0.29 is position 29, not 28.999...).
int HundredthsPosition(double value);

/// What sets one single-value dialog apart from the others.
struct TSingleValueRow {
  const char* Title;
  const char* Label;  ///< above the spin edit
  const char* SpinName;
  const char* SpinToolTip;  ///< none when empty
  /// Reals in hundredths, each hundredth a track-bar position; else whole numbers, each a
  /// position.
  bool Hundredths;
  double MinValue, MaxValue, StartValue;
  const char* InvalidMessage;  ///< at OK, when the spin edit holds no number
  /// The effect on the reduced copy; scale is the copy's width over the picture's.
  void (*ApplyToPreview)(TEffectsBitmap& preview, double value, double scale,
                         const TBool2DArray* mask);
  /// The Preview button's request to the document.
  void (*PreviewOnDocument)(TAdjustTarget& target, double value);
};

/// A percentage from -100 to 100, truncated to a whole one for the effect.
extern const TSingleValueRow kBrightnessRow;
/// A factor from 0 to 4.99 in hundredths.
extern const TSingleValueRow kGammaRow;
/// A radius from 0 to 20 in hundredths; the preview is blurred with the radius scaled as the
/// reduced copy is, so that it looks like the full-size result.
extern const TSingleValueRow kBlurRadiusRow;

class TTrackBarAdjDialog final : public TSimpleAdjDialog {
  Q_OBJECT
 public:
  /// Shows the row's start value in the preview; throws as TBaseAdjDialog does.
  TTrackBarAdjDialog(QWidget* owner, TAdjustTarget* win, const TSingleValueRow& row,
                     TSettingsOpener settings = {});

  QLabel* MainLabel() const { return mainLabel_; }
  TXTrackBar* MainTrackBar() const { return mainTrackBar_; }
  /// The spin edit of a whole-number row; none for one in hundredths.
  TXSpinEdit* WholeSpin() const { return wholeSpin_; }
  /// The spin edit of a row in hundredths; none for a whole-number one.
  TDoubleSpinEdit* HundredthsSpin() const { return hundredthsSpin_; }

  /// The value the dialog holds.
  double Value() const { return value_; }
  /// trunc(Value), for the effects that take whole numbers.
  int WholeValue() const { return static_cast<int>(value_); }
  /// The reduced copy's width over the picture's.
  double Scale() const { return scale_; }
  /// Clamps the value to the row's range; a new one goes to the spin edit and the track bar.
  void SetValue(double value);

 protected:
  void PreparePreviewFromPicture(const TXBitmap& picture) override;
  void PreparePreviewFromSelection(const TPictureSelection& selection) override;
  void ApplyEffect(TEffectsBitmap& preview, const TBool2DArray* mask) override;
  void PreviewButtonClick() override;
  void OKButtonClick() override;

 private:
  void SetScaleFrom(const TXBitmap& picture);
  void AddWholeSpin();
  void AddHundredthsSpin();
  /// Adds the label, the spin edit and the track bar to the settings.
  void AddValueControls(QWidget* spinEdit);
  int ValueToPosition(double value) const;
  double PositionToValue(int position) const;
  /// The spin edit's text as a value, or none when it is not a valid number.
  std::optional<double> SpinValue() const;
  void SetSpinValue(double value);
  /// Puts the value into the spin edit (when it shows another) and, unless the change came
  /// from the track bar, moves the track bar to it.
  void ValueChanged(bool fromTrackBar, double value);
  void SetTrackBarPosition(double value);
  /// The spin edit's change handler: a valid text sets the value and runs the live preview.
  void SpinEditChange();
  void MainTrackBarChange();
  void MainTrackBarMouseUp(QMouseEvent* event);

  const TSingleValueRow& row_;
  double value_ = 0;
  double scale_ = 1;
  QLabel* mainLabel_ = nullptr;
  TXTrackBar* mainTrackBar_ = nullptr;
  TXSpinEdit* wholeSpin_ = nullptr;
  TDoubleSpinEdit* hundredthsSpin_ = nullptr;
};

}  // namespace vl
