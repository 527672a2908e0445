// SPDX-License-Identifier: GPL-3.0-or-later
#include "clipboard/VLClipbrdStream.h"

#include <set>
#include <stdexcept>

#include <gtest/gtest.h>

#include "tests/clipboard/ClipboardBlocks.h"

namespace {

using vl::TColor;
using vl::TVLClipboardStream;
using vl::TXBitmap;
using vltest::Block;
using vltest::Bytes;
using vltest::GoodItem;
using vltest::TinyPicture;

// Drives TVLClipboardStream over hand-built byte blocks and checks either the exact bytes left
// behind or the items read back from them. A block is a four-byte count, lowest byte first, then
// items of a 12-byte header and a bitmap file. ReadAll walks such a list from the front and
// Colours reduces the walk to the item colours, which the tests use as labels to show the order.
// The parameterised suite at the end repeats the operations on blocks with wrong counts or sizes,
// using a fresh stream for each group.
struct ReadBack {
  TVLClipboardStream::TItemId Id;
  TColor Colour;
  TXBitmap Picture;
};

// Every item the list gives from the front, as the enumeration reads them.
std::vector<ReadBack> ReadAll(TVLClipboardStream& s) {
  std::vector<ReadBack> items;
  const std::int32_t count = s.ItemCount();
  // ReadItem goes on from the current position, so the walk is set just behind the count, wherever
  // earlier calls left the stream.
  s.SetPosition(TVLClipboardStream::kCountSize);
  for (std::int32_t i = 0; i < count; ++i) {
    ReadBack r{0, 0, {}};
    // A count larger than the list ends here: a block claiming INT32_MAX items but holding one
    // yields one. An item whose picture cannot be read ends the walk as well, so good items behind
    // it are not listed.
    if (!s.ReadItem(r.Id, r.Picture, r.Colour)) break;
    items.push_back(std::move(r));
  }
  return items;
}

std::vector<TColor> Colours(TVLClipboardStream& s) {
  std::vector<TColor> out;
  for (const ReadBack& r : ReadAll(s))
    out.push_back(r.Colour);
  return out;
}

TEST(ClipboardStream, CountOfShortStreamsIsZeroAndCountArithmeticWraps) {
  // Fewer than four bytes cannot hold a count. Filling them with 0xFF shows that a partly read
  // count is not used, since it would come out non-zero.
  for (std::size_t n = 0; n < 4; ++n) {
    TVLClipboardStream s(Bytes(n, 0xFF));
    EXPECT_EQ(s.ItemCount(), 0) << n << " bytes";
  }
  TVLClipboardStream s(Block(7, {}));
  EXPECT_EQ(s.ItemCount(), 7);
  EXPECT_EQ(s.Position(), 4u);
  EXPECT_EQ(s.IncrementItemCount(), 8);
  EXPECT_EQ(s.DecrementItemCount(), 7);
  // The count is a 32-bit value that wraps: 0x7FFFFFFF plus one is stored as 0x80000000, that is
  // INT32_MIN, and the stream still holds just its four count bytes.
  s.SetItemCount(INT32_MAX);
  EXPECT_EQ(s.IncrementItemCount(), INT32_MIN);
  EXPECT_EQ(s.Bytes(), Block(INT32_MIN, {}));
}

TEST(ClipboardStream, AddItemLaysOutHeaderAndBitmapFileNewestFirst) {
  TVLClipboardStream s;
  const auto first = s.AddItem(TinyPicture(1), 0x00FF00);
  const auto second = s.AddItem(TinyPicture(2), -1);
  EXPECT_GE(first, 0);
  EXPECT_NE(first, second) << "ids of one tick are made distinct";

  const Bytes file1 = vl::EncodeBmp(TinyPicture(1));
  const Bytes file2 = vl::EncodeBmp(TinyPicture(2));
  // kTrueSize makes ItemBytes write 12 plus the file's length, so the comparison also pins the
  // stored size field.
  Bytes expected = Block(
      2, {{second, vltest::kTrueSize, -1, file2}, {first, vltest::kTrueSize, 0x00FF00, file1}});
  EXPECT_EQ(s.Bytes(), expected);

  const auto items = ReadAll(s);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].Id, second);
  EXPECT_TRUE(vltest::SamePixels(items[0].Picture, TinyPicture(2)));
  EXPECT_EQ(items[1].Colour, 0x00FF00);
  EXPECT_TRUE(vltest::SamePixels(items[1].Picture, TinyPicture(1)));
}

TEST(ClipboardStream, ElevenAddsKeepTheTenNewestWithDistinctIds) {
  TVLClipboardStream s;
  for (int i = 1; i <= 11; ++i)
    s.AddItem(TinyPicture(i), i);
  EXPECT_EQ(s.ItemCount(), 10);
  EXPECT_EQ(Colours(s), (std::vector<TColor>{11, 10, 9, 8, 7, 6, 5, 4, 3, 2}));
  // A set drops duplicates, so ten entries mean that no two kept items share an id.
  std::set<TVLClipboardStream::TItemId> ids;
  for (const ReadBack& r : ReadAll(s))
    ids.insert(r.Id);
  EXPECT_EQ(ids.size(), 10u);
}

TEST(ClipboardStream, AddItemOnAListWithoutTrustworthyCountStartsAfresh) {
  // The count says zero although an item follows. AddItem has to drop those bytes; otherwise the
  // size checked below would include the old item.
  Bytes junk = Block(0, {GoodItem(5, 5)});
  TVLClipboardStream s(junk);
  s.AddItem(TinyPicture(1), 1);
  EXPECT_EQ(Colours(s), std::vector<TColor>{1});
  EXPECT_EQ(s.Size(), 4 + 12 + vl::EncodeBmp(TinyPicture(1)).size());

  TVLClipboardStream negative(Block(-4, {GoodItem(5, 5)}));
  negative.AddItem(TinyPicture(1), 1);
  EXPECT_EQ(Colours(negative), std::vector<TColor>{1});
}

TEST(ClipboardStream, InsertAtPositionMovesTheRestBehind) {
  TVLClipboardStream s(Bytes{1, 2, 3, 4, 5});
  s.SetPosition(2);
  s.InsertAtPosition(Bytes{9, 9});
  EXPECT_EQ(s.Bytes(), (Bytes{1, 2, 9, 9, 3, 4, 5}));
  // The position ends up behind the moved tail, at 7, not behind the inserted bytes at 4.
  EXPECT_EQ(s.Position(), s.Size());
}

TEST(ClipboardStream, DeleteSectionChecksPositions) {
  TVLClipboardStream s(Bytes{1, 2, 3, 4, 5});
  // The end is exclusive, so these are an empty range, a reversed one and one reaching past the
  // five bytes. The later check of the bytes also shows that the refused calls removed nothing.
  for (auto [start, end] : {std::pair<std::size_t, std::size_t>{2, 2}, {3, 2}, {0, 6}}) {
    try {
      s.DeleteSection(start, end);
      ADD_FAILURE() << start << ".." << end << " accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "Delete Section - Invalid positions");
    }
  }
  s.DeleteSection(1, 3);
  EXPECT_EQ(s.Bytes(), (Bytes{1, 4, 5}));
  s.DeleteSection(0, 3);
  EXPECT_EQ(s.Size(), 0u);
}

TEST(ClipboardStream, KeepFirstItemsCutsAndCountsWhatIsReallyKept) {
  TVLClipboardStream s(Block(3, {GoodItem(1, 1), GoodItem(2, 2), GoodItem(3, 3)}));
  s.KeepFirstItems(3);
  EXPECT_EQ(s.ItemCount(), 3);
  s.KeepFirstItems(1);
  EXPECT_EQ(s.Bytes(), Block(1, {GoodItem(1, 1)}));
  s.KeepFirstItems(0);
  EXPECT_EQ(s.Bytes(), Block(0, {}));

  // The block claims 50 items and holds two. Asked to keep nine, the stream writes the number it
  // found, 2, rather than 9 or 50.
  TVLClipboardStream lying(Block(50, {GoodItem(1, 1), GoodItem(2, 2)}));
  lying.KeepFirstItems(9);
  EXPECT_EQ(lying.Bytes(), Block(2, {GoodItem(1, 1), GoodItem(2, 2)}));
}

TEST(ClipboardStream, DeleteItemTakesTheFirstMatchAndLoadsTheNewFirstItem) {
  // Two items share id 20. Deleting it once removes only the one with colour 2 and leaves colour 3
  // for a later call.
  TVLClipboardStream s(
      Block(4, {GoodItem(10, 1, 1), GoodItem(20, 2, 2), GoodItem(20, 3, 3), GoodItem(40, 4, 4)}));
  TXBitmap first;
  TColor colour = 0;
  EXPECT_FALSE(s.DeleteItem(99, &first, colour));
  EXPECT_TRUE(first.Empty());
  EXPECT_TRUE(s.DeleteItem(20, &first, colour));
  EXPECT_EQ(Colours(s), (std::vector<TColor>{1, 3, 4}));
  EXPECT_EQ(colour, 1);
  EXPECT_TRUE(vltest::SamePixels(first, TinyPicture(1)));

  EXPECT_TRUE(s.DeleteItem(10, nullptr, colour));
  EXPECT_TRUE(s.DeleteItem(20, &first, colour));
  EXPECT_EQ(colour, 4);
  EXPECT_TRUE(s.DeleteItem(40, &first, colour));
  EXPECT_EQ(s.ItemCount(), 0);
  EXPECT_EQ(s.Size(), 4u);
}

TEST(ClipboardStream, MoveItemToFrontKeepsTheOthersInOrder) {
  const Bytes original =
      Block(4, {GoodItem(1, 1, 1), GoodItem(2, 2, 2), GoodItem(3, 3, 3), GoodItem(4, 4, 4)});
  TVLClipboardStream s(original);
  TXBitmap moved;
  TColor colour = 0;
  EXPECT_FALSE(s.MoveItemToFront(9, &moved, colour));
  EXPECT_TRUE(s.MoveItemToFront(1, &moved, colour));
  EXPECT_TRUE(moved.Empty()) << "an item already first is not loaded";
  EXPECT_EQ(s.Bytes(), original);

  // Item 3 is taken out and put in front, so 1 and 2 slide back and 4 stays where it was.
  EXPECT_TRUE(s.MoveItemToFront(3, &moved, colour));
  EXPECT_EQ(Colours(s), (std::vector<TColor>{3, 1, 2, 4}));
  EXPECT_EQ(s.Size(), original.size());
  EXPECT_EQ(colour, 3);
  EXPECT_TRUE(vltest::SamePixels(moved, TinyPicture(3)));
}

TEST(ClipboardStream, GetFirstItemErrors) {
  TXBitmap picture;
  TColor colour = 0;
  TVLClipboardStream empty(Bytes{1, 0});
  try {
    empty.GetFirstItem(picture, colour);
    ADD_FAILURE();
  } catch (const vl::EVLClipboardStreamError& e) {
    EXPECT_STREQ(e.what(), "GetFirstItem - There are no items");
  }
  // A count of one with a bare 12-byte header: there is an item but no picture to decode, so the
  // second message is expected instead of the first.
  TVLClipboardStream broken(Block(1, {{5, 12, -1, {}}}));
  try {
    broken.GetFirstItem(picture, colour);
    ADD_FAILURE();
  } catch (const vl::EVLClipboardStreamError& e) {
    EXPECT_STREQ(e.what(), "GetFirstItem - Error getting item");
  }
  TVLClipboardStream good(Block(1, {GoodItem(5, 6, 77)}));
  good.GetFirstItem(picture, colour);
  EXPECT_EQ(colour, 77);
  EXPECT_TRUE(vltest::SamePixels(picture, TinyPicture(6)));
}

// Every operation on a block that lies: nothing is read beyond the block (ASan watches), the
// walks stop where the block stops making sense, and a new item still goes in front.
class HostileClipboardBlock : public ::testing::TestWithParam<vltest::HostileBlock> {};

TEST_P(HostileClipboardBlock, OperationsStayInsideTheBlock) {
  const vltest::HostileBlock& block = GetParam();
  {
    TVLClipboardStream s(block.Data);
    EXPECT_EQ(static_cast<int>(ReadAll(s).size()), block.ReadableItems);
  }
  {
    // The walk that also passes the items whose pictures cannot be read.
    TVLClipboardStream s(block.Data);
    const std::int32_t count = s.ItemCount();
    int framed = 0;
    int pictures = 0;
    vl::TVLClipboardStream::TItemId id = 0;
    TXBitmap picture;
    TColor colour = 0;
    for (std::int32_t i = 0; i < count; ++i) {
      // ReadItemOrSkip passes over an item whose size fits but whose picture cannot be read. In
      // SizeTwelveNoBitmap it frames two items and reads one picture, where ReadItem gets none.
      const auto read = s.ReadItemOrSkip(id, picture, colour);
      if (read == TVLClipboardStream::TItemRead::End) break;
      ++framed;
      if (read == TVLClipboardStream::TItemRead::Picture)
        ++pictures;
      else
        EXPECT_TRUE(picture.Empty());
    }
    EXPECT_EQ(framed, block.Framed());
    // ReadItem stops at the first unreadable picture; this walk reads the ones after it too.
    EXPECT_GE(pictures, block.ReadableItems);
  }
  {
    TVLClipboardStream s(block.Data);
    std::size_t start = 0, end = 0;
    for (std::int32_t id : {101, 102, 9, 0})
      if (s.FindItem(id, start, end)) {
        // The end is exclusive, so it may equal the block's size but not pass it.
        EXPECT_LT(start, end);
        EXPECT_LE(end, block.Data.size());
      }
    TXBitmap picture;
    TColor colour = 0;
    s.MoveItemToFront(102, &picture, colour);
    s.DeleteItem(101, &picture, colour);
    s.DeleteItem(9, &picture, colour);
    // A list left without a readable first item throws this error, which is a valid outcome here;
    // another exception type would fail the test.
    try {
      s.GetFirstItem(picture, colour);
    } catch (const vl::EVLClipboardStreamError&) {
    }
    s.KeepFirstItems(1);
  }
  {
    TVLClipboardStream s(block.Data);
    // Whatever the old block claimed, the new item has to be readable at the front and the list
    // may not grow beyond ten.
    s.AddItem(TinyPicture(7), 7);
    const auto items = ReadAll(s);
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items[0].Colour, 7);
    EXPECT_LE(items.size(), 10u);
  }
}

// The block's name becomes part of the test name, so it has to be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(Blocks, HostileClipboardBlock,
                         ::testing::ValuesIn(vltest::HostileBlocks()),
                         [](const auto& caseInfo) { return caseInfo.param.Name; });

}  // namespace
