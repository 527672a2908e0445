// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/PictureSnapshot.h"

#include <cstring>
#include <memory>
#include <ostream>
#include <random>
#include <stdexcept>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/Parallel.h"

#include "tests/support/ScopedThreadCount.h"
#include "tests/support/TestNames.h"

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
  TXBitmap original = NoisePicture(size.Width, size.Height, 7);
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
                                         TSize{1, 130}, TSize{201, 130}),
                         vltest::TPrintedCase());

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
        picture.SetPixel(
            40 * i + x, 30 * i + y,
            RGBColor(static_cast<std::uint8_t>(i * 40), static_cast<std::uint8_t>(255 - i), 7));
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
  // Tiles large enough to be taken and restored on the worker threads with streaming stores;
  // the stride (5112) is not a multiple of 16, so most rows start unaligned.
  TXBitmap picture = NoisePicture(1703, 1650, 13);
  const TPictureSnapshot base = TPictureSnapshot::Take(picture, nullptr);
  for (int i = 0; i < 20; ++i)
    picture.SetPixel(i * 83, i * 79, clWhite);

  struct TOutcome {
    std::size_t Own, Shared;
    TXBitmap Restored;
  };
  auto run = [&](int threads) {
    const vltest::TScopedThreadCount count(threads);
    const TPictureSnapshot snap = TPictureSnapshot::Take(picture, &base);
    TOutcome o{snap.OwnBytes(), snap.SharedBytes(), TXBitmap(3, 3)};
    snap.Restore(o.Restored);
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

// ---- histories of snapshots -------------------------------------------------------------

namespace {

// 1.15 MB, taken and restored on the worker threads.
constexpr int kSeqWidth = 640, kSeqHeight = 600;

// Random changes of the kinds the tools make: a dab, a few bytes on a 4 KB edge, a whole pass.
void RandomChange(TXBitmap& picture, std::mt19937& rng) {
  const int kind = static_cast<int>(rng() % 8);
  if (kind == 0) {  // every byte, as an effect does
    const std::uint8_t x = static_cast<std::uint8_t>(rng() | 1);
    for (std::size_t i = 0; i < picture.ByteSize(); ++i)
      picture.Bits()[i] ^= x;
  } else if (kind == 1) {  // one byte each side of a 4 KB edge
    const std::size_t edge = 4096 * (1 + rng() % (picture.ByteSize() / 4096 - 1));
    picture.Bits()[edge - 1] ^= 0x5a;
    picture.Bits()[edge] ^= 0xa5;
  } else if (kind == 2) {  // the last byte, row padding included
    picture.Bits()[picture.ByteSize() - 1] ^= 0xff;
  } else {  // a dab
    const int w = 1 + static_cast<int>(rng() % 60), h = 1 + static_cast<int>(rng() % 60);
    // Half of them near one of a few spots, so that the diffs of different steps overlap.
    const bool spot = rng() % 2 == 0;
    const int left = spot ? static_cast<int>(rng() % 3) * 150 + static_cast<int>(rng() % 20)
                          : static_cast<int>(rng() % (picture.Width() - w));
    const int top = spot ? static_cast<int>(rng() % 3) * 150 + static_cast<int>(rng() % 20)
                         : static_cast<int>(rng() % (picture.Height() - h));
    const std::uint8_t v = static_cast<std::uint8_t>(rng());
    for (int y = top; y < top + h; ++y)
      std::memset(picture.ScanLine(y) + left * 3, v, static_cast<std::size_t>(w) * 3);
  }
}

struct TStep {
  std::unique_ptr<TPictureSnapshot> Snap;
  TXBitmap Expected;  ///< a plain copy: what the snapshot must give back
};

void ExpectRestores(const TStep& step, const char* what, int op) {
  TXBitmap out(3, 2);
  step.Snap->Restore(out);
  ASSERT_TRUE(SameBytes(out, step.Expected)) << what << " at op " << op;
}

class PictureSnapshotSequences : public testing::TestWithParam<unsigned> {};

}  // namespace

// A history of at most five snapshots under random changes, takes, undos (restore and free the
// newest), frees of the newest, the oldest and one in the middle, changes no snapshot records,
// new buffers of the same size, size changes, and the buffer moved to another picture which
// then changes (no snapshot may write into it). Every restore is compared with a plain copy
// made at the take.
TEST_P(PictureSnapshotSequences, RestoreEqualsPlainCopies) {
  const unsigned seed = GetParam();
  std::mt19937 rng(seed);
  TXBitmap picture = NoisePicture(kSeqWidth, kSeqHeight, seed);
  std::vector<TStep> history;                            // oldest first
  std::vector<std::pair<TXBitmap, TXBitmap>> movedAway;  // a moved buffer and its bytes
  for (int op = 0; op < 400; ++op) {
    const int kind = static_cast<int>(rng() % 20);
    if (kind < 6) {
      RandomChange(picture, rng);
    } else if (kind < 11) {
      TStep step;
      step.Expected = picture;
      step.Snap = std::make_unique<TPictureSnapshot>(
          TPictureSnapshot::Take(picture, history.empty() ? nullptr : history.back().Snap.get()));
      ASSERT_TRUE(SameBytes(picture, step.Expected)) << "take changed the picture at op " << op;
      history.push_back(std::move(step));
      if (history.size() > 5) history.erase(history.begin());
    } else if (kind < 14 && !history.empty()) {  // undo
      history.back().Snap->Restore(picture);
      ASSERT_TRUE(SameBytes(picture, history.back().Expected)) << "undo at op " << op;
      history.pop_back();
    } else if (kind == 14 && !history.empty()) {  // freed without undoing
      history.pop_back();
    } else if (kind == 15 && history.size() > 2) {
      history.erase(history.begin() + 1 + static_cast<long>(rng() % (history.size() - 2)));
    } else if (kind == 16 && !history.empty()) {  // an older one restored elsewhere
      ExpectRestores(history[rng() % history.size()], "older snapshot", op);
    } else if (kind == 17) {  // a new buffer with the same bytes
      TXBitmap copy(picture);
      picture = std::move(copy);
    } else if (kind == 18) {
      if (picture.Width() == kSeqWidth)
        picture.SetSize(kSeqWidth + 1 + static_cast<int>(rng() % 100), kSeqHeight - 7);
      else
        picture.SetSize(kSeqWidth, kSeqHeight);
    } else if (kind == 19 && movedAway.size() < 2) {
      // The buffer lives on elsewhere and keeps changing; the picture gets a copy.
      TXBitmap moved = std::move(picture);
      picture = moved;
      RandomChange(moved, rng);
      TXBitmap bytes = moved;
      movedAway.emplace_back(std::move(moved), std::move(bytes));
    }
    if (op % 25 == 0)
      for (const TStep& step : history)
        ExpectRestores(step, "any snapshot", op);
    for (const auto& [moved, bytes] : movedAway)
      ASSERT_TRUE(SameBytes(moved, bytes)) << "moved buffer changed at op " << op;
  }
  for (const TStep& step : history)
    ExpectRestores(step, "at the end", 400);
  // Freeing the rest newest first, as undo does, each restore exact.
  while (!history.empty()) {
    history.back().Snap->Restore(picture);
    ASSERT_TRUE(SameBytes(picture, history.back().Expected));
    history.pop_back();
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, PictureSnapshotSequences, testing::Range(1u, 9u),
                         testing::PrintToStringParamName());

// Five dab-sized steps as the history keeps them: the first is one full copy, each later one
// adds only the tiles its dab touched, and undoing each gives the bytes back.
TEST(PictureSnapshot, PenSizedStepsCostTheirChangedTiles) {
  TXBitmap picture = NoisePicture(1500, 1000, 3);  // 4.5 MB
  std::vector<TStep> history;
  for (int step = 0; step < 5; ++step) {
    // 40 x 40 pixels inside one tile column and one tile row.
    for (int y = 0; y < 40; ++y)
      for (int i = 0; i < 120; ++i)
        picture.ScanLine(100 + 160 * step + y)[(300 * step + 10) * 3 + i] ^= 0x80;
    TStep s;
    s.Expected = picture;
    s.Snap = std::make_unique<TPictureSnapshot>(
        TPictureSnapshot::Take(picture, history.empty() ? nullptr : history.back().Snap.get()));
    history.push_back(std::move(s));
  }
  std::vector<const TPictureSnapshot*> all;
  for (const TStep& s : history)
    all.push_back(s.Snap.get());
  const std::size_t dabTiles = 3 * kTileBytes;  // 40 rows from row 100 + 160 k: three tile rows
  EXPECT_EQ(TPictureSnapshot::DistinctBytes(all), picture.ByteSize() + 4 * dabTiles);
  EXPECT_LT(TPictureSnapshot::HeldBytes(all), picture.ByteSize() + 4 * dabTiles + 64 * 1024);
  EXPECT_EQ(history[4].Snap->OwnBytes(), dabTiles);

  picture.Bits()[0] ^= 1;  // a change after the newest take, unrecorded
  while (!history.empty()) {
    history.back().Snap->Restore(picture);
    ASSERT_TRUE(SameBytes(picture, history.back().Expected)) << history.size();
    history.pop_back();
  }
}

// A partial copy holds the tiles it was given, with the bytes of that time, puts back only
// those and shares the ones equal to the previous copy's.
TEST(PictureSnapshot, PartialCopyHoldsAndRestoresOnlyTheTilesItCovers) {
  constexpr int kW = TPictureSnapshot::kTileWidth, kH = TPictureSnapshot::kTileHeight;
  const TXBitmap original = NoisePicture(2 * kW + 7, 2 * kH + 5, 21);
  TPictureSnapshot partial = TPictureSnapshot::Partial(original);
  EXPECT_FALSE(partial.Complete());
  EXPECT_EQ(partial.OwnBytes(), 0u);
  // Four tiles around the corner of the first one; again, which adds nothing; the corner tile
  // (narrower, lower, with the row padding) through a rectangle reaching past the picture;
  // nothing for a rectangle beside it.
  partial.Cover(original, {kW - 1, kH - 1, kW + 1, kH + 1}, nullptr);
  partial.Cover(original, {kW - 1, kH - 1, kW + 1, kH + 1}, nullptr);
  partial.Cover(original, {2 * kW + 5, 2 * kH + 3, 3 * kW, 3 * kH}, nullptr);
  partial.Cover(original, {-50, 0, 0, 10}, nullptr);
  const std::size_t cornerBytes = (original.Stride() - 2 * kW * 3) * 5;
  EXPECT_EQ(partial.OwnBytes(), 4 * kTileBytes + cornerBytes);

  const TXBitmap later = NoisePicture(original.Width(), original.Height(), 22);
  // The bytes of `from` in the held tiles, of `rest` elsewhere.
  const auto heldFrom = [&](const TXBitmap& from, const TXBitmap& rest) {
    TXBitmap expected = rest;
    for (int y = 0; y < original.Height(); ++y) {
      const int ty = y / kH;
      for (int tx = 0; tx < 3; ++tx) {
        const bool held = (tx < 2 && ty < 2) || (tx == 2 && ty == 2);
        const std::size_t begin = static_cast<std::size_t>(tx) * kW * 3;
        const std::size_t end = tx == 2 ? original.Stride() : begin + kW * 3;
        if (held) std::memcpy(expected.ScanLine(y) + begin, from.ScanLine(y) + begin, end - begin);
      }
    }
    return expected;
  };
  TXBitmap restored = later;
  partial.Restore(restored);
  EXPECT_TRUE(SameBytes(restored, heldFrom(original, later)));

  const TPictureSnapshot same = partial.TakeSameTiles(later, nullptr);
  EXPECT_EQ(same.OwnBytes(), partial.OwnBytes());
  restored = original;
  same.Restore(restored);
  EXPECT_TRUE(SameBytes(restored, heldFrom(later, original)));

  const TPictureSnapshot whole = TPictureSnapshot::Take(original, nullptr);
  TPictureSnapshot sharing = TPictureSnapshot::Partial(original);
  sharing.Cover(original, {0, 0, 3 * kW, 1}, &whole);
  EXPECT_EQ(sharing.OwnBytes(), 0u);
  EXPECT_EQ(sharing.SharedBytes(), 2 * kTileBytes + (original.Stride() - 2 * kW * 3) * kH);
  sharing.Cover(original, original.BoundsRect(), &whole);
  EXPECT_TRUE(sharing.Complete());
}

TEST(PictureSnapshot, PartialCopyRefusesAPictureOfAnotherSize) {
  const TXBitmap picture = NoisePicture(300, 40, 5);
  TPictureSnapshot partial = TPictureSnapshot::Partial(picture);
  partial.Cover(picture, {0, 0, 10, 10}, nullptr);
  TXBitmap other = NoisePicture(301, 40, 6);
  const TXBitmap untouched = other;
  EXPECT_THROW(partial.Cover(other, {0, 0, 10, 10}, nullptr), std::logic_error);
  EXPECT_THROW(partial.Restore(other), std::logic_error);
  EXPECT_THROW((void)partial.TakeSameTiles(other, nullptr), std::logic_error);
  EXPECT_TRUE(SameBytes(other, untouched));
}
