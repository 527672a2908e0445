// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// "Adjust RGB": a percentage from -100 to 100 for each of red, green and blue.

#include <array>

#include "dialogs/SimpleAdjDlg.h"

namespace vl {

class TXSpinEdit;
class TXTrackBar;

// Three independent percentages shown by one preview. Each channel has a spin edit and a track bar
// kept in step by the two change handlers, and the effect and the Preview button read all three
// values together.
class TAdjRGBDialog : public TSimpleAdjDialog {
  Q_OBJECT
 public:
  TAdjRGBDialog(QWidget* owner, TAdjustTarget* win, TSettingsOpener settings = {});

  int Red() const { return values_[0]; }
  int Green() const { return values_[1]; }
  int Blue() const { return values_[2]; }

  TXSpinEdit* RedFactorSpin() const { return spins_[0]; }
  TXSpinEdit* GreenFactorSpin() const { return spins_[1]; }
  TXSpinEdit* BlueFactorSpin() const { return spins_[2]; }
  TXTrackBar* RedTrackBar() const { return trackBars_[0]; }
  TXTrackBar* GreenTrackBar() const { return trackBars_[1]; }
  TXTrackBar* BlueTrackBar() const { return trackBars_[2]; }

 protected:
  void ApplyEffect(TEffectsBitmap& preview, const TBool2DArray* mask) override;
  void PreviewButtonClick() override;

 private:
  void HandleSpinChange(int channel);
  void HandleTrackBarChange(int channel);
  void HandleTrackBarMouseUp(int channel, QMouseEvent* event);

  // The percentages in the order red, green, blue. They start at 0, and HandleSpinChange is where
  // they change, after clamping to -100 to 100.
  std::array<int, 3> values_{};
  // Indexed like values_; the settings panel is the Qt parent of these controls and deletes them.
  std::array<TXSpinEdit*, 3> spins_{};
  std::array<TXTrackBar*, 3> trackBars_{};
};

}  // namespace vl
