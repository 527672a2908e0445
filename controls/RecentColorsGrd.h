// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// The grid of recently used colours and the colour list behind it.

#include <functional>
#include <vector>

#include <QWidget>

#include "imaging/Types.h"

namespace vl {

/// An ordered list of colours; indexes outside it read the default colour and ignore writes.
class TColorList {
 public:
  int Count() const { return static_cast<int>(colours_.size()); }
  /// Growing fills the new entries with the default colour.
  void SetCount(int count);
  TColor DefaultColor() const { return defaultColor_; }
  void SetDefaultColor(TColor colour) { defaultColor_ = colour; }
  TColor Get(int index) const;
  void Set(int index, TColor colour);
  /// The first index of the colour, or -1.
  int IndexOf(TColor colour) const;
  /// Moves the colour to the front: see TRecentColorsGrid::Promote.
  void Promote(TColor colour);

 private:
  std::vector<TColor> colours_;
  TColor defaultColor_ = clWhite;
};

/// Columns x rows cells of one colour each, separated by one-pixel grid lines; entry index =
/// column + row x columns.
class TRecentColorsGrid : public QWidget {
  Q_OBJECT
 public:
  using TColorDownEvent = std::function<void(TRecentColorsGrid* sender, Qt::MouseButton button,
                                             Qt::KeyboardModifiers shift, TColor colour)>;
  using TNotifyEvent = std::function<void(QWidget* sender)>;

  explicit TRecentColorsGrid(QWidget* parent = nullptr);

  int ColorColCount() const { return cols_; }
  int ColorRowCount() const { return rows_; }
  /// Counts of 0 or less (or unchanged) are ignored; entries keep their indexes.
  void SetColorColCount(int count);
  void SetColorRowCount(int count);
  int ColorColWidth() const { return cellWidth_; }
  int ColorRowHeight() const { return cellHeight_; }
  void SetColorColWidth(int width);
  void SetColorRowHeight(int height);
  TColor DefaultColor() const { return colours_.DefaultColor(); }
  void SetDefaultColor(TColor colour) { colours_.SetDefaultColor(colour); }
  bool AutoPromote() const { return autoPromote_; }
  void SetAutoPromote(bool promote) { autoPromote_ = promote; }

  /// The colour becomes entry 0: a copy further on is removed (entries before it move one
  /// place on), or, when there is none (or it is the last entry), the oldest entry drops out.
  void Promote(TColor colour);
  /// The colour of the cell under the pixel; positions outside every cell give entry 0.
  TColor ColourAtPoint(int x, int y) const;
  TColor GetColourAt(int index) const { return colours_.Get(index); }
  /// Repaints when the colour differs.
  void SetColourAt(int index, TColor colour);
  const TColorList& Colours() const { return colours_; }

  TColorDownEvent OnColorDown;
  TNotifyEvent OnMouseEnter;
  TNotifyEvent OnMouseLeave;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void FitSize();

  TColorList colours_;
  int cols_ = 5;
  int rows_ = 5;
  int cellWidth_ = 20;
  int cellHeight_ = 20;
  bool autoPromote_ = false;
};

}  // namespace vl
