// SPDX-License-Identifier: GPL-3.0-or-later
// The drawn cells the browser keeps for the entries it shows.
#include "browser/CellCache.h"

#include <gtest/gtest.h>

#include "browser/PicDBFile.h"

namespace {

using vl::TCellCache;
using vl::TCellState;
using vl::TFileRecord;

// Draws a 4 x 4 cell filled with a colour of its own and counts the drawings.
struct Drawer {
  int Count = 0;
  QImage operator()() {
    QImage image(4, 4, QImage::Format_RGB32);
    // The red value rises by 10 with each drawing, so the first two drawings have red 0 and 10. A
    // cell drawn again therefore differs from the earlier one in its pixels as well as in Count;
    // the colours repeat only after 128 drawings.
    image.fill(QColor(Count * 10 % 256, 0, 0));
    ++Count;
    return image;
  }
};

TFileRecord Entry(const std::string& name) {
  TFileRecord entry;
  entry.Name = name;
  entry.Caption = QString::fromStdString(name);
  entry.Size = 100;
  return entry;
}

TEST(CellCache, ACellIsDrawnOncePerStateUntilItsEntryChanges) {
  TCellCache cache;
  Drawer draw;
  TFileRecord a = Entry("a.jpg");
  // std::ref makes the cache call this very Drawer. Passed by value, a copy would do the counting
  // and draw.Count would stay 0.
  const QImage first = cache.Cell(a, TCellState::Normal, std::ref(draw));
  EXPECT_EQ(cache.Cell(a, TCellState::Normal, std::ref(draw)), first);
  EXPECT_EQ(draw.Count, 1);
  cache.Cell(a, TCellState::Selected, std::ref(draw));
  EXPECT_EQ(draw.Count, 2);
  cache.Cell(a, TCellState::Normal, std::ref(draw));
  cache.Cell(a, TCellState::Selected, std::ref(draw));
  EXPECT_EQ(draw.Count, 2);
}

// Each change of what the cell shows of its entry draws it again.
class CellCacheChange : public ::testing::TestWithParam<std::function<void(TFileRecord&)>> {};

TEST_P(CellCacheChange, DrawsTheCellAgain) {
  TCellCache cache;
  Drawer draw;
  TFileRecord a = Entry("a.jpg");
  const QImage before = cache.Cell(a, TCellState::Normal, std::ref(draw));
  // The change is made in place and leaves Name alone, so the cache meets the same entry with
  // other contents. The final count of 1 shows that the new drawing replaced the old one and was
  // not stored beside it.
  GetParam()(a);
  EXPECT_NE(cache.Cell(a, TCellState::Normal, std::ref(draw)), before);
  EXPECT_EQ(draw.Count, 2);
  EXPECT_EQ(cache.Count(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, CellCacheChange,
    ::testing::Values([](TFileRecord& e) { e.FileDate += 2; },
                      [](TFileRecord& e) { e.Width = 640; }, [](TFileRecord& e) { e.Size = 120; },
                      [](TFileRecord& e) { e.ThumbTop = 9; },
                      [](TFileRecord& e) { e.Caption = QStringLiteral("b.jpg"); }));

TEST(CellCache, DroppedOrClearedCellsAreDrawnAgain) {
  TCellCache cache;
  Drawer draw;
  TFileRecord a = Entry("a.jpg"), b = Entry("b.jpg");
  cache.Cell(a, TCellState::Normal, std::ref(draw));
  cache.Cell(a, TCellState::Selected, std::ref(draw));
  cache.Cell(b, TCellState::Normal, std::ref(draw));
  cache.Drop(a);  // both states
  // Three cells were kept, two of them for a, so only b's remains and showing it next draws
  // nothing.
  EXPECT_EQ(cache.Count(), 1u);
  cache.Cell(b, TCellState::Normal, std::ref(draw));
  EXPECT_EQ(draw.Count, 3);
  cache.Cell(a, TCellState::Selected, std::ref(draw));
  EXPECT_EQ(draw.Count, 4);
  cache.Clear();
  EXPECT_EQ(cache.Count(), 0u);
  cache.Cell(b, TCellState::Normal, std::ref(draw));
  EXPECT_EQ(draw.Count, 5);
}

// With room for three, a, b and c fill the cache, showing a again leaves b the oldest, and d, the
// fourth drawing, pushes b out. Reading back a, c and d draws nothing; b then costs the fifth
// drawing.
TEST(CellCache, TheLeastRecentlyShownGoFirstWhenTheCapacityIsReached) {
  TCellCache cache(3);
  Drawer draw;
  std::vector<TFileRecord> entries;
  for (const char* name : {"a", "b", "c", "d"})
    entries.push_back(Entry(name));
  for (int i = 0; i < 3; ++i)
    cache.Cell(entries[i], TCellState::Normal, std::ref(draw));
  cache.Cell(entries[0], TCellState::Normal, std::ref(draw));  // a shown again: b is oldest
  cache.Cell(entries[3], TCellState::Normal, std::ref(draw));
  EXPECT_EQ(cache.Count(), 3u);
  EXPECT_EQ(draw.Count, 4);
  for (int i : {0, 2, 3})
    cache.Cell(entries[i], TCellState::Normal, std::ref(draw));
  EXPECT_EQ(draw.Count, 4);
  cache.Cell(entries[1], TCellState::Normal, std::ref(draw));
  EXPECT_EQ(draw.Count, 5);
  // A smaller capacity lets the oldest go at once; none still keeps the cell just drawn.
  cache.SetCapacity(0);
  // The survivor is b, the last one shown, so asking for it again leaves the count at 5.
  EXPECT_EQ(cache.Count(), 1u);
  cache.Cell(entries[1], TCellState::Normal, std::ref(draw));
  EXPECT_EQ(draw.Count, 5);
}

}  // namespace
