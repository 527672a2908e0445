#pragma once
/// The one-value adjustment dialogs: a spin edit and a track bar kept in step with the value.
///
///   spin edit typed -> SpinEditChange -> SetValue (clamped) -> ValueChanged(false): track bar
///   track bar moved -> MainTrackBarChange -> ValueChanged(true): spin edit -> SpinEditChange

#include <optional>

#include "dialogs/SimpleAdjDlg.h"

class QLabel;
class QMouseEvent;

namespace vl {

class TDoubleSpinEdit;
class TXTrackBar;

/// The track-bar position of a value in hundredths: trunc(value x 100), the product taken to
/// the hundredth the value was typed with (0.29 is position 29, not 28.999...).
int HundredthsPosition(double value);

class TTrackBarAdjDialog : public TSimpleAdjDialog {
  Q_OBJECT
 public:
  TTrackBarAdjDialog(QWidget* owner, TAdjustTarget* win, TSettingsOpener settings = {});

  QLabel* MainLabel() const { return mainLabel_; }
  TXTrackBar* MainTrackBar() const { return mainTrackBar_; }

  /// The value the dialog holds.
  double Value() const { return value_; }
  /// Clamps the value; a new one goes to the spin edit and the track bar.
  void SetValue(double value);

 protected:
  /// Puts the value into the spin edit (when it shows another) and, unless the change came
  /// from the track bar, moves the track bar to it.
  virtual void ValueChanged(bool fromTrackBar, double value);
  virtual void SetTrackBarPosition(double value);
  virtual int ValueToPosition(double value) const = 0;
  virtual double PositionToValue(int position) const = 0;

  // What each one-value dialog gives: its range and its spin edit.
  virtual double ClampValue(double value) const = 0;
  /// The spin edit's text as a value, or none when it is not a valid number.
  virtual std::optional<double> SpinValue() const = 0;
  virtual void SetSpinValue(double value) = 0;

  /// Adds the label, the spin edit and the track bar (range in positions) to the settings.
  void AddValueControls(const QString& label, QWidget* spinEdit, int minPosition, int maxPosition);
  /// A spin edit of reals from 0 to maxValue in hundredths, with its label and a track bar of
  /// 0 ... maxValue x 100, its changes handled by SpinEditChange.
  TDoubleSpinEdit* AddHundredthsControls(const QString& label, const QString& name,
                                         double maxValue);
  /// The spin edit's change handler: a valid text sets the value and runs the live preview.
  void SpinEditChange();
  /// Sets the start value and shows it in the preview, then turns the handlers on.
  void StartWith(double value);

 private:
  void MainTrackBarChange();
  void MainTrackBarMouseUp(QMouseEvent* event);

  double value_ = 0;
  QLabel* mainLabel_ = nullptr;
  TXTrackBar* mainTrackBar_ = nullptr;
};

}  // namespace vl
