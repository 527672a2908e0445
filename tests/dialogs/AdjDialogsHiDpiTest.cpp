// SPDX-License-Identifier: GPL-3.0-or-later
// The spectrum and the adjustment preview on a screen scaled by 2: every bitmap pixel becomes
// a sharp 2 x 2 block of device pixels, never a smoothed blend.
#include <cstdlib>

#include <QApplication>
#include <QImage>

#include <gtest/gtest.h>

#include "controls/XGraphicCtrls.h"
#include "dialogs/TrackBarAdjDlg.h"

namespace {

/// The picture this document offers: columns of alternating black and white.
class StripedDocument : public vl::TAdjustTarget {
 public:
  StripedDocument() : picture_(100, 40) {
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 100; ++x)
        picture_.SetPixel(x, y, x % 2 ? vl::clWhite : vl::clBlack);
  }
  const vl::TXBitmap& Picture() const override { return picture_; }
  const vl::TPictureSelection* Selection() const override { return nullptr; }
  void PreviewRotate(int, vl::TColor) override {}
  void PreviewBrighten(int) override {}
  void PreviewGammaCorrect(double) override {}
  void PreviewBlur(double) override {}
  void PreviewAdjustRGB(int, int, int) override {}

 private:
  vl::TXBitmap picture_;
};

vl::TColor DevicePixel(const QImage& image, int x, int y) {
  const QRgb rgb = image.pixel(x, y);
  return vl::RGBColor(static_cast<std::uint8_t>(qRed(rgb)), static_cast<std::uint8_t>(qGreen(rgb)),
                      static_cast<std::uint8_t>(qBlue(rgb)));
}

/// Every logical pixel of the bitmap shows as a 2 x 2 block of exactly its colour.
void ExpectSharpBlocks(const QImage& image, const vl::TXBitmap& bitmap) {
  ASSERT_EQ(image.width(), 2 * bitmap.Width());
  for (int y = 0; y < bitmap.Height(); y += 3)
    for (int x = 0; x < bitmap.Width(); ++x)
      for (int d = 0; d < 4; ++d)
        ASSERT_EQ(DevicePixel(image, 2 * x + d % 2, 2 * y + d / 2), bitmap.Pixel(x, y))
            << x << "," << y;
}

TEST(ScaledScreen, SpectrumPixelsStaySharp) {
  vl::TColourSpectrum spectrum;
  spectrum.SetShowSelection(false);
  const QImage image = spectrum.grab().toImage();
  EXPECT_DOUBLE_EQ(image.devicePixelRatio(), 2.0);
  ExpectSharpBlocks(image, spectrum.SpectrumBitmap());
}

TEST(ScaledScreen, AdjustmentPreviewPixelsStaySharp) {
  StripedDocument document;
  vl::TTrackBarAdjDialog dialog(nullptr, &document, vl::kBrightnessRow);
  const QImage image = dialog.AdjImage()->grab().toImage();
  ExpectSharpBlocks(image, dialog.Preview());
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("QT_SCALE_FACTOR", "2", 1);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
