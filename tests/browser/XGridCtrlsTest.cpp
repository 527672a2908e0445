// SPDX-License-Identifier: GPL-3.0-or-later
// The thumbnail grid with real mouse, key and wheel events on the offscreen platform.
#include "browser/XGridCtrls.h"

#include <set>
#include <vector>

#include <QApplication>
#include <QPainter>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

using vl::TAdvSelectDrawGrid;
using vl::TGridCoord;

// A shown grid of 110 x 130 cells, wrapped, whose cells below Count may be selected.
struct Grid {
  // A member so that it lives as long as the handlers below, which capture the enclosing object
  // and read Count through it; the Grid must therefore stay where it was built.
  TAdvSelectDrawGrid G;
  int Count;
  // Cells in the order they were painted, repeats included, from construction onwards. Tests that
  // look at one paint clear it first.
  std::vector<TGridCoord> Drawn;
  // The default width of 470 gives four columns and the height of 600 gives four whole rows of 130
  // and part of a fifth. The handlers are installed before the grid is filled and shown, so the
  // first paint is already recorded.
  explicit Grid(int count, int width = 470, int height = 600) : Count(count) {
    G.SetDefaultColWidth(110);
    G.SetDefaultRowHeight(130);
    G.SetGridOptions(vl::agMultiSelect);
    // Wrapping can leave empty slots in the last row. With 10 cells in four columns, slots 10 and
    // 11 exist but are refused here.
    G.OnSelectCell = [this](vl::TXCustomDrawGrid*, int col, int row, bool& canSelect) {
      canSelect = G.CellIndexOf(col, row) < Count;
    };
    G.OnDrawCell = [this](vl::TXCustomDrawGrid*, QPainter&, int col, int row, const QRect&,
                          vl::TGridDrawState) {
      Drawn.push_back({col, row});
    };
    G.resize(width, height);
    G.SetNumOfCells(count);
    G.SetWrapCells(true);
    G.show();
    // Lets the pending show, resize and paint events run, so that the layout is settled before a
    // test clicks or measures.
    QApplication::processEvents();
  }
  // Goes through the current layout, so the same index gives another point after a reflow.
  QPoint Centre(int index) const {
    const TGridCoord cell = G.CellOfIndex(index);
    return G.CellRect(cell.Col, cell.Row).center();
  }
  // Mouse events go to the viewport, in whose coordinates Centre answers; keys go to the grid
  // itself.
  void Click(int index, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::mouseClick(G.viewport(), Qt::LeftButton, mods, Centre(index));
  }
  void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(&G, static_cast<Qt::Key>(key), mods);
  }
  // Turns coordinates into indexes, so a result can be compared across different column counts and
  // without regard to order.
  std::set<int> Selected() const {
    std::set<int> indexes;
    for (int i = 0; i < G.SelectedCount(); ++i) {
      const TGridCoord cell = G.GetSelected(i);
      indexes.insert(G.CellIndexOf(cell.Col, cell.Row));
    }
    return indexes;
  }
  int Focused() const { return G.CellIndexOf(G.Col(), G.Row()); }
  // Converts with the column count of this moment. Coordinates recorded before a reflow would come
  // out as other indexes, so Drawn has to be cleared before the columns change.
  std::set<int> DrawnIndexes() const {
    std::set<int> indexes;
    for (const TGridCoord& cell : Drawn)
      indexes.insert(G.CellIndexOf(cell.Col, cell.Row));
    return indexes;
  }
};

TEST(ThumbnailGrid, WrapsTenCellsIntoFourColumnsAndThreeRows) {
  Grid g(10);  // (470 - 8) div 110 = 4
  EXPECT_EQ(g.G.ColCount(), 4);
  // Two full rows and a third holding only 8 and 9; the count below stays 10 although there are 12
  // slots.
  EXPECT_EQ(g.G.RowCount(), 3);
  EXPECT_EQ(g.G.NumOfCells(), 10);
}

TEST(ThumbnailGrid, RowsThatDoNotFitLeaveRoomForTheScrollBar) {
  // 4 columns by the width, but 20 cells need 5 rows and only 2 fit: the scroll bar's width
  // comes off the total.
  const int bar = TAdvSelectDrawGrid().ScrollBarWidth();
  // One pixel too narrow for four columns beside the scroll bar: without the 8 and the bar 439 is
  // left, and 439 div 110 = 3. Twenty cells in threes then take seven rows.
  Grid g(20, 4 * 110 + 8 + bar - 1, 300);
  EXPECT_EQ(g.G.ColCount(), 3);
  EXPECT_EQ(g.G.RowCount(), 7);
}

TEST(ThumbnailGrid, ReflowKeepsTheSameIndexesSelected) {
  Grid g(12);
  g.Click(2);
  g.Click(5, Qt::ControlModifier);
  g.Click(9, Qt::ControlModifier);
  ASSERT_EQ(g.G.ColCount(), 4);
  // (558 - 8) div 110 = 5. Index 9 goes from column 1 of row 2 to column 4 of row 1, so a
  // selection kept by coordinates would now name other cells.
  g.G.resize(5 * 110 + 8, 600);
  QApplication::processEvents();
  ASSERT_EQ(g.G.ColCount(), 5);
  EXPECT_EQ(g.Selected(), (std::set<int>{2, 5, 9}));
  EXPECT_EQ(g.G.GetSelected(1), (TGridCoord{0, 1}));  // index 5 moved to the next row
}

// One left-button action of a selection case: a click, a press or a release.
struct Step {
  enum Kind { Click, Press, Release } What;
  int Index;
  // Defaulted so that a plain step in the table needs only its kind and index.
  Qt::KeyboardModifiers Mods = Qt::NoModifier;
};
struct SelectionCase {
  const char* Name;
  std::vector<Step> Steps;
  std::set<int> Expected;
  // Index of the focused cell after the last step. It need not be selected: a Ctrl click that
  // takes cell 1 out of the selection still leaves the focus on 1.
  int Focus;
};

class GridSelection : public ::testing::TestWithParam<SelectionCase> {};

// Replays the steps on a fresh grid of 12 cells in four columns and looks only at the end state. A
// case ending in a press is therefore judged with the button still down, which is how the wait for
// the release becomes visible.
TEST_P(GridSelection, MouseRules) {
  Grid g(12);
  for (const Step& s : GetParam().Steps) {
    if (s.What == Step::Click)
      g.Click(s.Index, s.Mods);
    else if (s.What == Step::Press)
      QTest::mousePress(g.G.viewport(), Qt::LeftButton, s.Mods, g.Centre(s.Index));
    else
      QTest::mouseRelease(g.G.viewport(), Qt::LeftButton, s.Mods, g.Centre(s.Index));
  }
  EXPECT_EQ(g.Selected(), GetParam().Expected);
  EXPECT_EQ(g.Focused(), GetParam().Focus);
}

constexpr auto kCtrl = Qt::ControlModifier;
constexpr auto kShift = Qt::ShiftModifier;
// In the first Shift case the selection is {3, 7} before the last click on 5; the range runs from
// 3, not from 7 clicked last, and 7 drops out. With {1, 4} selected, a press on 1 changes nothing
// yet: a release on 1 reduces the selection to 1, a release on 2 leaves both. Index 14 would be
// column 2 of row 3, past the three rows that 12 cells fill.
INSTANTIATE_TEST_SUITE_P(
    Cases, GridSelection,
    ::testing::Values(
        SelectionCase{"PlainClickSelectsOne", {{Step::Click, 3}, {Step::Click, 6}}, {6}, 6},
        SelectionCase{"ShiftRangeStartsAtTheFirstSelectedCell",
                      {{Step::Click, 3}, {Step::Click, 7, kCtrl}, {Step::Click, 5, kShift}},
                      {3, 4, 5},
                      5},
        SelectionCase{"ShiftBackwardsFromTheFirst",
                      {{Step::Click, 6}, {Step::Click, 2, kShift}},
                      {2, 3, 4, 5, 6},
                      2},
        SelectionCase{"ShiftOnNothingAddsTheCell", {{Step::Click, 4, kShift}}, {4}, 4},
        SelectionCase{"CtrlAddsAndRemoves",
                      {{Step::Click, 1}, {Step::Click, 4, kCtrl}, {Step::Click, 1, kCtrl}},
                      {4},
                      1},
        SelectionCase{
            "CtrlNeverRemovesTheOnlyCell", {{Step::Click, 1}, {Step::Click, 1, kCtrl}}, {1}, 1},
        SelectionCase{"PressOnASelectedCellWaitsForTheRelease",
                      {{Step::Click, 1}, {Step::Click, 4, kCtrl}, {Step::Press, 1}},
                      {1, 4},
                      1},
        SelectionCase{
            "ReleaseOnTheSameCellLeavesItAlone",
            {{Step::Click, 1}, {Step::Click, 4, kCtrl}, {Step::Press, 1}, {Step::Release, 1}},
            {1},
            1},
        SelectionCase{
            "ReleaseElsewhereKeepsTheSelection",
            {{Step::Click, 1}, {Step::Click, 4, kCtrl}, {Step::Press, 1}, {Step::Release, 2}},
            {1, 4},
            1},
        SelectionCase{
            "CellWithoutAPictureIsRefused", {{Step::Click, 2}, {Step::Click, 14}}, {2}, 2}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.Name); });

TEST(ThumbnailGrid, ArrowKeysWrapAtRowEndsAndStopAtTheEdges) {
  Grid g(10);  // 4 columns, 3 rows, cells 10 and 11 empty
  g.Click(3);
  // 3 ends the first row, so Right continues at 4 in the next one and Left comes back.
  g.Key(Qt::Key_Right);
  EXPECT_EQ(g.Focused(), 4);
  g.Key(Qt::Key_Left);
  EXPECT_EQ(g.Focused(), 3);
  // The first press goes from 3 to 7; the second would reach 11 and leaves focus and selection on
  // 7.
  g.Key(Qt::Key_Down);
  g.Key(Qt::Key_Down);
  EXPECT_EQ(g.Focused(), 7);  // cell 11 has no picture: refused
  EXPECT_EQ(g.Selected(), (std::set<int>{7}));
  // From the first cell neither Left nor Up has anywhere to go, and neither wraps round to the
  // end.
  g.Click(0);
  g.Key(Qt::Key_Left);
  g.Key(Qt::Key_Up);
  EXPECT_EQ(g.Focused(), 0);
  // End goes to the last picture (9, in column 1); a page up from there keeps the column.
  for (int key : {Qt::Key_Home, Qt::Key_End, Qt::Key_PageDown, Qt::Key_PageUp})
    g.Key(key);
  // 9 is column 1 of row 2, and a page is longer than the three rows, so Page Up stops at row 0 in
  // column 1.
  EXPECT_EQ(g.Focused(), 1);
  EXPECT_EQ(g.G.TopRow(), 0);
}

TEST(ThumbnailGrid, ShiftAndCtrlArrowsExtendAndToggle) {
  Grid g(10);
  g.Click(1);
  g.Key(Qt::Key_Right, kShift);
  g.Key(Qt::Key_Right, kShift);
  EXPECT_EQ(g.Selected(), (std::set<int>{1, 2, 3}));
  g.Key(Qt::Key_Down, kCtrl);  // adds 7
  EXPECT_EQ(g.Selected(), (std::set<int>{1, 2, 3, 7}));
  // The focus returns from 7 to 3, and Ctrl toggles the cell it arrives at, not the one it leaves.
  g.Key(Qt::Key_Up, kCtrl);  // 3 is selected with others: removed
  EXPECT_EQ(g.Selected(), (std::set<int>{1, 2, 7}));
  // The focus still stands on 3 although 3 is no longer selected, so a plain Left lands on 2 and
  // selects it alone.
  g.Key(Qt::Key_Left);
  EXPECT_EQ(g.Selected(), (std::set<int>{2}));
}

TEST(ThumbnailGrid, WheelMovesTheFocusARowAndSelectsItAlone) {
  Grid g(10);
  g.Click(1);
  g.Click(2, kCtrl);
  // Builds a vertical wheel turn without buttons or modifiers; 120 is one notch, and negative
  // turns scroll down. It is delivered before sendEvent returns, so the result can be checked at
  // once.
  const auto wheel = [&](int delta) {
    QWheelEvent event(QPointF(10, 10), g.G.mapToGlobal(QPoint(10, 10)), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(g.G.viewport(), &event);
  };
  // One row down in four columns: 2 + 4 = 6. The two selected cells give way to the focused one.
  wheel(-120);
  EXPECT_EQ(g.Focused(), 6);
  EXPECT_EQ(g.Selected(), (std::set<int>{6}));
  wheel(-120);  // cell 10 holds no picture
  EXPECT_EQ(g.Focused(), 6);
  wheel(120);
  EXPECT_EQ(g.Focused(), 2);
}

TEST(ThumbnailGrid, FocusMovedByCodeSelectsTheCellAlone) {
  Grid g(10);
  g.Click(1);
  g.Click(5, kCtrl);
  // Column 3 of row 1 is index 1 * 4 + 3 = 7.
  g.G.FocusCellAt(3, 1, true);
  EXPECT_EQ(g.Selected(), (std::set<int>{7}));
  g.G.SelectAll();
  // Ten, not twelve: the two empty slots of the last row stay out.
  EXPECT_EQ(g.Selected().size(), 10u);
}

TEST(ThumbnailGrid, PaintsOnlyTheCellsInView) {
  Grid g(2000, 470, 400);  // 4 columns; rows of 130: 4 rows touch the 400 high view
  g.Drawn.clear();
  // Paints immediately, so Drawn holds just this one pass: four rows of four cells.
  g.G.viewport()->repaint();
  EXPECT_EQ(g.Drawn.size(), 16u);
  g.G.FocusCellAt(0, 100, true);  // scrolls
  // Drops whatever the scrolling itself painted, leaving only the full repaint to be counted.
  g.Drawn.clear();
  g.G.viewport()->repaint();
  ASSERT_FALSE(g.Drawn.empty());
  for (const TGridCoord& cell : g.Drawn)
    EXPECT_GE(cell.Row, g.G.TopRow());
  EXPECT_LE(g.Drawn.size(), 16u);
}

TEST(ThumbnailGrid, CellsThatComeAreTheOnlyOnesPaintedWhileTheColumnsStay) {
  // 4 columns while no scroll bar shows, 3 with it; 5 rows touch the view.
  const int bar = TAdvSelectDrawGrid().ScrollBarWidth();
  // The width from the scroll bar test: four columns while the rows fit in 600, three once the bar
  // takes its share.
  Grid g(5, 4 * 110 + 8 + bar - 1, 600);
  g.Drawn.clear();
  g.G.SetNumOfCells(7);
  QApplication::processEvents();
  // 5 and 6 join 4 in row 1, so neither row 0 nor cell 4 needs painting again.
  EXPECT_EQ(g.DrawnIndexes(), (std::set<int>{5, 6}));
  // Over two rows: those rows are painted, the one above them is not.
  g.Drawn.clear();
  g.G.SetNumOfCells(10);
  QApplication::processEvents();
  const std::set<int> drawn = g.DrawnIndexes();
  for (int index : {7, 8, 9})
    EXPECT_TRUE(drawn.count(index)) << index;
  // 7 completes row 1 while 8 and 9 open row 2. Row 1 begins at 4, so a smaller index would mean
  // that row 0 was painted too.
  EXPECT_EQ(*drawn.begin(), 4);
  // Enough cells for the scroll bar: the columns change and every cell in view is painted.
  g.Drawn.clear();
  g.G.SetNumOfCells(40);
  QApplication::processEvents();
  ASSERT_EQ(g.G.ColCount(), 3);
  // Forty cells in four columns need ten rows, more than fit, so the bar appears. Three columns by
  // the five rows touching the view make 15.
  EXPECT_EQ(g.DrawnIndexes().size(), 15u);
}

TEST(ThumbnailGrid, FocusMovesAreReportedOnceEach) {
  Grid g(10);
  std::vector<int> moves;
  // Installed after construction, so moves during the set-up are not counted. It reads the focus
  // inside the call, which shows that the new position is already in place when the grid reports
  // it.
  g.G.OnFocusCellChanged = [&](vl::TXCustomDrawGrid*) { moves.push_back(g.Focused()); };
  g.Click(2);
  g.Click(2);
  g.Key(Qt::Key_Right);
  g.G.FocusCellAt(1, 1, true);
  g.G.FocusCellAt(1, 1, true);
  // The second click on 2 and the repeated move to column 1, row 1 (index 5) change nothing and
  // add no entry.
  EXPECT_EQ(moves, (std::vector<int>{2, 3, 5}));
}

TEST(ThumbnailGrid, SelectedStateComesFromTheSelectionNotTheFocus) {
  Grid g(6);
  g.Click(1);
  g.Click(2, kCtrl);
  // Outside a press the same FocusCellAt call would select the cell alone; here it must leave {1,
  // 2} as it is.
  g.G.OnMouseDown = [&](vl::TXCustomDrawGrid*, Qt::MouseButton button, Qt::KeyboardModifiers,
                        QPoint pos) {
    // Inside its own press the grid moves the focus without touching the selection.
    if (button == Qt::RightButton) {
      const TGridCoord cell = g.G.MouseCoord(pos);
      g.G.FocusCellAt(cell.Col, cell.Row, true);
    }
  };
  QTest::mouseClick(g.G.viewport(), Qt::RightButton, Qt::NoModifier, g.Centre(4));
  EXPECT_EQ(g.Focused(), 4);
  std::set<int> drawnSelected;
  // Replaces the recording handler, and only the repaint below fills the set. Focused cell 4 must
  // not be drawn as selected.
  g.G.OnDrawCell = [&](vl::TXCustomDrawGrid*, QPainter&, int col, int row, const QRect&,
                       vl::TGridDrawState state) {
    if (state & vl::gdSelected) drawnSelected.insert(g.G.CellIndexOf(col, row));
  };
  g.G.viewport()->repaint();
  EXPECT_EQ(drawnSelected, (std::set<int>{1, 2}));
}

TEST(ThumbnailGrid, MouseEnterAndLeave) {
  Grid g(2);
  int entered = 0, left = 0;
  g.G.OnMouseEnter = [&](vl::TXCustomDrawGrid*) { ++entered; };
  g.G.OnMouseLeave = [&](vl::TXCustomDrawGrid*) { ++left; };
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&g.G, &leave);  // wherever the pointer was at the start
  // The first leave only brings the grid into a known state, outside, so whatever it counted is
  // thrown away.
  entered = left = 0;
  QApplication::sendEvent(&g.G, &leave);  // not inside: nothing
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QApplication::sendEvent(&g.G, &enter);
  EXPECT_TRUE(g.G.MouseInside());
  QApplication::sendEvent(&g.G, &leave);
  EXPECT_FALSE(g.G.MouseInside());
  EXPECT_EQ(entered, 1);
  EXPECT_EQ(left, 1);
}

TEST(GridSelectionList, KeepsReadingOrderAndReportsRemovals) {
  vl::TGridSelectionList list;
  std::vector<TGridCoord> removed;
  list.OnCellRemoved = [&](vl::TGridSelectionList*, int col, int row) {
    removed.push_back({col, row});
  };
  list.Add(3, 1);
  list.Add(0, 2);
  list.Add(5, 0);
  // Order goes by row first and column second: (5,0), (3,1), (0,2), whatever the order of adding.
  EXPECT_EQ(list.GetSelected(0), (TGridCoord{5, 0}));
  EXPECT_EQ(list.IndexOf(0, 2), 2);
  EXPECT_EQ(list.IndexOf(1, 1), -1);
  // Column 5 lies beyond the bound of 4, so that cell goes and is reported; (3,1) and (0,2) are
  // within both bounds.
  list.RemoveOutside(4, 3);
  EXPECT_EQ(removed, (std::vector<TGridCoord>{{5, 0}}));
  list.Clear();
  // Clear reports the two cells still listed, on top of the one removed before.
  EXPECT_EQ(removed.size(), 3u);
  try {
    list.GetSelected(5);
    FAIL();
  } catch (const vl::EGridSelectionList& e) {
    EXPECT_STREQ(e.what(), "Invalid item index of 5");
  }
}

}  // namespace

// Home, End, Page Up and Page Down move the focus as in every list: 23 cells in four columns,
// six rows of which four show whole.
struct TPageKeyCase {
  const char* Name;
  int Start;
  std::vector<int> Keys;
  // Index expected to hold the focus and to be the only one selected.
  int Focused;
};

class GridPageKeys : public ::testing::TestWithParam<TPageKeyCase> {};

TEST_P(GridPageKeys, MoveTheFocus) {
  Grid g(23);
  // The expected indexes in the table rest on these two numbers, a page being four rows of four
  // cells, so a different layout stops the test here.
  ASSERT_EQ(g.G.ColCount(), 4);
  ASSERT_EQ(g.G.VisibleRowCount(), 4);
  g.Click(GetParam().Start);
  for (int key : GetParam().Keys)
    g.Key(key);
  EXPECT_EQ(g.Focused(), GetParam().Focused);
  EXPECT_EQ(g.Selected(), std::set<int>{GetParam().Focused});
  const TGridCoord cell = g.G.CellOfIndex(GetParam().Focused);
  // The focused cell must lie wholly in view, so the grid has to have scrolled along.
  EXPECT_TRUE(g.G.viewport()->rect().contains(g.G.CellRect(cell.Col, cell.Row)));
}

// A page down from 1 adds 4 * 4 and gives 17; another stops at the last row, in column 1, at 21.
// From 3 the second page would reach slot 23, which is empty, so the last cell, 22, takes the
// focus. A page up from 21 gives 5, and from 6 it stops in row 0 at 2.
INSTANTIATE_TEST_SUITE_P(
    Keys, GridPageKeys,
    ::testing::Values(TPageKeyCase{"End", 5, {Qt::Key_End}, 22},
                      TPageKeyCase{"Home", 13, {Qt::Key_End, Qt::Key_Home}, 0},
                      TPageKeyCase{"PageDown", 1, {Qt::Key_PageDown}, 17},
                      TPageKeyCase{"PageDownTwice", 1, {Qt::Key_PageDown, Qt::Key_PageDown}, 21},
                      TPageKeyCase{
                          "PageDownPastTheLastCell", 3, {Qt::Key_PageDown, Qt::Key_PageDown}, 22},
                      TPageKeyCase{"PageUp", 21, {Qt::Key_PageUp}, 5},
                      TPageKeyCase{"PageUpAtTheTop", 6, {Qt::Key_PageUp}, 2}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.Name); });

TEST(ThumbnailGrid, ShiftEndSelectsToTheLastCell) {
  Grid g(10);
  g.Click(7);
  g.Key(Qt::Key_End, Qt::ShiftModifier);
  EXPECT_EQ(g.Selected(), (std::set<int>{7, 8, 9}));
  // The range is measured from 7 again and not from 9, where the focus stands, so 8 and 9 drop
  // out.
  g.Key(Qt::Key_Home, Qt::ShiftModifier);
  EXPECT_EQ(g.Selected().size(), 8u);  // from 7 back to 0
}

// Files dragged out to another program are never offered for a move unless Shift is held, so
// a file manager on the same disk copies them.
struct TDragCase {
  const char* Name;
  // False for the grid's own cells, which are offered for a move without any key.
  bool Files;
  Qt::KeyboardModifiers Modifiers;
  bool MoveOffered;
  Qt::DropAction Proposed;
};

class CellDrag : public ::testing::TestWithParam<TDragCase> {};

TEST_P(CellDrag, OffersMoveOnlyWhenAskedFor) {
  const TDragCase& c = GetParam();
  const vl::TCellDragActions actions = vl::CellDragActions(c.Files, c.Modifiers);
  EXPECT_EQ(bool(actions.Offered & Qt::MoveAction), c.MoveOffered);
  EXPECT_TRUE(actions.Offered & Qt::CopyAction);
  EXPECT_EQ(actions.Proposed, c.Proposed);
  // The proposed action has to be among the offered ones, or the drag would suggest something it
  // does not allow.
  EXPECT_TRUE(actions.Offered & actions.Proposed);
}

// For files, Ctrl gives the same as no key; only Shift adds the move and also proposes it.
INSTANTIATE_TEST_SUITE_P(
    Actions, CellDrag,
    ::testing::Values(TDragCase{"PlainFiles", true, Qt::NoModifier, false, Qt::CopyAction},
                      TDragCase{"CtrlFiles", true, Qt::ControlModifier, false, Qt::CopyAction},
                      TDragCase{"ShiftFiles", true, Qt::ShiftModifier, true, Qt::MoveAction},
                      TDragCase{"OwnCells", false, Qt::NoModifier, true, Qt::MoveAction}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.Name); });
