// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Hand-built private clipboard blocks and tiny pictures for the clipboard tests.

#include <climits>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "imaging/BmpCodec.h"
#include "imaging/XBitmap.h"
#include "tests/support/PictureHelpers.h"
#include "tests/support/TestPictures.h"

namespace vltest {

using Bytes = std::vector<std::uint8_t>;

inline void Put32(Bytes& out, std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  for (int i = 0; i < 4; ++i)
    out.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
}

/// A small picture of noise that depends on `seed`.
inline vl::TXBitmap TinyPicture(int seed, int width = 3, int height = 2) {
  return vltest::RandomPicture(width, height, static_cast<std::uint32_t>(seed));
}

/// The true size of an item (its header and file).
constexpr std::int32_t kTrueSize = INT32_MIN;

/// One item: id, size, colour and the bytes after the 12-byte header.
struct ItemSpec {
  std::int32_t Id = 0;
  std::int32_t Size = kTrueSize;
  std::int32_t Colour = -1;
  Bytes File;
};

inline Bytes ItemBytes(const ItemSpec& item) {
  Bytes out;
  Put32(out, item.Id);
  Put32(out, item.Size != kTrueSize ? item.Size : static_cast<std::int32_t>(12 + item.File.size()));
  Put32(out, item.Colour);
  out.insert(out.end(), item.File.begin(), item.File.end());
  return out;
}

/// A whole block: the count, then the items back to back.
inline Bytes Block(std::int32_t count, const std::vector<ItemSpec>& items) {
  Bytes out;
  Put32(out, count);
  for (const ItemSpec& item : items) {
    const Bytes b = ItemBytes(item);
    out.insert(out.end(), b.begin(), b.end());
  }
  return out;
}

/// A valid item holding TinyPicture(seed).
inline ItemSpec GoodItem(std::int32_t id, int seed, std::int32_t colour = -1) {
  return {id, kTrueSize, colour, vl::EncodeBmp(TinyPicture(seed))};
}

/// Blocks that lie about their counts and sizes, with the number of items that a reader can
/// take from them in front (the walk must stop there, without reading past the block).
struct HostileBlock {
  std::string Name;
  Bytes Data;
  int ReadableItems = 0;
  /// The items the walk finds, whether their pictures can be read or not; -1: ReadableItems.
  int FramedItems = -1;
  int Framed() const { return FramedItems < 0 ? ReadableItems : FramedItems; }
};

inline void PrintTo(const HostileBlock& block, std::ostream* os) {
  *os << block.Name;
}

inline std::vector<HostileBlock> HostileBlocks() {
  const ItemSpec a = GoodItem(101, 1);
  const ItemSpec b = GoodItem(102, 2);
  Bytes truncated = Block(2, {a, b});
  truncated.resize(truncated.size() - 5);  // the second item loses its last bytes
  Bytes headerCut = Block(2, {a});
  headerCut.insert(headerCut.end(), {1, 0, 0, 0, 200, 0, 0});  // 7 bytes of a header
  Bytes badBmp = ItemBytes(a);
  badBmp[12] = 'X';  // not "BM"
  Bytes badFirst = Block(2, {});
  badFirst.insert(badFirst.end(), badBmp.begin(), badBmp.end());
  const Bytes bItem = ItemBytes(b);
  badFirst.insert(badFirst.end(), bItem.begin(), bItem.end());
  Bytes padded = Block(1, {a});
  padded.resize(padded.size() + 4096, 0x5A);  // longer than written, junk after the list
  ItemSpec lyingBmp = a;  // a bitmap whose own header claims far more than the item holds
  lyingBmp.File.resize(60);
  return {
      {"Empty", {}, 0},
      {"ThreeBytes", {1, 0, 0}, 0},
      {"CountOnly", Block(5, {}), 0},
      {"CountLiesHigh", Block(7, {a, b}), 2},
      {"CountMax", Block(INT32_MAX, {a}), 1},
      {"CountNegative", Block(-3, {a}), 0},
      {"SizeZero", Block(2, {a, {9, 0, -1, b.File}}), 1},
      {"SizeEleven", Block(2, {{9, 11, -1, a.File}, b}), 0},
      {"SizeNegative", Block(1, {{9, -100, -1, a.File}}), 0},
      {"SizePastEnd", Block(2, {a, {9, 1 << 30, -1, b.File}}), 1},
      {"SizeTwelveNoBitmap", Block(2, {{9, 12, -1, {}}, a}), 0, 2},
      {"TruncatedItem", truncated, 1},
      {"HalfHeader", headerCut, 1},
      {"NotABitmap", badFirst, 0, 2},
      {"PaddedBlock", padded, 1},
      // The bitmap reader takes a file cut short in its rows, the missing pixels black.
      {"BitmapClaimsMore", Block(1, {lyingBmp}), 1},
  };
}

}  // namespace vltest
