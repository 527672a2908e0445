// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// One cell of the thumbnail grid: its geometry (margin, thumbnail area, caption band), the
/// fitting of a name into the caption width, and the drawing of the frame, the thumbnail and
/// the caption into the one cell bitmap that every cell reuses.

#include <string>

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRect>
#include <QString>

#include "imaging/Types.h"

namespace vl {

class TXBitmap;
struct TFileRecord;

enum class TCellState { Normal, Selected };

/// Colours of the cell's face and its raised edge; the defaults are the usual light scheme,
/// the cell takes the application palette's when there is a GUI application.
struct TCellColours {
  QColor ButtonFace{240, 240, 240};
  QColor Light{255, 255, 255};     ///< inner ring, top and left
  QColor Midlight{227, 227, 227};  ///< outer ring, top and left
  QColor Dark{160, 160, 160};      ///< inner ring, bottom and right
  QColor Shadow{105, 105, 105};    ///< outer ring, bottom and right
};

class TPicDBCell {
 public:
  TPicDBCell(int cellWidth, int cellHeight, int margin, TColor selectedColour, TColor textColour,
             TColor selectedTextColour);

  int Margin() const { return margin_; }
  int AreaWidth() const { return areaWidth_; }
  int AreaHeight() const { return areaHeight_; }
  int CaptionWidth() const { return captionWidth_; }
  int CaptionTop() const { return captionTop_; }
  const TCellColours& Colours() const { return colours_; }
  const QImage& Bitmap() const { return bitmap_; }

  /// The caption of a name and its x in the cell.
  void FitCaption(const std::string& name, QString& caption, int& captionLeft) const;
  /// Centres a thumbnail of the given size in the thumbnail area of the entry's cell.
  void PlaceThumbnail(TFileRecord& entry, int thumbWidth, int thumbHeight) const;
  /// Draws the entry's cell (frame, thumbnail when there is one, the broken-picture mark for an
  /// entry whose thumbnail could not be made, caption) into the cell bitmap.
  const QImage& Draw(const TFileRecord& entry, const TXBitmap* thumbnail, TCellState state);

 private:
  void DrawFrame(const QColor& fill);
  void DrawThumbnail(const TFileRecord& entry, const TXBitmap& thumbnail);
  void DrawBrokenMark();
  void DrawCaption(const TFileRecord& entry, const QColor& text, const QColor& fill);

  QImage bitmap_;
  QRect frame_;
  int margin_;
  int areaHeight_;
  int areaWidth_;
  int captionWidth_;
  int ellipsisWidth_ = 0;
  int captionTop_ = 0;
  QColor selectedColour_;
  QColor textColour_;
  QColor selectedTextColour_;
  TCellColours colours_;
  bool haveFont_ = false;
  QFont font_;
};

}  // namespace vl
