// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/RecentColorsGrd.h"

#include <algorithm>

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

namespace vl {

// ---- TColorList --------------------------------------------------------------------------

void TColorList::SetCount(int count) {
  // A negative count becomes 0. The default colour fills only added places, so changing it later
  // leaves existing entries alone.
  colours_.resize(static_cast<std::size_t>(std::max(count, 0)), defaultColor_);
}

TColor TColorList::Get(int index) const {
  if (index < 0 || index >= Count()) return defaultColor_;
  return colours_[static_cast<std::size_t>(index)];
}

void TColorList::Set(int index, TColor colour) {
  if (index >= 0 && index < Count()) colours_[static_cast<std::size_t>(index)] = colour;
}

int TColorList::IndexOf(TColor colour) const {
  const auto found = std::find(colours_.begin(), colours_.end(), colour);
  return found == colours_.end() ? -1 : static_cast<int>(found - colours_.begin());
}

void TColorList::Promote(TColor colour) {
  if (colours_.empty()) return;
  const int found = IndexOf(colour);
  if (found == 0) return;
  // A copy inside the list is overwritten by the shift; otherwise the last entry drops out.
  const int end = found > 0 && found < Count() - 1 ? found : Count() - 1;
  // Shifts entries 0 to end - 1 one place on, working from the back because the ranges overlap. In
  // A, B, C, D, promoting C gives end 2 and C, A, B, D; promoting an absent E gives end 3 and E,
  // A, B, C.
  std::move_backward(colours_.begin(), colours_.begin() + end, colours_.begin() + end + 1);
  colours_[0] = colour;
}

// ---- TRecentColorsGrid -------------------------------------------------------------------

TRecentColorsGrid::TRecentColorsGrid(QWidget* parent) : QWidget(parent) {
  // Qt doesn't erase the background under an opaque widget, so paintEvent has to fill the whole
  // exposed area itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  colours_.SetCount(cols_ * rows_);
  FitSize();
}

void TRecentColorsGrid::FitSize() {
  setFixedSize(sizeHint());
}

QSize TRecentColorsGrid::sizeHint() const {
  // Each cell brings one grid pixel to its right and one below: 5 columns of 20 pixels need 21 x 5
  // = 105.
  return {(cellWidth_ + 1) * cols_, (cellHeight_ + 1) * rows_};
}

void TRecentColorsGrid::SetColorColCount(int count) {
  if (count <= 0 || count == cols_) return;
  // Entries keep their indexes, so the list only grows or is cut at its end.
  cols_ = count;
  // Needs the new cols_. The colours reflow: entry 7 is at column 2, row 1 with 5 columns, but at
  // column 3, row 1 with 4.
  colours_.SetCount(cols_ * rows_);
  FitSize();
  update();
}

void TRecentColorsGrid::SetColorRowCount(int count) {
  if (count <= 0 || count == rows_) return;
  rows_ = count;
  colours_.SetCount(cols_ * rows_);
  FitSize();
  update();
}

void TRecentColorsGrid::SetColorColWidth(int width) {
  if (width <= 0) return;
  cellWidth_ = width;
  FitSize();
  update();
}

void TRecentColorsGrid::SetColorRowHeight(int height) {
  if (height <= 0) return;
  cellHeight_ = height;
  FitSize();
  update();
}

void TRecentColorsGrid::Promote(TColor colour) {
  if (colours_.IndexOf(colour) == 0) return;
  colours_.Promote(colour);
  update();
}

TColor TRecentColorsGrid::ColourAtPoint(int x, int y) const {
  // Tested before dividing, as -1 / 21 truncates to 0 and would pass for the first column.
  if (x < 0 || y < 0) return colours_.Get(0);
  const int col = x / (cellWidth_ + 1);
  const int row = y / (cellHeight_ + 1);
  // Without the column test, a position right of the grid would read the next row's entries. Grid
  // pixels count for the cell before them: with 20-pixel cells, x = 20 still gives column 0.
  if (col >= cols_ || row >= rows_) return colours_.Get(0);
  return colours_.Get(col + row * cols_);
}

void TRecentColorsGrid::SetColourAt(int index, TColor colour) {
  if (colours_.Get(index) == colour) return;
  colours_.Set(index, colour);
  update();
}

void TRecentColorsGrid::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  // Whatever the cells leave uncovered of this fill becomes the grid lines.
  painter.fillRect(event->rect(), palette().color(QPalette::Mid));
  for (int row = 0; row < rows_; ++row)
    for (int col = 0; col < cols_; ++col) {
      const TColor colour = colours_.Get(col + row * cols_);
      const QRect cell(col * (cellWidth_ + 1), row * (cellHeight_ + 1), cellWidth_, cellHeight_);
      if (cell.intersects(event->rect()))
        painter.fillRect(cell, QColor(RedOf(colour), GreenOf(colour), BlueOf(colour)));
    }
}

void TRecentColorsGrid::mousePressEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  const TColor colour = ColourAtPoint(at.x(), at.y());
  if (OnColorDown) OnColorDown(this, event->button(), event->modifiers(), colour);
  // Comes after the handler, which therefore still sees the old order.
  if (autoPromote_) Promote(colour);
  QWidget::mousePressEvent(event);
}

void TRecentColorsGrid::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  if (OnMouseEnter) OnMouseEnter(this);
}

void TRecentColorsGrid::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  if (OnMouseLeave) OnMouseLeave(this);
}

}  // namespace vl
