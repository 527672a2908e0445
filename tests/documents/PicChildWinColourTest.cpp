// SPDX-License-Identifier: GPL-3.0-or-later
// A picture window showing a Display P3 photo (made by ImageMagick from an sRGB chart, its
// profile embedded): on the screen within 2 levels of ImageMagick's own conversion to sRGB,
// its file's pixels when colours are not managed, and saved with its own pixels and profile.
#include <QApplication>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <gtest/gtest.h>

#include "documents/VLPicChildWn.h"
#include "imaging/PictureColour.h"
#include "imaging/XBitmap.h"
#include "tests/support/ColourCharts.h"
#include "tests/support/TempDir.h"
#include "view/PictureScrollBx.h"

namespace {

struct TestFrame : vl::TDocumentFrame {
  QSize FreeArea() const override { return {800, 600}; }
};

vl::TXBitmap Loaded(const std::string& path) {
  vl::TXBitmap picture;
  picture.LoadFromFile(path);
  return picture;
}

/// The largest channel difference between the top left of the window's screen and a picture.
int ShownDifference(vl::TVLPicChildWin& window, const vl::TXBitmap& expected) {
  const QImage shot = window.PictureScrollBox()->PaintSurface()->grab().toImage();
  if (shot.width() < expected.Width() || shot.height() < expected.Height()) return 256;
  int most = 0;
  for (int y = 0; y < expected.Height(); ++y)
    for (int x = 0; x < expected.Width(); ++x) {
      const QRgb shown = shot.pixel(x, y);
      const vl::TColor want = expected.Pixel(x, y);
      most = std::max({most, std::abs(qRed(shown) - static_cast<int>(want & 255)),
                       std::abs(qGreen(shown) - static_cast<int>(want >> 8 & 255)),
                       std::abs(qBlue(shown) - static_cast<int>(want >> 16 & 255))});
    }
  return most;
}

bool SamePixels(const vl::TXBitmap& a, const vl::TXBitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (int y = 0; y < a.Height(); ++y)
    if (std::memcmp(a.ScanLine(y), b.ScanLine(y), static_cast<std::size_t>(a.Width()) * 3) != 0)
      return false;
  return true;
}

class P3PictureWindow : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (!vltest::RunQuietly("command -v convert")) GTEST_SKIP() << "convert is not installed";
    vltest::WriteChartAndProfiles(dir);
    name = std::string("p3.") + GetParam();
    ASSERT_TRUE(vltest::MakeP3Picture(dir, name));
    ASSERT_TRUE(vltest::ImageMagickSrgb(dir, name, "reference.png"));
    area.resize(1000, 800);
    area.show();
    window = new vl::TVLFilePicChildWin(nullptr, &frame, QString::fromStdString(dir.File(name)));
    QMdiSubWindow* sub = area.addSubWindow(window);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->show();
    window->FitToPicture();
    QApplication::processEvents();
  }

  vltest::TempDir dir;
  std::string name;
  TestFrame frame;
  QMdiArea area;
  vl::TVLFilePicChildWin* window = nullptr;
};

TEST_P(P3PictureWindow, IsShownWithinTwoLevelsOfImageMagickOrAsItsPixelsWhenNotManaged) {
  const vl::TXBitmap reference = Loaded(dir.File("reference.png"));
  const vl::TXBitmap own = Loaded(dir.File(name));
  EXPECT_LE(ShownDifference(*window, reference), 2);
  EXPECT_GT(ShownDifference(*window, own), 10) << "the file's own pixels differ";
  window->SetColourManaged(false);
  EXPECT_EQ(ShownDifference(*window, own), 0);
  window->SetColourManaged(true);
  EXPECT_LE(ShownDifference(*window, reference), 2);
}

TEST_P(P3PictureWindow, SavedWithItsOwnPixelsAndProfile) {
  const std::string saved = dir.File("saved.png");
  ASSERT_TRUE(window->SaveToFile(QString::fromStdString(saved)));
  EXPECT_TRUE(SamePixels(Loaded(saved), Loaded(dir.File(name))));
  const vl::TPictureColour original = vl::ReadPictureColour(dir.File(name));
  ASSERT_FALSE(original.Icc.empty());
  EXPECT_EQ(vl::ReadPictureColour(saved).Icc, original.Icc);
}

// Stepping to another file in the same window takes that file's colours (and metadata): a
// picture without a profile is shown as its pixels are.
TEST_P(P3PictureWindow, AnotherFileInTheWindowIsShownInItsOwnColours) {
  ASSERT_TRUE(vltest::MakeP3Picture(dir, "plain.png", false));
  const std::string plain = dir.File("plain.png");
  ASSERT_TRUE(window->ReplaceWithFile(QString::fromStdString(plain), nullptr));
  QApplication::processEvents();
  EXPECT_EQ(ShownDifference(*window, Loaded(plain)), 0);
  EXPECT_TRUE(window->Metadata().Icc.empty());
  ASSERT_TRUE(window->ReplaceWithFile(QString::fromStdString(dir.File(name)), nullptr));
  QApplication::processEvents();
  EXPECT_LE(ShownDifference(*window, Loaded(dir.File("reference.png"))), 2);
}

INSTANTIATE_TEST_SUITE_P(Formats, P3PictureWindow, ::testing::Values("jpg", "png"),
                         [](const auto& caseInfo) { return std::string(caseInfo.param); });

}  // namespace
