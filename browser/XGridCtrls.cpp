// SPDX-License-Identifier: GPL-3.0-or-later
#include "browser/XGridCtrls.h"

#include <algorithm>

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>

namespace vl {

// ---- TXCustomDrawGrid ---------------------------------------------------------------------

TXCustomDrawGrid::TXCustomDrawGrid(QWidget* parent) : QAbstractScrollArea(parent) {
  setFrameShape(QFrame::NoFrame);
  // CellRect and MouseCoord know no horizontal offset: column 0 starts at the viewport's left
  // edge.
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setFocusPolicy(Qt::StrongFocus);
  // Qt does not clear the viewport before a paint, so paintEvent has to fill the whole area
  // itself.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  viewport()->setAcceptDrops(true);
  background_ = palette().color(QPalette::Button);
  // The bar's value is the top row, so one step is one row.
  verticalScrollBar()->setSingleStep(1);
  UpdateScrollBar();
}

void TXCustomDrawGrid::SetColCount(int count) {
  // At least one column stays, even for 0 or less, since CellOfIndex divides by the column count.
  count = std::max(1, count);
  if (count == colCount_) return;
  const int old = colCount_;
  SetCounts(count, rowCount_);
  viewport()->update();
  // Told after the new count is in place, because the override reads ColCount() and RowCount() as
  // they are now.
  SizeChanged(old, rowCount_);
}

void TXCustomDrawGrid::SetRowCount(int count) {
  count = std::max(1, count);
  if (count == rowCount_) return;
  const int old = rowCount_;
  SetCounts(colCount_, count);
  viewport()->update();
  SizeChanged(colCount_, old);
}

// Sets both counts without calling SizeChanged or repainting. ResizeGrid relies on that, as it
// carries the selection over itself. The focused cell is pulled back inside the grid when it would
// fall off.
void TXCustomDrawGrid::SetCounts(int colCount, int rowCount) {
  colCount_ = std::max(1, colCount);
  rowCount_ = std::max(1, rowCount);
  current_.Col = std::min(current_.Col, colCount_ - 1);
  current_.Row = std::min(current_.Row, rowCount_ - 1);
  anchor_ = current_;
  UpdateScrollBar();
}

void TXCustomDrawGrid::SizeChanged(int, int) {}

void TXCustomDrawGrid::SetDefaultColWidth(int width) {
  colWidth_ = std::max(1, width);
  viewport()->update();
}

void TXCustomDrawGrid::SetDefaultRowHeight(int height) {
  rowHeight_ = std::max(1, height);
  // The row height decides how many rows fit, and with that the scroll range.
  UpdateScrollBar();
  viewport()->update();
}

void TXCustomDrawGrid::SetOptions(TGridOptions options) {
  options_ = options;
  UpdateScrollBar();
  viewport()->update();
}

void TXCustomDrawGrid::SetBackgroundColour(const QColor& colour) {
  background_ = colour;
  viewport()->update();
}

// One kind of line is enough to widen the spacing in both directions: with vertical lines alone,
// rows are also a pixel further apart.
int TXCustomDrawGrid::LineWidth() const {
  return options_ & (goVertLine | goHorzLine) ? 1 : 0;
}

int TXCustomDrawGrid::VisibleRowCount() const {
  // At least 1 even when the view is lower than a row, so paging and ScrollIntoView still have a
  // step to work with.
  return std::max(1, viewport()->height() / (rowHeight_ + LineWidth()));
}

// The last scroll position shows the last rows whole: 10 rows of 100 pixels in a view of 350 give
// fullRows 3 and maxTop 7, so rows 7 to 9 end the grid. When everything fits, the range is 0 to 0.
void TXCustomDrawGrid::UpdateScrollBar() {
  const int fullRows = viewport()->height() / (rowHeight_ + LineWidth());
  const int maxTop = std::max(0, rowCount_ - std::max(1, fullRows));
  QScrollBar* bar = verticalScrollBar();
  bar->setRange(0, fullRows >= rowCount_ ? 0 : maxTop);
  bar->setPageStep(std::max(1, fullRows));
  // Keeps topRow_ inside the new range when there are fewer rows or the view has grown.
  topRow_ = std::min(topRow_, bar->maximum());
}

void TXCustomDrawGrid::SetTopRow(int row) {
  // topRow_ is not set here: the bar limits the value to its range, and scrollContentsBy takes it
  // over from there.
  verticalScrollBar()->setValue(row);
}

void TXCustomDrawGrid::scrollContentsBy(int, int) {
  const int top = verticalScrollBar()->value();
  if (top == topRow_) return;
  // Scrolling from row 2 to row 5 with 100-pixel rows and lines gives (2 - 5) * 101 = -303, which
  // moves the contents up.
  const int delta = (topRow_ - top) * (rowHeight_ + LineWidth());
  topRow_ = top;
  // Moves what is on the screen and paints only the rows that came into view.
  viewport()->scroll(0, delta);
  if (OnTopLeftChanged) OnTopLeftChanged(this);
}

// Scrolls no further than needed: with 3 visible rows from row 0, asking for row 5 makes row 3 the
// top, and asking for row 2 changes nothing.
void TXCustomDrawGrid::ScrollIntoView(int row) {
  if (row < topRow_)
    SetTopRow(row);
  else if (row >= topRow_ + VisibleRowCount())
    SetTopRow(row - VisibleRowCount() + 1);
}

QRect TXCustomDrawGrid::CellRect(int col, int row) const {
  const int line = LineWidth();
  // In viewport coordinates, without the line beside the cell. Rows above the top row get a
  // negative y.
  return QRect(col * (colWidth_ + line), (row - topRow_) * (rowHeight_ + line), colWidth_,
               rowHeight_);
}

TGridCoord TXCustomDrawGrid::MouseCoord(QPoint pos) const {
  const int line = LineWidth();
  // Tested before the divisions, which round towards zero and would put a point just outside the
  // edge into the first column or row.
  if (pos.x() < 0 || pos.y() < 0) return {-1, -1};
  // The line after a cell counts as part of it: with 100-pixel columns and lines, x = 100 is still
  // column 0 and x = 101 is column 1.
  const int col = pos.x() / (colWidth_ + line);
  const int row = pos.y() / (rowHeight_ + line) + topRow_;
  if (col >= colCount_ || row >= rowCount_) return {-1, -1};
  return {col, row};
}

void TXCustomDrawGrid::InvalidateCell(int col, int row) {
  viewport()->update(CellRect(col, row));
}

void TXCustomDrawGrid::InvalidateGrid() {
  viewport()->update();
}

bool TXCustomDrawGrid::SelectCell(int col, int row) {
  // A cell may be selected unless the handler clears this flag.
  bool canSelect = true;
  if (OnSelectCell) OnSelectCell(this, col, row, canSelect);
  return canSelect;
}

// Cells outside the grid and cells the handler refuses leave the focus as it was. Both tests come
// before the first change, so a refused call has no effect on the grid's state.
void TXCustomDrawGrid::FocusCellAt(int col, int row, bool moveAnchor) {
  if (col < 0 || row < 0 || col >= colCount_ || row >= rowCount_) return;
  if (!SelectCell(col, row)) return;
  const TGridCoord old = current_;
  current_ = {col, row};
  if (moveAnchor) anchor_ = current_;
  // Before the invalidations, because CellRect depends on topRow_ and would otherwise mark the
  // places the cells had before the scroll.
  ScrollIntoView(row);
  if (old != current_) {
    InvalidateCell(old.Col, old.Row);
    InvalidateCell(col, row);
  }
  // Called even when the focus stays on the same cell, so focusing it again can still reduce a
  // selection of several cells to it. OnFocusCellChanged is kept for real moves.
  FocusCellChanged();
  if (old != current_ && OnFocusCellChanged) OnFocusCellChanged(this);
}

void TXCustomDrawGrid::DrawCell(QPainter& painter, int col, int row, const QRect& rect,
                                TGridDrawState state) {
  if (OnDrawCell) OnDrawCell(this, painter, col, row, rect, state);
}

void TXCustomDrawGrid::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  const QRect area = event->rect();
  painter.fillRect(area, background_);
  const int line = LineWidth();
  const TGridCoord first = MouseCoord(area.topLeft());
  // The area starts to the right of the last column or below the last row, so the background is
  // all it needs.
  if (first.Col < 0) return;
  const int lastCol = std::min(colCount_ - 1, area.right() / (colWidth_ + line));
  const int lastRow = std::min(rowCount_ - 1, area.bottom() / (rowHeight_ + line) + topRow_);
  for (int row = first.Row; row <= lastRow; ++row) {
    for (int col = first.Col; col <= lastCol; ++col) {
      const QRect rect = CellRect(col, row);
      TGridDrawState state = 0;
      // In this base the focused cell is also the selected one. TAdvSelectDrawGrid replaces the
      // selected flag with its own list's answer.
      if (TGridCoord{col, row} == current_) state |= gdFocused | gdSelected;
      // What a draw handler does to the pen, font or clipping ends with its cell.
      painter.save();
      painter.setClipRect(rect);
      DrawCell(painter, col, row, rect, state);
      painter.restore();
    }
  }
  if (!line) return;
  painter.setPen(palette().color(QPalette::Mid));
  for (int col = first.Col; col <= lastCol; ++col) {
    // right() is the cell's last pixel, so the line goes in the gap after it: a 100-pixel column 0
    // covers 0 to 99 and its line is at 100.
    const int x = CellRect(col, 0).right() + 1;
    if (options_ & goVertLine) painter.drawLine(x, area.top(), x, area.bottom());
  }
  for (int row = first.Row; row <= lastRow; ++row) {
    const int y = CellRect(0, row).bottom() + 1;
    if (options_ & goHorzLine) painter.drawLine(area.left(), y, area.right(), y);
  }
}

void TXCustomDrawGrid::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollBar();
  if (OnResize) OnResize(this);
}

void TXCustomDrawGrid::mousePressEvent(QMouseEvent* event) {
  if (focusPolicy() != Qt::NoFocus && !hasFocus()) setFocus(Qt::MouseFocusReason);
  const TGridCoord cell = MouseCoord(event->position().toPoint());
  // The focus moves before OnMouseDown, so the handler already finds the pressed cell focused.
  // Other buttons leave it where it is.
  if (event->button() == Qt::LeftButton && cell.Col >= 0) FocusCellAt(cell.Col, cell.Row, true);
  if (OnMouseDown)
    OnMouseDown(this, event->button(), event->modifiers(), event->position().toPoint());
}

void TXCustomDrawGrid::mouseReleaseEvent(QMouseEvent* event) {
  if (OnMouseUp) OnMouseUp(this, event->button(), event->modifiers(), event->position().toPoint());
  if (OnClick) OnClick(this);
}

void TXCustomDrawGrid::mouseMoveEvent(QMouseEvent* event) {
  if (OnMouseMove)
    OnMouseMove(this, event->buttons(), event->modifiers(), event->position().toPoint());
}

void TXCustomDrawGrid::mouseDoubleClickEvent(QMouseEvent* event) {
  // Qt sends the second press of a double click as this event instead of a press, so the press is
  // carried out here.
  mousePressEvent(event);
  if (event->button() == Qt::LeftButton && OnDblClick) OnDblClick(this);
}

void TXCustomDrawGrid::wheelEvent(QWheelEvent* event) {
  // Each notch moves the focused cell a row; a move onto a cell that may not be selected is
  // refused there.
  wheelRest_ += event->angleDelta().y();
  // Fine wheels and touchpads send parts of a notch, which add up in wheelRest_: three turns of 40
  // make 120 and move one row, and a turn of 150 moves one row and leaves 30.
  while (std::abs(wheelRest_) >= QWheelEvent::DefaultDeltasPerStep) {
    const int step = wheelRest_ > 0 ? -1 : 1;
    wheelRest_ += step * QWheelEvent::DefaultDeltasPerStep;
    // At the first or last row the move is refused, but its part of the turn is used up all the
    // same.
    FocusCellAt(current_.Col, current_.Row + step, true);
  }
  event->accept();
}

void TXCustomDrawGrid::enterEvent(QEnterEvent* event) {
  QAbstractScrollArea::enterEvent(event);
  mouseInside_ = true;
  if (OnMouseEnter) OnMouseEnter(this);
}

void TXCustomDrawGrid::leaveEvent(QEvent* event) {
  QAbstractScrollArea::leaveEvent(event);
  // A leave without an enter before it is dropped, so OnMouseLeave answers an earlier enter.
  if (!mouseInside_) return;
  mouseInside_ = false;
  if (OnMouseLeave) OnMouseLeave(this);
}

void TXCustomDrawGrid::DragOver(QDropEvent* event) {
  // Refused unless a handler says otherwise.
  bool accept = false;
  if (OnDragOver) OnDragOver(this, event->mimeData(), event->position().toPoint(), accept);
  if (accept)
    event->acceptProposedAction();
  else
    event->ignore();
}

void TXCustomDrawGrid::dragEnterEvent(QDragEnterEvent* event) {
  DragOver(event);
  // Entering is accepted for a drag the owner may take somewhere in the grid, so that moves
  // over other cells are asked too.
  if (OnDragOver) event->acceptProposedAction();
}

void TXCustomDrawGrid::dragMoveEvent(QDragMoveEvent* event) {
  DragOver(event);
}

void TXCustomDrawGrid::dropEvent(QDropEvent* event) {
  if (OnDragDrop) OnDragDrop(this, event->mimeData(), event->position().toPoint());
  // Files from another program are taken as a copy whatever it proposed: the owner does the
  // move itself when the user asks, so the other program never removes the originals.
  if (!event->source()) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
  } else {
    event->acceptProposedAction();
  }
}

// ---- TGridSelectionList -------------------------------------------------------------------

TGridCoord TGridSelectionList::GetSelected(int index) const {
  // A negative index or one past the end throws instead of giving a cell.
  if (index < 0 || index >= Count())
    throw EGridSelectionList("Invalid item index of " + std::to_string(index));
  const std::int32_t key = keys_[index];
  // A key is row * 65536 + column: key 131075 is column 3 of row 2. Sorted keys therefore follow
  // reading order, row by row, which DeselectFrom and ShiftSelect depend on.
  return {key % 65536, key / 65536};
}

// Binary search for the first place whose key is not below the given one, which is also where a
// new key belongs. Among 3, 7 and 9, key 7 gives 1 and is found; key 8 gives 2 and is not.
int TGridSelectionList::Search(std::int32_t key, bool& found) const {
  int low = 0;
  int high = Count() - 1;
  found = false;
  while (high >= low) {
    const int middle = (low + high) / 2;
    if (keys_[middle] < key) {
      low = middle + 1;
    } else {
      if (keys_[middle] == key) found = true;
      // The search goes on to the left even after a match, so that it ends at the first of equal
      // keys.
      high = middle - 1;
    }
  }
  return low;
}

int TGridSelectionList::Add(int col, int row) {
  bool found = false;
  const std::int32_t key = PackCell(col, row);
  const int index = Search(key, found);
  // Neither checks for a key already there nor reports the new cell: callers clear the list or ask
  // Contains first, and repaint the cell where needed.
  keys_.insert(keys_.begin() + index, key);
  return index;
}

void TGridSelectionList::Delete(int index) {
  // Read before the erase because the handler needs the cell afterwards. By the time it is called,
  // the list no longer contains it.
  const TGridCoord cell = GetSelected(index);
  keys_.erase(keys_.begin() + index);
  if (OnCellRemoved) OnCellRemoved(this, cell.Col, cell.Row);
}

void TGridSelectionList::Clear() {
  // One at a time, so that OnCellRemoved hears of each cell and can have it repainted.
  while (Count() > 0)
    Delete(0);
}

int TGridSelectionList::IndexOf(int col, int row) const {
  bool found = false;
  const int index = Search(PackCell(col, row), found);
  return found ? index : -1;
}

void TGridSelectionList::RemoveOutside(int colCount, int rowCount) {
  // From the end, so that an erased entry does not shift those still to be looked at.
  for (int i = Count() - 1; i >= 0; --i) {
    const TGridCoord cell = GetSelected(i);
    if (cell.Col >= colCount || cell.Row >= rowCount) Delete(i);
  }
}

// ---- TAdvSelectDrawGrid -------------------------------------------------------------------

class TAdvSelectDrawGrid::TInternalScope {
 public:
  // While the flag is set, moving the focus does not reset the selection and SizeChanged does
  // nothing. The earlier value is put back at the end, so a scope inside another, as in a resize
  // that lays out the cells, does not switch the flag off too soon.
  explicit TInternalScope(TAdvSelectDrawGrid& grid) : grid_(grid), was_(grid.internalChange_) {
    grid_.internalChange_ = true;
  }
  ~TInternalScope() { grid_.internalChange_ = was_; }
  TInternalScope(const TInternalScope&) = delete;
  TInternalScope& operator=(const TInternalScope&) = delete;

 private:
  TAdvSelectDrawGrid& grid_;
  bool was_;
};

TAdvSelectDrawGrid::TAdvSelectDrawGrid(QWidget* parent) : TXCustomDrawGrid(parent) {
  // Asked of the style, since FitCellsToWidth needs the width while the bar may still be hidden.
  scrollBarWidth_ = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  SetOptions(BaseOptionsOf(gridOptions_));
  selection_.OnCellRemoved = [this](TGridSelectionList*, int col, int row) {
    // ResizeGrid clears the list after the counts have changed, so a removed cell may lie outside
    // the grid by then.
    if (col < ColCount() && row < RowCount()) InvalidateCell(col, row);
  };
}

TAdvSelectDrawGrid::~TAdvSelectDrawGrid() {
  // Keeps the list from calling back into a grid that is being destroyed.
  selection_.OnCellRemoved = nullptr;
}

TGridOptions TAdvSelectDrawGrid::BaseOptionsOf(TAdvSelectGridOptions options) {
  TGridOptions base = 0;
  if (options & agFixedVertLine) base |= goFixedVertLine;
  if (options & agFixedHorzLine) base |= goFixedHorzLine;
  if (options & agVertLine) base |= goVertLine;
  if (options & agHorzLine) base |= goHorzLine;
  if (options & agDrawFocusSelected) base |= goDrawFocusSelected;
  if (options & agTabs) base |= goTabs;
  if (options & agThumbTracking) base |= goThumbTracking;
  return base;
}

void TAdvSelectDrawGrid::SetGridOptions(TAdvSelectGridOptions options) {
  if (options == gridOptions_) return;
  gridOptions_ = options;
  SetOptions(BaseOptionsOf(options));
  // Without multiple selection one cell may stay selected: the first in reading order.
  if (!(options & agMultiSelect) && selection_.Count() > 0)
    SelectOnly(selection_.GetSelected(0), true);
  LayoutCells();
}

bool TAdvSelectDrawGrid::CanSelectCell(int col, int row) {
  return TXCustomDrawGrid::SelectCell(col, row);
}

bool TAdvSelectDrawGrid::SelectCell(int col, int row) {
  return CanSelectCell(col, row);
}

void TAdvSelectDrawGrid::FocusCellChanged() {
  // Within the grid's own changes the selection is handled by the caller. Otherwise, as with the
  // wheel or a call from outside, the focused cell becomes the whole selection.
  if (internalChange_) return;
  SelectOnly(Current(), true);
}

void TAdvSelectDrawGrid::SetNumOfCells(int count) {
  count = std::max(0, count);
  if (count == numOfCells_) return;
  const int before = numOfCells_;
  numOfCells_ = count;
  // Without wrapping, the number is just noted and the grid keeps its size.
  if (!wrapCells_) return;
  const int cols = ColCount(), top = TopRow();
  // Going from 10 to 12 cells in 4 columns keeps 3 rows, so cells 10 and 11 are the ones to
  // repaint. A change of columns or of the top row moves what is shown and needs the whole grid.
  FitCellsToWidth();
  // Cells that keep their place keep what they show.
  if (ColCount() != cols || TopRow() != top)
    InvalidateGrid();
  else
    InvalidateCells(std::min(before, count), std::max(before, count));
}

// The range runs from first up to, but not including, end. An empty range repaints nothing.
void TAdvSelectDrawGrid::InvalidateCells(int first, int end) {
  if (first >= end) return;
  const TGridCoord a = CellOfIndex(first), b = CellOfIndex(end - 1);
  const QRect firstRect = CellRect(a.Col, a.Row), lastRect = CellRect(b.Col, b.Row);
  // One row: its cells from the first to the last; more: the whole width of those rows.
  const int left = a.Row == b.Row ? firstRect.left() : 0;
  // The line after the last cell belongs to the band too.
  const int right = a.Row == b.Row ? lastRect.right() + LineWidth() : viewport()->width();
  const QRect band(QPoint(left, firstRect.top()), QPoint(right, lastRect.bottom() + LineWidth()));
  viewport()->update(band & viewport()->rect());
}

void TAdvSelectDrawGrid::SetWrapCells(bool wrap) {
  if (wrap == wrapCells_) return;
  wrapCells_ = wrap;
  // Switching wrapping off leaves the present columns and rows as they are.
  if (wrapCells_) LayoutCells();
}

TGridCoord TAdvSelectDrawGrid::CellOfIndex(int index) const {
  // Cells are numbered row by row from 0: with 4 columns, index 9 is column 1 of row 2.
  return {index % ColCount(), index / ColCount()};
}

void TAdvSelectDrawGrid::LayoutCells() {
  if (!wrapCells_) return;
  FitCellsToWidth();
  InvalidateGrid();
}

// Works out the columns from the width and the rows from the number of cells. With 100-pixel
// columns, 10 cells and a width of 410, (410 - 8) / 100 gives 4 columns and 3 rows. If 3 rows are
// too high and the bar takes 16, (410 - 16 - 8) / 100 gives 3 columns and 4 rows.
void TAdvSelectDrawGrid::FitCellsToWidth() {
  TInternalScope internal(*this);
  const int colWidth = DefaultColWidth();
  int cols = std::max(1, (viewport()->width() - 8) / colWidth);
  const auto rowsFor = [this](int columns) {
    return numOfCells_ / columns + (numOfCells_ % columns ? 1 : 0);
  };
  int rows = rowsFor(cols);
  if (viewport()->height() < rows * DefaultRowHeight()) {
    // A vertical scroll bar will show and take its width.
    const int bar = verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff ? scrollBarWidth_ : 0;
    // Taken from the whole widget, not the viewport, which may already be narrower by the bar; the
    // bar's width would then be subtracted twice.
    cols = std::max(1, (width() - bar - 8) / colWidth);
    rows = rowsFor(cols);
  }
  ResizeGrid(cols, rows);
}

void TAdvSelectDrawGrid::SetGridSize(int colCount, int rowCount) {
  if (ResizeGrid(colCount, rowCount)) InvalidateGrid();
}

// Changes the counts while selection and focus stay with their cell indexes, not their places:
// going from 4 to 3 columns, column 1 of row 1 is index 5 and becomes column 2 of row 1. Returns
// whether the size changed, and leaves repainting the grid to the caller.
bool TAdvSelectDrawGrid::ResizeGrid(int colCount, int rowCount) {
  colCount = std::max(1, colCount);
  rowCount = std::max(1, rowCount);
  if (colCount == ColCount() && rowCount == RowCount()) return false;
  TInternalScope internal(*this);
  // Collected before SetCounts, because a cell's index depends on the column count.
  std::vector<int> indexes;
  indexes.reserve(selection_.Count());
  for (int i = 0; i < selection_.Count(); ++i) {
    const TGridCoord cell = selection_.GetSelected(i);
    indexes.push_back(CellIndexOf(cell.Col, cell.Row));
  }
  const int focused = CellIndexOf(Col(), Row());
  SetCounts(colCount, rowCount);
  selection_.Clear();
  for (int index : indexes) {
    const TGridCoord cell = CellOfIndex(index);
    // A cell whose index no longer fits in the rows drops out of the selection.
    if (cell.Row < rowCount) selection_.Add(cell.Col, cell.Row);
  }
  // The focused cell follows its index too, where it still exists.
  const TGridCoord focus = CellOfIndex(focused);
  // When its index is gone, the focus stays where SetCounts put it, at the nearest cell inside the
  // grid.
  if (focus.Row < rowCount) FocusCellAt(focus.Col, focus.Row, true);
  return true;
}

void TAdvSelectDrawGrid::SizeChanged(int, int) {
  // Acts on a count set directly through SetColCount or SetRowCount. Then selected cells outside
  // the grid are dropped and the number of cells becomes the full columns times rows, before any
  // wrapping.
  if (internalChange_) return;
  selection_.RemoveOutside(ColCount(), RowCount());
  numOfCells_ = ColCount() * RowCount();
  if (wrapCells_) LayoutCells();
}

void TAdvSelectDrawGrid::resizeEvent(QResizeEvent* event) {
  TInternalScope internal(*this);
  // The base brings the scroll bar up to date and calls OnResize first; the cells are then laid
  // out for the new width.
  TXCustomDrawGrid::resizeEvent(event);
  LayoutCells();
}

void TAdvSelectDrawGrid::DrawCell(QPainter& painter, int col, int row, const QRect& rect,
                                  TGridDrawState state) {
  // The list alone decides what is drawn as selected, so a cell that Ctrl has just taken out of
  // the selection shows the focus without it.
  state &= ~static_cast<unsigned>(gdSelected);
  if (selection_.Contains(col, row)) state |= gdSelected;
  TXCustomDrawGrid::DrawCell(painter, col, row, rect, state);
}

void TAdvSelectDrawGrid::SelectOnly(TGridCoord cell, bool clearFirst) {
  if (clearFirst) selection_.Clear();
  if (!selection_.Contains(cell.Col, cell.Row)) selection_.Add(cell.Col, cell.Row);
  // Adding to the list reports nothing, so the cell is repainted from here.
  InvalidateCell(cell.Col, cell.Row);
}

void TAdvSelectDrawGrid::SelectRange(int indexA, int indexB) {
  selection_.Clear();
  // The two ends may come in either order and both are included. Cells that the handler refuses
  // are left out.
  for (int i = std::min(indexA, indexB); i <= std::max(indexA, indexB); ++i) {
    const TGridCoord cell = CellOfIndex(i);
    if (cell.Row >= RowCount() || !CanSelectCell(cell.Col, cell.Row)) continue;
    selection_.Add(cell.Col, cell.Row);
    InvalidateCell(cell.Col, cell.Row);
  }
}

void TAdvSelectDrawGrid::SelectAll() {
  if (numOfCells_ > 0) SelectRange(0, numOfCells_ - 1);
}

void TAdvSelectDrawGrid::DeselectFrom(int index) {
  for (int i = selection_.Count() - 1; i >= 0; --i) {
    const TGridCoord cell = selection_.GetSelected(i);
    // The list is in reading order, so the first cell below the index, seen from the end, means
    // that the rest are below it too.
    if (CellIndexOf(cell.Col, cell.Row) < index) break;
    selection_.Delete(i);
  }
}

void TAdvSelectDrawGrid::ShiftSelect(TGridCoord cell) {
  if (selection_.Count() == 0) {
    SelectOnly(cell, false);
    return;
  }
  // The range starts at the first selected cell in reading order, not at the focused one. With 5
  // selected, Shift on 2 selects 2 to 5, and Shift on 8 after that selects 2 to 8.
  const TGridCoord first = selection_.GetSelected(0);
  SelectRange(CellIndexOf(first.Col, first.Row), CellIndexOf(cell.Col, cell.Row));
}

// Switches one cell on or off, but the last selected cell stays selected.
void TAdvSelectDrawGrid::CtrlSelect(TGridCoord cell) {
  const int index = selection_.IndexOf(cell.Col, cell.Row);
  if (index < 0)
    SelectOnly(cell, false);
  else if (selection_.Count() > 1)
    selection_.Delete(index);
}

void TAdvSelectDrawGrid::LeftPress(QMouseEvent* event) {
  const TGridCoord cell = MouseCoord(event->position().toPoint());
  // A press beside the cells, or on one that may not be selected, changes neither selection nor
  // focus.
  if (cell.Col < 0 || !CanSelectCell(cell.Col, cell.Row)) return;
  const bool multi = gridOptions_ & agMultiSelect;
  const Qt::KeyboardModifiers mods = event->modifiers();
  if (multi && (mods & Qt::ShiftModifier)) {
    ShiftSelect(cell);
  } else if (multi && (mods & Qt::ControlModifier)) {
    CtrlSelect(cell);
  } else if (selection_.Contains(cell.Col, cell.Row)) {
    // A drag of the whole selection may follow; the release decides.
    pendingSingle_ = true;
    pendingCell_ = cell;
  } else {
    SelectOnly(cell, true);
  }
  // The caller's internal scope keeps this from resetting the selection just made.
  FocusCellAt(cell.Col, cell.Row, true);
}

void TAdvSelectDrawGrid::mousePressEvent(QMouseEvent* event) {
  if (focusPolicy() != Qt::NoFocus && !hasFocus()) setFocus(Qt::MouseFocusReason);
  if (startingDrag_) return;
  TInternalScope internal(*this);
  pendingSingle_ = false;
  dragArmed_ = false;
  // Noted before OnMouseDown, so that a handler which begins a drag has the right starting point.
  pressPos_ = event->position().toPoint();
  if (event->button() == Qt::LeftButton) LeftPress(event);
  if (OnMouseDown)
    OnMouseDown(this, event->button(), event->modifiers(), event->position().toPoint());
}

void TAdvSelectDrawGrid::mouseDoubleClickEvent(QMouseEvent* event) {
  mousePressEvent(event);
  if (event->button() == Qt::LeftButton && !startingDrag_ && OnDblClick) OnDblClick(this);
}

void TAdvSelectDrawGrid::mouseReleaseEvent(QMouseEvent* event) {
  dragArmed_ = false;
  if (startingDrag_) return;
  {
    // The scope ends before OnMouseUp and OnClick, so a cell focused by those handlers is selected
    // in the usual way.
    TInternalScope internal(*this);
    const Qt::KeyboardModifiers mods = event->modifiers();
    const TGridCoord cell = MouseCoord(event->position().toPoint());
    // A plain click on one cell of a larger selection reduces the selection to it now, provided
    // that the button comes up on the same cell. A drag in between has cleared pendingSingle_.
    if (pendingSingle_ && event->button() == Qt::LeftButton &&
        !(mods & (Qt::ShiftModifier | Qt::ControlModifier)) && cell == pendingCell_ &&
        CanSelectCell(cell.Col, cell.Row)) {
      SelectOnly(cell, true);
      FocusCellAt(cell.Col, cell.Row, true);
    }
  }
  if (OnMouseUp) OnMouseUp(this, event->button(), event->modifiers(), event->position().toPoint());
  if (OnClick) OnClick(this);
  pendingSingle_ = false;
}

void TAdvSelectDrawGrid::mouseMoveEvent(QMouseEvent* event) {
  // First, because OnMouseMove may arm the drag, and the test below can then start it on this same
  // move.
  TXCustomDrawGrid::mouseMoveEvent(event);
  if (dragArmed_ && (event->buttons() & (Qt::LeftButton | Qt::RightButton)) &&
      (event->position().toPoint() - dragOrigin_).manhattanLength() >= dragThreshold_)
    StartDrag();
}

void TAdvSelectDrawGrid::BeginDragCells(bool immediate, int threshold) {
  // A second request changes nothing while a drag is armed or running, so the first threshold
  // stands.
  if (startingDrag_ || dragArmed_) return;
  if (immediate) {
    StartDrag();
    return;
  }
  dragArmed_ = true;
  // Measured from the press and not from where the drag was asked for, so the way already covered
  // counts.
  dragOrigin_ = pressPos_;
  dragThreshold_ = threshold < 0 ? QApplication::startDragDistance() : threshold;
}

// Cells without files propose a move. Files propose a copy, and a move is not even offered unless
// Shift is held, so the receiver cannot choose it by itself.
TCellDragActions CellDragActions(bool offersFiles, Qt::KeyboardModifiers modifiers) {
  if (!offersFiles) return {Qt::MoveAction | Qt::CopyAction, Qt::MoveAction};
  if (modifiers & Qt::ShiftModifier)
    return {Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::MoveAction};
  return {Qt::CopyAction | Qt::LinkAction, Qt::CopyAction};
}

void TAdvSelectDrawGrid::StartDrag() {
  dragArmed_ = false;
  // exec runs its own event loop until the drop. This flag makes presses and releases that arrive
  // meanwhile leave the selection alone, and stops a second drag from starting.
  startingDrag_ = true;
  QMimeData* mime = OnStartDrag ? OnStartDrag(this) : nullptr;
  // Without data from the owner, an empty entry of the grid's own type gives the drag something to
  // carry.
  if (!mime) {
    mime = new QMimeData;
    mime->setData(kGridCellsMimeType, QByteArray());
  }
  auto* drag = new QDrag(this);
  // The drag owns the data from here on, and Qt disposes of the drag itself when it is over.
  drag->setMimeData(mime);
  // The press that began the drag ends inside it: nothing of it is left pending.
  pendingSingle_ = false;
  const TCellDragActions actions =
      CellDragActions(mime->hasUrls(), QApplication::queryKeyboardModifiers());
  drag->exec(actions.Offered, actions.Proposed);
  startingDrag_ = false;
}

// Left and Right run on into the neighbouring row: from column 0 of row 2, Left goes to the last
// column of row 1. Up and Down keep the column, and at the grid's edges the cell stays the same.
TGridCoord TAdvSelectDrawGrid::ArrowTarget(int key) const {
  TGridCoord cell = Current();
  const int lastCol = ColCount() - 1;
  const int lastRow = RowCount() - 1;
  switch (key) {
    case Qt::Key_Left:
      if (cell.Col > 0)
        --cell.Col;
      else if (cell.Row > 0)
        cell = {lastCol, cell.Row - 1};
      break;
    case Qt::Key_Right:
      if (cell.Col < lastCol)
        ++cell.Col;
      else if (cell.Row < lastRow)
        cell = {0, cell.Row + 1};
      break;
    case Qt::Key_Up:
      cell.Row = std::max(0, cell.Row - 1);
      break;
    case Qt::Key_Down:
      cell.Row = std::min(lastRow, cell.Row + 1);
      break;
    default:
      break;
  }
  return cell;
}

bool TAdvSelectDrawGrid::IsNavigationKey(int key) {
  switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
      return true;
    default:
      return false;
  }
}

// Home and End go to the first and the last cell; a page is the rows the view shows whole.
TGridCoord TAdvSelectDrawGrid::NavigationTarget(int key) const {
  // With no number of cells set, the whole grid counts.
  const int count = NumOfCells() > 0 ? NumOfCells() : ColCount() * RowCount();
  const int lastIndex = std::max(count, 1) - 1;
  const TGridCoord last = CellOfIndex(lastIndex);
  const int page = std::max(1, VisibleRowCount());
  TGridCoord cell = Current();
  switch (key) {
    case Qt::Key_Home:
      return CellOfIndex(0);
    case Qt::Key_End:
      return last;
    case Qt::Key_PageUp:
      cell.Row = std::max(0, cell.Row - page);
      return cell;
    case Qt::Key_PageDown:
      // With 10 cells in 4 columns, paging down in column 3 arrives at index 11, past the last
      // index 9, so the last cell, column 1 of row 2, is taken.
      cell.Row = std::min(RowCount() - 1, cell.Row + page);
      // The last row may not reach this column.
      return CellIndexOf(cell.Col, cell.Row) > lastIndex ? last : cell;
    default:
      return ArrowTarget(key);
  }
}

void TAdvSelectDrawGrid::keyPressEvent(QKeyEvent* event) {
  // The selection is set by hand below, and the focus move at the end must not replace a range
  // with a single cell.
  TInternalScope internal(*this);
  int key = event->key();
  const Qt::KeyboardModifiers mods = event->modifiers();
  // The handler hears of the key before the grid acts on it, including keys the grid has no use
  // for. Those are then ignored, so that Qt offers them to the parent widget.
  if (OnKeyDown) OnKeyDown(this, key, mods);
  if (!IsNavigationKey(key)) {
    event->ignore();
    return;
  }
  event->accept();
  const TGridCoord cell = NavigationTarget(key);
  // The key counts as handled even when the target cell is refused.
  if (!CanSelectCell(cell.Col, cell.Row)) return;
  const bool multi = gridOptions_ & agMultiSelect;
  if (multi && (mods & Qt::ShiftModifier))
    ShiftSelect(cell);
  else if (multi && (mods & Qt::ControlModifier))
    CtrlSelect(cell);
  else
    SelectOnly(cell, true);
  if (cell != Current()) FocusCellAt(cell.Col, cell.Row, true);
}

}  // namespace vl
