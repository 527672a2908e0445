// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/SimpleHintWin.h"

#include <memory>

#include <QApplication>
#include <QFontMetrics>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace vl {
namespace {

// Checks a hint window's size around its text, its place on the desktop, the delay before it
// shows, its lifetime and its painting. Each test makes the window with new and gives it an owner
// widget, whose destruction deletes it unless its lifetime has ended first. Where the second
// constructor argument is false the window is visible at once; where it is true, it stays hidden
// until its delay passes or the test calls ShowAt itself.
TEST(SimpleHintWindow, TwoLineTextMakesATwoLineWindowSixPixelsLargerThanTheText) {
  QWidget owner;
  auto* hint = new TSimpleHintWindow(&owner, true, false, "Resize window\nto best fit",
                                     QColor(255, 255, 225), 0);
  const QFontMetrics fm(hint->font());
  // The rectangle is far larger than the text, so nothing wraps for lack of room and only the
  // newline breaks the line.
  const QRect text =
      fm.boundingRect(QRect(0, 0, 100000, 100000), Qt::TextWordWrap, "Resize window\nto best fit");
  EXPECT_EQ(hint->SizeForText(), QSize(text.width() + 6, text.height() + 6));
  EXPECT_GE(text.height(), 2 * fm.height());
  EXPECT_LT(text.width(), fm.horizontalAdvance("Resize window to best fit"));
  hint->ShowAt(QPoint(10, 10));
  EXPECT_EQ(hint->size(), hint->SizeForText());
  EXPECT_TRUE(hint->testAttribute(Qt::WA_TransparentForMouseEvents));
  EXPECT_TRUE(hint->testAttribute(Qt::WA_ShowWithoutActivating));
}

TEST(SimpleHintWindow, ShowsBelowTheCursorAndStaysOnTheDesktopNearItsCorner) {
  QWidget owner;
  auto* hint = new TSimpleHintWindow(&owner, true, false, "A hint", Qt::yellow, 0);
  const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
  hint->ShowAt(QPoint(40, 30));
  // The x of the given point is kept; only y moves down, by the margin the window reports.
  EXPECT_EQ(hint->geometry().topLeft(), QPoint(40, 30 + hint->CursorHeightMargin()));
  // Two pixels from the corner there is no room for the window, so it has to move back until its
  // last column and row are those of the desktop.
  hint->ShowAt(desktop.bottomRight() - QPoint(2, 2));
  EXPECT_EQ(hint->geometry().right(), desktop.right());
  EXPECT_EQ(hint->geometry().bottom(), desktop.bottom());
  EXPECT_TRUE(hint->isVisible());
}

TEST(SimpleHintWindow, AppearsOnlyAfterTheDelay) {
  QWidget owner;
  // The QPointer turns null if the window is deleted, so the waiting condition never follows a
  // dangling pointer.
  QPointer<TSimpleHintWindow> hint =
      new TSimpleHintWindow(&owner, true, true, "Later", Qt::yellow, 0);
  EXPECT_FALSE(hint->isVisible());
  EXPECT_TRUE(QTest::qWaitFor([&] { return hint && hint->isVisible(); }, 3000));
}

TEST(SimpleHintWindow, DestroyingTheOwnerBeforeTheDelayShowsNothing) {
  auto owner = std::make_unique<QWidget>();
  int destroyed = 0;
  QPointer<TSimpleHintWindow> hint =
      new TSimpleHintWindow(owner.get(), true, false, "Never", Qt::yellow, 0);
  hint->OnHintDestroyed = [&](TSimpleHintWindow*) { ++destroyed; };
  owner.reset();
  EXPECT_EQ(destroyed, 1);
  // The window went at once with its owner, and with it the timer of its delay.
  EXPECT_TRUE(hint.isNull());
  QApplication::processEvents();
  for (QWidget* w : QApplication::topLevelWidgets())
    EXPECT_EQ(qobject_cast<TSimpleHintWindow*>(w), nullptr);
}

TEST(SimpleHintWindow, HideAfterZeroStaysAndAPositiveLifetimeEndsIt) {
  QWidget owner;
  QPointer<TSimpleHintWindow> staying =
      new TSimpleHintWindow(&owner, false, false, "Stays", Qt::yellow, 0);
  bool gone = false;
  QPointer<TSimpleHintWindow> brief =
      new TSimpleHintWindow(&owner, false, false, "Brief", Qt::yellow, 60);
  // Timers fire only in the event loop, so a callback set here, before the wait below, cannot miss
  // the end of the window.
  brief->OnHintDestroyed = [&](TSimpleHintWindow*) { gone = true; };
  EXPECT_TRUE(brief->isVisible());
  EXPECT_TRUE(QTest::qWaitFor([&] { return brief.isNull(); }, 3000));
  EXPECT_TRUE(gone);
  ASSERT_FALSE(staying.isNull());
  EXPECT_TRUE(staying->isVisible());
  // Without a lifetime nothing counts down to its end.
  for (const QTimer* timer : staying->findChildren<QTimer*>())
    EXPECT_FALSE(timer->isActive());
}

TEST(SimpleHintWindow, PaintsTheTextOnItsColourInsideAFlatEdge) {
  QWidget owner;
  auto* hint = new TSimpleHintWindow(&owner, false, false, "W", QColor(255, 255, 0), 0);
  const QImage shown = hint->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QRgb edge = shown.pixel(0, 0);
  EXPECT_EQ(shown.pixel(shown.width() - 1, shown.height() - 1), edge);
  EXPECT_EQ(shown.pixel(1, 1), qRgb(255, 255, 0));
  bool text = false;
  // The scan starts three pixels in and leaves out the last row and column, so the edge is not
  // taken for text.
  for (int y = 3; y < shown.height() - 1; ++y)
    for (int x = 3; x < shown.width() - 1; ++x)
      text |= shown.pixel(x, y) != qRgb(255, 255, 0);
  EXPECT_TRUE(text);
}

}  // namespace
}  // namespace vl
