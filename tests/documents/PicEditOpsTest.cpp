// SPDX-License-Identifier: GPL-3.0-or-later
// The picture window's editing operations, driven as the commands drive them: what each
// records in the undo history, what it changes and notifies, and what undo gives back.
#include <algorithm>
#include <random>
#include <vector>

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <gtest/gtest.h>

#include "clipboard/VLClipbrd.h"
#include "documents/VLPicChildWn.h"
#include "editing/PictureDocument.h"
#include "editing/ToolState.h"
#include "editing/VLPicEditOps.h"
#include "imaging/PicSelection.h"
#include "imaging/XBitmap.h"
#include "tests/documents/ModalDriver.h"
#include "tests/support/PictureHelpers.h"
#include "view/PictureScrollBx.h"

namespace {

using vl::TAdjustCall;
using vl::TVLPicChildWin;
using vltest::SamePixels;
// Host installs this as the background colour, so whatever a lift, cut or clear leaves behind can
// be recognised by comparing pixels with it.
constexpr vl::TColor kGreen = vl::RGBColor(0, 200, 0);

struct TestFrame : vl::TDocumentFrame {
  QSize FreeArea() const override { return {800, 600}; }
};

// A picture window of random pixels in a document area, with the program's clipboard.
struct Host {
  // The order of these members matters: they are destroyed in reverse, so Area deletes the window
  // inside it while the frame it was given and the clipboard still exist.
  vl::TAppClipboardScope Clipboard;
  TestFrame Frame;
  QMdiArea Area;
  TVLPicChildWin* Window = nullptr;
  unsigned Flags = 0;  // every flag notified since the last Reset
  int Notifications = 0;

  // Shows and fits a real window, then lets the event loop deliver what that queued. Reset comes
  // last, so a test sees only the notifications of its own calls.
  explicit Host(int w = 24, int h = 18, unsigned seed = 1) {
    // The tool state is shared by the whole process, so it is put back to defaults here and again
    // in the destructor; otherwise one test's choices would reach the next.
    vl::ToolState() = vl::TToolState{};
    vl::ToolState().BackgroundColour = kGreen;
    Area.resize(1000, 800);
    Area.show();
    const vl::TXBitmap pixels = vltest::RandomPicture(w, h, seed);
    Window = new vl::TVLCopyPicChildWin(nullptr, &Frame, &pixels, "New Picture #1");
    // The callback holds this Host's address, so a Host must stay where it was built. Flags are
    // merged with OR and show which kinds occurred at least once; Notifications tells how often.
    Window->OnChange = [this](TVLPicChildWin*, unsigned flags) {
      Flags |= flags;
      ++Notifications;
    };
    Area.addSubWindow(Window)->show();
    Window->FitToPicture();
    QApplication::processEvents();
    Reset();
  }
  ~Host() { vl::ToolState() = vl::TToolState{}; }
  vl::TEffectsBitmap& Picture() { return Window->Bitmap(); }
  vl::TVLPicEditOps& Ops() { return Window->EditOps(); }
  vl::TPictureSelection& Selection() { return *Window->Selection(); }
  void Reset() {
    Flags = 0;
    Notifications = 0;
  }
  QSize WindowSize() const { return Window->SubWindow()->size(); }
  // An unchanged window: a fresh start for the modified flag.
  void MarkSaved() {
    // The flag is cleared before the counters, so that a notification caused by clearing it is not
    // counted as part of the test.
    Window->SetModified(false);
    Reset();
  }
};

// Picture() and the selection's Bitmap() return references to live pixels, so a test must take its
// "before" state through here or it would compare a bitmap with itself.
vl::TXBitmap Copy(const vl::TXBitmap& picture) {
  return vl::TXBitmap(picture);
}

// Right and Bottom are exclusive, and r must lie inside the picture. For {5, 4, 15, 12} the result
// is 10 x 8 and its pixel (0, 0) comes from (5, 4).
vl::TXBitmap Part(const vl::TXBitmap& picture, const vl::TRect& r) {
  vl::TXBitmap part(r.Width(), r.Height());
  for (int y = 0; y < r.Height(); ++y)
    for (int x = 0; x < r.Width(); ++x)
      part.SetPixel(x, y, picture.Pixel(r.Left + x, r.Top + y));
  return part;
}

// Right and Bottom are exclusive here too. An empty rectangle gives true, as no pixel contradicts
// it.
bool AllOf(const vl::TXBitmap& picture, const vl::TRect& r, vl::TColor colour) {
  for (int y = r.Top; y < r.Bottom; ++y)
    for (int x = r.Left; x < r.Right; ++x)
      if (picture.Pixel(x, y) != colour) return false;
  return true;
}

// ---- the history ------------------------------------------------------------------------

TEST(PicEditOps, SixChangesLeaveFiveUndoable) {
  Host host;
  // Entry 0 is the original and entry i the picture after change i, seven entries in all after the
  // loop.
  std::vector<vl::TXBitmap> states{Copy(host.Picture())};
  for (int i = 1; i <= 6; ++i) {
    host.Ops().BrightenPic(i * 5, TAdjustCall::Final);
    states.push_back(Copy(host.Picture()));
  }
  EXPECT_EQ(host.Window->UndoCount(), 5);
  // Change 6 was made on states[5], so the first undo must give that one and the fifth states[1].
  // The original in states[0] is out of reach, because the sixth record pushed out the first.
  for (int i = 5; i >= 1; --i) {
    ASSERT_TRUE(host.Window->UndoLast());
    EXPECT_TRUE(SamePixels(host.Picture(), states[static_cast<std::size_t>(i)])) << i;
  }
  // With the history empty, the call reports false and must leave the picture at states[1].
  EXPECT_FALSE(host.Window->UndoLast());
  EXPECT_EQ(host.Window->UndoCount(), 0);
  EXPECT_TRUE(SamePixels(host.Picture(), states[1]));
}

TEST(PicEditOps, SelfInverseOperationsUndoByApplyingThemAgain) {
  using Op = void (vl::TVLPicEditOps::*)();
  for (const Op op : {&vl::TVLPicEditOps::NegativePic, &vl::TVLPicEditOps::FlipPic,
                      &vl::TVLPicEditOps::MirrorPic}) {
    // A new Host for each operation gives each an unmodified window and an empty history, so index
    // 0 can only be the record just made.
    Host host;
    const vl::TXBitmap before = Copy(host.Picture());
    (host.Ops().*op)();
    EXPECT_FALSE(SamePixels(host.Picture(), before));
    EXPECT_EQ(host.Flags, unsigned(vl::pcPixels));
    EXPECT_TRUE(host.Window->Modified());
    // No pixels are kept for these.
    auto* action =
        dynamic_cast<vl::TVLPicRevUndoAction*>(host.Window->Document().UndoActions().Actions(0));
    // The cast yields null if the newest record is of another class, such as one that stores
    // pixels. The test must stop then, since the next line reads through the pointer.
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->Target, vl::TUndoTarget::Picture);
    host.Window->UndoLast();
    EXPECT_TRUE(SamePixels(host.Picture(), before));
    EXPECT_FALSE(host.Window->Modified());
  }
}

// The floating selection is saved with the picture, so changing it marks the window.
TEST(PicEditOps, SelectionEffectsChangeOnlyTheSelectionAndMarkModified) {
  Host host;
  // Lifts an 8 x 6 piece and leaves background in its place. The -1 stands for no transparent
  // colour, so the whole rectangle is taken.
  host.Ops().MakeRectSelection({2, 3, 10, 9}, -1);
  EXPECT_TRUE(host.Window->Modified()) << "making the selection marks the window";
  host.MarkSaved();
  // Taken after the lift, so the hole is part of the expected picture; an effect that reached
  // through to the picture would show here.
  const vl::TXBitmap picture = Copy(host.Picture());
  const vl::TXBitmap piece = Copy(host.Selection().Bitmap());

  host.Ops().GreyScalePic();
  host.Ops().FlipPic();
  // The exact comparison covers both effects together: neither may report picture pixels or a size
  // change.
  EXPECT_EQ(host.Flags, unsigned(vl::pcSelPixels));
  EXPECT_TRUE(host.Window->Modified());
  EXPECT_TRUE(SamePixels(host.Picture(), picture));
  EXPECT_FALSE(SamePixels(host.Selection().Bitmap(), piece));

  host.Window->UndoLast();  // the flip, on the selection again
  host.Window->UndoLast();  // the grey scale, from the selection copy
  EXPECT_TRUE(SamePixels(host.Selection().Bitmap(), piece));
  EXPECT_FALSE(host.Window->Modified()) << "back to the state of the save";
}

TEST(PicEditOps, UndoOfASelectionFlipAfterTheSelectionWasMergedChangesNothing) {
  Host host;
  host.Ops().MakeRectSelection({2, 3, 10, 9}, -1);
  // This record is aimed at the selection. The merge below adds no record of its own, so the undo
  // meets the flip with no selection left to turn back, and it must not flip the picture instead.
  host.Ops().FlipPic();
  host.Ops().DropSelection(vl::TDropAction::Merge, vl::TDropRepaint::Repaint);
  const vl::TXBitmap merged = Copy(host.Picture());
  host.Window->UndoLast();
  EXPECT_TRUE(SamePixels(host.Picture(), merged));
  EXPECT_FALSE(host.Window->HasSelection());
}

TEST(PicEditOps, UndoAfterASaveBringsBackTheModifiedStateOfItsTime) {
  Host host;
  host.Ops().NegativePic();  // modified from here on
  host.Ops().MirrorPic();
  // Clears the flag but leaves both records in place. Each record keeps the flag as it was before
  // its change: set for the mirror, clear for the negative. So undoing the mirror right after a
  // save marks the window again.
  host.MarkSaved();  // as a save leaves it
  host.Window->UndoLast();
  EXPECT_TRUE(host.Window->Modified()) << "the mirror was made on a modified picture";
  host.Window->UndoLast();
  EXPECT_FALSE(host.Window->Modified());
}

// ---- size changes ----------------------------------------------------------------------

TEST(PicEditOps, UndoOfAResizeRestoresSizeAndFit) {
  Host host(40, 30);
  const vl::TXBitmap before = Copy(host.Picture());
  // The window size fitted to 40 x 30, kept because undo has to bring back the window's fit as
  // well as the pixels.
  const QSize fitted = host.WindowSize();
  host.Ops().ResizePic(120, 90);
  EXPECT_EQ(host.Picture().Width(), 120);
  EXPECT_EQ(host.Flags, unsigned(vl::pcPixels | vl::pcViewSize | vl::pcPicSize));
  EXPECT_NE(host.WindowSize(), fitted);
  host.Window->UndoLast();
  EXPECT_TRUE(SamePixels(host.Picture(), before));
  EXPECT_EQ(host.WindowSize(), fitted);
}

TEST(PicEditOps, SizeOperationsToTheCurrentSize) {
  Host host;
  const int w = host.Picture().Width(), h = host.Picture().Height();
  // Resampling or enlarging to the size the picture already has returns without a record, a
  // notification or the modified flag.
  host.Ops().ResamplePic(w, h);
  host.Ops().EnlargePicCanvas(w, h, kGreen, vl::TEffectsBitmap::TCanvasPlacement::Centred);
  EXPECT_EQ(host.Window->UndoCount(), 0);
  EXPECT_EQ(host.Notifications, 0);
  EXPECT_FALSE(host.Window->Modified());
  // Resize always records and reports.
  host.Ops().ResizePic(w, h);
  EXPECT_EQ(host.Window->UndoCount(), 1);
  // A literal, where other tests name the flags: renumbering a flag would go unnoticed in those
  // but fails here. In bits it is 16 + 8 + 1.
  EXPECT_EQ(host.Flags, 25u);
}

TEST(PicEditOps, EnlargeLeavesTheSelectionFloatingAndUndoKeepsIt) {
  Host host;
  host.Ops().MakeRectSelection({1, 1, 5, 5}, -1);
  // Called on the selection itself and not through the operations, so it adds no record. The
  // inverted pixels now exist nowhere else, and an undo that lifted the piece afresh from the
  // picture could not pass.
  host.Window->Selection()->Negative();
  const vl::TXBitmap under = Copy(host.Picture());
  const vl::TXBitmap piece = Copy(host.Selection().Bitmap());
  host.Ops().EnlargePicCanvas(40, 30, kGreen, vl::TEffectsBitmap::TCanvasPlacement::TopLeft);
  ASSERT_TRUE(host.Window->HasSelection());
  EXPECT_EQ(host.Selection().SelRect(), (vl::TRect{1, 1, 5, 5}));
  EXPECT_EQ(host.Picture().Width(), 40);
  // With the old picture kept at the top left, columns 24 to 39 are new over the full height and
  // must hold the fill colour.
  EXPECT_TRUE(AllOf(host.Picture(), {24, 0, 40, 30}, kGreen));
  host.Window->UndoLast();
  EXPECT_TRUE(SamePixels(host.Picture(), under));
  ASSERT_TRUE(host.Window->HasSelection()) << "undo must not throw the floating pixels away";
  EXPECT_TRUE(SamePixels(host.Selection().Bitmap(), piece));
  EXPECT_EQ(host.Selection().SelRect(), (vl::TRect{1, 1, 5, 5}));
}

TEST(PicEditOps, ResizeMergesTheSelectionAndUndoGivesBackThePictureUnderIt) {
  Host host;
  const vl::TRect rect{4, 4, 12, 10};
  host.Ops().MakeRectSelection(rect, -1);
  // The move takes {4, 4, 12, 10} to {10, 6, 18, 12}, so the hole and the floating piece lie in
  // different places and can be checked apart.
  host.Window->Selection()->OffsetBy(6, 2);  // moved away from where it was lifted
  const vl::TXBitmap under = Copy(host.Picture());
  // Unlike the canvas enlargement above, resampling merges the floating piece first. Its record
  // must therefore hold the picture with the hole and the selection separately, not the merged
  // result.
  host.Ops().ResamplePic(48, 36);
  EXPECT_FALSE(host.Window->HasSelection());
  host.Window->UndoLast();
  ASSERT_TRUE(host.Window->HasSelection());
  EXPECT_EQ(host.Selection().SelRect(), (vl::TRect{10, 6, 18, 12}));
  EXPECT_TRUE(SamePixels(host.Picture(), under)) << "the hole stays background, not a copy";
  EXPECT_TRUE(AllOf(host.Picture(), rect, kGreen));
}

TEST(PicEditOps, CropOfAnOpaqueRectangleGivesExactlyItsPixels) {
  Host host;
  const vl::TRect rect{3, 2, 17, 11};
  const vl::TXBitmap before = Copy(host.Picture());
  host.Ops().CropPic();  // nothing without a selection
  EXPECT_EQ(host.Window->UndoCount(), 0);

  host.Ops().MakeRectSelection(rect, -1);
  // Making the selection has notified already; without this its flags would mix with those of the
  // crop.
  host.Reset();
  host.Ops().CropPic();
  // The expected pixels come from the copy made before the lift. The picture itself has a
  // background hole there by now, so the crop has to take its pixels from the selection.
  EXPECT_TRUE(SamePixels(host.Picture(), Part(before, rect)));
  EXPECT_FALSE(host.Window->HasSelection());
  // Again a literal, 256 + 16 + 8 + 1: the bits of the value 25 that a resize gives, and one more.
  EXPECT_EQ(host.Flags, 281u);
  host.Window->UndoLast();
  ASSERT_TRUE(host.Window->HasSelection());
  EXPECT_EQ(host.Picture().Width(), before.Width());
}

TEST(PicEditOps, CropOfATransparentSelectionTurnsItsTransparentColourIntoBackground) {
  Host host(6, 4);
  // Painting straight into the bitmap bypasses the history and the notifications; it only prepares
  // the picture.
  host.Picture().FillAll(vl::clWhite);
  host.Picture().SetPixel(2, 1, vl::clBlack);
  host.Picture().SetPixel(3, 2, vl::clBlack);
  // White is the transparent colour: only the black pixels are lifted.
  host.Ops().MakeRectSelection({0, 0, 6, 4}, vl::clWhite);
  ASSERT_TRUE(host.Selection().HasMask());
  host.Ops().CropPic();
  // The black pixels at (2, 1) and (3, 2) span columns 2 to 3 and rows 1 to 2, so the result is 2
  // x 2. They land on (0, 0) and (1, 1), and the transparent white beside them becomes background.
  EXPECT_EQ(host.Picture().Width(), 2);
  EXPECT_EQ(host.Picture().Height(), 2);
  EXPECT_EQ(host.Picture().Pixel(0, 0), vl::clBlack);
  EXPECT_EQ(host.Picture().Pixel(1, 0), kGreen);
  EXPECT_EQ(host.Picture().Pixel(1, 1), vl::clBlack);
}

TEST(PicEditOps, AFailingOperationEndsTheBracketAndBusyStateAndKeepsItsRecord) {
  Host host;
  const vl::TXBitmap before = Copy(host.Picture());
  // Each side is 1,048,576, so the picture would need 2 to the power of 40 pixels and the
  // operation has to throw.
  EXPECT_THROW(host.Ops().ResizePic(1 << 20, 1 << 20), std::exception);
  // The record is made before the resizing starts, so it remains although the operation failed.
  EXPECT_EQ(host.Window->UndoCount(), 1);
  EXPECT_TRUE(SamePixels(host.Picture(), before));
  // The busy cursor is an application-wide override; one left behind by the exception would stay
  // on screen for every later test.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  // The view draws again: a later change shows.
  host.Ops().NegativePic();
  // Grabbing paints the surface anew. If the failed operation had left drawing suspended, the
  // negative would not appear in the image.
  const QImage shot = host.Window->PictureScrollBox()->PaintSurface()->grab().toImage();
  const vl::TColor first = host.Picture().Pixel(0, 0);
  EXPECT_EQ(QColor(shot.pixel(0, 0)),
            QColor(vl::RedOf(first), vl::GreenOf(first), vl::BlueOf(first)));
}

// ---- live preview ----------------------------------------------------------------------

TEST(PicEditOps, PreviewTwiceThenOkWithTheLastAppliesOnce) {
  Host host;
  const vl::TXBitmap original = Copy(host.Picture());
  vl::TEffectsBitmap expected;
  expected.Assign(original);
  // The expected picture gets the effect once, directly on a copy of the original, without the
  // window or its history.
  expected.Brighten(35);

  host.Ops().BrightenPic(20, TAdjustCall::Preview);
  // The second preview has to start from the saved state. Working on the first one's result would
  // brighten by 20 and then by 35 more.
  host.Ops().BrightenPic(35, TAdjustCall::Preview);
  EXPECT_TRUE(host.Window->IsPreviewing());
  EXPECT_FALSE(host.Window->Modified());
  EXPECT_TRUE(SamePixels(host.Picture(), expected));
  EXPECT_EQ(host.Window->UndoCount(), 0);

  // The setting is the one already on show, so confirming must not brighten a second time. It
  // turns the preview into one record that holds the original.
  host.Ops().BrightenPic(35, TAdjustCall::Final);
  EXPECT_FALSE(host.Window->IsPreviewing());
  EXPECT_TRUE(SamePixels(host.Picture(), expected));
  EXPECT_TRUE(host.Window->Modified());
  EXPECT_EQ(host.Window->UndoCount(), 1);
  host.Window->UndoLast();
  EXPECT_TRUE(SamePixels(host.Picture(), original));
  EXPECT_FALSE(host.Window->Modified());
}

TEST(PicEditOps, OkWithAnotherSettingAppliesItToTheStateBeforeThePreview) {
  Host host;
  const vl::TXBitmap original = Copy(host.Picture());
  vl::TEffectsBitmap expected;
  expected.Assign(original);
  expected.AdjustRGB(30, -10, 5);
  host.Ops().AdjustRGBPic(20, 0, 0, TAdjustCall::Preview);
  // The preview has to be taken back before the final values go in, or red would rise by 20 + 30 =
  // 50 in place of 30.
  host.Ops().AdjustRGBPic(30, -10, 5, TAdjustCall::Final);
  EXPECT_TRUE(SamePixels(host.Picture(), expected));
  host.Window->UndoLast();
  EXPECT_TRUE(SamePixels(host.Picture(), original));
}

TEST(PicEditOps, CancelRestoresTheSavedStateAndTheModifiedFlag) {
  for (const bool withSelection : {false, true}) {
    Host host;
    if (withSelection) host.Ops().MakeRectSelection({2, 2, 10, 8}, -1);
    // Making the selection marks the window as modified, so the flag is cleared here; otherwise
    // the check after the cancel could not tell whether the flag came back.
    host.MarkSaved();
    const vl::TXBitmap picture = Copy(host.Picture());
    const vl::TXBitmap piece = withSelection ? Copy(host.Selection().Bitmap()) : vl::TXBitmap();
    host.Ops().GammaCorrectPic(1.8, TAdjustCall::Preview);
    host.Ops().BlurPic(2.0, TAdjustCall::Preview);  // another dialog: the key differs
    // Two different effects have been previewed, and a single cancel must return to the state
    // before the first of them, in the selection if there is one and in the picture otherwise.
    host.Ops().CancelPreview();
    EXPECT_FALSE(host.Window->IsPreviewing());
    EXPECT_FALSE(host.Window->Modified());
    EXPECT_EQ(host.Window->UndoCount(), 0);
    EXPECT_TRUE(SamePixels(host.Picture(), picture));
    if (withSelection) {
      EXPECT_TRUE(SamePixels(host.Selection().Bitmap(), piece));
    }
    host.Ops().CancelPreview();  // not previewing: nothing
  }
}

TEST(PicEditOps, RotatePreviewOfThePictureChangesItsSizeAndCancelFitsItBack) {
  Host host(40, 20);
  const QSize fitted = host.WindowSize();
  host.Ops().RotatePic(90, kGreen, TAdjustCall::Preview);
  EXPECT_EQ(host.Picture().Width(), 20);
  // The preview has notified its own size change; from here only what the cancel reports is
  // counted.
  host.Reset();
  host.Ops().CancelPreview();
  EXPECT_EQ(host.Picture().Width(), 40);
  EXPECT_EQ(host.Flags, 25u);
  EXPECT_EQ(host.WindowSize(), fitted);
}

TEST(PicEditOps, FinalCallsThatChangeNothingRecordButDoNotMarkModified) {
  Host host;
  const vl::TXBitmap original = Copy(host.Picture());
  // Each call gets its neutral setting: no angle, no brightness, gamma 1, no blur, no channel
  // shift. A confirmed dialog is still recorded, but with no pixel changed nothing is notified or
  // marked.
  host.Ops().RotatePic(0, kGreen, TAdjustCall::Final);
  host.Ops().BrightenPic(0, TAdjustCall::Final);
  host.Ops().GammaCorrectPic(1.0, TAdjustCall::Final);
  host.Ops().BlurPic(0.0, TAdjustCall::Final);
  host.Ops().AdjustRGBPic(0, 0, 0, TAdjustCall::Final);
  // Five is also the most the history keeps, so a sixth call added here would not raise the count.
  EXPECT_EQ(host.Window->UndoCount(), 5);
  EXPECT_EQ(host.Flags, 0u);
  EXPECT_FALSE(host.Window->Modified());
  EXPECT_TRUE(SamePixels(host.Picture(), original));
}

// ---- selections and the clipboard ------------------------------------------------------

TEST(PicEditOps, CutLeavesBackgroundAndUndoBringsTheSelectionBack) {
  Host host;
  const vl::TRect rect{5, 4, 15, 12};
  host.Ops().MakeRectSelection(rect, -1);
  const vl::TXBitmap piece = Copy(host.Selection().Bitmap());
  ASSERT_TRUE(host.Ops().CutPic());
  EXPECT_FALSE(host.Window->HasSelection());
  EXPECT_TRUE(AllOf(host.Picture(), rect, kGreen));
  EXPECT_TRUE(vl::AppClipboard().HasItems());

  // Cutting a selection is one record: a single undo floats the piece again at its old place.
  host.Window->UndoLast();
  ASSERT_TRUE(host.Window->HasSelection());
  EXPECT_EQ(host.Selection().SelRect(), rect);
  EXPECT_TRUE(SamePixels(host.Selection().Bitmap(), piece));
}

TEST(PicEditOps, CopyMergesTheSelectionAndUndoBringsItBack) {
  Host host;
  const vl::TXBitmap original = Copy(host.Picture());
  host.Ops().MakeRectSelection({5, 4, 15, 12}, -1);
  host.Window->Selection()->OffsetBy(3, 3);
  ASSERT_TRUE(host.Ops().CopyPic());
  EXPECT_FALSE(host.Window->HasSelection());
  vl::TXBitmap pasted;
  // Starts at 0 so that the -1 expected below must have been written by the paste.
  vl::TColor transparent = 0;
  vl::AppClipboard().PasteFirst(&pasted, transparent);
  // The clipboard holds the pixels as they were lifted from {5, 4, 15, 12}; moving the selection
  // by (3, 3) changes where it merges, not what is copied.
  EXPECT_TRUE(SamePixels(pasted, Part(original, {5, 4, 15, 12})));
  EXPECT_EQ(transparent, -1);

  host.Window->UndoLast();
  ASSERT_TRUE(host.Window->HasSelection());
  EXPECT_EQ(host.Selection().SelRect(), (vl::TRect{8, 7, 18, 15}));
}

TEST(PicEditOps, CutWithoutASelectionCopiesAndClearsThePicture) {
  Host host;
  const vl::TXBitmap original = Copy(host.Picture());
  ASSERT_TRUE(host.Ops().CutPic());
  EXPECT_TRUE(AllOf(host.Picture(), host.Picture().BoundsRect(), kGreen));
  vl::TXBitmap pasted;
  vl::TColor transparent = 0;
  vl::AppClipboard().PasteFirst(&pasted, transparent);
  EXPECT_TRUE(SamePixels(pasted, original));
  host.Window->UndoLast();
  EXPECT_TRUE(SamePixels(host.Picture(), original));
}

TEST(PicEditOps, PasteLandsAtTheTopLeftOfTheVisiblePartAndUndoRemovesIt) {
  Host host(2000, 1500);
  host.Window->CentreViewOn(1000, 750);
  const vl::TRect visible = host.Window->PictureScrollBox()->VisiblePicRect();
  // Both offsets must be above zero, or a paste that ignored scrolling and went to (0, 0) would
  // pass as well.
  ASSERT_GT(visible.Left, 0);
  ASSERT_GT(visible.Top, 0);
  const vl::TXBitmap piece = vltest::RandomPicture(30, 20, 7);
  vl::AppClipboard().CopyPicture(&piece);

  ASSERT_TRUE(host.Ops().PasteIntoPic());
  ASSERT_TRUE(host.Window->HasSelection());
  EXPECT_EQ(host.Selection().SelRect(),
            (vl::TRect{visible.Left, visible.Top, visible.Left + 30, visible.Top + 20}));
  EXPECT_TRUE(SamePixels(host.Selection().Bitmap(), piece));

  host.Window->UndoLast();
  EXPECT_FALSE(host.Window->HasSelection());
}

TEST(PicEditOps, PasteOverASelectionMergesItFirst) {
  Host host;
  const vl::TXBitmap original = Copy(host.Picture());
  host.Ops().MakeRectSelection({0, 0, 6, 6}, -1);
  host.Window->Selection()->OffsetBy(10, 8);
  const vl::TXBitmap piece = vltest::RandomPicture(4, 4, 9);
  ASSERT_TRUE(host.Ops().PasteBitmap(&piece, -1));
  // The first piece was moved by (10, 8), so the paste has merged it into {10, 8, 16, 14}. The
  // pasted bitmap itself still floats and is not in the picture yet.
  EXPECT_TRUE(SamePixels(Part(host.Picture(), {10, 8, 16, 14}), Part(original, {0, 0, 6, 6})));
  // A null bitmap is refused without a record, so the undo that follows takes back the real paste.
  EXPECT_FALSE(host.Ops().PasteBitmap(nullptr, -1));
  host.Window->UndoLast();
  ASSERT_TRUE(host.Window->HasSelection());
  EXPECT_EQ(host.Selection().SelRect(), (vl::TRect{10, 8, 16, 14}));
}

TEST(PicEditOps, SelectAllMergesAndSelectsTheWholePictureWithTheTransparentChoice) {
  Host host;
  // Together these settings make the foreground colour, black, the transparent one for SelectAll.
  // The explicit -1 of the next selection is not affected by them.
  vl::ToolState().TransparentSelection = true;
  vl::ToolState().TransparentIsForeground = true;
  vl::ToolState().ForegroundColour = vl::clBlack;
  host.Ops().MakeRectSelection({1, 1, 4, 4}, -1);
  host.Ops().SelectAll();
  ASSERT_TRUE(host.Window->HasSelection());
  EXPECT_EQ(host.Selection().TransparentColour(), vl::clBlack);
  EXPECT_EQ(host.Selection().SelRect(), host.Picture().BoundsRect());
  host.Window->UndoLast();
  EXPECT_EQ(host.Selection().SelRect(), (vl::TRect{1, 1, 4, 4}));
}

TEST(PicEditOps, ClearFillsWithBackgroundOrDiscardsTheSelection) {
  Host host;
  const vl::TXBitmap original = Copy(host.Picture());
  host.Ops().MakeRectSelection({2, 2, 8, 8}, -1);
  const vl::TXBitmap lifted = Copy(host.Picture());
  host.Reset();
  // With a selection floating, clearing throws the piece away and leaves the picture with its
  // hole. The second call finds no selection and fills the whole picture.
  host.Ops().ClearPic();
  EXPECT_FALSE(host.Window->HasSelection());
  EXPECT_TRUE(SamePixels(host.Picture(), lifted));
  EXPECT_EQ(host.Flags, unsigned(vl::pcPixels | vl::pcSelGone));
  host.Ops().ClearPic();
  EXPECT_TRUE(AllOf(host.Picture(), host.Picture().BoundsRect(), kGreen));
  host.Window->UndoLast();
  host.Window->UndoLast();
  EXPECT_TRUE(host.Window->HasSelection());
  // The two undos took back the fill and then the discard. The piece floats where it was lifted,
  // so merging it closes the hole exactly.
  host.Ops().DropSelection(vl::TDropAction::Merge, vl::TDropRepaint::Repaint);
  EXPECT_TRUE(SamePixels(host.Picture(), original));
}

TEST(PicEditOps, SelectionsThatCannotBeMadeShowTheErrorAndLeaveNone) {
  Host host;
  vltest::ModalDriver driver;
  // Prepares the answer in advance, because the error appears in a modal box that would otherwise
  // wait for a user.
  driver.Answer(QMessageBox::Ok);
  host.Ops().MakeRectSelection({2, 2, 8, 8}, -1);
  // Wholly outside the picture.
  host.Ops().MakeRectSelection({100, 100, 110, 110}, -1);
  EXPECT_FALSE(host.Window->HasSelection());
  EXPECT_TRUE(driver.Done());
  ASSERT_EQ(driver.Texts.size(), 1);
  EXPECT_FALSE(driver.Texts[0].isEmpty());

  host.Reset();
  // Left equals Right, so the width is 0. This returns quietly, unlike the rectangle outside the
  // picture, which shows a message.
  host.Ops().MakeRectSelection({3, 3, 3, 9}, -1);  // empty: nothing at all
  vl::TFreehandPoints line;
  line.Add({1, 1});
  line.Add({5, 1});  // no area
  host.Ops().MakeFreehandSelection(line, -1);
  EXPECT_EQ(host.Notifications, 0);
  EXPECT_FALSE(host.Window->HasSelection());
  EXPECT_TRUE(driver.Unexpected.isEmpty());
}

TEST(PicEditOps, MagicWandAndFreehandSelectionsLiftTheirRegions) {
  Host host(10, 10);
  host.Picture().FillAll(vl::clWhite);
  for (int y = 2; y < 5; ++y)
    for (int x = 2; x < 6; ++x)
      host.Picture().SetPixel(x, y, vl::clBlack);
  // The black block covers columns 2 to 5 and rows 2 to 4, so a wand click inside it must give {2,
  // 2, 6, 5} with its exclusive right and bottom.
  host.Ops().MakeMagicWandSelection({3, 3});
  ASSERT_TRUE(host.Window->HasSelection());
  EXPECT_EQ(host.Selection().SelRect(), (vl::TRect{2, 2, 6, 5}));
  EXPECT_TRUE(AllOf(host.Picture(), {2, 2, 6, 5}, kGreen));
  EXPECT_EQ(host.Flags, unsigned(vl::pcPixels | vl::pcSelCreated));

  vl::TFreehandPoints square;
  for (const vl::TPoint p : {vl::TPoint{0, 6}, {4, 6}, {4, 9}, {0, 9}, {0, 6}})
    square.Add(p);
  host.Ops().DropSelection(vl::TDropAction::Merge, vl::TDropRepaint::Repaint);
  host.Ops().MakeFreehandSelection(square, -1);
  ASSERT_TRUE(host.Window->HasSelection());
  EXPECT_TRUE(host.Selection().SelRect().Left >= 0);
}

}  // namespace

// ---- every undo gives back the state its record was made in ----------------------------

// What a user sees of a window: the picture and the floating selection.
struct TWindowState {
  vl::TXBitmap Picture;
  bool HasSelection = false;
  vl::TRect SelRect;
  vl::TXBitmap SelPixels;

  // Stores copies, so the state stays as it was while the window goes on changing. Without a
  // selection the last two fields keep their empty defaults.
  static TWindowState Of(TVLPicChildWin& window) {
    TWindowState s{Copy(window.Bitmap()), window.HasSelection(), {}, {}};
    if (s.HasSelection) {
      s.SelRect = window.Selection()->SelRect();
      s.SelPixels = Copy(window.Selection()->Bitmap());
    }
    return s;
  }
  // The selection's place and pixels count only when one floats; the first comparison of
  // HasSelection already ensures that both sides agree on that.
  bool operator==(const TWindowState& o) const {
    return SamePixels(Picture, o.Picture) && HasSelection == o.HasSelection &&
           (!HasSelection || (SelRect == o.SelRect && SamePixels(SelPixels, o.SelPixels)));
  }
};

// Plays random operations against a simple model of the history, two lists of whole window states.
// At three bytes a pixel, 700 x 520 takes 1,092,000 bytes, just over the 1,048,576 of a MiB.
TEST(PicEditOps, RandomRecordedOperationsUndoAndRedoToTheirStates) {
  // Over 1 MiB, so the history's copies are taken and restored on the worker threads.
  Host host(700, 520, 3);
  vl::TVLPicChildWin& w = *host.Window;
  vl::TVLPicEditOps& ops = w.EditOps();
  // The seed is fixed and this generator's sequence is laid down by the C++ standard, so a failing
  // run can be repeated.
  std::mt19937 rng(20261221);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  std::vector<TWindowState> expected;  // the state each record in the history was made in
  std::vector<TWindowState> redone;    // the state each undo left, newest last
  // Drops the oldest state beyond five, as the history does with its records; the model and the
  // window would otherwise disagree after the sixth change.
  auto keep = [](std::vector<TWindowState>& states, TWindowState state) {
    states.push_back(std::move(state));
    if (states.size() > 5) states.erase(states.begin());
  };
  // Runs one operation and updates the model. Whether it recorded is read from the newest action:
  // if that is the same object as before, the state taken beforehand is thrown away.
  auto recorded = [&](auto&& op) {
    const vl::TVLBaseUndoAction* newest = w.Document().UndoActions().Actions(0);
    TWindowState state = TWindowState::Of(w);
    op();
    if (w.Document().UndoActions().Actions(0) == newest) return;  // recorded nothing
    keep(expected, std::move(state));
    redone.clear();  // a new change forgets what could be redone
  };

  const vl::TXBitmap piece = vltest::RandomPicture(90, 60, 5);
  std::string trace;  // the choices made ("s": a selection floated), with their settings
  for (int step = 0; step < 300; ++step) {
    // Read anew at each step, as cropping, resampling, rotating and their undos change the size.
    const int width = w.Bitmap().Width(), height = w.Bitmap().Height();
    const int choice = pick(15);
    trace += std::to_string(choice) + (w.HasSelection() ? "s " : " ");
    switch (choice) {
      case 0:
        recorded([&] { ops.NegativePic(); });
        break;
      case 1:
        recorded([&] { ops.FlipPic(); });
        break;
      case 2:
        recorded([&] { ops.MirrorPic(); });
        break;
      case 3:
        recorded([&] { ops.BrightenPic(pick(60) - 30, TAdjustCall::Final); });
        break;
      case 4:
        recorded([&] { ops.GreyScalePic(); });
        break;
      case 5:
        recorded([&] { ops.ClearPic(); });
        break;
      case 6:
        recorded([&] { ops.SelectAll(); });
        break;
      case 7:
        // Half the pastes are opaque; the others make the colour of the piece's first pixel
        // transparent, which gives a selection with a mask to save and restore.
        recorded([&] { ops.PasteBitmap(&piece, pick(2) ? -1 : piece.Pixel(0, 0)); });
        break;
      case 8:
        recorded([&] { ops.CropPic(); });
        break;
      case 9: {
        // Moves the width by -20 to +20 but never below 8, so that 700 becomes 680 to 720 and
        // repeated steps cannot shrink the picture to nothing.
        const int newWidth = std::max(8, width + pick(41) - 20);
        trace += std::to_string(newWidth) + " ";
        recorded([&] { ops.ResamplePic(newWidth, height); });
        break;
      }
      case 10:
        recorded([&] { ops.RotatePic(pick(4) * 90, kGreen, TAdjustCall::Final); });
        break;
      case 11: {
        // A dialog's preview: cancelled (nothing recorded) or confirmed.
        const bool confirm = pick(2);
        trace += confirm ? "ok " : "cancel ";
        const double g1 = 0.5 + pick(10) / 10.0;
        const double g2 = 0.5 + pick(10) / 10.0;
        const double g3 = confirm ? 0.5 + pick(10) / 10.0 : 0;
        // The whole dialog is one operation to the model. The state is taken before the first
        // preview, which is what an undo of the confirmed setting must give back; a cancel leaves
        // no record and the state is dropped.
        recorded([&] {
          ops.GammaCorrectPic(g1, TAdjustCall::Preview);
          ops.GammaCorrectPic(g2, TAdjustCall::Preview);
          if (confirm)
            ops.GammaCorrectPic(g3, TAdjustCall::Final);
          else
            ops.CancelPreview();
        });
        break;
      }
      case 12:
        recorded([&] { ops.CopyPic(); });
        break;
      case 13:
        if (!expected.empty()) {
          // The state an undo leaves is the one a redo must return to, so it is taken before the
          // call and moved to the other list.
          TWindowState before = TWindowState::Of(w);
          ASSERT_TRUE(w.UndoLast());
          EXPECT_TRUE(TWindowState::Of(w) == expected.back()) << trace;
          expected.pop_back();
          keep(redone, std::move(before));
        }
        break;
      default:
        if (!redone.empty()) {
          TWindowState before = TWindowState::Of(w);
          ASSERT_TRUE(w.RedoLast());
          EXPECT_TRUE(TWindowState::Of(w) == redone.back()) << trace;
          redone.pop_back();
          keep(expected, std::move(before));
        } else {
          // With the model's redo list empty, the window must refuse as well.
          EXPECT_FALSE(w.RedoLast());
        }
        break;
    }
    // Comparing the counts after every step stops the test at the first operation where the model
    // and the history part, not at some later undo.
    ASSERT_EQ(w.UndoCount(), static_cast<int>(expected.size())) << "step " << step;
    ASSERT_EQ(w.RedoCount(), static_cast<int>(redone.size())) << "step " << step;
  }
  // Whatever is still recorded after the last step is undone to the end, newest first.
  while (!expected.empty()) {
    ASSERT_TRUE(w.UndoLast());
    EXPECT_TRUE(TWindowState::Of(w) == expected.back());
    expected.pop_back();
  }
}
