#include "app/AdjustCommands.h"

#include <exception>
#include <functional>
#include <memory>

#include "app/XMLRegFile.h"
#include "dialogs/AdjRGBDlg.h"
#include "dialogs/RotateDlg.h"
#include "dialogs/TrackBarAdjDlg.h"
#include "documents/VLPicChildWn.h"
#include "documents/VLPicEditOps.h"

namespace vl {

namespace {

/// The window as the dialogs see it: its picture or selection, and its operations as previews.
class TPicWinAdjustTarget : public TAdjustTarget {
 public:
  explicit TPicWinAdjustTarget(TVLPicChildWin& win) : win_(win) {}

  const TXBitmap& Picture() const override { return win_.Bitmap(); }
  const TPictureSelection* Selection() const override { return win_.Selection(); }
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

/// The settings file seen through the dialogs' narrow store.
class TXMLDialogSettings : public TDialogSettingsStore {
 public:
  TXMLDialogSettings() : file_(SettingsFilePath()) {}
  bool OpenKey(const QString& path, bool mayCreate) override {
    return file_.OpenKey(path, mayCreate ? TOpenKeyMode::MayCreate : TOpenKeyMode::Existing);
  }
  bool ValueExists(const QString& name) const override { return file_.ValueExists(name); }
  int ReadInteger(const QString& name) const override { return file_.ReadInteger(name); }
  void WriteInteger(const QString& name, int value) override { file_.WriteInteger(name, value); }

 private:
  TXMLRegistryFile file_;
};

/// Shows the dialog made by make; on OK runs apply with it, on Cancel withdraws any preview.
template <class Dialog>
bool RunAdjustDialog(QWidget* owner, TVLPicChildWin& win,
                     const std::function<std::unique_ptr<Dialog>(TAdjustTarget*)>& make,
                     const std::function<void(const Dialog&)>& apply) {
  TPicWinAdjustTarget target(win);
  try {
    const std::unique_ptr<Dialog> dialog = make(&target);
    if (dialog->exec() != QDialog::Accepted) {
      win.EditOps().CancelPreview();
      return false;
    }
    apply(*dialog);
    return true;
  } catch (const std::exception& e) {
    ShowErrorBox(owner, QString::fromLocal8Bit(e.what()));
    return false;
  }
}

/// A single-value dialog on its row; on OK, apply takes the value.
bool RunSingleValueDialog(QWidget* owner, TVLPicChildWin& win, const TSingleValueRow& row,
                          const std::function<void(const TTrackBarAdjDialog&)>& apply) {
  return RunAdjustDialog<TTrackBarAdjDialog>(
      owner, win,
      [&](TAdjustTarget* target) {
        return std::make_unique<TTrackBarAdjDialog>(owner, target, row);
      },
      apply);
}

}  // namespace

bool RunRotateCommand(QWidget* owner, TVLPicChildWin& win, TColor background) {
  return RunAdjustDialog<TRotateDialog>(
      owner, win,
      [&](TAdjustTarget* target) {
        return std::make_unique<TRotateDialog>(owner, background, target);
      },
      // The caller's colour fills the corners: the dialog's own is only its preview's marker.
      [&](const TRotateDialog& d) {
        win.EditOps().RotatePic(d.Angle(), background, TAdjustCall::Final);
      });
}

bool RunBlurCommand(QWidget* owner, TVLPicChildWin& win) {
  return RunSingleValueDialog(owner, win, kBlurRadiusRow, [&](const TTrackBarAdjDialog& d) {
    win.EditOps().BlurPic(d.Value(), TAdjustCall::Final);
  });
}

bool RunBrightnessCommand(QWidget* owner, TVLPicChildWin& win) {
  return RunSingleValueDialog(owner, win, kBrightnessRow, [&](const TTrackBarAdjDialog& d) {
    win.EditOps().BrightenPic(d.WholeValue(), TAdjustCall::Final);
  });
}

bool RunGammaCommand(QWidget* owner, TVLPicChildWin& win) {
  return RunSingleValueDialog(owner, win, kGammaRow, [&](const TTrackBarAdjDialog& d) {
    win.EditOps().GammaCorrectPic(d.Value(), TAdjustCall::Final);
  });
}

bool RunAdjustRGBCommand(QWidget* owner, TVLPicChildWin& win) {
  return RunAdjustDialog<TAdjRGBDialog>(
      owner, win,
      [&](TAdjustTarget* target) { return std::make_unique<TAdjRGBDialog>(owner, target); },
      [&](const TAdjRGBDialog& d) {
        win.EditOps().AdjustRGBPic(d.Red(), d.Green(), d.Blue(), TAdjustCall::Final);
      });
}

void InstallAdjustDialogSettings() {
  TBaseAdjDialog::SetSettingsOpener([] { return std::make_unique<TXMLDialogSettings>(); });
}

}  // namespace vl
