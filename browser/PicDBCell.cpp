// SPDX-License-Identifier: GPL-3.0-or-later
#include "browser/PicDBCell.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QPen>

#include "browser/FileNameCoding.h"
#include "browser/PicDBFile.h"
#include "controls/FileNameText.h"
#include "imaging/XBitmap.h"

namespace vl {

TPicDBCell::TPicDBCell(int cellWidth, int cellHeight, int margin, TColor selectedColour,
                       TColor textColour, TColor selectedTextColour)
    : margin_(margin),
      areaHeight_(cellHeight - 4 * margin),
      areaWidth_(cellWidth - 2 * margin),
      captionWidth_(cellWidth - 2 * margin),
      selectedColour_(RedOf(selectedColour), GreenOf(selectedColour), BlueOf(selectedColour)),
      textColour_(RedOf(textColour), GreenOf(textColour), BlueOf(textColour)),
      selectedTextColour_(RedOf(selectedTextColour), GreenOf(selectedTextColour),
                          BlueOf(selectedTextColour)) {
  // Without a GUI application (the command-line tool) there are no fonts: captions are then
  // laid out as the plain name, which changes nothing in the cache file.
  haveFont_ = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
  if (haveFont_) {
    const QPalette palette = QGuiApplication::palette();
    colours_.ButtonFace = palette.color(QPalette::Button);
    colours_.Light = palette.color(QPalette::Light);
    colours_.Midlight = palette.color(QPalette::Midlight);
    colours_.Dark = palette.color(QPalette::Dark);
    colours_.Shadow = palette.color(QPalette::Shadow);
    font_ = QGuiApplication::font();
    const QFontMetrics metrics(font_);
    ellipsisWidth_ = metrics.horizontalAdvance(QStringLiteral("..."));
    captionTop_ = cellHeight - metrics.height() - margin;
  } else {
    captionTop_ = cellHeight - margin;
  }
  bitmap_ = QImage(cellWidth, cellHeight, QImage::Format_RGB32);
  bitmap_.fill(colours_.ButtonFace);
  frame_ = QRect(QPoint(1, 1), QPoint(cellWidth - 2, cellHeight - 2));
}

void TPicDBCell::FitCaption(const std::string& name, QString& caption, int& captionLeft) const {
  const QString text = FileNameForDisplay(DecodeFileName(name));
  if (!haveFont_) {
    caption = text;
    captionLeft = margin_;
    return;
  }
  const QFontMetrics metrics(font_);
  const int width = metrics.horizontalAdvance(text);
  if (width <= captionWidth_) {
    caption = text;
    captionLeft = (captionWidth_ - width) / 2 + margin_;
    return;
  }
  // Prefix widths grow with the prefix: a binary search over whole code points finds the
  // longest prefix that leaves room for the ellipsis.
  std::vector<qsizetype> ends;  // prefix lengths that end on a code point
  for (qsizetype i = 0; i < text.size();) {
    i += (text[i].isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
    ends.push_back(i);
  }
  const auto prefixWidth = [&](std::size_t points) {
    return metrics.horizontalAdvance(text.left(ends[points - 1]));
  };
  std::size_t lo = 0, hi = ends.size();  // the answer lies in [lo, hi]
  while (lo < hi) {
    const std::size_t mid = (lo + hi + 1) / 2;
    if (prefixWidth(mid) + ellipsisWidth_ <= captionWidth_)
      lo = mid;
    else
      hi = mid - 1;
  }
  if (lo == 0) {
    caption = QStringLiteral("...");
    captionLeft = captionWidth_ / 2 + margin_;
    return;
  }
  const int fitWidth = prefixWidth(lo);
  caption = text.left(ends[lo - 1]) + QStringLiteral("...");
  captionLeft = (captionWidth_ - (fitWidth + ellipsisWidth_)) / 2 + margin_;
}

void TPicDBCell::PlaceThumbnail(TFileRecord& entry, int thumbWidth, int thumbHeight) const {
  // Halves rounded down, also when a thumbnail is wider than the area.
  const auto half = [](int v) { return v >= 0 ? v / 2 : -((1 - v) / 2); };
  entry.ThumbLeft = half(areaWidth_ - thumbWidth) + margin_;
  entry.ThumbTop = half(areaHeight_ - thumbHeight) + margin_;
}

const QImage& TPicDBCell::Draw(const TFileRecord& entry, const TXBitmap* thumbnail,
                               TCellState state) {
  const bool selected = state == TCellState::Selected;
  const QColor fill = selected ? selectedColour_ : colours_.ButtonFace;
  DrawFrame(fill);
  if (thumbnail) DrawThumbnail(entry, *thumbnail);
  if (entry.Failed()) DrawBrokenMark();
  if (haveFont_) DrawCaption(entry, selected ? selectedTextColour_ : textColour_, fill);
  return bitmap_;
}

void TPicDBCell::DrawFrame(const QColor& fill) {
  QPainter painter(&bitmap_);
  painter.fillRect(frame_, fill);
  // Raised edge: outer ring light (top, left) and dark shadow (bottom, right), inner ring
  // highlight and shadow; the top-right and bottom-left corners belong to the dark sides.
  const auto ring = [&](QRect r, const QColor& topLeft, const QColor& bottomRight) {
    painter.fillRect(r.left(), r.top(), r.width() - 1, 1, topLeft);
    painter.fillRect(r.left(), r.top(), 1, r.height() - 1, topLeft);
    painter.fillRect(r.left(), r.bottom(), r.width(), 1, bottomRight);
    painter.fillRect(r.right(), r.top(), 1, r.height(), bottomRight);
  };
  ring(frame_, colours_.Midlight, colours_.Shadow);
  ring(frame_.adjusted(1, 1, -1, -1), colours_.Light, colours_.Dark);
}

void TPicDBCell::DrawThumbnail(const TFileRecord& entry, const TXBitmap& thumbnail) {
  // The part of the thumbnail inside the cell, clipped once rather than per pixel.
  const int firstX = std::max(0, -entry.ThumbLeft);
  const int endX = std::min(thumbnail.Width(), bitmap_.width() - entry.ThumbLeft);
  const int firstY = std::max(0, -entry.ThumbTop);
  const int endY = std::min(thumbnail.Height(), bitmap_.height() - entry.ThumbTop);
  if (firstX >= endX) return;
  std::uint8_t* bits = bitmap_.bits();
  const qsizetype stride = bitmap_.bytesPerLine();
  for (int y = firstY; y < endY; ++y) {
    const std::uint8_t* src = thumbnail.ScanLine(y) + 3 * firstX;
    auto* dst = reinterpret_cast<QRgb*>(bits + (entry.ThumbTop + y) * stride) + entry.ThumbLeft;
    for (int x = firstX; x < endX; ++x, src += 3)
      dst[x] = qRgb(src[2], src[1], src[0]);
  }
}

void TPicDBCell::DrawBrokenMark() {
  // A sheet with a torn corner and a red cross, centred in the thumbnail area.
  const int side = std::max(8, std::min({areaWidth_, areaHeight_, 40}));
  const QRect sheet(margin_ + (areaWidth_ - side) / 2, margin_ + (areaHeight_ - side) / 2, side,
                    side);
  QPainter painter(&bitmap_);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(colours_.Shadow, 1));
  painter.setBrush(colours_.Light);
  const int tear = side / 4;
  const QPoint corners[] = {sheet.topLeft(), sheet.topRight() - QPoint(tear, 0),
                            sheet.topRight() + QPoint(0, tear), sheet.bottomRight(),
                            sheet.bottomLeft()};
  painter.drawPolygon(corners, 5);
  painter.setPen(QPen(QColor(200, 0, 0), std::max(2, side / 10), Qt::SolidLine, Qt::RoundCap));
  const QRect cross = sheet.adjusted(side / 4, side / 4, -side / 4, -side / 4);
  painter.drawLine(cross.topLeft(), cross.bottomRight());
  painter.drawLine(cross.topRight(), cross.bottomLeft());
}

void TPicDBCell::DrawCaption(const TFileRecord& entry, const QColor& text, const QColor& fill) {
  QPainter painter(&bitmap_);
  painter.setFont(font_);
  painter.setPen(text);
  painter.setBackgroundMode(Qt::OpaqueMode);
  painter.setBackground(fill);
  const QFontMetrics metrics(font_);
  painter.drawText(QPoint(entry.CaptionLeft, captionTop_ + metrics.ascent()), entry.Caption);
}

}  // namespace vl
