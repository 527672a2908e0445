// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// The owner-drawn grids of the browser. TXCustomDrawGrid is the draw grid itself (equal cells,
/// a focused cell, vertical scrolling by whole rows, cells painted by the owner through
/// OnDrawCell, only those in view). TAdvSelectDrawGrid adds cells that flow in reading order to
/// fill the width (WrapCells) and a selection of any set of cells, kept apart from the focused
/// cell, with mouse and keyboard rules of its own.

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <vector>

#include <QAbstractScrollArea>
#include <QColor>
#include <QPoint>
#include <QRect>

class QMimeData;
class QPainter;

namespace vl {

/// A cell by column and row.
struct TGridCoord {
  int Col = 0;
  int Row = 0;
  bool operator==(const TGridCoord&) const = default;
};

/// How a cell is drawn, as flags.
enum TGridDrawFlag : unsigned {
  gdSelected = 1,
  gdFocused = 2,
  gdFixed = 4,
};
using TGridDrawState = unsigned;

/// The base draw grid's options.
enum TGridOption : unsigned {
  goFixedVertLine = 1,
  goFixedHorzLine = 2,
  goVertLine = 4,
  goHorzLine = 8,
  goDrawFocusSelected = 16,
  goTabs = 32,
  goThumbTracking = 64,
};
using TGridOptions = unsigned;

class TXCustomDrawGrid : public QAbstractScrollArea {
  Q_OBJECT

 public:
  using TNotifyEvent = std::function<void(TXCustomDrawGrid* sender)>;
  using TDrawCellEvent = std::function<void(TXCustomDrawGrid* sender, QPainter& painter, int col,
                                            int row, const QRect& rect, TGridDrawState state)>;
  using TSelectCellEvent =
      std::function<void(TXCustomDrawGrid* sender, int col, int row, bool& canSelect)>;
  using TMouseEvent = std::function<void(TXCustomDrawGrid* sender, Qt::MouseButton button,
                                         Qt::KeyboardModifiers modifiers, QPoint pos)>;
  using TMouseMoveEvent = std::function<void(TXCustomDrawGrid* sender, Qt::MouseButtons buttons,
                                             Qt::KeyboardModifiers modifiers, QPoint pos)>;
  using TKeyEvent =
      std::function<void(TXCustomDrawGrid* sender, int& key, Qt::KeyboardModifiers modifiers)>;
  /// A drag over or a drop on the grid, with the drag's data.
  using TDragOverEvent = std::function<void(TXCustomDrawGrid* sender, const QMimeData* data,
                                            QPoint pos, bool& accept)>;
  using TDragDropEvent =
      std::function<void(TXCustomDrawGrid* sender, const QMimeData* data, QPoint pos)>;

  explicit TXCustomDrawGrid(QWidget* parent = nullptr);

  int ColCount() const { return colCount_; }
  int RowCount() const { return rowCount_; }
  /// Changing either count from outside calls SizeChanged.
  void SetColCount(int count);
  void SetRowCount(int count);
  int DefaultColWidth() const { return colWidth_; }
  int DefaultRowHeight() const { return rowHeight_; }
  void SetDefaultColWidth(int width);
  void SetDefaultRowHeight(int height);
  TGridOptions Options() const { return options_; }
  void SetOptions(TGridOptions options);
  /// Fills what no cell covers.
  QColor BackgroundColour() const { return background_; }
  void SetBackgroundColour(const QColor& colour);

  /// The focused cell.
  int Col() const { return current_.Col; }
  int Row() const { return current_.Row; }
  TGridCoord Current() const { return current_; }
  int TopRow() const { return topRow_; }
  void SetTopRow(int row);
  /// Rows that fit wholly in the client area (at least 1).
  int VisibleRowCount() const;

  /// Moves the focused cell there when the cell lies inside the grid and may be selected,
  /// scrolling it into view; the anchor follows when moveAnchor is set.
  void FocusCellAt(int col, int row, bool moveAnchor);
  static bool SameCell(TGridCoord a, TGridCoord b) { return a == b; }

  /// The cell's rectangle in the client area (it may lie outside the view).
  QRect CellRect(int col, int row) const;
  /// The cell at a client point, or (-1, -1) where there is none.
  TGridCoord MouseCoord(QPoint pos) const;
  void InvalidateCell(int col, int row);
  void InvalidateGrid();

  bool MouseInside() const { return mouseInside_; }

  TNotifyEvent OnMouseEnter;
  TNotifyEvent OnMouseLeave;
  TDrawCellEvent OnDrawCell;
  TSelectCellEvent OnSelectCell;
  TNotifyEvent OnResize;
  TMouseEvent OnMouseDown;
  TMouseEvent OnMouseUp;
  TMouseMoveEvent OnMouseMove;
  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;
  TKeyEvent OnKeyDown;
  TDragOverEvent OnDragOver;
  TDragDropEvent OnDragDrop;
  /// Raised when the top row changes by scrolling.
  TNotifyEvent OnTopLeftChanged;
  /// Raised when the focus moved to another cell.
  TNotifyEvent OnFocusCellChanged;

 protected:
  /// Whether the focus may move onto the cell; the base asks OnSelectCell.
  virtual bool SelectCell(int col, int row);
  /// After the focused cell moved.
  virtual void FocusCellChanged() {}
  /// After a count was changed from outside.
  virtual void SizeChanged(int oldColCount, int oldRowCount);
  /// Fires OnDrawCell.
  virtual void DrawCell(QPainter& painter, int col, int row, const QRect& rect,
                        TGridDrawState state);
  /// Sets both counts without calling SizeChanged or repainting.
  void SetCounts(int colCount, int rowCount);
  int LineWidth() const;

  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void UpdateScrollBar();
  void ScrollIntoView(int row);
  void DragOver(QDropEvent* event);

  int colCount_ = 5;
  int rowCount_ = 5;
  int colWidth_ = 64;
  int rowHeight_ = 24;
  TGridOptions options_ = goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine;
  QColor background_;
  TGridCoord current_;
  TGridCoord anchor_;
  int topRow_ = 0;
  int wheelRest_ = 0;
  bool mouseInside_ = false;
};

/// A selection item's index out of range.
class EGridSelectionList : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// The selected cells as keys column + row x 65536, in ascending order, which is reading
/// order. Columns stay below 65536 and rows below 32768.
class TGridSelectionList {
 public:
  using TCellRemovedEvent = std::function<void(TGridSelectionList* sender, int col, int row)>;

  static std::int32_t PackCell(int col, int row) { return col + row * 65536; }

  virtual ~TGridSelectionList() = default;

  int Count() const { return static_cast<int>(keys_.size()); }
  TGridCoord GetSelected(int index) const;
  /// Inserts the cell at its ordered place (callers test for duplicates) and gives its index.
  int Add(int col, int row);
  void Delete(int index);
  void Clear();
  int IndexOf(int col, int row) const;
  bool Contains(int col, int row) const { return IndexOf(col, row) >= 0; }
  void RemoveOutside(int colCount, int rowCount);

  TCellRemovedEvent OnCellRemoved;

 private:
  /// The index of the key, or where it would be inserted; found tells which.
  int Search(std::int32_t key, bool& found) const;

  std::vector<std::int32_t> keys_;
};

enum TAdvSelectGridOption : unsigned {
  agMultiSelect = 1,
  agFixedVertLine = 2,
  agFixedHorzLine = 4,
  agVertLine = 8,
  agHorzLine = 16,
  agDrawFocusSelected = 32,
  agTabs = 64,
  agThumbTracking = 128,
};
using TAdvSelectGridOptions = unsigned;

/// The private drag format of thumbnail cells; the drag's source is the grid.
inline constexpr char kGridCellsMimeType[] = "application/x-vermilux-grid-cells";

/// The actions a drag of cells offers, and the one it proposes.
struct TCellDragActions {
  Qt::DropActions Offered;
  Qt::DropAction Proposed;
};

/// Files given to other programs are copied (or linked); they are offered for a move only
/// while Shift is held as the drag starts, so that a file manager on the same disk does not
/// take them away from the browsed directory. A drag of the grid's own cells moves them.
TCellDragActions CellDragActions(bool offersFiles, Qt::KeyboardModifiers modifiers);

class TAdvSelectDrawGrid : public TXCustomDrawGrid {
  Q_OBJECT

 public:
  explicit TAdvSelectDrawGrid(QWidget* parent = nullptr);
  ~TAdvSelectDrawGrid() override;

  TAdvSelectGridOptions GridOptions() const { return gridOptions_; }
  virtual void SetGridOptions(TAdvSelectGridOptions options);
  /// Whether the cell may be selected: true unless OnSelectCell says no.
  virtual bool CanSelectCell(int col, int row);

  int NumOfCells() const { return numOfCells_; }
  /// Sets the number of cells; of those in view, only the ones that came or went are painted
  /// again while the columns and the top row stay.
  void SetNumOfCells(int count);
  bool WrapCells() const { return wrapCells_; }
  void SetWrapCells(bool wrap);
  /// Lays the cells out in as many columns as fit the width and paints them again.
  void LayoutCells();
  void SetGridSize(int colCount, int rowCount);
  /// Paints the cells of the indexes [first, end) again.
  void InvalidateCells(int first, int end);

  int CellIndexOf(int col, int row) const { return col + row * ColCount(); }
  TGridCoord CellOfIndex(int index) const;

  const TGridSelectionList& Selection() const { return selection_; }
  void SelectOnly(TGridCoord cell, bool clearFirst);
  void SelectRange(int indexA, int indexB);
  void SelectAll();
  /// Drops the selected cells whose index is at or after the given one.
  void DeselectFrom(int index);
  int SelectedCount() const { return selection_.Count(); }
  TGridCoord GetSelected(int index) const { return selection_.GetSelected(index); }

  /// Starts dragging the cells: at once, or once the pointer has moved threshold pixels from
  /// where it was (the platform's distance when threshold < 0).
  void BeginDragCells(bool immediate, int threshold);
  bool StartingDrag() const { return startingDrag_; }
  /// A drag was asked for and waits for the pointer to pass the threshold.
  bool DragPending() const { return dragArmed_; }
  /// Gives the drag's data; a drag with the grid's private format when unset.
  std::function<QMimeData*(TAdvSelectDrawGrid* sender)> OnStartDrag;

  int ScrollBarWidth() const { return scrollBarWidth_; }

 protected:
  bool SelectCell(int col, int row) override;
  void FocusCellChanged() override;
  void SizeChanged(int oldColCount, int oldRowCount) override;
  void DrawCell(QPainter& painter, int col, int row, const QRect& rect,
                TGridDrawState state) override;

  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  /// Sets InternalChange for its life and puts back what was there before.
  class TInternalScope;

  void LeftPress(QMouseEvent* event);
  void ShiftSelect(TGridCoord cell);
  void CtrlSelect(TGridCoord cell);
  TGridCoord ArrowTarget(int key) const;
  static bool IsNavigationKey(int key);
  TGridCoord NavigationTarget(int key) const;
  void StartDrag();
  /// LayoutCells without the repaint.
  void FitCellsToWidth();
  /// SetGridSize without the repaint; gives whether the counts changed.
  bool ResizeGrid(int colCount, int rowCount);
  static TGridOptions BaseOptionsOf(TAdvSelectGridOptions options);

  bool internalChange_ = false;
  TGridSelectionList selection_;
  int scrollBarWidth_ = 16;
  bool startingDrag_ = false;
  bool pendingSingle_ = false;
  TGridCoord pendingCell_;
  TAdvSelectGridOptions gridOptions_ =
      agMultiSelect | agFixedVertLine | agFixedHorzLine | agVertLine | agHorzLine;
  int numOfCells_ = 0;
  bool wrapCells_ = false;
  bool dragArmed_ = false;
  QPoint pressPos_;
  QPoint dragOrigin_;
  int dragThreshold_ = 0;
};

}  // namespace vl
