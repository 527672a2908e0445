// SPDX-License-Identifier: GPL-3.0-or-later
// The full-screen view shows the picture in the colours its window shows it in: converted
// from the file's profile while colours are managed, the file's pixels when not.
#include <QApplication>
#include <QImage>

#include <gtest/gtest.h>

#include "app/FullScreenView.h"
#include "app/VLMain.h"
#include "app/VLMainCommands.h"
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

}  // namespace
