// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "app/AboutDlg.h"
#include "app/SplashDlg.h"

namespace {

TEST(Splash, SizeIntervalAndVersionBand) {
  // The constructor takes seconds while IntervalMs reports milliseconds, so 2 comes back as 2000.
  vl::TSplashDialog splash(2);
  EXPECT_EQ(splash.size(), QSize(231, 125));
  EXPECT_EQ(splash.IntervalMs(), 2000);

  // The version is drawn inside (118, 40)-(213, 60) and nowhere else.
  const QImage plain = QImage(":/bitmaps/SPLASHIMAGE").convertToFormat(QImage::Format_RGB32);
  const QImage& drawn = splash.SplashImage();
  ASSERT_EQ(plain.size(), drawn.size());
  // Pixels that differ from the plain bitmap are counted, so that a splash on which nothing was
  // drawn fails too.
  int changedInside = 0;
  for (int y = 0; y < plain.height(); ++y)
    for (int x = 0; x < plain.width(); ++x) {
      if (plain.pixel(x, y) == drawn.pixel(x, y)) continue;
      // The band's right and bottom edges are exclusive: x runs from 118 to 212 and y from 40 to
      // 59. The first changed pixel outside it ends the test.
      ASSERT_TRUE(x >= 118 && x < 213 && y >= 40 && y < 60) << x << "," << y;
      ++changedInside;
    }
  EXPECT_GT(changedInside, 20);
}

TEST(Splash, ClosesOnAMousePress) {
  // Sixty seconds keep the timer out of play, so only the press can have closed the dialog.
  vl::TSplashDialog splash(60);
  splash.open();
  ASSERT_TRUE(splash.isVisible());
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(10, 10), Qt::RightButton,
                    Qt::RightButton, Qt::NoModifier);
  // sendEvent delivers the press before it returns, so the next check needs no event loop.
  QApplication::sendEvent(&splash, &press);
  EXPECT_FALSE(splash.isVisible());
}

TEST(Splash, ClosesItselfWhenTheTimeIsUp) {
  vl::TSplashDialog splash(1);
  QElapsedTimer timer;
  timer.start();
  splash.open();
  // The wait runs the event loop and returns as soon as the dialog hides; 20 seconds is only the
  // limit for a slow machine.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !splash.isVisible(); }, 20000));
  // The bound is below 1000 ms because Qt's coarse timers may fire up to 5 % early, at 950 ms for
  // a one-second wait.
  EXPECT_GE(timer.elapsed(), 900);
}

// The start-up splash: the frame under it takes input and opens pictures while it shows.
TEST(Splash, ShownOnTopHoldsNothingBackAndDeletesItself) {
  QWidget frame;
  frame.show();
  QElapsedTimer timer;
  timer.start();
  // The QPointer turns null when the dialog is destroyed, which is how the wait below sees the
  // deletion and not just the hiding.
  const QPointer<vl::TSplashDialog> splash = vl::TSplashDialog::ShowOnTop(1);
  ASSERT_FALSE(splash.isNull());
  EXPECT_TRUE(splash->isVisible());
  EXPECT_FALSE(splash->isModal());
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_TRUE(splash->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_TRUE(QTest::qWaitFor([&] { return splash.isNull(); }, 20000));
  EXPECT_GE(timer.elapsed(), 900);
}

TEST(About, ShowsVersionSystemAndMemory) {
  vl::TAboutDialog about;
  EXPECT_EQ(about.windowTitle(), "About Vermilux");
  EXPECT_EQ(about.VersionLabel->text(), "Version 2.2.7");
  EXPECT_TRUE(about.OSVerLabel->text().startsWith("Linux "));
  EXPECT_TRUE(about.OSBuildLabel->text().startsWith("Build "));
  EXPECT_TRUE(about.MemLabel->text().startsWith("Total Memory: "));
  EXPECT_TRUE(about.MemLabel->text().endsWith(" KB"));
}

}  // namespace
