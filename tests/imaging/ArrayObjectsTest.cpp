// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/ArrayObjects.h"
#include "tests/support/PictureHelpers.h"

#include <gtest/gtest.h>

#include <string>

using namespace vl;

namespace {

using vltest::MessageOf;

// Runs one set of checks over three array types, so sizing, index checks and resizing must behave
// alike in each. The fixture takes the item type from what GetItem returns and picks the expected
// exception: EByte2DArrayError for TByte2DArray, EBool2DArrayError for the other two. The plain
// tests after the typed ones cover assigning, filling, copying and moving on a single type.
template <class Array>
class Array2D : public ::testing::Test {
 protected:
  using Item = decltype(std::declval<Array>().GetItem(0, 0));
  using ArrayError =
      std::conditional_t<std::is_same_v<Array, TByte2DArray>, EByte2DArrayError, EBool2DArrayError>;
  static Item Marked() { return static_cast<Item>(1); }
};

using ArrayTypes = ::testing::Types<TByte2DArray, TBool2DArray, TPenMaskArray>;
TYPED_TEST_SUITE(Array2D, ArrayTypes);

TYPED_TEST(Array2D, ZeroSizeIsValidAndEveryIndexFails) {
  using Error = typename TestFixture::ArrayError;
  TypeParam a;
  // A throw here would fail the test, so zero is an accepted size, yet even (0, 0) then lies
  // outside.
  a.SetSize(0, 0);
  EXPECT_EQ(a.Width(), 0);
  EXPECT_EQ(a.Height(), 0);
  EXPECT_EQ(MessageOf<Error>([&] { a.GetItem(0, 0); }), "GetItem - Invalid Index");
  // Marked comes from a base class that depends on the template parameter, so it is found only
  // through this->.
  EXPECT_EQ(MessageOf<Error>([&] { a.SetItem(0, 0, this->Marked()); }), "SetItem - Invalid Index");
}

TYPED_TEST(Array2D, IndexesOutsideTheSizeFailOnBothAxes) {
  using Error = typename TestFixture::ArrayError;
  TypeParam a;
  a.SetSize(3, 2);
  // In a 3 by 2 array the first bad indexes are x = 3 and y = 2; each axis is also tried at -1
  // with the other valid.
  for (const auto& [x0, y0] : {std::pair{-1, 0}, {0, -1}, {3, 0}, {0, 2}, {3, 2}, {-1, -1}}) {
    // A C++17 lambda cannot capture structured bindings, hence the plain ints.
    const int x = x0, y = y0;
    EXPECT_EQ(MessageOf<Error>([&] { a.GetItem(x, y); }), "GetItem - Invalid Index") << x << y;
    EXPECT_EQ(MessageOf<Error>([&] { a.SetItem(x, y, this->Marked()); }), "SetItem - Invalid Index")
        << x << "," << y;
  }
  a.SetItem(2, 1, this->Marked());  // the far corner is inside
  EXPECT_EQ(a.GetItem(2, 1), this->Marked());
  EXPECT_TRUE(a.InRange(2, 1));
  EXPECT_FALSE(a.InRange(3, 1));
}

TYPED_TEST(Array2D, NegativeSizeFailsAndLeavesTheArrayAsItWas) {
  using Error = typename TestFixture::ArrayError;
  TypeParam a;
  a.SetSize(2, 2);
  a.SetItem(1, 1, this->Marked());
  // The last pair is positive on both axes, but 65535 * 65535 = 4294836225 items exceeds the
  // 32-bit int maximum of 2147483647, so a sign check alone would let it through.
  for (const auto& [w0, h0] : {std::pair{-1, 2}, {2, -1}, {-5, -5}, {65535, 65535}}) {
    const int w = w0, h = h0;
    EXPECT_EQ(MessageOf<Error>([&] { a.SetSize(w, h); }), "SetSize - Invalid Dimensions") << w;
    EXPECT_EQ(a.Width(), 2);
    EXPECT_EQ(a.Height(), 2);
    EXPECT_EQ(a.GetItem(1, 1), this->Marked());
  }
}

TYPED_TEST(Array2D, GrowingKeepsOldItemsAndClearsNewOnes) {
  TypeParam a;
  a.SetSize(2, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x)
      a.SetItem(x, y, this->Marked());
  a.SetSize(3, 3);
  int marked = 0;
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) {
      const bool old = x < 2 && y < 2;
      EXPECT_EQ(a.GetItem(x, y) != 0, old) << x << "," << y;
      marked += a.GetItem(x, y) != 0;
    }
  EXPECT_EQ(marked, 4);
  // Shrinking one axis and growing the other keeps the overlap by position.
  a.SetItem(2, 2, this->Marked());
  // Only column 0 of rows 0 to 2 overlaps. Copying by flat index would move old (0, 1), index 3 at
  // width 3, to new (0, 3), which must be clear.
  a.SetSize(1, 4);
  EXPECT_NE(a.GetItem(0, 1), 0);
  EXPECT_EQ(a.GetItem(0, 2), 0);
  EXPECT_EQ(a.GetItem(0, 3), 0);
}

TYPED_TEST(Array2D, RowsGiveTheItemsOfGetItem) {
  TypeParam a;
  a.SetSize(4, 3);
  a.SetItem(3, 0, this->Marked());
  a.SetItem(0, 2, this->Marked());
  EXPECT_EQ(a.Row(0)[3], this->Marked());
  EXPECT_EQ(a.Row(2)[0], this->Marked());
  // Row must give access to the array's own storage, as a write through it has to show up in
  // GetItem.
  a.Row(1)[2] = this->Marked();
  EXPECT_EQ(a.GetItem(2, 1), this->Marked());
  EXPECT_TRUE(a.Covers(4, 3));
  EXPECT_FALSE(a.Covers(5, 3));
}

TYPED_TEST(Array2D, ResetClearsItemsAndClearDropsTheSize) {
  TypeParam a;
  a.SetSize(2, 3);
  a.SetItem(1, 2, this->Marked());
  a.Reset();
  EXPECT_EQ(a.Width(), 2);
  // Reading (1, 2) without an exception also shows that Reset kept the height of 3.
  EXPECT_EQ(a.GetItem(1, 2), 0);
  a.Clear();
  EXPECT_EQ(a.Width(), 0);
  EXPECT_EQ(a.Height(), 0);
  EXPECT_FALSE(a.InRange(0, 0));
}

TEST(Bool2DArray, AssignCopiesAndAnAbsentSourceEmpties) {
  TBool2DArray source;
  source.SetSize(3, 2);
  source.SetItem(2, 1, true);
  TBool2DArray a;
  // The target starts larger than the source, so Assign has to replace its size as well as its
  // items.
  a.SetSize(5, 5);
  a.Assign(&source);
  EXPECT_EQ(a.Width(), 3);
  EXPECT_EQ(a.Height(), 2);
  EXPECT_TRUE(a.GetItem(2, 1));
  EXPECT_FALSE(a.GetItem(1, 1));
  source.SetItem(0, 0, true);  // a copy, not shared
  EXPECT_FALSE(a.GetItem(0, 0));
  // Self-assignment must not empty the array before reading from it.
  a.Assign(&a);
  EXPECT_TRUE(a.GetItem(2, 1));
  a.Assign(nullptr);
  EXPECT_EQ(a.Width(), 0);
  EXPECT_EQ(a.Height(), 0);
}

TEST(Bool2DArray, FillSetsEveryItem) {
  TBool2DArray a;
  a.SetSize(3, 2);
  a.Fill(true);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x)
      EXPECT_TRUE(a.GetItem(x, y));
  a.Fill(false);
  EXPECT_FALSE(a.GetItem(2, 1));
  TBool2DArray empty;
  empty.Fill(true);  // nothing to fill
  EXPECT_EQ(empty.Width(), 0);
}

TEST(Byte2DArray, KeepsWholeByteValuesAndCopies) {
  TByte2DArray a;
  a.SetSize(2, 2);
  // 200 is above the signed 8-bit maximum of 127 and would also be lost if items were reduced to 0
  // or 1.
  a.SetItem(1, 0, 200);
  TByte2DArray b = a;
  b.SetItem(1, 0, 7);
  EXPECT_EQ(a.GetItem(1, 0), 200);
  EXPECT_EQ(b.GetItem(1, 0), 7);
  TByte2DArray c = std::move(b);
  EXPECT_EQ(c.GetItem(1, 0), 7);
  EXPECT_EQ(b.Width(), 0);  // NOLINT(bugprone-use-after-move): moved-from is empty
}

}  // namespace
