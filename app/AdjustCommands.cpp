// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AdjustCommands.h"

#include <exception>
#include <functional>
#include <memory>

#include "dialogs/AdjRGBDlg.h"
#include "dialogs/RotateDlg.h"
#include "dialogs/TrackBarAdjDlg.h"
#include "documents/VLPicChildWn.h"
#include "editing/VLPicEditOps.h"

namespace vl {

namespace {

/// The window as the dialogs see it: its picture or selection, and its operations as previews.
class TPicWinAdjustTarget : public TAdjustTarget {
 public:
  // Keeps a reference only, so the window must outlive the target; RunAdjustDialog makes one on
  // its stack for a single dialog run.
  explicit TPicWinAdjustTarget(TVLPicChildWin& win) : win_(win) {}

  const TXBitmap& Picture() const override { return win_.Bitmap(); }
  const TPictureSelection* Selection() const override { return win_.Selection(); }
  // Runs the same operation as the final change, told apart only by TAdjustCall::Preview. The
  // background is the one the dialog passes, which can differ from the colour used on OK.
  void PreviewRotate(int angle, TColor background) override {
    win_.EditOps().RotatePic(angle, background, TAdjustCall::Preview);
  }
  void PreviewBrighten(int percent) override {
    win_.EditOps().BrightenPic(percent, TAdjustCall::Preview);
  }
  void PreviewGammaCorrect(double gamma) override {
    win_.EditOps().GammaCorrectPic(gamma, TAdjustCall::Preview);
  }
  void PreviewBlur(double radius) override { win_.EditOps().BlurPic(radius, TAdjustCall::Preview); }
  void PreviewAdjustRGB(int red, int green, int blue) override {
    win_.EditOps().AdjustRGBPic(red, green, blue, TAdjustCall::Preview);
  }

 private:
  TVLPicChildWin& win_;
};

/// Shows the dialog made by make; on OK runs apply with it, on Cancel withdraws any preview.
template <class Dialog>
bool RunAdjustDialog(QWidget* owner, TVLPicChildWin& win,
                     const std::function<std::unique_ptr<Dialog>(TAdjustTarget*)>& make,
                     const std::function<void(const Dialog&)>& apply) {
  // Declared before the dialog so that it is destroyed after it: the dialog is handed this address
  // and may use it for as long as it lives.
  TPicWinAdjustTarget target(win);
  try {
    // Made inside the try, so a failure while building the dialog ends in the same error box as a
    // failure of the operation.
    const std::unique_ptr<Dialog> dialog = make(&target);
    // Esc and closing the box count as Cancel too. CancelPreview is called whether or not Preview
    // was ever pressed, since nothing here records that.
    if (dialog->exec() != QDialog::Accepted) {
      win.EditOps().CancelPreview();
      return false;
    }
    // The dialog is closed but still alive, so apply can read its values. No CancelPreview comes
    // first: a Final call can arrive while a preview is still in place.
    apply(*dialog);
    return true;
  } catch (const std::exception& e) {
    ShowErrorBox(owner, QString::fromLocal8Bit(e.what()));
    return false;
  }
}

/// A single-value dialog on its row; on OK, apply takes the value.
bool RunSingleValueDialog(QWidget* owner, TVLPicChildWin& win, const TSingleValueRow& row,
                          const TSettingsOpener& settings,
                          const std::function<void(const TTrackBarAdjDialog&)>& apply) {
  // The dialog type is spelled out because it cannot be deduced from lambdas passed as
  // std::function. Capturing by reference is enough, as both lambdas run before this call returns.
  return RunAdjustDialog<TTrackBarAdjDialog>(
      owner, win,
      [&](TAdjustTarget* target) {
        return std::make_unique<TTrackBarAdjDialog>(owner, target, row, settings);
      },
      apply);
}

}  // namespace

// Uses background twice: the dialog receives it at construction, and the final rotation takes it
// from here instead of asking the dialog.
bool RunRotateCommand(QWidget* owner, TVLPicChildWin& win, TColor background,
                      const TSettingsOpener& settings) {
  return RunAdjustDialog<TRotateDialog>(
      owner, win,
      [&](TAdjustTarget* target) {
        return std::make_unique<TRotateDialog>(owner, background, target, settings);
      },
      // The caller's colour fills the corners: the dialog's own is only its preview's marker.
      [&](const TRotateDialog& d) {
        win.EditOps().RotatePic(d.Angle(), background, TAdjustCall::Final);
      });
}

bool RunBlurCommand(QWidget* owner, TVLPicChildWin& win, const TSettingsOpener& settings) {
  // The radius is passed on as the fractional Value, as gamma is below; brightness takes
  // WholeValue instead.
  return RunSingleValueDialog(
      owner, win, kBlurRadiusRow, settings,
      [&](const TTrackBarAdjDialog& d) { win.EditOps().BlurPic(d.Value(), TAdjustCall::Final); });
}

bool RunBrightnessCommand(QWidget* owner, TVLPicChildWin& win, const TSettingsOpener& settings) {
  return RunSingleValueDialog(owner, win, kBrightnessRow, settings,
                              [&](const TTrackBarAdjDialog& d) {
                                // BrightenPic works in whole percent, hence the integer reading of
                                // the track bar.
                                win.EditOps().BrightenPic(d.WholeValue(), TAdjustCall::Final);
                              });
}

bool RunGammaCommand(QWidget* owner, TVLPicChildWin& win, const TSettingsOpener& settings) {
  return RunSingleValueDialog(owner, win, kGammaRow, settings, [&](const TTrackBarAdjDialog& d) {
    win.EditOps().GammaCorrectPic(d.Value(), TAdjustCall::Final);
  });
}

bool RunAdjustRGBCommand(QWidget* owner, TVLPicChildWin& win, const TSettingsOpener& settings) {
  return RunAdjustDialog<TAdjRGBDialog>(
      owner, win,
      [&](TAdjustTarget* target) {
        return std::make_unique<TAdjRGBDialog>(owner, target, settings);
      },
      [&](const TAdjRGBDialog& d) {
        // The three channels go into one call, so they change together as a single operation and
        // not as three in a row.
        win.EditOps().AdjustRGBPic(d.Red(), d.Green(), d.Blue(), TAdjustCall::Final);
      });
}

}  // namespace vl
