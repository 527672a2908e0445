// SPDX-License-Identifier: GPL-3.0-or-later
#include "editing/VLUndo.h"

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QObject>

#include <gtest/gtest.h>

#include "documents/VLPicChildWn.h"
#include "editing/PictureDocument.h"
#include "imaging/PicSelection.h"
#include "imaging/XBitmap.h"
#include "view/PictureScrollBx.h"

#include "tests/support/PictureHelpers.h"
#include "tests/support/TestNames.h"

namespace {

using vl::TVLPicChildWin;
constexpr vl::TColor kRed = vl::RGBColor(255, 0, 0);

struct TestFrame : vl::TDocumentFrame {
  QSize FreeArea() const override { return {800, 600}; }
};

// A picture window in a document area, as the main frame makes it.
struct Host {
  TestFrame Frame;
  QMdiArea Area;
  TVLPicChildWin* Window = nullptr;
  int LastCount = -1;
  unsigned Flags = 0;

  explicit Host(int w = 8, int h = 6) {
    Area.resize(1000, 800);
    Area.show();
    Window = new vl::TVLNewPicChildWin(nullptr, &Frame, "New Picture #1", w, h, kRed);
    Window->OnUndoCountChange = [this](TVLPicChildWin*, int count) { LastCount = count; };
    Window->OnChange = [this](TVLPicChildWin*, unsigned flags) { Flags |= flags; };
    QMdiSubWindow* sub = Area.addSubWindow(Window);
    sub->show();
    Window->FitToPicture();
    QApplication::processEvents();
  }
  vl::TEffectsBitmap& Picture() { return Window->Bitmap(); }
  // A general action keeping the picture, sharing tiles with the previous copy.
  vl::TVLPicGenUndoAction& StorePicture() {
    auto& action = Window->Document().NewAction<vl::TVLPicGenUndoAction>();
    action.StorePicture(Picture(), Window->Document().UndoActions().NewestPictureCopy());
    return action;
  }
};

// Every pixel different, so that flips, mirrors and negatives all show.
void PaintGradient(vl::TXBitmap& picture) {
  for (int y = 0; y < picture.Height(); ++y)
    for (int x = 0; x < picture.Width(); ++x)
      picture.SetPixel(
          x, y,
          vl::RGBColor(static_cast<std::uint8_t>(x * 20), static_cast<std::uint8_t>(y * 30), 7));
}

std::unique_ptr<vl::TPictureSelection> Piece(TVLPicChildWin* window, vl::TPoint at) {
  vl::TXBitmap piece(3, 2);
  PaintGradient(piece);
  return std::make_unique<vl::TBitmapPictureSelection>(&window->Bitmap(), &piece, at, -1);
}

TEST(VLUndo, SixChangesLeaveTheNewestFiveUndoable) {
  Host host;
  for (int i = 1; i <= 6; ++i) {
    host.StorePicture();
    host.Picture().SetPixel(0, 0, vl::RGBColor(static_cast<std::uint8_t>(i), 0, 0));
    host.Window->NotifyChange(vl::pcPixels);
    EXPECT_EQ(host.LastCount, std::min(i, 5));
  }
  EXPECT_EQ(host.Window->UndoCount(), 5);
  for (int i = 0; i < 5; ++i)
    EXPECT_TRUE(host.Window->UndoLast());
  // Back to the state after the first change, which itself can no longer be undone.
  EXPECT_EQ(host.Picture().Pixel(0, 0), vl::RGBColor(1, 0, 0));
  EXPECT_EQ(host.LastCount, 0);
  EXPECT_FALSE(host.Window->UndoLast());
  EXPECT_EQ(host.LastCount, 0);
}

TEST(VLUndo, ANewChangeForgetsTheRedoAndTheLimitComesFromTheDefault) {
  vl::TVLUndoActionFactory::SetDefaultLimit(7);
  Host host;
  vl::TVLUndoActionFactory::SetDefaultLimit(vl::TVLUndoActionFactory::kLimit);
  for (int i = 1; i <= 9; ++i) {
    host.StorePicture();
    host.Picture().SetPixel(0, 0, vl::RGBColor(static_cast<std::uint8_t>(i), 0, 0));
  }
  EXPECT_EQ(host.Window->UndoCount(), 7);
  ASSERT_TRUE(host.Window->UndoLast());
  ASSERT_TRUE(host.Window->UndoLast());
  EXPECT_EQ(host.Picture().Pixel(0, 0), vl::RGBColor(7, 0, 0));
  EXPECT_EQ(host.Window->RedoCount(), 2);
  ASSERT_TRUE(host.Window->RedoLast());
  EXPECT_EQ(host.Picture().Pixel(0, 0), vl::RGBColor(8, 0, 0));
  host.StorePicture();  // a new change
  EXPECT_EQ(host.Window->RedoCount(), 0);
  EXPECT_FALSE(host.Window->RedoLast());
  // The limit is taken when a history is made and stays within 1 to 100.
  vl::TVLUndoActionFactory::SetDefaultLimit(1000);
  EXPECT_EQ(vl::TVLUndoActionFactory::DefaultLimit(), 100);
  vl::TVLUndoActionFactory::SetDefaultLimit(0);
  EXPECT_EQ(vl::TVLUndoActionFactory::DefaultLimit(), 1);
  vl::TVLUndoActionFactory::SetDefaultLimit(vl::TVLUndoActionFactory::kLimit);
}

// Undo brings back the modified flag of the time the action was made, also across a save.
class VLUndoModified : public testing::TestWithParam<bool> {};

TEST_P(VLUndoModified, UndoOfAResizeRestoresPixelsSizeFitAndModifiedFlag) {
  const bool modifiedBefore = GetParam();
  Host host(8, 6);
  PaintGradient(host.Picture());
  const vl::TXBitmap original(host.Picture());
  const QSize fitted = host.Window->SubWindow()->size();
  host.Window->SetModified(modifiedBefore);

  host.StorePicture();
  host.Picture().SetSize(40, 30);
  host.Window->NotifyChange(vl::pcPixels | vl::pcPicSize);
  host.Window->FitToPicture();
  ASSERT_NE(host.Window->SubWindow()->size(), fitted);
  host.Window->SetModified(!modifiedBefore);  // a save after the change, or a change

  host.Flags = 0;
  ASSERT_TRUE(host.Window->UndoLast());
  EXPECT_TRUE(vltest::SamePixels(host.Picture(), original));
  EXPECT_EQ(host.Window->SubWindow()->size(), fitted);
  EXPECT_EQ(host.Window->Modified(), modifiedBefore);
  EXPECT_EQ(host.Flags, unsigned(vl::pcPixels | vl::pcPicSize | vl::pcViewSize));

  // Redo gives the change back with the flag it had, and it can be undone again.
  const vl::TXBitmap undone(host.Picture());
  ASSERT_EQ(host.Window->RedoCount(), 1);
  ASSERT_TRUE(host.Window->RedoLast());
  EXPECT_EQ(host.Picture().Width(), 40);
  EXPECT_EQ(host.Window->Modified(), !modifiedBefore);
  EXPECT_EQ(host.LastCount, 1);
  ASSERT_TRUE(host.Window->UndoLast());
  EXPECT_TRUE(vltest::SamePixels(host.Picture(), undone));
}

INSTANTIATE_TEST_SUITE_P(WasModified, VLUndoModified, testing::Bool(), [](const auto& caseInfo) {
  return caseInfo.param ? "Modified" : "Saved";
});

enum class Op { Negative, Flip, Mirror };

struct RevCase {
  const char* Name;
  Op Operation;
  vl::TUndoTarget Target;
  bool WithSelection;
  unsigned Flags;  // what the undo reports
};

class VLUndoReversible : public testing::TestWithParam<RevCase> {};

template <class Picture>
void Apply(Op op, Picture& target) {
  switch (op) {
    case Op::Negative:
      target.Negative();
      break;
    case Op::Flip:
      target.Flip();
      break;
    case Op::Mirror:
      target.Mirror();
      break;
  }
}

vl::TVLPicRevUndoAction& NewRevAction(TVLPicChildWin* window, Op op) {
  switch (op) {
    case Op::Negative:
      return window->Document().NewAction<vl::TVLPicNegUndoAction>();
    case Op::Flip:
      return window->Document().NewAction<vl::TVLPicFlipUndoAction>();
    case Op::Mirror:
      break;
  }
  return window->Document().NewAction<vl::TVLPicMirrorUndoAction>();
}

TEST_P(VLUndoReversible, UndoAppliesTheOperationAgainToItsTarget) {
  const RevCase c = GetParam();
  Host host(8, 6);
  PaintGradient(host.Picture());
  if (c.WithSelection) host.Window->Document().SetSelection(Piece(host.Window, {2, 1}));
  const vl::TXBitmap picture(host.Picture());
  const vl::TXBitmap piece =
      c.WithSelection ? vl::TXBitmap(host.Window->Selection()->Bitmap()) : vl::TXBitmap();

  NewRevAction(host.Window, c.Operation).Target = c.Target;
  const bool toPicture = c.Target != vl::TUndoTarget::Selection;
  const bool toSelection = c.Target != vl::TUndoTarget::Picture && c.WithSelection;
  if (toPicture) Apply(c.Operation, host.Picture());
  if (toSelection) Apply(c.Operation, *host.Window->Selection());

  host.Flags = 0;
  ASSERT_TRUE(host.Window->UndoLast());
  EXPECT_TRUE(vltest::SamePixels(host.Picture(), picture));
  if (c.WithSelection) {
    EXPECT_TRUE(vltest::SamePixels(host.Window->Selection()->Bitmap(), piece));
  }
  EXPECT_EQ(host.Flags, c.Flags);
  EXPECT_EQ(host.Window->UndoCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VLUndoReversible,
    testing::Values(
        RevCase{"NegativePicture", Op::Negative, vl::TUndoTarget::Picture, false, vl::pcPixels},
        RevCase{"FlipPictureWithSelection", Op::Flip, vl::TUndoTarget::Picture, true, vl::pcPixels},
        RevCase{"MirrorPicture", Op::Mirror, vl::TUndoTarget::Picture, false, vl::pcPixels},
        RevCase{"NegativeSelection", Op::Negative, vl::TUndoTarget::Selection, true,
                vl::pcSelPixels},
        RevCase{"FlipSelection", Op::Flip, vl::TUndoTarget::Selection, true, vl::pcSelPixels},
        RevCase{"MirrorSelection", Op::Mirror, vl::TUndoTarget::Selection, true, vl::pcSelPixels},
        // The selection was merged (or dropped) since: nothing changes.
        RevCase{"FlipOfAMergedSelection", Op::Flip, vl::TUndoTarget::Selection, false, 0},
        RevCase{"MirrorBoth", Op::Mirror, vl::TUndoTarget::Both, true,
                vl::pcPixels | vl::pcSelPixels}),
    [](const testing::TestParamInfo<RevCase>& caseInfo) {
      return std::string(caseInfo.param.Name);
    });

TEST(VLUndo, SelectionCopyComesBackOrTheNewSelectionGoes) {
  // No selection then, one now (an undone paste): the floating selection goes.
  {
    Host host;
    host.Window->Document().NewAction<vl::TVLPicGenUndoAction>();
    host.Window->Document().SetSelection(Piece(host.Window, {1, 1}));
    host.Flags = 0;
    ASSERT_TRUE(host.Window->UndoLast());
    EXPECT_FALSE(host.Window->HasSelection());
    EXPECT_EQ(host.Flags, unsigned(vl::pcSelGone));
  }
  // A selection then: it is made again where it was, with its pixels, whether or not one
  // floats now.
  for (const bool selectionNow : {false, true}) {
    Host host;
    host.Window->Document().SetSelection(Piece(host.Window, {2, 3}));
    const vl::TXBitmap piece(host.Window->Selection()->Bitmap());
    host.Window->Document().NewAction<vl::TVLPicGenUndoAction>().StoreSelection(
        host.Window->Selection());
    host.Window->Document().SetSelection(selectionNow ? Piece(host.Window, {0, 0}) : nullptr);
    if (selectionNow) host.Window->Selection()->Negative();
    host.Flags = 0;
    ASSERT_TRUE(host.Window->UndoLast());
    ASSERT_TRUE(host.Window->HasSelection());
    EXPECT_EQ(host.Window->Selection()->SelRect(), (vl::TRect{2, 3, 5, 5}));
    EXPECT_TRUE(vltest::SamePixels(host.Window->Selection()->Bitmap(), piece));
    // Making the selection again reports itself (with pcPixels); undo then puts the
    // modified flag back.
    EXPECT_EQ(host.Flags,
              unsigned(selectionNow ? vl::pcSelPixels : vl::pcPixels | vl::pcSelCreated));
    EXPECT_FALSE(host.Window->Modified());
  }
}

// Puts back part of the picture, then fails, as when memory runs out half way.
class FailingAction : public vl::TVLPicUndoAction {
 public:
  using TVLPicUndoAction::TVLPicUndoAction;

 protected:
  void Restore(vl::TPictureDocument& document, unsigned& flags) override {
    document.Bitmap().SetPixel(0, 0, 0);
    flags |= vl::pcPixels;
    throw std::runtime_error("Out of memory");
  }
};

TEST(VLUndo, FailedUndoKeepsTheActionAndNeverClaimsTheSavedState) {
  Host host;
  host.Window->Document().NewAction<FailingAction>();  // was-modified: false
  host.Window->SetModified(true);
  EXPECT_THROW(host.Window->UndoLast(), std::runtime_error);
  EXPECT_EQ(host.Window->UndoCount(), 1);
  EXPECT_TRUE(host.Window->Modified());
  EXPECT_EQ(host.Flags & vl::pcPixels, unsigned(vl::pcPixels));
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(host.Window->PictureScrollBox()->UpdateCount(), 0);
}

TEST(VLUndo, DeleteActionIgnoresIndexesOutsideAndClearEmpties) {
  Host host;
  vl::TVLUndoActionFactory& history = host.Window->Document().UndoActions();
  auto& oldest = host.Window->Document().NewAction<vl::TVLPicNegUndoAction>();
  auto& newest = host.Window->Document().NewAction<vl::TVLPicFlipUndoAction>();
  EXPECT_EQ(history.Actions(0), &newest);
  for (const int index : {-1, 2, 100})
    history.DeleteAction(index);
  ASSERT_EQ(history.Count(), 2);
  history.DeleteAction(0);
  ASSERT_EQ(history.Count(), 1);
  EXPECT_EQ(history.Actions(0), &oldest);
  host.Window->Document().NewAction<vl::TVLPicGenUndoAction>();
  history.Clear();
  EXPECT_EQ(history.Count(), 0);
  EXPECT_FALSE(history.UndoNewest());
}

TEST(VLUndo, ActionsRefuseAMissingOrWrongParent) {
  QObject notAWindow;
  const auto message = [](const std::function<void()>& make) -> std::string {
    try {
      make();
    } catch (const vl::EVLUndoActionError& e) {
      return e.what();
    }
    return "no error";
  };
  EXPECT_EQ(message([] { vl::TVLPicNegUndoAction action(nullptr); }), "Parent Object is invalid");
  EXPECT_EQ(message([&] { vl::TVLPicGenUndoAction action(&notAWindow); }),
            "Parent Object must be a picture document");
}

TEST(VLUndo, PenSizedChangesShareTheUnchangedTiles) {
  Host host(1024, 256);
  PaintGradient(host.Picture());
  const vl::TPictureSnapshot& first = *host.StorePicture().PictureCopy();
  host.Picture().SetPixel(5, 5, kRed);
  const vl::TPictureSnapshot& second = *host.StorePicture().PictureCopy();
  // One tile differs; the rest are held once.
  EXPECT_EQ(second.OwnBytes(), static_cast<std::size_t>(vl::TPictureSnapshot::kTileWidth) *
                                   vl::TPictureSnapshot::kTileHeight * 3);
  EXPECT_GT(first.SharedBytes(), 0u);
}

// The history's memory: the first record of a window is one full copy, every later pen-sized
// record adds only the tiles it changed, also once the oldest records have gone.
TEST(VLUndo, PenSizedRecordsAddOnlyTheirChangedTiles) {
  Host host(1024, 512);
  PaintGradient(host.Picture());
  constexpr std::size_t kTileBytes =
      std::size_t{vl::TPictureSnapshot::kTileWidth} * vl::TPictureSnapshot::kTileHeight * 3;
  for (int i = 0; i < 8; ++i) {
    host.StorePicture();
    host.Picture().SetPixel(100 * i + 3, 40 * i + 3,
                            vl::RGBColor(static_cast<std::uint8_t>(i), 1, 2));  // one tile each
  }
  std::vector<const vl::TPictureSnapshot*> copies;
  for (int i = 0; i < host.Window->UndoCount(); ++i)
    copies.push_back(
        static_cast<vl::TVLPicGenUndoAction*>(host.Window->Document().UndoActions().Actions(i))
            ->PictureCopy());
  ASSERT_EQ(copies.size(), 5u);
  const std::size_t full = host.Picture().ByteSize();
  EXPECT_EQ(vl::TPictureSnapshot::DistinctBytes(copies), full + 4 * kTileBytes);
  // Allocated: the first copy's block, which keeps the three tiles replaced since until its
  // last tile goes, and one tile for each of the seven later records; headers besides.
  EXPECT_LT(vl::TPictureSnapshot::HeldBytes(copies), full + 7 * kTileBytes + 16 * 1024);
}

// A picture large enough to be copied on the worker threads: undo after undo gives back each
// state exactly, across an action with no picture copy (a negative, undone by applying it
// again), a whole-picture change, and actions freed without undoing (the newest, one in the
// middle, the oldest beyond five).
TEST(VLUndo, LargePictureCopiesUndoExactlyInAnyMix) {
  Host host(700, 600);
  PaintGradient(host.Picture());
  std::vector<vl::TXBitmap> states;  // the picture before each action still held, oldest first
  auto paint = [&](int i) {
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 30; ++x)
        host.Picture().SetPixel(
            37 * i + x, 23 * i + y,
            vl::RGBColor(static_cast<std::uint8_t>(i * 30), 200, static_cast<std::uint8_t>(x)));
  };
  auto store = [&] {
    states.push_back(host.Picture());
    host.StorePicture();
    if (states.size() > 5) states.erase(states.begin());
  };
  for (int i = 0; i < 4; ++i) {
    store();
    paint(i);
  }
  states.push_back(host.Picture());
  host.Window->Document().NewAction<vl::TVLPicNegUndoAction>();
  host.Picture().Negative();
  if (states.size() > 5) states.erase(states.begin());
  store();
  host.Picture().Brighten(20);
  store();
  paint(9);
  paint(1);  // after the newest copy, part of it over an older change

  for (int k = 0; k < 2; ++k) {  // the negative, then a copy between two others
    host.Window->Document().UndoActions().DeleteAction(2);
    states.erase(states.end() - 3);
  }
  ASSERT_EQ(host.Window->UndoCount(), static_cast<int>(states.size()));
  while (!states.empty()) {
    ASSERT_TRUE(host.Window->UndoLast());
    EXPECT_TRUE(vltest::SamePixels(host.Picture(), states.back())) << states.size();
    states.pop_back();
    if (states.size() == 2) {  // freed without undoing
      host.Window->Document().UndoActions().DeleteAction(0);
      states.pop_back();
      paint(3);
      store();
      paint(4);
    }
  }
}

}  // namespace
