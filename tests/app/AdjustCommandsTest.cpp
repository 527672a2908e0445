// SPDX-License-Identifier: GPL-3.0-or-later
// The five adjustment commands on a real picture window: the dialog comes up modally, OK applies
// its value with one undo record, Cancel withdraws what its Preview button showed.
#include "app/AdjustCommands.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

#include "controls/XSpinEdits.h"
#include "controls/XTrackBar.h"
#include "dialogs/AdjRGBDlg.h"
#include "dialogs/RotateDlg.h"
#include "dialogs/TrackBarAdjDlg.h"
#include "documents/VLPicChildWn.h"
#include "imaging/Adjustments.h"
#include "tests/dialogs/DialogTestUtil.h"
#include "tests/support/MemorySettings.h"
#include "tests/support/PictureHelpers.h"

namespace {

// Reports a fixed free area of 800 x 600, so the picture window can be built without a real main
// window behind it.
struct Frame : vl::TDocumentFrame {
  QSize FreeArea() const override { return {800, 600}; }
};

// Members are destroyed in reverse order, so frame must stay declared before area: the window was
// given the frame's address and goes down with area.
struct Host {
  Frame frame;
  QMdiArea area;
  vl::TVLPicChildWin* window = nullptr;
  // The sides differ on purpose of the rotate test: a quarter turn shows up as 30 x 40.
  vl::TXBitmap original = vltest::RandomPicture(40, 30, 7);

  Host() {
    area.resize(900, 700);
    area.show();
    window = new vl::TVLCopyPicChildWin(nullptr, &frame, &original, "New Picture #1");
    // Created without a parent; addSubWindow wraps it in a subwindow owned by area, so Host must
    // not delete it.
    area.addSubWindow(window)->show();
  }
};

/// Runs command; the dialog it shows is handed to drive, which must close it.
template <class Dialog>
bool RunWith(const std::function<bool()>& command, const std::function<void(Dialog&)>& drive) {
  bool driven = false;
  // Has to be in place before command() runs, because a modal dialog holds that call until it is
  // closed. A modal widget of another type is not driven, and driven stays false.
  vltest::OnNextModal next([&](QWidget* modal) {
    auto* dialog = qobject_cast<Dialog*>(modal);
    if (!dialog) return;
    driven = true;
    drive(*dialog);
  });
  const bool applied = command();
  // Without this check, a command that returned false without showing its dialog would look just
  // like a cancelled one.
  EXPECT_TRUE(driven);
  return applied;
}

TEST(AdjustCommands, OKAppliesTheBrightnessWithOneUndoRecord) {
  Host host;
  const bool applied = RunWith<vl::TTrackBarAdjDialog>(
      [&] { return vl::RunBrightnessCommand(nullptr, *host.window); },
      [](vl::TTrackBarAdjDialog& dialog) {
        dialog.MainTrackBar()->setValue(50);
        dialog.OKButton()->click();
      });
  EXPECT_TRUE(applied);
  // The filter runs on a copy, since host.original is needed unchanged for the comparison after
  // the undo.
  vl::TXBitmap expected(host.original);
  vl::ApplyBrighten(expected, 50);
  EXPECT_TRUE(vltest::SamePixels(host.window->Bitmap(), expected));
  EXPECT_EQ(host.window->UndoCount(), 1);
  EXPECT_TRUE(host.window->Modified());
  ASSERT_TRUE(host.window->UndoLast());
  EXPECT_TRUE(vltest::SamePixels(host.window->Bitmap(), host.original));
}

TEST(AdjustCommands, CancelWithdrawsThePreviewOnTheDocument) {
  Host host;
  const bool applied = RunWith<vl::TTrackBarAdjDialog>(
      [&] { return vl::RunGammaCommand(nullptr, *host.window); },
      [&](vl::TTrackBarAdjDialog& dialog) {
        dialog.MainTrackBar()->setValue(300);
        dialog.PreviewButton()->click();
        // Checked inside the callback, while the dialog is still open; once the command has
        // returned, the preview is already withdrawn.
        EXPECT_TRUE(host.window->IsPreviewing());
        EXPECT_FALSE(vltest::SamePixels(host.window->Bitmap(), host.original));
        dialog.CancelButton()->click();
      });
  EXPECT_FALSE(applied);
  EXPECT_FALSE(host.window->IsPreviewing());
  EXPECT_TRUE(vltest::SamePixels(host.window->Bitmap(), host.original));
  // A preview changes the document's pixels but must leave neither an undo record nor the modified
  // mark behind.
  EXPECT_EQ(host.window->UndoCount(), 0);
  EXPECT_FALSE(host.window->Modified());
}

TEST(AdjustCommands, RotateBlurAndRGBApplyTheirValues) {
  Host host;
  EXPECT_TRUE(RunWith<vl::TRotateDialog>(
      [&] { return vl::RunRotateCommand(nullptr, *host.window, vl::clWhite); },
      [](vl::TRotateDialog& dialog) {
        dialog.RotateCWBut()->click();
        // OK after a preview must not turn the picture twice: one quarter turn makes 40 x 30 into
        // 30 x 40, a second would bring back 40 x 30.
        dialog.PreviewButton()->click();  // previewed, then confirmed with the same angle
        dialog.OKButton()->click();
      }));
  EXPECT_EQ(host.window->Bitmap().Width(), 30);
  EXPECT_EQ(host.window->Bitmap().Height(), 40);

  EXPECT_TRUE(
      RunWith<vl::TAdjRGBDialog>([&] { return vl::RunAdjustRGBCommand(nullptr, *host.window); },
                                 [](vl::TAdjRGBDialog& dialog) {
                                   dialog.BlueTrackBar()->setValue(-20);
                                   dialog.OKButton()->click();
                                 }));
  EXPECT_TRUE(
      RunWith<vl::TTrackBarAdjDialog>([&] { return vl::RunBlurCommand(nullptr, *host.window); },
                                      [](vl::TTrackBarAdjDialog& dialog) {
                                        dialog.MainTrackBar()->setValue(250);
                                        dialog.OKButton()->click();
                                      }));
  // One record per command: the rotation counts once although it was both previewed and confirmed.
  EXPECT_EQ(host.window->UndoCount(), 3);
  // Undone newest first: blur, then RGB, then the rotation, which also restores the 40 x 30 size.
  host.window->UndoLast();
  host.window->UndoLast();
  host.window->UndoLast();
  EXPECT_TRUE(vltest::SamePixels(host.window->Bitmap(), host.original));
}

TEST(AdjustCommands, TheDialogsKeepTheirPositionInTheSettingsHandedIn) {
  Host host;
  vl::test::MemorySettings settings;
  RunWith<vl::TTrackBarAdjDialog>(
      [&] { return vl::RunGammaCommand(nullptr, *host.window, settings.Opener()); },
      [](vl::TTrackBarAdjDialog& dialog) {
        dialog.move(123, 77);
        // Cancelling still stores the position, so saving it does not depend on OK.
        dialog.CancelButton()->click();
      });
  ASSERT_TRUE(settings.HasKey("Vermilux\\Dialogs"));
  EXPECT_EQ(settings.Key("Vermilux\\Dialogs")["WinLeft"], "123");
  EXPECT_EQ(settings.Key("Vermilux\\Dialogs")["WinTop"], "77");

  QPoint shownAt;
  // A different command with the same dialog class and the same settings: the position stored by
  // the gamma run must reappear here.
  RunWith<vl::TTrackBarAdjDialog>(
      [&] { return vl::RunBlurCommand(nullptr, *host.window, settings.Opener()); },
      [&](vl::TTrackBarAdjDialog& dialog) {
        // Copied out while the dialog exists; the reference is not to be used after the callback.
        shownAt = dialog.pos();
        dialog.CancelButton()->click();
      });
  EXPECT_EQ(shownAt, QPoint(123, 77));
}

}  // namespace
