// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// The five adjustment commands of a picture window: Image > Rotate, Image > Effects > Blur
/// Picture, Colour > Adjust Brightness, Gamma Correct and Adjust RGB. Each shows its dialog
/// modally for the window; OK applies the chosen value through the window's operation (one
/// undo record), Cancel withdraws a preview the dialog's Preview button made on the document.
/// Failures are shown in the error box; the functions never throw.

#include "controls/SettingsStore.h"
#include "imaging/Types.h"

class QWidget;

namespace vl {

class TVLPicChildWin;

/// True when the value was applied. background fills the rotated picture's new corners.
/// settings: where the dialogs' shared position is kept; none keeps none.
bool RunRotateCommand(QWidget* owner, TVLPicChildWin& win, TColor background,
                      const TSettingsOpener& settings = {});
bool RunBlurCommand(QWidget* owner, TVLPicChildWin& win, const TSettingsOpener& settings = {});
bool RunBrightnessCommand(QWidget* owner, TVLPicChildWin& win,
                          const TSettingsOpener& settings = {});
bool RunGammaCommand(QWidget* owner, TVLPicChildWin& win, const TSettingsOpener& settings = {});
bool RunAdjustRGBCommand(QWidget* owner, TVLPicChildWin& win, const TSettingsOpener& settings = {});

}  // namespace vl
