#include "imaging/PictureSnapshot.h"

#include <cstring>
#include <memory>
#include <ostream>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/Parallel.h"

using namespace vl;

namespace {

constexpr std::size_t kTileBytes =
    TPictureSnapshot::kTileWidth * TPictureSnapshot::kTileHeight * std::size_t{3};

// Every byte of every row, the padding too, so a snapshot that drops padding is caught.
TXBitmap NoisePicture(int width, int height, unsigned seed) {
  TXBitmap b(width, height);
  for (std::size_t i = 0; i < b.ByteSize(); ++i) {
    seed = seed * 1103515245u + 12345u;
    b.Bits()[i] = static_cast<std::uint8_t>(seed >> 16);
  }
  return b;
}

bool SameBytes(const TXBitmap& a, const TXBitmap& b) {
  return a.Width() == b.Width() && a.Height() == b.Height() && a.ByteSize() == b.ByteSize() &&
         (a.ByteSize() == 0 || std::memcmp(a.Bits(), b.Bits(), a.ByteSize()) == 0);
}

struct TSize {
  int Width, Height;
};
void PrintTo(const TSize& size, std::ostream* os) {
  *os << size.Width << " x " << size.Height;
}

class PictureSnapshotSizes : public testing::TestWithParam<TSize> {};

}  // namespace

// Into a picture of another size (which must change size and keep its load options) and into
// one of the same size with other bytes.
TEST_P(PictureSnapshotSizes, RestoresExactBytesAndSize) {
  const TSize size = GetParam();
  const TXBitmap original = NoisePicture(size.Width, size.Height, 7);
  const TPictureSnapshot snap = TPictureSnapshot::Take(original, nullptr);
  EXPECT_EQ(snap.Width(), size.Width);
  EXPECT_EQ(snap.Height(), size.Height);

  TXBitmap other = NoisePicture(10, 9, 3);
  other.SetLoadOptions(std::make_unique<TGifLoadOptions>());
  snap.Restore(other);
  EXPECT_TRUE(SameBytes(other, original));
  EXPECT_NE(dynamic_cast<const TGifLoadOptions*>(other.LoadOptions()), nullptr);

  TXBitmap same = NoisePicture(size.Width, size.Height, 99);
  snap.Restore(same);
  EXPECT_TRUE(SameBytes(same, original));
}

INSTANTIATE_TEST_SUITE_P(Sizes, PictureSnapshotSizes,
                         testing::Values(TSize{1, 1}, TSize{0, 0}, TSize{0, 7}, TSize{5, 0},
                                         TSize{63, 65}, TSize{64, 64}, TSize{65, 1}, TSize{129, 3},
                                         TSize{1, 130}, TSize{201, 130}));

TEST(PictureSnapshot, OnePixelChangeSharesEveryOtherTile) {
  // 3 x 3 tiles; the right column is narrower and holds the row padding, the bottom row lower.
  constexpr int kW = TPictureSnapshot::kTileWidth, kH = TPictureSnapshot::kTileHeight;
  TXBitmap picture = NoisePicture(2 * kW + 7, 2 * kH + 5, 1);
  const TPictureSnapshot first = TPictureSnapshot::Take(picture, nullptr);
  ASSERT_EQ(first.TileCount(), 9);
  const std::size_t full = picture.ByteSize();
  EXPECT_EQ(first.OwnBytes(), full);

  picture.SetPixel(kW + 5, kH + 5, RGBColor(1, 2, 3) ^ picture.Pixel(kW + 5, kH + 5));
  const TXBitmap second = picture;
  const TPictureSnapshot snap2 = TPictureSnapshot::Take(picture, &first);
  EXPECT_EQ(snap2.OwnBytes(), kTileBytes);
  EXPECT_EQ(snap2.SharedBytes(), full - kTileBytes);

  const int right = picture.Width() - 1, bottom = picture.Height() - 1;
  picture.SetPixel(right, bottom, RGBColor(9, 9, 9) ^ picture.Pixel(right, bottom));
  const TPictureSnapshot snap3 = TPictureSnapshot::Take(picture, &snap2);
  const std::size_t cornerTile = (picture.Stride() - 2 * kW * 3) * 5;
  EXPECT_EQ(snap3.OwnBytes(), cornerTile);

  const TPictureSnapshot unchanged = TPictureSnapshot::Take(picture, &snap3);
  EXPECT_EQ(unchanged.OwnBytes(), 0u);
  const TPictureSnapshot* all[] = {&first, &snap2, &snap3, &unchanged};
  EXPECT_EQ(TPictureSnapshot::DistinctBytes(all), full + kTileBytes + cornerTile);

  TXBitmap out;
  snap2.Restore(out);
  EXPECT_TRUE(SameBytes(out, second));
  unchanged.Restore(out);
  EXPECT_TRUE(SameBytes(out, picture));
}

TEST(PictureSnapshot, SizeChangeSharesNothingAndBothRestore) {
  TXBitmap picture = NoisePicture(100, 70, 5);
  const TXBitmap before = picture;
  const TPictureSnapshot first = TPictureSnapshot::Take(picture, nullptr);
  picture.SetSize(130, 50);  // the top-left bytes stay the same, the grid does not
  const TPictureSnapshot second = TPictureSnapshot::Take(picture, &first);
  EXPECT_EQ(second.SharedBytes(), 0u);
  EXPECT_EQ(second.OwnBytes(), picture.ByteSize());

  TXBitmap out;
  first.Restore(out);
  EXPECT_TRUE(SameBytes(out, before));
  second.Restore(out);
  EXPECT_TRUE(SameBytes(out, picture));
}

// The history drops its oldest snapshot first, but undo drops the newest: any order must leave
// the rest whole.
TEST(PictureSnapshot, FreeingInAnyOrderKeepsTheOthersRestorable) {
  TXBitmap picture = NoisePicture(300, 200, 11);
  std::vector<TXBitmap> expected;
  std::vector<std::unique_ptr<TPictureSnapshot>> snaps;
  for (int i = 0; i < 5; ++i) {
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 10; ++x)
        picture.SetPixel(40 * i + x, 30 * i + y, RGBColor(i * 40, 255 - i, 7));
    expected.push_back(picture);
    snaps.push_back(std::make_unique<TPictureSnapshot>(
        TPictureSnapshot::Take(picture, snaps.empty() ? nullptr : snaps.back().get())));
  }
  for (int drop : {2, 0, 4, 1}) {
    snaps[drop].reset();
    for (std::size_t i = 0; i < snaps.size(); ++i)
      if (snaps[i]) {
        TXBitmap out;
        snaps[i]->Restore(out);
        EXPECT_TRUE(SameBytes(out, expected[i])) << "snapshot " << i << " after dropping " << drop;
      }
  }
  EXPECT_EQ(snaps[3]->OwnBytes(), picture.ByteSize());
}

// A block whose tiles were mostly replaced is not kept alive by the few it still holds: the
// next snapshot copies those, and the block goes with the older snapshots.
TEST(PictureSnapshot, MostlyUnusedBlockIsCopiedOutAndFreed) {
  constexpr int kH = TPictureSnapshot::kTileHeight;
  TXBitmap picture = NoisePicture(50, 4 * kH, 21);  // one column of four tiles
  const std::size_t tileBytes = picture.Stride() * kH;
  auto first = std::make_unique<TPictureSnapshot>(TPictureSnapshot::Take(picture, nullptr));
  for (int y = 0; y < 3 * kH; y += kH)
    picture.SetPixel(0, y, picture.Pixel(0, y) ^ clWhite);
  auto second = std::make_unique<TPictureSnapshot>(TPictureSnapshot::Take(picture, first.get()));
  first.reset();  // its block now serves one tile of four
  const TPictureSnapshot* held[] = {second.get()};
  EXPECT_GE(TPictureSnapshot::HeldBytes(held), 7 * tileBytes);

  const TPictureSnapshot third = TPictureSnapshot::Take(picture, second.get());
  EXPECT_EQ(third.OwnBytes(), tileBytes);
  second.reset();
  held[0] = &third;
  EXPECT_LT(TPictureSnapshot::HeldBytes(held), 5 * tileBytes);
  TXBitmap out;
  third.Restore(out);
  EXPECT_TRUE(SameBytes(out, picture));
}

TEST(PictureSnapshot, OneThreadAndManyGiveTheSameResult) {
  // Large enough to be taken and restored on the worker threads with streaming stores; the
  // stride (5112) is not a multiple of 16, so most rows start unaligned.
  TXBitmap picture = NoisePicture(1703, 1650, 13);
  const TPictureSnapshot base = TPictureSnapshot::Take(picture, nullptr);
  for (int i = 0; i < 20; ++i)
    picture.SetPixel(i * 83, i * 79, clWhite);

  struct TOutcome {
    std::size_t Own, Shared;
    TXBitmap Restored;
  };
  auto run = [&](int threads) {
    SetParallelThreadCount(threads);
    const TPictureSnapshot snap = TPictureSnapshot::Take(picture, &base);
    TOutcome o{snap.OwnBytes(), snap.SharedBytes(), TXBitmap(3, 3)};
    snap.Restore(o.Restored);
    SetParallelThreadCount(0);
    return o;
  };
  const TOutcome one = run(1);
  const TOutcome many = run(0);
  EXPECT_EQ(one.Own, many.Own);
  EXPECT_EQ(one.Shared, many.Shared);
  EXPECT_GT(many.Shared, many.Own);
  EXPECT_TRUE(SameBytes(one.Restored, picture));
  EXPECT_TRUE(SameBytes(many.Restored, picture));
}
