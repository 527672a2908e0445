// SPDX-License-Identifier: GPL-3.0-or-later
// The repainting of TPictureScrollBox: the screen image composed from the picture part in
// view, magnified, with the zoom grid and the outside pattern, and its way to the screen.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include <QPainter>
#include <QRegion>

#include "imaging/Parallel.h"
#include "view/PictureScrollBx.h"

#include "imaging/BitmapUtils.h"

namespace vl {

namespace {

constexpr int kGridZoom = 10;  // the grid appears from this zoom on

// The outside pattern, rows top to bottom.
constexpr const char* kOutsideRows[8] = {
    "...##...", "..#..#..", ".#....#.", "#......#", "#......#", ".#....#.", "..#..#..", "...##...",
};

}  // namespace

// --- display colours ---------------------------------------------------------------------------

void TPictureScrollBox::SetDisplayTransform(std::shared_ptr<const TSrgbTransform> transform) {
  if (transform == displayTransform_) return;
  displayTransform_ = std::move(transform);
  if (paintEnabled_ && updateCount_ == 0) RepaintPicture();
}

namespace {

/// Rows of the picture part about to be shown, converted to the display's colours; the work is
/// spread over the workers (the conversion is the dearest step of a repaint with a profile).
void ToDisplayColours(const TSrgbTransform* transform, TXBitmap& part) {
  if (!transform || part.Empty()) return;
  constexpr int kRowsAChunk = 32;
  const auto width = static_cast<std::size_t>(part.Width());
  ParallelFor(0, part.Height(), kRowsAChunk, [&](int from, int to) {
    for (int y = from; y < to; ++y)
      transform->Convert(part.ScanLine(y), part.ScanLine(y), width);
  });
}

}  // namespace

// --- zoom grid --------------------------------------------------------------------------------

void TPictureScrollBox::SetShowZoomGrid(bool value) {
  if (value == showZoomGrid_) return;
  showZoomGrid_ = value;
  if (zoom_ >= kGridZoom && paintEnabled_ && updateCount_ == 0) RepaintPicture();
}

void TPictureScrollBox::DrawZoomGrid(TXBitmap& target, const TRect& rect) const {
  // The same pixels as inverting lines drawn on every Z-th column and row: a grid row is
  // inverted whole, a grid column pixel once more, so crossings come back to their colour.
  const int left = std::max(rect.Left, 0);
  const int top = std::max(rect.Top, 0);
  const int right = std::min(rect.Right, target.Width());
  const int bottom = std::min(rect.Bottom, target.Height());
  if (left >= right || top >= bottom) return;
  const int z = zoom_;
  for (int y = top; y < bottom; ++y) {
    std::uint8_t* row = target.ScanLine(y);
    if ((y - rect.Top) % z == 0) {
      for (int i = left * 3; i < right * 3; ++i)
        row[i] = static_cast<std::uint8_t>(~row[i]);
    }
    int x = rect.Left;
    if (x < left) x += ((left - x + z - 1) / z) * z;
    for (; x < right; x += z) {
      std::uint8_t* p = row + static_cast<std::size_t>(x) * 3;
      p[0] = static_cast<std::uint8_t>(~p[0]);
      p[1] = static_cast<std::uint8_t>(~p[1]);
      p[2] = static_cast<std::uint8_t>(~p[2]);
    }
  }
}

// --- repainting -------------------------------------------------------------------------------

void TPictureScrollBox::PicturePixelsChanged() {
  reduced_.Invalidate();
}

void TPictureScrollBox::PictureSizeChanged() {
  reduced_.Invalidate();
  if (updateCount_ != 0) return;
  UpdateScrollRanges(false, 0, 0);
  if (paintEnabled_) RepaintPicture();
}

void TPictureScrollBox::RefreshPicture() {
  if (paintEnabled_ && updateCount_ == 0) RepaintPicture();
}

const TXBitmap& TPictureScrollBox::OutsidePattern() {
  static const TXBitmap pattern = [] {
    TXBitmap tile(8, 8);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x)
        tile.SetPixel(x, y, kOutsideRows[y][x] == '#' ? clBlack : clWhite);
    return tile;
  }();
  return pattern;
}

void TPictureScrollBox::EnsureScreenSize() {
  const int cw = ClientWidth();
  const int ch = ClientHeight();
  if (screen_.Width() != cw || screen_.Height() != ch) screen_.SetSize(cw, ch);
}

void TPictureScrollBox::FillOutside(const TRect& viewRect) {
  // The pattern is anchored at the surface's origin, so pixel (x, y) takes tile pixel
  // (x mod 8, y mod 8) and repeated repaints join seamlessly. Each row is one of eight
  // precomputed 8-pixel phrases repeated.
  const int left = std::max(viewRect.Left, 0);
  const int top = std::max(viewRect.Top, 0);
  const int right = std::min(viewRect.Right, screen_.Width());
  const int bottom = std::min(viewRect.Bottom, screen_.Height());
  if (left >= right || top >= bottom) return;
  const TXBitmap& tile = OutsidePattern();
  for (int y = top; y < bottom; ++y) {
    const std::uint8_t* src = tile.ScanLine(y & 7);
    std::uint8_t* dst = screen_.ScanLine(y) + static_cast<std::size_t>(left) * 3;
    for (int x = left; x < right; ++x, dst += 3) {
      const std::uint8_t* s = src + (x & 7) * 3;
      dst[0] = s[0];
      dst[1] = s[1];
      dst[2] = s[2];
    }
  }
}

void TPictureScrollBox::PutOnScreen(const TXBitmap& image, int x, int y) {
  const int left = std::max(x, 0);
  const int top = std::max(y, 0);
  const int right = std::min(x + image.Width(), screen_.Width());
  const int bottom = std::min(y + image.Height(), screen_.Height());
  if (left >= right || top >= bottom) return;
  const std::size_t bytes = static_cast<std::size_t>(right - left) * 3;
  for (int row = top; row < bottom; ++row)
    std::memcpy(screen_.ScanLine(row) + static_cast<std::size_t>(left) * 3,
                image.ScanLine(row - y) + static_cast<std::size_t>(left - x) * 3, bytes);
}

namespace {

// Pixel replication: every source pixel becomes a z x z block. One target row is built per
// source row and copied to the other z - 1 rows.
void Magnify(const TXBitmap& source, int z, TXBitmap& target) {
  target.SetSize(source.Width() * z, source.Height() * z);
  const int sw = source.Width();
  for (int sy = 0; sy < source.Height(); ++sy) {
    const std::uint8_t* src = source.ScanLine(sy);
    std::uint8_t* first = target.ScanLine(sy * z);
    std::uint8_t* dst = first;
    for (int sx = 0; sx < sw; ++sx, src += 3) {
      for (int i = 0; i < z; ++i, dst += 3) {
        dst[0] = src[0];
        dst[1] = src[1];
        dst[2] = src[2];
      }
    }
    const std::size_t bytes = static_cast<std::size_t>(sw) * z * 3;
    for (int i = 1; i < z; ++i)
      std::memcpy(target.ScanLine(sy * z + i), first, bytes);
  }
}

// Target becomes the part rect (cut to source) of source.
void CopyPart(const TXBitmap& source, const TRect& rect, TXBitmap& target) {
  const int left = std::max(rect.Left, 0);
  const int top = std::max(rect.Top, 0);
  const int right = std::min(rect.Right, source.Width());
  const int bottom = std::min(rect.Bottom, source.Height());
  target.SetSize(std::max(right - left, 0), std::max(bottom - top, 0));
  const std::size_t bytes = static_cast<std::size_t>(target.Width()) * 3;
  for (int y = top; y < bottom; ++y)
    std::memcpy(target.ScanLine(y - top), source.ScanLine(y) + static_cast<std::size_t>(left) * 3,
                bytes);
}

}  // namespace

void TPictureScrollBox::ComposeReduced(const TRect& viewRect, TXBitmap& image, TRect& gRect) {
  const int n = Mapping().Reduction;
  const TXBitmap& reduced = reduced_.For(*picture_, n);
  CopyPart(reduced, viewRect, image);
  const int left = std::max(viewRect.Left, 0);
  const int top = std::max(viewRect.Top, 0);
  gRect = {left * n, top * n, std::min((left + image.Width()) * n, picture_->Width()),
           std::min((top + image.Height()) * n, picture_->Height())};
  if (OnBeforeZoomPaint && PictureOverlayRect && !image.Empty())
    ReduceOverlayInto(image, left, top, gRect, n);
  ToDisplayColours(displayTransform_.get(), image);
}

void TPictureScrollBox::ReduceOverlayInto(TXBitmap& image, int left, int top, const TRect& gRect,
                                          int n) {
  // Whole blocks of the overlay, so that its reduction matches the copy's pixels around it.
  const TRect overlay = PictureOverlayRect();
  const TRect blocks{std::max(overlay.Left / n * n, gRect.Left),
                     std::max(overlay.Top / n * n, gRect.Top),
                     std::min(ReducedExtent(overlay.Right, n) * n, gRect.Right),
                     std::min(ReducedExtent(overlay.Bottom, n) * n, gRect.Bottom)};
  if (blocks.Left >= blocks.Right || blocks.Top >= blocks.Bottom) return;
  TXBitmap part;
  CopyPictureRect(blocks, part);
  OnBeforeZoomPaint(this, part, blocks);
  TXBitmap small;
  AreaAverageReduceBy(part, n, small);
  const int x0 = blocks.Left / n - left;
  const int y0 = blocks.Top / n - top;
  const std::size_t bytes = static_cast<std::size_t>(small.Width()) * 3;
  for (int y = 0; y < small.Height(); ++y)
    std::memcpy(image.ScanLine(y0 + y) + static_cast<std::size_t>(x0) * 3, small.ScanLine(y),
                bytes);
}

void TPictureScrollBox::RepaintPicture() {
  if (surface_ == nullptr) return;
  EnsureScreenSize();
  const int cw = screen_.Width();
  const int ch = screen_.Height();
  if (picture_->Empty()) {
    FillOutside({0, 0, cw, ch});
    surface_->update();
    return;
  }
  if (zoom_ < 0) {
    RepaintReduced(cw, ch);
    return;
  }
  const int z = zoom_;
  const int left = std::max(horzBar_->Position() / z, 0);
  const int top = std::max(vertBar_->Position() / z, 0);
  visiblePicRect_ = {left, top, std::min(cw / z + left + 1, picture_->Width()),
                     std::min(ch / z + top + 1, picture_->Height())};
  try {
    TXBitmap shown;
    if (z == 1) {
      CopyPictureRect(visiblePicRect_, shown);
      if (OnBeforeZoomPaint) OnBeforeZoomPaint(this, shown, visiblePicRect_);
      ToDisplayColours(displayTransform_.get(), shown);
      if (OnPainting) OnPainting(this, shown, visiblePicRect_);
    } else {
      TXBitmap small;
      CopyPictureRect(visiblePicRect_, small);
      if (OnBeforeZoomPaint) OnBeforeZoomPaint(this, small, visiblePicRect_);
      ToDisplayColours(displayTransform_.get(), small);
      Magnify(small, z, shown);
      small = TXBitmap();
      if (showZoomGrid_ && z >= kGridZoom)
        DrawZoomGrid(shown, {0, 0, shown.Width(), shown.Height()});
      if (OnPainting) OnPainting(this, shown, visiblePicRect_);
    }
    if (shown.Width() < cw) FillOutside({shown.Width(), 0, cw, std::min(shown.Height(), ch)});
    if (shown.Height() < ch) FillOutside({0, shown.Height(), cw, ch});
    PutOnScreen(shown, 0, 0);
  } catch (...) {
    surface_->update();
    if (OnPaint) OnPaint(this);
    throw;
  }
  surface_->update();
  if (OnPaint) OnPaint(this);
}

void TPictureScrollBox::RepaintReduced(int cw, int ch) {
  const int left = std::max(horzBar_->Position(), 0);
  const int top = std::max(vertBar_->Position(), 0);
  try {
    TXBitmap shown;
    ComposeReduced({left, top, left + cw, top + ch}, shown, visiblePicRect_);
    if (OnPainting) OnPainting(this, shown, visiblePicRect_);
    if (shown.Width() < cw) FillOutside({shown.Width(), 0, cw, std::min(shown.Height(), ch)});
    if (shown.Height() < ch) FillOutside({0, shown.Height(), cw, ch});
    PutOnScreen(shown, 0, 0);
  } catch (...) {
    surface_->update();
    if (OnPaint) OnPaint(this);
    throw;
  }
  surface_->update();
  if (OnPaint) OnPaint(this);
}

void TPictureScrollBox::RepaintPictureRect(int x1, int y1, int x2, int y2, int margin) {
  RepaintPictureRect(TRect{x1, y1, x2, y2}, margin);
}

void TPictureScrollBox::RepaintPictureRect(const TRect& rect, int margin) {
  if (updateCount_ != 0) return;
  TRect r = rect;
  if (r.Right < r.Left) std::swap(r.Left, r.Right);
  if (r.Bottom < r.Top) std::swap(r.Top, r.Bottom);
  const int grow = margin + 1;
  reduced_.PictureChanged(*picture_,
                          {r.Left - grow, r.Top - grow, r.Right + grow, r.Bottom + grow});
  r = {std::max(r.Left - grow, visiblePicRect_.Left), std::max(r.Top - grow, visiblePicRect_.Top),
       std::min(r.Right + grow, visiblePicRect_.Right),
       std::min(r.Bottom + grow, visiblePicRect_.Bottom)};
  if (r.Left >= r.Right || r.Top >= r.Bottom) return;
  // If the surface changed size since the last full repaint, PutOnScreen cuts the rectangle to
  // what the screen image holds; the next full repaint (due after any resize) redoes it all.
  const TViewMapping mapping = Mapping();
  const TRect view = mapping.PictureRectToView(r);
  if (mapping.Reduction > 1) {
    const int sx = mapping.ScrollX;
    const int sy = mapping.ScrollY;
    TXBitmap shown;
    TRect shownRect;
    ComposeReduced({view.Left + sx, view.Top + sy, view.Right + sx, view.Bottom + sy}, shown,
                   shownRect);
    if (OnPainting) OnPainting(this, shown, shownRect);
    PutOnScreen(shown, view.Left, view.Top);
    InvalidateView(view);
    return;
  }
  TXBitmap small;
  CopyPictureRect(r, small);
  if (OnBeforeZoomPaint) OnBeforeZoomPaint(this, small, r);
  ToDisplayColours(displayTransform_.get(), small);
  if (zoom_ == 1) {
    if (OnPainting) OnPainting(this, small, r);
    PutOnScreen(small, view.Left, view.Top);
  } else {
    TXBitmap magnified;
    Magnify(small, zoom_, magnified);
    small = TXBitmap();
    if (showZoomGrid_ && zoom_ >= kGridZoom)
      DrawZoomGrid(magnified, {0, 0, magnified.Width(), magnified.Height()});
    if (OnPainting) OnPainting(this, magnified, r);
    PutOnScreen(magnified, view.Left, view.Top);
  }
  InvalidateView(view);
}

QRect TPictureScrollBox::ViewToLogical(const TRect& r) const {
  const double dpr = Dpr();
  const int left = static_cast<int>(std::floor(r.Left / dpr));
  const int top = static_cast<int>(std::floor(r.Top / dpr));
  const int right = static_cast<int>(std::ceil(r.Right / dpr));
  const int bottom = static_cast<int>(std::ceil(r.Bottom / dpr));
  return QRect(left, top, right - left, bottom - top);
}

void TPictureScrollBox::InvalidateView(const TRect& viewRect) {
  if (viewRect.IsEmpty()) return;
  surface_->update(ViewToLogical(viewRect));
}

void TPictureScrollBox::InvalidateView() {
  surface_->update();
}

namespace {

// 24-bit blue, green, red bytes to 32-bit 0xFFRRGGBB. Four pixels are twelve bytes, read as
// three 32-bit words and taken apart with shifts (little-endian: the blue byte is the lowest).
void BgrToRgb32(const std::uint8_t* src, std::uint32_t* dst, int n) {
  int x = 0;
  for (; x + 4 <= n; x += 4, src += 12) {
    std::uint32_t w[3];
    std::memcpy(w, src, sizeof w);
    dst[x] = 0xFF000000u | (w[0] & 0xFFFFFFu);
    dst[x + 1] = 0xFF000000u | (w[0] >> 24) | ((w[1] & 0xFFFFu) << 8);
    dst[x + 2] = 0xFF000000u | (w[1] >> 16) | ((w[2] & 0xFFu) << 16);
    dst[x + 3] = 0xFF000000u | (w[2] >> 8);
  }
  for (; x < n; ++x, src += 3)
    dst[x] = 0xFF000000u | src[0] | (static_cast<std::uint32_t>(src[1]) << 8) |
             (static_cast<std::uint32_t>(src[2]) << 16);
}

}  // namespace

void TPictureScrollBox::PaintScreenTo(QPainter& painter, const QRect& logicalRect) {
  const double dpr = Dpr();
  const QRect deviceRect(static_cast<int>(std::floor(logicalRect.left() * dpr)),
                         static_cast<int>(std::floor(logicalRect.top() * dpr)),
                         static_cast<int>(std::ceil(logicalRect.width() * dpr)),
                         static_cast<int>(std::ceil(logicalRect.height() * dpr)));
  const QRect source = deviceRect & QRect(0, 0, screen_.Width(), screen_.Height());
  if (!source.isEmpty()) {
    // The window's own format is 32-bit: convert just the dirty part of the screen image into a
    // 32-bit image of the same size (a plain copy for the toolkit then), pixel for pixel.
    if (present_.width() != screen_.Width() || present_.height() != screen_.Height())
      present_ = QImage(screen_.Width(), screen_.Height(), QImage::Format_RGB32);
    auto convertRows = [&](int from, int to) {
      for (int y = from; y < to; ++y) {
        const std::uint8_t* src = screen_.ScanLine(y) + static_cast<std::size_t>(source.left()) * 3;
        auto* dst = reinterpret_cast<std::uint32_t*>(present_.scanLine(y)) + source.left();
        BgrToRgb32(src, dst, source.width());
      }
    };
    // One thread: splitting even a whole window over the workers measured slower here.
    convertRows(source.top(), source.bottom() + 1);
    present_.setDevicePixelRatio(dpr);
    painter.drawImage(QRectF(source.left() / dpr, source.top() / dpr, source.width() / dpr,
                             source.height() / dpr),
                      present_, source);
  }
  // A surface grown inside an update bracket shows the pattern beyond the last picture.
  const QRect covered(0, 0, static_cast<int>(std::floor(screen_.Width() / dpr)),
                      static_cast<int>(std::floor(screen_.Height() / dpr)));
  if (!covered.contains(logicalRect)) {
    QImage tile(OutsidePattern().Bits(), 8, 8, static_cast<qsizetype>(OutsidePattern().Stride()),
                QImage::Format_BGR888);
    const QRegion rest = QRegion(logicalRect) - QRegion(covered);
    for (const QRect& part : rest)
      painter.fillRect(part, QBrush(tile));
  }
}

}  // namespace vl
