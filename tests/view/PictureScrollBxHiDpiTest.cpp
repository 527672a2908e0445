// SPDX-License-Identifier: GPL-3.0-or-later
// The picture view on a screen scaled by 2: view coordinates are device pixels, so 1:1 shows
// one picture pixel per screen pixel. Runs with its own main, which sets the scale before the
// application object exists.
#include <cstdlib>

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include "tests/support/TestHome.h"
#include "tests/view/ViewTestSupport.h"
#include "view/PictureScrollBx.h"

namespace vl {
namespace {

using test::Rgb;
using vltest::GradientColour;
using vltest::GradientPicture;

// Sizes given to the host are logical, sizes read from the view are device pixels: 50 x 40 at
// scale 2 is 100 x 80, exactly the picture, so no scroll bar is needed.
TEST(PictureViewScaled, OnePicturePixelPerDevicePixelAtZoom1) {
  test::ViewHost host;
  TPictureScrollBox& view = host.View();
  ASSERT_DOUBLE_EQ(view.devicePixelRatioF(), 2.0);
  host.SetClient(50, 40);
  ASSERT_EQ(view.ClientWidth(), 100);
  ASSERT_EQ(view.ClientHeight(), 80);
  const TXBitmap picture = GradientPicture(100, 80);
  view.SetBitmap(&picture);
  EXPECT_FALSE(view.HorzScrollBar().Visible());
  EXPECT_EQ(view.VisiblePicRect(), (TRect{0, 0, 100, 80}));

  const QImage shown = host.Shown();
  ASSERT_EQ(shown.size(), QSize(100, 80));
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 100; ++x)
      ASSERT_EQ(shown.pixel(x, y), Rgb(GradientColour(x, y))) << x << "," << y;
}

TEST(PictureViewScaled, PartialRepaintLandsOnTheSameDevicePixels) {
  test::ViewHost host;
  TPictureScrollBox& view = host.View();
  host.SetClient(50, 40);
  const TXBitmap picture = GradientPicture(100, 80);
  view.SetBitmap(&picture);
  // Writing to the bitmap asks for no repaint, so the screen keeps the gradient until the
  // rectangle below is painted.
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 100; ++x)
      view.Bitmap().SetPixel(x, y, clWhite);
  // The right and bottom edge 13 falls at 6.5 logical pixels. The loop from 8 to 15 also checks
  // the neighbours, so a repaint rounded out to logical pixels would show as white outside the
  // rectangle.
  view.RepaintPictureRect({11, 11, 12, 12}, 0);  // (10, 10, 13, 13), odd device edges
  const QImage shown = host.Shown();
  for (int y = 8; y < 16; ++y)
    for (int x = 8; x < 16; ++x) {
      const bool inside = x >= 10 && x < 13 && y >= 10 && y < 13;
      ASSERT_EQ(shown.pixel(x, y), inside ? qRgb(255, 255, 255) : Rgb(GradientColour(x, y)))
          << x << "," << y;
    }
}

TEST(PictureViewScaled, MousePositionsAreDevicePixels) {
  test::ViewHost host;
  TPictureScrollBox& view = host.View();
  host.SetClient(50, 40);
  const TXBitmap picture = GradientPicture(100, 80);
  view.SetBitmap(&picture);
  int seenX = -1, seenY = -1;
  view.OnMouseDown = [&](TPictureScrollBox*, Qt::MouseButton, TShiftState, int x, int y) {
    seenX = x;
    seenY = y;
  };
  // QTest takes logical positions: (10, 7) times 2 must reach the handler as (20, 14). At zoom 1
  // without scrolling that is also the picture column.
  QTest::mousePress(view.PaintSurface(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 7));
  EXPECT_EQ(seenX, 20);
  EXPECT_EQ(seenY, 14);
  EXPECT_EQ(view.Mapping().ViewToPictureX(seenX), 20);
  QTest::mouseRelease(view.PaintSurface(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 7));
}

}  // namespace
}  // namespace vl

int main(int argc, char** argv) {
  // Declared before the application object, so the environment is redirected before Qt starts and
  // the directory is removed after Qt has gone.
  const vltest::TTestHome home;
  // The last argument 0 keeps a platform the caller has already set; the scale below is forced
  // with 1 because the expected numbers hold at 2.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("QT_SCALE_FACTOR", "2", 1);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
