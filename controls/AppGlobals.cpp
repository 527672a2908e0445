// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/AppGlobals.h"

#include <algorithm>
#include <cstdint>

#include <QColor>
#include <QStyle>
#include <QStyleOptionTitleBar>

namespace vl {

namespace {

// The width one caption button takes, spacing included, such that three of them and the frame
// reach from the first (minimise) button's left edge to the window's right edge: the extra
// button placed three buttons and the frame from the right then ends where the minimise
// button begins.
int CaptionButtonWidth(const QStyle& style, int frameWidth) {
  constexpr int kProbeWidth = 400;
  QStyleOptionTitleBar option;
  option.rect = QRect(0, 0, kProbeWidth, style.pixelMetric(QStyle::PM_TitleBarHeight));
  option.titleBarFlags = Qt::SubWindow | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint;
  option.subControls = QStyle::SC_All;
  const QRect minButton =
      style.subControlRect(QStyle::CC_TitleBar, &option, QStyle::SC_TitleBarMinButton);
  const int buttonSize = style.pixelMetric(QStyle::PM_TitleBarButtonSize);
  if (!minButton.isValid()) return buttonSize;
  constexpr int kGap = 2;  // between the extra button and the minimise button
  const int span = kProbeWidth - minButton.left() - frameWidth + kGap;
  return std::max(buttonSize, (span + 2) / 3);
}

}  // namespace

void ReadCaptionMetrics(const QStyle& style) {
  TCaptionMetrics& m = ProgramValues().CaptionMetrics;
  m.FrameWidth = m.FrameHeight = style.pixelMetric(QStyle::PM_MdiSubWindowFrameWidth);
  m.CaptionHeight = style.pixelMetric(QStyle::PM_TitleBarHeight);
  m.CaptionButtonWidth = CaptionButtonWidth(style, m.FrameWidth);
  m.ScrollBarWidth = m.ScrollBarHeight = style.pixelMetric(QStyle::PM_ScrollBarExtent);
}

TProgramValues& ProgramValues() {
  static TProgramValues values;
  return values;
}

TXBitmap NonCanvasTile() {
  const QImage& tile = ProgramValues().NonCanvasImage;
  TXBitmap result(8, 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      if (!tile.isNull()) {
        const QRgb rgb = tile.pixel(x % tile.width(), y % tile.height());
        result.SetPixel(x, y,
                        RGBColor(static_cast<uint8_t>(qRed(rgb)), static_cast<uint8_t>(qGreen(rgb)),
                                 static_cast<uint8_t>(qBlue(rgb))));
      } else {
        const bool dark = (x / 4 + y / 4) % 2 != 0;
        result.SetPixel(x, y, dark ? RGBColor(128, 128, 128) : RGBColor(192, 192, 192));
      }
    }
  return result;
}

void FillWithNoCanvasPattern(TXBitmap& picture) {
  const TXBitmap tile = NonCanvasTile();
  for (int y = 0; y < picture.Height(); ++y) {
    std::uint8_t* row = picture.ScanLine(y);
    const std::uint8_t* tileRow = tile.ScanLine(y % 8);
    for (int x = 0; x < picture.Width(); ++x)
      std::copy_n(tileRow + (x % 8) * 3, 3, row + static_cast<std::size_t>(x) * 3);
  }
}

}  // namespace vl
