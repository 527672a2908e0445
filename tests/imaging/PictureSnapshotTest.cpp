#include "imaging/PictureSnapshot.h"

#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/Parallel.h"

using namespace vl;

namespace {

constexpr std::size_t kTileBytes =
    TPictureSnapshot::kTileSide * TPictureSnapshot::kTileSide * std::size_t{3};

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
  TXBitmap picture = NoisePicture(200, 150, 1);  // 4 x 3 tiles, edge tiles narrower and lower
  const TPictureSnapshot first = TPictureSnapshot::Take(picture, nullptr);
  ASSERT_EQ(first.TileCount(), 12);
  const std::size_t full = picture.ByteSize();
  EXPECT_EQ(first.OwnBytes(), full);

  // An inner tile, then the bottom-right tile (which also holds the row padding).
  picture.SetPixel(70, 70, RGBColor(1, 2, 3) ^ picture.Pixel(70, 70));
  const TXBitmap second = picture;
  const TPictureSnapshot snap2 = TPictureSnapshot::Take(picture, &first);
  EXPECT_EQ(snap2.OwnBytes(), kTileBytes);
  EXPECT_EQ(snap2.SharedBytes(), full - kTileBytes);

  picture.SetPixel(199, 149, RGBColor(9, 9, 9) ^ picture.Pixel(199, 149));
  const TPictureSnapshot snap3 = TPictureSnapshot::Take(picture, &snap2);
  const std::size_t cornerTile = (picture.Stride() - 3 * 64 * 3) * (150 - 128);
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

TEST(PictureSnapshot, OneThreadAndManyGiveTheSameResult) {
  // Large enough to be taken and restored on the worker threads.
  TXBitmap picture = NoisePicture(1000, 700, 13);
  const TPictureSnapshot base = TPictureSnapshot::Take(picture, nullptr);
  for (int i = 0; i < 20; ++i)
    picture.SetPixel(i * 47, i * 31, clWhite);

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
