// SPDX-License-Identifier: GPL-3.0-or-later
// The full-screen view shows the picture in the colours its window shows it in: converted
// from the file's profile while colours are managed, the file's pixels when not; the window's
// pixels drawn as they are, a converted picture in one buffer from step to step.
#include <cstring>

#include <QApplication>
#include <QImage>
#include <QMdiSubWindow>
#include <QTest>

#include <gtest/gtest.h>

#include "app/FullScreenView.h"
#include "app/VLMain.h"
#include "app/VLMainCommands.h"
#include "documents/VLPicChildWn.h"
#include "imaging/ColourProfile.h"
#include "imaging/PictureMetadata.h"
#include "tests/support/IccProfiles.h"
#include "tests/support/TempDir.h"

namespace {

using vl::TCommandId;

constexpr std::uint8_t kPixel[3] = {60, 80, 200};  // blue, green, red as stored

/// The colour the full-screen view shows near the bottom right corner of the 40 x 30 picture
/// in its middle (away from the overlay at the top left), as blue, green, red.
std::array<int, 3> ShownInFullScreen(vl::TVermiluxMain& frame) {
  vl::TFullScreenView* view = frame.FullScreenView();
  if (!view) return {-1, -1, -1};
  QApplication::processEvents();
  const QImage shot = view->grab().toImage();
  const QRgb shown = shot.pixel(shot.width() / 2 + 17, shot.height() / 2 + 12);
  return {qBlue(shown), qGreen(shown), qRed(shown)};
}

TEST(ColourFrame, FullScreenShowsTheWindowsColours) {
  vltest::TempDir dir;
  vl::TPictureMetadata wide;
  wide.Icc = vltest::WideGamutProfile();
  vl::TXBitmap picture(40, 30);
  for (int y = 0; y < picture.Height(); ++y)
    for (int x = 0; x < picture.Width(); ++x)
      std::copy_n(kPixel, 3, picture.ScanLine(y) + 3 * x);
  const std::string path = dir.File("wide.png");
  vl::WritePictureFile(picture, path, wide);
  const auto transform = vl::SrgbTransformFor(vl::TBytes(wide.Icc));
  ASSERT_NE(transform, nullptr);
  std::uint8_t converted[3];
  transform->Convert(kPixel, converted, 1);
  ASSERT_NE(converted[2], kPixel[2]) << "the profile must change the colour";

  vl::TVermiluxMain frame(QString::fromStdString(dir.File("Vermilux.xml")));
  frame.show();
  ASSERT_TRUE(frame.OpenPicture(QString::fromStdString(path)));
  const auto check = [&](const std::uint8_t* expected, const char* what) {
    frame.Action(TCommandId::ActFullScreen)->trigger();
    EXPECT_EQ(ShownInFullScreen(frame), (std::array<int, 3>{expected[0], expected[1], expected[2]}))
        << what;
    frame.Action(TCommandId::ActFullScreen)->trigger();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  };
  check(converted, "managed");
  frame.Action(TCommandId::ActColourManagedDisplay)->trigger();
  check(kPixel, "not managed");
  EXPECT_TRUE(frame.close());
}

std::string WriteFilled(const vltest::TempDir& dir, const std::string& name, std::uint8_t red,
                        const vl::TPictureMetadata& metadata = {}) {
  vl::TXBitmap picture(40, 30);
  for (int y = 0; y < picture.Height(); ++y)
    for (int x = 0; x < picture.Width(); ++x)
      picture.SetPixel(x, y, vl::RGBColor(red, 80, 60));
  vl::WritePictureFile(picture, dir.File(name), metadata);
  return dir.File(name);
}

// Unconverted, the view draws the window's own pixels; when they go (a new size here, or the
// window itself), the next paint shows what the window has then, never the freed rows.
TEST(ColourFrame, FullScreenDrawsTheWindowsPixelsWithoutACopy) {
  vltest::TempDir dir;
  vl::TVermiluxMain frame(QString::fromStdString(dir.File("Vermilux.xml")));
  frame.show();
  ASSERT_TRUE(frame.OpenPicture(QString::fromStdString(WriteFilled(dir, "a.png", 200))));
  vl::TVLPicChildWin* window = frame.ActivePictureWindow();
  frame.Action(TCommandId::ActFullScreen)->trigger();
  vl::TFullScreenView* view = frame.FullScreenView();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->ShownPicture().constBits(), window->Bitmap().Bits());
  window->Bitmap().SetSize(60, 45);
  window->Bitmap().FillAll(vl::RGBColor(10, 220, 30));
  window->NotifyChange(vl::pcPicSize | vl::pcPixels);
  EXPECT_EQ(ShownInFullScreen(frame), (std::array<int, 3>{30, 220, 10}));
  EXPECT_EQ(view->ShownPicture().constBits(), window->Bitmap().Bits());
  EXPECT_EQ(view->ShownPicture().width(), 60);
  window->SetModified(false);
  window->SubWindow()->close();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_TRUE(QTest::qWaitFor([&] { return frame.ActivePictureWindow() == nullptr; }));
  EXPECT_EQ(ShownInFullScreen(frame), (std::array<int, 3>{0, 0, 0}));
  EXPECT_TRUE(view->ShownPicture().isNull());
}

// Converted for the display, picture after picture of one size goes into the same buffer.
TEST(ColourFrame, FullScreenConvertsEachStepIntoOneBuffer) {
  vltest::TempDir dir;
  vl::TPictureMetadata wide;
  wide.Icc = vltest::WideGamutProfile();
  const auto transform = vl::SrgbTransformFor(vl::TBytes(wide.Icc));
  ASSERT_NE(transform, nullptr);
  const std::string a = WriteFilled(dir, "a.png", 200, wide);
  WriteFilled(dir, "b.png", 120, wide);
  vl::TVermiluxMain frame(QString::fromStdString(dir.File("Vermilux.xml")));
  frame.show();
  ASSERT_TRUE(frame.OpenPicture(QString::fromStdString(a)));
  vl::TVLPicChildWin* window = frame.ActivePictureWindow();
  QAction* managed = frame.Action(TCommandId::ActColourManagedDisplay);
  if (!managed->isChecked()) managed->trigger();
  frame.Action(TCommandId::ActFullScreen)->trigger();
  vl::TFullScreenView* view = frame.FullScreenView();
  ASSERT_NE(view, nullptr);
  const uchar* buffer = view->ShownPicture().constBits();
  EXPECT_NE(buffer, window->Bitmap().Bits());
  QTest::keyClick(view, Qt::Key_Space);
  ASSERT_EQ(window->DisplayName(), "b.png");
  EXPECT_EQ(view->ShownPicture().constBits(), buffer);
  const vl::TXBitmap expected = transform->Converted(window->Bitmap());
  const QImage& shown = view->ShownPicture();
  ASSERT_EQ(shown.width(), expected.Width());
  for (int y = 0; y < expected.Height(); ++y)
    ASSERT_EQ(std::memcmp(shown.constScanLine(y), expected.ScanLine(y),
                          static_cast<std::size_t>(expected.Width()) * 3),
              0)
        << "row " << y;
  view->close();
}

}  // namespace
