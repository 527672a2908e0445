// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/XPanels.h"

#include <QApplication>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

// Drives a side panel that collapses to its sizing bar, using the events and calls that a user or
// owner would cause, and checks its width, flags and callbacks. The fixture fakes the cursor
// position through a callback and fires the hover timer by hand, so the hover tests need not sit
// out the delay. Such a test sets the cursor, sends the enter or leave event and then lets the
// delay pass, because the cursor counts when the check runs. Further tests cover other alignments
// and the plain panel's painting and mouse reports.
constexpr int kExpandedSize = 89;
constexpr int kDelay = 400;

/// A frame with a content area and the side bar on its right, as the main frame lays it out.
class CollapsingPanel : public ::testing::Test {
 protected:
  void SetUp() override {
    window.resize(400, 300);
    auto* layout = new QHBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    // The stretch gives the spare width to this widget, so the panel keeps its own width at the
    // right edge.
    layout->addWidget(new QWidget, 1);
    panel = new vl::TCollapsingPanel;
    layout->addWidget(panel);
    child = new QLabel(QStringLiteral("colours"), panel);
    auto* inner = new QHBoxLayout(panel);
    inner->addWidget(child);
    panel->SetExpandedSize(kExpandedSize);
    panel->SetAutoHideControls(true);
    panel->SetDelay(kDelay);
    panel->SetBevelOuter(vl::TPanelBevel::None);
    // Asked when the delay has passed, so it follows the panel wherever the layout put it.
    panel->CursorPosition = [this] {
      // The x of 1 is inside the panel near its left edge; -50 is left of it, over the content
      // area.
      return panel->mapToGlobal(cursorInside ? QPoint(1, 20) : QPoint(-50, 20));
    };
    window.show();
    bar = panel->SizingBarSize();
  }

  void CursorInside() { cursorInside = true; }
  void CursorOutside() { cursorInside = false; }
  // Sends the event only. The reported cursor position is set separately, so a test can make the
  // two disagree, as when the cursor goes onto a child.
  void Enter() {
    const QPointF global = panel->mapToGlobal(QPointF(1, 20));
    QEnterEvent event(QPointF(1, 20), QPointF(1, 20), global);
    QApplication::sendEvent(panel, &event);
  }
  void Leave() {
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(panel, &event);
  }
  /// Lets the hover delay pass at once: the pending hover check, if any, runs now, as its
  /// timer would run it after the delay.
  void WaitPastDelay() {
    QTimer* timer = panel->HoverTimer();
    // With no check pending there is nothing to run, so a test may call this whether or not its
    // last event started a timer.
    if (!timer) return;
    EXPECT_EQ(timer->interval(), kDelay);
    EXPECT_TRUE(timer->isSingleShot());
    ASSERT_TRUE(QMetaObject::invokeMethod(timer, "timeout"));
  }
  void ClickBar() { QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(bar / 2, 50)); }
  // The cursor is put outside first, so that a later hover check does not find it over the panel.
  // The events are processed so that the layout has settled before the width is compared.
  void Collapse() {
    CursorOutside();
    panel->SetExpanded(false);
    QApplication::processEvents();
    ASSERT_EQ(panel->width(), bar);
  }

  QWidget window;
  vl::TCollapsingPanel* panel = nullptr;
  QLabel* child = nullptr;
  bool cursorInside = false;
  int bar = 0;
};

TEST_F(CollapsingPanel, StartsExpandedAtItsSizeWithTheBarOnTheInnerSide) {
  EXPECT_TRUE(panel->Expanded());
  EXPECT_EQ(panel->width(), kExpandedSize);
  EXPECT_GT(bar, 0);
  EXPECT_EQ(panel->SizingBarRect(), QRect(0, 0, bar, panel->height()));
  EXPECT_GE(child->geometry().left(), bar);  // children stay beside the bar
}

TEST_F(CollapsingPanel, HoverExpandsOnlyAfterTheDelay) {
  Collapse();
  CursorInside();
  Enter();
  EXPECT_FALSE(panel->Expanded());
  EXPECT_NE(panel->HoverTimer(), nullptr);
  WaitPastDelay();
  EXPECT_TRUE(panel->Expanded());
  EXPECT_EQ(panel->width(), kExpandedSize);
  EXPECT_EQ(panel->HoverTimer(), nullptr);
}

TEST_F(CollapsingPanel, EnteringAndLeavingWithinTheDelayStaysCollapsed) {
  Collapse();
  CursorInside();
  Enter();
  // The cursor is outside by the time a check could run, so the panel must stay shut whether the
  // check was cancelled or still runs.
  CursorOutside();
  Leave();
  WaitPastDelay();
  EXPECT_FALSE(panel->Expanded());
  EXPECT_EQ(panel->width(), bar);
}

TEST_F(CollapsingPanel, LeavingOntoAChildDoesNotCollapse) {
  CursorInside();
  Enter();
  Leave();  // the cursor went onto the child control, still inside the panel
  WaitPastDelay();
  EXPECT_TRUE(panel->Expanded());
  CursorOutside();
  Leave();
  WaitPastDelay();
  EXPECT_FALSE(panel->Expanded());
  EXPECT_EQ(panel->width(), bar);
}

TEST_F(CollapsingPanel, ZeroDelayActsAtOnce) {
  panel->SetDelay(0);
  CursorOutside();
  Leave();
  EXPECT_EQ(panel->width(), bar);
  // The cursor is still reported outside here, so with no delay the enter event alone opens the
  // panel.
  Enter();
  EXPECT_EQ(panel->width(), kExpandedSize);
}

TEST_F(CollapsingPanel, AutoHiddenControlsReturnBeforeThePanelGrows) {
  Collapse();
  EXPECT_TRUE(child->isHidden());
  int widthWhenShown = -1;
  struct ShowWatcher : QObject {
    std::function<void()> onShow;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Show) onShow();
      return false;
    }
  } watcher;
  // Set before the filter is installed, since a show event reaching an empty std::function would
  // throw. The width recorded is the one at the moment the child is shown, which must still be
  // that of the bar.
  watcher.onShow = [&] { widthWhenShown = panel->width(); };
  child->installEventFilter(&watcher);
  panel->SetExpanded(true);
  EXPECT_FALSE(child->isHidden());
  EXPECT_EQ(widthWhenShown, bar);
  EXPECT_EQ(panel->width(), kExpandedSize);
}

TEST_F(CollapsingPanel, VetoedCollapseKeepsTheSizeButNotTheFlag) {
  int expandingAsked = 0;
  // Clearing the flag argument refuses the collapse. Expanded() then says false while the width
  // stays 89, so the flag and the size disagree until the next SetExpanded(true).
  panel->OnCollapsing = [](vl::TCollapsingPanel*, bool& allow) { allow = false; };
  panel->OnExpanding = [&](vl::TCollapsingPanel*, bool&) { ++expandingAsked; };
  panel->SetExpanded(false);
  EXPECT_FALSE(panel->Expanded());
  EXPECT_EQ(panel->width(), kExpandedSize);
  panel->SetExpanded(true);
  EXPECT_TRUE(panel->Expanded());
  EXPECT_EQ(expandingAsked, 0);  // already at its expanded size: only the flag changed
}

TEST_F(CollapsingPanel, BarClicksLockAndUnlock) {
  ClickBar();
  EXPECT_TRUE(panel->Locked());
  CursorOutside();
  Leave();
  WaitPastDelay();
  EXPECT_TRUE(panel->Expanded());  // locked open
  ClickBar();
  EXPECT_FALSE(panel->Locked());

  Collapse();
  ClickBar();
  EXPECT_TRUE(panel->Locked());
  CursorInside();
  Enter();
  WaitPastDelay();
  EXPECT_FALSE(panel->Expanded());  // locked closed
  // The cursor was left inside and no delay is run after this click, so the opening comes from the
  // unlocking itself.
  ClickBar();
  EXPECT_FALSE(panel->Locked());
  EXPECT_TRUE(panel->Expanded());  // opens at once on unlocking
  EXPECT_EQ(panel->width(), kExpandedSize);
}

TEST_F(CollapsingPanel, ClickOutsideTheBarDoesNotLock) {
  QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(bar + 10, 50));
  EXPECT_FALSE(panel->Locked());
}

TEST_F(CollapsingPanel, FixedIgnoresClicksAndRequests) {
  // Fixed while expanded, so both the click on the bar and the request to collapse must leave it
  // as it is.
  panel->SetFixed(true);
  ClickBar();
  EXPECT_FALSE(panel->Locked());
  panel->SetExpanded(false);
  EXPECT_TRUE(panel->Expanded());
  EXPECT_EQ(panel->width(), kExpandedSize);
}

TEST_F(CollapsingPanel, SizingBarIsDrawnWithTheOwnersSwatches) {
  QRect drawnRect;
  panel->OnDrawSizingBar = [&](vl::TCollapsingPanel*, QPainter& painter, const QRect& rect) {
    drawnRect = rect;
    // Fills the last ten rows of the bar; the samples below are taken five rows from the bottom,
    // one within the bar and one beside it.
    painter.fillRect(rect.adjusted(0, rect.height() - 10, 0, 0), Qt::red);
  };
  const QImage image = panel->grab().toImage();
  EXPECT_EQ(drawnRect, QRect(0, 0, bar, panel->height()));
  EXPECT_EQ(QColor(image.pixel(bar / 2, panel->height() - 5)), QColor(Qt::red));
  EXPECT_NE(QColor(image.pixel(bar + 5, panel->height() - 5)), QColor(Qt::red));
}

TEST(CollapsingPanelAlignment, FillingPanelNeverResizesNorPaintsABar) {
  QWidget window;
  window.resize(300, 200);
  auto* layout = new QHBoxLayout(&window);
  vl::TCollapsingPanel* panel = new vl::TCollapsingPanel;
  panel->SetAlignment(vl::TPanelAlign::Client);
  panel->SetDelay(0);
  layout->addWidget(panel);
  window.show();
  bool barDrawn = false;
  panel->OnDrawSizingBar = [&](vl::TCollapsingPanel*, QPainter&, const QRect&) { barDrawn = true; };
  // Taken after the window is shown, when the layout has given the panel its size.
  const QSize before = panel->size();
  panel->SetExpanded(false);
  QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(2, 2));
  EXPECT_EQ(panel->size(), before);
  EXPECT_FALSE(panel->Locked());
  // For a filling panel the bar rectangle is the whole panel, so the click at (2, 2) was inside it
  // and still did not lock.
  EXPECT_EQ(panel->SizingBarRect(), panel->rect());
  panel->grab();
  EXPECT_FALSE(barDrawn);
}

TEST(CollapsingPanelAlignment, BarSitsOnTheInnerSideOfEachEdge) {
  // This panel has no layout and is never shown, so its size changes come from its own calls
  // alone.
  vl::TCollapsingPanel panel;
  panel.resize(120, 100);
  const int bar = panel.SizingBarSize();
  panel.SetAlignment(vl::TPanelAlign::Top);
  // The panel is expanded, so the new size applies at once, as a height because it is aligned to
  // the top. With a bar of 10 the bar would start at y = 50.
  panel.SetExpandedSize(60);
  EXPECT_EQ(panel.height(), 60);
  EXPECT_EQ(panel.SizingBarRect(), QRect(0, 60 - bar, panel.width(), bar));
  panel.SetExpanded(false);
  EXPECT_EQ(panel.height(), bar);
  // Changing the edge while collapsed carries the collapsed size over from the height to the
  // width.
  panel.SetAlignment(vl::TPanelAlign::Left);
  EXPECT_EQ(panel.width(), bar);
  EXPECT_EQ(panel.SizingBarRect(), QRect(0, 0, bar, panel.height()));
  // The expanded size of 60 set under the top alignment is kept and now serves as the width, with
  // the bar at its right end.
  panel.SetExpanded(true);
  EXPECT_EQ(panel.SizingBarRect(), QRect(60 - bar, 0, bar, panel.height()));
}

TEST(XPanel, OwnerPaintingReplacesThePanelsOwn) {
  vl::TXPanel panel;
  panel.resize(20, 10);
  // The caption gives the panel something of its own to draw, which must not show over the owner's
  // blue at the corner or in the middle.
  panel.SetCaption(QStringLiteral("caption"));
  panel.OnPaint = [](vl::TXCustomPanel* sender, QPainter& painter) {
    painter.fillRect(sender->rect(), Qt::blue);
  };
  const QImage image = panel.grab().toImage();
  EXPECT_EQ(QColor(image.pixel(0, 0)), QColor(Qt::blue));
  EXPECT_EQ(QColor(image.pixel(10, 5)), QColor(Qt::blue));
}

TEST(XPanel, ReportsLeavingOnlyAfterEntering) {
  vl::TXPanel panel;
  QSignalSpy enters(&panel, &vl::TXCustomPanel::OnMouseEnter);
  QSignalSpy leaves(&panel, &vl::TXCustomPanel::OnMouseLeave);
  QEvent leave(QEvent::Leave);
  // No enter came before this leave, so it must go unreported; the same event sent again after an
  // enter is counted.
  QApplication::sendEvent(&panel, &leave);
  EXPECT_EQ(leaves.count(), 0);
  QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
  QApplication::sendEvent(&panel, &enter);
  EXPECT_TRUE(panel.MouseInside());
  QApplication::sendEvent(&panel, &leave);
  EXPECT_EQ(enters.count(), 1);
  EXPECT_EQ(leaves.count(), 1);
  EXPECT_FALSE(panel.MouseInside());
}

}  // namespace
