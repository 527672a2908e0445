// SPDX-License-Identifier: GPL-3.0-or-later
// The status bar's first panel for the browser's focused picture: name, date taken and camera
// within the panel's width.
#include "browser/BrowserStatusText.h"

#include <QFontMetrics>
#include <QGuiApplication>

#include <gtest/gtest.h>

namespace {

class PictureStatusTextTest : public ::testing::Test {
 protected:
  QFontMetrics metrics_{QGuiApplication::font()};
  vl::TPictureStatus status_{"/photos/2024/holiday/IMG_0001.jpg", true, "5/6/24 7:08:09",
                             "Canon EOS R5"};
  int Width(const QString& text) const { return metrics_.horizontalAdvance(text); }
};

TEST_F(PictureStatusTextTest, EverythingWhenItFits) {
  const QString text = vl::PictureStatusText(status_, metrics_, 2000);
  EXPECT_EQ(text, "/photos/2024/holiday/IMG_0001.jpg    Taken 5/6/24 7:08:09, Canon EOS R5");
}

// Narrower and narrower: the directories give way first, then the camera, then the date; the
// text never runs past the width.
TEST_F(PictureStatusTextTest, GivesWayPartByPartAndNeverRunsOver) {
  const QString full = vl::PictureStatusText(status_, metrics_, 2000);
  bool sawCameraDropped = false, sawDateDropped = false;
  for (int width = Width(full); width > 10; width -= 3) {
    const QString text = vl::PictureStatusText(status_, metrics_, width);
    EXPECT_LE(Width(text), width) << text.toStdString();
    if (!text.contains("Canon")) sawCameraDropped = true;
    if (!text.contains("Taken")) {
      sawDateDropped = true;
      EXPECT_TRUE(sawCameraDropped) << width;
    }
    if (text.contains("Canon")) {
      EXPECT_FALSE(sawCameraDropped) << width;
    }
  }
  EXPECT_TRUE(sawDateDropped);
  // The name alone, once nothing else fits beside it.
  EXPECT_EQ(vl::PictureStatusText(status_, metrics_, Width(".../IMG_0001.jpg") + 1),
            ".../IMG_0001.jpg");
}

TEST_F(PictureStatusTextTest, NameAloneWithoutTags) {
  const vl::TPictureStatus plain{"IMG_0001.jpg", false, "", ""};
  EXPECT_EQ(vl::PictureStatusText(plain, metrics_, 2000), "IMG_0001.jpg");
  EXPECT_EQ(vl::FullPictureStatusText(plain), "IMG_0001.jpg");
  EXPECT_EQ(vl::FullPictureStatusText(status_),
            "/photos/2024/holiday/IMG_0001.jpg\nTaken 5/6/24 7:08:09, Canon EOS R5");
}

}  // namespace
