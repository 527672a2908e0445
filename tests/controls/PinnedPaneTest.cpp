// SPDX-License-Identifier: GPL-3.0-or-later
// The pinned panes and the docking panel: following the main frame, clamping, settings, the pin
// button, docking into the panel and dragging out of it, with real events offscreen.
#include "controls/VLPinnedFrm.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include "controls/XDocking.h"
#include "tests/support/PaneTestSupport.h"

namespace {

using vl::TVLBasePinnedForm;
using vl::TXDockTree;
using vl::test::FrameWithPanel;
using vl::test::MemorySettings;

constexpr char kKey[] = "Vermilux\\Viewer";

bool WaitFor(const std::function<bool()>& condition) {
  return QTest::qWaitFor(condition, 2000);
}

struct PaneFixture : ::testing::Test {
  PaneFixture() {
    TVLBasePinnedForm::SetScreenSizeSource([this] { return screen; });
    EXPECT_TRUE(WaitFor([&] { return t.Frame.pos() == QPoint(100, 50); }));
  }
  ~PaneFixture() override { TVLBasePinnedForm::SetScreenSizeSource({}); }
  std::unique_ptr<TVLBasePinnedForm> MakePane() {
    return std::make_unique<TVLBasePinnedForm>(t.Panel, kKey, &t.Frame, settings.Opener());
  }
  /// The pane's window width: its frame's sides included.
  static int WindowWidth(const TVLBasePinnedForm& pane) { return pane.frameGeometry().width(); }
  /// Moves the frame; the main frame has each shown pane follow it.
  void MoveFrameTo(int x, int y, TVLBasePinnedForm& pane) {
    t.Frame.move(x, y);
    ASSERT_TRUE(WaitFor([&] { return t.Frame.pos() == QPoint(x, y); }));
    pane.FollowMainFrame();
  }
  MemorySettings settings;
  QSize screen{1600, 1200};
  FrameWithPanel t;
};

TEST_F(PaneFixture, PinnedPaneFollowsTheFrameAtItsOffsetAndAClampKeepsTheOffset) {
  settings.Key(kKey) = {{"Pinned", "Yes"}, {"XDiff", "10"}, {"YDiff", "-30"},
                        {"Width", "200"},  {"Left", "500"}, {"Top", "200"}};
  auto pane = MakePane();
  pane->show();
  // Shown pinned: at its offset from the frame's top-right corner (100 + 800 - 10 - 200, 50 + 30).
  ASSERT_TRUE(WaitFor([&] { return pane->pos() == QPoint(690, 80); }));
  MoveFrameTo(300, 50, *pane);
  ASSERT_TRUE(WaitFor([&] { return pane->pos() == QPoint(890, 80); }));
  EXPECT_EQ(pane->XDiff(), 10);
  EXPECT_EQ(pane->YDiff(), -30);

  // Off the screen's right edge the pane stops at it, and comes back when the frame does.
  screen = QSize(1000, 1200);
  MoveFrameTo(500, 50, *pane);
  ASSERT_TRUE(WaitFor([&] { return pane->pos() == QPoint(1000 - WindowWidth(*pane), 80); }));
  EXPECT_EQ(pane->XDiff(), 10);
  MoveFrameTo(100, 50, *pane);
  EXPECT_TRUE(WaitFor([&] { return pane->pos() == QPoint(690, 80); }));
}

TEST_F(PaneFixture, UsersMoveSetsTheOffsetAndAnUnpinnedPaneStays) {
  auto pane = MakePane();
  pane->show();
  pane->move(400, 300);
  ASSERT_TRUE(WaitFor([&] { return pane->XDiff() == 100 + 800 - (400 + pane->width()); }));
  EXPECT_EQ(pane->YDiff(), 50 - 300);
  MoveFrameTo(200, 50, *pane);
  QApplication::processEvents();
  EXPECT_EQ(pane->pos(), QPoint(400, 300));
}

TEST_F(PaneFixture, PinButtonSetsPinnedAndItsHint) {
  auto pane = MakePane();
  EXPECT_FALSE(pane->Pinned());
  EXPECT_EQ(pane->PinSB()->toolTip(), "Pin Viewer to Vermilux window");
  EXPECT_EQ(pane->PinSB()->statusTip(), "Pin Viewer to Vermilux window");
  pane->show();
  QTest::mouseClick(pane->PinSB(), Qt::LeftButton);
  EXPECT_TRUE(pane->Pinned());
  EXPECT_EQ(pane->PinSB()->toolTip(), "Unpin Viewer from Vermilux window");
  EXPECT_EQ(pane->PinSB()->statusTip(), "Unpin Viewer from Vermilux window");
}

TEST_F(PaneFixture, SettingsRoundTripAndBadValuesPutThePaneOnTheScreen) {
  int xDiff = 0;
  {
    auto pane = MakePane();
    pane->SetPinned(true);
    pane->resize(240, 180);
    pane->show();
    pane->move(333, 222);
    ASSERT_TRUE(WaitFor([&] { return pane->pos() == QPoint(333, 222); }));
    xDiff = 900 - (333 + 240);
    EXPECT_EQ(pane->XDiff(), xDiff);
  }
  MemorySettings::TValues& key = settings.Key(kKey);
  EXPECT_EQ(key["Pinned"], "Yes");
  EXPECT_EQ(key["Left"], "333");
  EXPECT_EQ(key["Top"], "222");
  EXPECT_EQ(key["Width"], "240");
  EXPECT_EQ(key["Height"], "180");
  EXPECT_EQ(key["XDiff"], QString::number(xDiff));
  EXPECT_EQ(key["YDiff"], "-172");
  EXPECT_EQ(key["Docked"], "No");
  {
    auto pane = MakePane();
    EXPECT_TRUE(pane->Pinned());
    EXPECT_EQ(pane->size(), QSize(240, 180));
    EXPECT_EQ(pane->pos(), QPoint(333, 222));
    EXPECT_EQ(pane->XDiff(), xDiff);
  }

  // Too small, and far off the screen: the minimum size, on the screen.
  key = {{"Width", "50"}, {"Height", "-7"}, {"Left", "90000"}, {"Top", "90000"}};
  auto pane = MakePane();
  EXPECT_EQ(pane->size(), QSize(100, 100));
  EXPECT_EQ(pane->pos(), QPoint(1600 - 100, 1200 - 100));
}

TEST_F(PaneFixture, WithoutAPlaceThePaneOpensCentredOnTheFrame) {
  // No "Left", or a negative one.
  settings.Key(kKey) = {{"Left", "-20"}, {"Top", "300"}};
  auto pane = MakePane();
  pane->show();
  // Centred as far as the window frame's size, unknown until it is shown, allows.
  EXPECT_TRUE(WaitFor([&] {
    return (pane->geometry().center() - t.Frame.geometry().center()).manhattanLength() <= 4;
  }));
}

TEST_F(PaneFixture, DockedPaneSitsUnderItsGrabberHidesThePinAndStaysWhenTheFrameMoves) {
  auto pane = MakePane();
  pane->SetPinned(true);
  pane->show();
  pane->DockToPanel();
  ASSERT_TRUE(pane->Docked());
  EXPECT_EQ(pane->parentWidget(), t.Panel);
  EXPECT_FALSE(pane->isWindow());
  EXPECT_TRUE(pane->isVisible());
  EXPECT_FALSE(pane->PinSB()->isVisible());
  EXPECT_EQ(pane->geometry(),
            QRect(0, TXDockTree::kGrabberSize, 90, 400 - TXDockTree::kGrabberSize));
  const QPoint docked = pane->pos();
  MoveFrameTo(250, 60, *pane);
  EXPECT_EQ(pane->pos(), docked);

  // The grabber: the close glyph's frame and the raised lines.
  const QImage panel = t.Panel->grab().toImage();
  const QRect glyph = t.Panel->DockTree().CloseGlyphRect(t.Panel->DockTree().ZoneOf(pane.get()));
  EXPECT_EQ(glyph, QRect(90 - 11, 1, 10, 10));
  const QPalette& palette = t.Panel->palette();
  const QRgb light = palette.color(QPalette::Light).rgb();
  const QRgb dark = palette.color(QPalette::Dark).rgb();
  EXPECT_EQ(panel.pixel(glyph.topLeft()), light);
  EXPECT_EQ(panel.pixel(glyph.bottomRight()), dark);
  // The upper raised line from (2, 3) to (76, 5): light along its top, dark along its bottom.
  EXPECT_EQ(panel.pixel(2, 3), light);
  EXPECT_EQ(panel.pixel(40, 3), light);
  EXPECT_EQ(panel.pixel(40, 5), dark);
  EXPECT_EQ(panel.pixel(90 - 14, 4), dark);
}

TEST_F(PaneFixture, TwoDockedPanesShareThePanelAndAHiddenOneGivesUpItsRoom) {
  auto first = MakePane();
  auto second = std::make_unique<TVLBasePinnedForm>(t.Panel, "", &t.Frame, settings.Opener());
  first->show();
  second->show();
  first->DockToPanel();
  second->DockToPanel();
  EXPECT_EQ(first->geometry(), QRect(0, 12, 90, 188));
  EXPECT_EQ(second->geometry(), QRect(0, 212, 90, 188));
  first->hide();
  EXPECT_EQ(second->geometry(), QRect(0, 12, 90, 388));
}

TEST_F(PaneFixture, DraggingTheGrabberOutFloatsThePaneWhereItWasDropped) {
  auto pane = MakePane();
  pane->resize(220, 170);
  pane->show();
  pane->DockToPanel();
  ASSERT_TRUE(pane->Docked());
  const QPoint grab(20, 5);
  const QPoint drop = t.Panel->mapToGlobal(grab) + QPoint(-400, 150);
  QTest::mousePress(t.Panel, Qt::LeftButton, {}, grab);
  // A release inside the panel leaves the pane docked.
  QTest::mouseMove(t.Panel, grab + QPoint(5, 40));
  QTest::mouseRelease(t.Panel, Qt::LeftButton, {}, grab + QPoint(5, 40));
  ASSERT_TRUE(pane->Docked());

  QTest::mousePress(t.Panel, Qt::LeftButton, {}, grab);
  QTest::mouseMove(t.Panel, t.Panel->mapFromGlobal(drop));
  QTest::mouseRelease(t.Panel, Qt::LeftButton, {}, t.Panel->mapFromGlobal(drop));
  ASSERT_FALSE(pane->Docked());
  EXPECT_TRUE(pane->isWindow());
  EXPECT_TRUE(pane->isVisible());
  EXPECT_EQ(pane->size(), QSize(220, 170));
  EXPECT_TRUE(WaitFor([&] { return pane->pos() == drop - grab; }));
  EXPECT_FALSE(pane->PinSB()->isHidden());
}

// A pinned pane dragged out of the panel stays where it was dropped, and from then on follows
// the frame at the offset of that place.
TEST_F(PaneFixture, PinnedPaneDraggedOutStaysWhereDroppedAndFollowsFromThere) {
  settings.Key(kKey) = {{"Pinned", "Yes"}, {"XDiff", "10"}, {"YDiff", "-30"},
                        {"Width", "200"},  {"Left", "500"}, {"Top", "200"}};
  auto pane = MakePane();
  pane->show();
  ASSERT_TRUE(WaitFor([&] { return pane->pos() == QPoint(690, 80); }));
  pane->DockToPanel();
  ASSERT_TRUE(pane->Docked());
  MoveFrameTo(150, 60, *pane);  // while docked the offset is not the pane's to change
  const QPoint grab(20, 5);
  const QPoint drop = t.Panel->mapToGlobal(grab) + QPoint(-400, 150);
  QTest::mousePress(t.Panel, Qt::LeftButton, {}, grab);
  QTest::mouseMove(t.Panel, t.Panel->mapFromGlobal(drop));
  QTest::mouseRelease(t.Panel, Qt::LeftButton, {}, t.Panel->mapFromGlobal(drop));
  ASSERT_FALSE(pane->Docked());
  const QPoint dropped = drop - grab;
  EXPECT_TRUE(WaitFor([&] { return pane->pos() == dropped; })) << pane->pos().x();
  QApplication::processEvents();
  EXPECT_EQ(pane->pos(), dropped);
  MoveFrameTo(250, 60, *pane);
  EXPECT_TRUE(WaitFor([&] { return pane->pos() == dropped + QPoint(100, 0); }))
      << pane->pos().x() << "," << pane->pos().y();
}

TEST_F(PaneFixture, CloseGlyphClosesTheDockedPane) {
  auto pane = MakePane();
  int closed = 0;
  pane->OnPaneClosed = [&](TVLBasePinnedForm*) { ++closed; };
  pane->show();
  pane->DockToPanel();
  QTest::mouseClick(t.Panel, Qt::LeftButton, {}, QPoint(90 - 6, 6));
  EXPECT_EQ(closed, 1);
  EXPECT_TRUE(pane->isHidden());
  EXPECT_TRUE(pane->Docked());
}

TEST_F(PaneFixture, FloatingPaneMovedToRestOverThePanelDocks) {
  auto pane = MakePane();
  QPoint pointer(10, 10);
  pane->CursorPosition = [&] { return pointer; };
  pane->show();
  // A move that ends away from the panel keeps it floating.
  pointer = QPoint(180, 160);
  pane->move(150, 150);
  QTest::qWait(vl::TDockingPanelClient::kDockRestMs + 100);
  ASSERT_FALSE(pane->Docked());
  // Nor does a move with the pointer resting over the panel but not on the pane: not a drag.
  pointer = t.Panel->mapToGlobal(QPoint(40, 100));
  pane->move(160, 150);
  QTest::qWait(vl::TDockingPanelClient::kDockRestMs + 100);
  ASSERT_FALSE(pane->Docked());

  pointer = t.Panel->mapToGlobal(QPoint(40, 100));
  pane->move(pointer - QPoint(30, 8));
  EXPECT_TRUE(WaitFor([&] { return pane->Docked(); }));
  EXPECT_EQ(pane->parentWidget(), t.Panel);
  EXPECT_EQ(pane->SavedWidth(), pane->FloatingSize().width());

  // Its floating place is what the settings keep while it is docked.
  const QPoint floated = pointer - QPoint(30, 8);
  pane.reset();
  EXPECT_EQ(settings.Key(kKey)["Docked"], "Yes");
  EXPECT_EQ(settings.Key(kKey)["Left"], QString::number(floated.x()));
  auto again = MakePane();
  EXPECT_TRUE(again->Docked());
  again->FloatPane();
  EXPECT_TRUE(WaitFor([&] { return again->pos() == floated; }));
}

}  // namespace
