#include "controls/AppGlobals.h"

#include <algorithm>
#include <cstdint>

#include <QColor>

namespace vl {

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
        result.SetPixel(x, y, RGBColor(qRed(rgb), qGreen(rgb), qBlue(rgb)));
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
