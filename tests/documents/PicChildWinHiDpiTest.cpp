// SPDX-License-Identifier: GPL-3.0-or-later
// The picture window on a screen scaled by 2: the view counts device pixels, the window is
// sized in logical ones, so a fitted window shows each picture pixel on one screen pixel.
#include <cstdlib>

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <gtest/gtest.h>

#include "documents/VLPicChildWn.h"
#include "tests/support/TestHome.h"
#include "view/PictureScrollBx.h"

namespace {

struct TestFrame : vl::TDocumentFrame {
  QSize FreeArea() const override { return {800, 600}; }
};

TEST(PicChildWinScaled, BestFitShowsTheZoomedPictureInDevicePixels) {
  TestFrame frame;
  QMdiArea area;
  area.resize(1000, 800);
  area.show();
  auto* window =
      new vl::TVLNewPicChildWin(nullptr, &frame, "New Picture #1", 400, 60, vl::RGBColor(1, 2, 3));
  QMdiSubWindow* sub = area.addSubWindow(window);
  sub->show();
  sub->move(0, 0);
  ASSERT_DOUBLE_EQ(window->PictureScrollBox()->DevicePixelRatio(), 2.0);
  for (int zoom : {1, 3}) {
    window->SetZoom(zoom, -1, -1);
    QApplication::processEvents();
    EXPECT_EQ(window->PictureScrollBox()->ClientWidth(), 400 * zoom) << zoom;
    EXPECT_EQ(window->PictureScrollBox()->ClientHeight(), 60 * zoom) << zoom;
    EXPECT_FALSE(window->PictureScrollBox()->HorzScrollBar().Visible());
  }
}

}  // namespace

int main(int argc, char** argv) {
  const vltest::TTestHome home;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("QT_SCALE_FACTOR", "2", 1);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
