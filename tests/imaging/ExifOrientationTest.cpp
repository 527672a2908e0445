// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/ExifOrientation.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/ExifJpeg.h"
#include "tests/support/TestNames.h"

using namespace vl;
using namespace std::string_literals;

namespace {

using vltest::ExifOrientationBlock;
using vltest::kOrientationTag;
using vltest::kTiffLong;
using vltest::kTiffShort;
using vltest::TTiffWriter;

// An exactly sized copy, so that the sanitizers see any read past the block's end.
int OrientationOf(const std::string& block) {
  // An empty block becomes an empty vector, so the reader is also tried with a length of zero.
  const std::vector<std::uint8_t> bytes(block.begin(), block.end());
  return ExifOrientation(TBytes(bytes.data(), bytes.size()));
}

// The expected value is the one given to the block builder, so a reader that swaps the two bytes
// in one of the orders fails here.
TEST(ExifOrientation, EveryValueInBothByteOrders) {
  for (const bool bigEndian : {false, true})
    for (unsigned v = 1; v <= 8; ++v)
      EXPECT_EQ(OrientationOf(ExifOrientationBlock(v, bigEndian)), static_cast<int>(v))
          << (bigEndian ? "MM " : "II ") << v;
}

// The rewrite changes the value's two bytes and nothing else, in either byte order.
TEST(ExifOrientation, SetRewritesOnlyTheValueInPlace) {
  for (const bool bigEndian : {false, true})
    for (unsigned v = 1; v <= 8; ++v) {
      // The start value is 6 throughout, so the round with v = 6 also shows that writing the value
      // already present counts as success.
      const std::string block = ExifOrientationBlock(6, bigEndian);
      std::vector<std::uint8_t> bytes(block.begin(), block.end());
      ASSERT_TRUE(SetExifOrientation(bytes, static_cast<int>(v)));
      // A block built afresh with v is the reference. Comparing whole blocks catches a change to
      // any other byte as well as a value written in the wrong byte order.
      const std::string expected = ExifOrientationBlock(v, bigEndian);
      EXPECT_EQ(std::string(bytes.begin(), bytes.end()), expected) << bigEndian << " " << v;
    }
}

TEST(ExifOrientation, SetLeavesABlockWithoutAShortTagAlone) {
  // A well-formed block whose single entry has another tag, so there is nothing to rewrite.
  TTiffWriter noTag{false, {}};
  noTag.Header().U16(1).Entry(0x0100, kTiffLong, 1, 640).U32(0);
  // The right tag with a LONG value: a SHORT written into it would touch just half of the
  // four-byte value, so the call must refuse.
  TTiffWriter longTag{true, {}};
  longTag.Header().U16(1).Entry(kOrientationTag, kTiffLong, 1, 6).U32(0);
  // The s suffix keeps the embedded zero bytes, which a plain literal converted to std::string
  // would be cut at. The third block stops right after its byte-order mark.
  for (const std::string& block :
       {noTag.Bytes, longTag.Bytes, "Exif\0\0II"s, "http://ns.adobe.com/xap/1.0/\0"s}) {
    std::vector<std::uint8_t> bytes(block.begin(), block.end());
    EXPECT_FALSE(SetExifOrientation(bytes, 1));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), block);
  }
}

TEST(ExifOrientation, EntryEndingTheBlockIsStillRead) {
  for (const bool bigEndian : {false, true}) {
    TTiffWriter t{bigEndian, {}};
    t.Header().U16(1).Entry(kOrientationTag, kTiffShort, 1, 6);  // no next-IFD offset
    EXPECT_EQ(OrientationOf(t.Bytes), 6);
  }
}

TEST(ExifOrientation, EveryCutOfTheEntryTableIsIgnored) {
  for (const bool bigEndian : {false, true}) {
    const std::string block = ExifOrientationBlock(6, bigEndian);
    const std::size_t tableEnd = block.size() - 4;  // the next-IFD offset is not needed
    // Each prefix shorter than the full table must give the upright default, including those that
    // end inside the identifier, the header or the entry's value.
    for (std::size_t n = 0; n < tableEnd; ++n)
      EXPECT_EQ(OrientationOf(block.substr(0, n)), kExifUpright) << n;
    // The first length that holds the complete entry already gives the value, which pins the limit
    // from both sides.
    EXPECT_EQ(OrientationOf(block.substr(0, tableEnd)), 6);
  }
}

struct TDamagedBlock {
  const char* Name;
  std::string Bytes;
};

// Writes a block in both byte orders.
std::vector<TDamagedBlock> BothOrders(const char* name,
                                      const std::function<void(TTiffWriter&)>& write) {
  std::vector<TDamagedBlock> out;
  for (const bool bigEndian : {false, true}) {
    TTiffWriter t{bigEndian, {}};
    write(t);
    // Both orders share one name, so the test names need something more to tell them apart.
    out.push_back({name, t.Bytes});
  }
  return out;
}

std::vector<TDamagedBlock> DamagedBlocks() {
  std::vector<TDamagedBlock> all;
  const auto add = [&](const char* name, const std::function<void(TTiffWriter&)>& write) {
    for (TDamagedBlock& b : BothOrders(name, write))
      all.push_back(std::move(b));
  };
  // A valid entry with value 6. Where a case adds it, a reader that accepts the damaged structure
  // returns 6 instead of upright, and the test notices.
  const auto orientationSix = [](TTiffWriter& t) { t.Entry(kOrientationTag, kTiffShort, 1, 6); };
  add("IfdBeyondTheEnd", [&](TTiffWriter& t) {
    t.Header(0x1000).U16(1);
    orientationSix(t);
  });
  // In 32-bit arithmetic 0xFFFFFFFF + 2 is 1, so a bounds check on the wrapped sum would pass.
  add("IfdOffsetWrappingRound", [&](TTiffWriter& t) {
    t.Header(0xFFFFFFFF).U16(1);
    orientationSix(t);
  });
  // Here the offset plus 8 is exactly 2^32, which wraps to 0.
  add("IfdOffsetJustBelowFourGiB", [&](TTiffWriter& t) {
    t.Header(0xFFFFFFF8).U16(1);
    orientationSix(t);
  });
  // The entry count is then read from the byte-order mark: "II" gives 0x4949 = 18761 entries and
  // "MM" gives 19789, far more than the block holds.
  add("IfdIsTheHeaderItself", [&](TTiffWriter& t) {
    t.Header(0).U16(1);
    orientationSix(t);
  });
  // 65535 entries of 12 bytes need 786420 bytes. The table must fit as a whole, so the sound first
  // entry does not count either.
  add("CountBeyondTheBlock", [&](TTiffWriter& t) {
    t.Header().U16(0xFFFF);
    orientationSix(t);
  });
  // Two entries need 24 bytes, but just 12 + 4 = 16 follow the count.
  add("CountOneEntryTooMany", [&](TTiffWriter& t) {
    t.Header().U16(2);
    orientationSix(t);
    t.U32(0);  // the next-IFD offset does not make up the missing entry
  });
  // The orientation lies only in a second IFD whose next offset leads back to the first: only
  // the first IFD is read, so neither the loop nor that entry count.
  add("LoopThroughASecondIfd", [&](TTiffWriter& t) {
    // The second IFD starts at 26, counted from the TIFF header: 8 for the header, 2 for the
    // count, 12 for the entry and 4 for the next offset.
    t.Header().U16(1).Entry(0x0100, kTiffLong, 1, 640).U32(26);
    t.U16(1);
    orientationSix(t);
    t.U32(8);
  });
  add("NoEntries", [](TTiffWriter& t) { t.Header().U16(0).U32(0); });
  add("LongInsteadOfShort",
      [](TTiffWriter& t) { t.Header().U16(1).Entry(kOrientationTag, kTiffLong, 1, 6).U32(0); });
  // Tag, type and value are right, but an orientation must hold exactly one value.
  add("TwoValues",
      [](TTiffWriter& t) { t.Header().U16(1).Entry(kOrientationTag, kTiffShort, 2, 6).U32(0); });
  // Zero and nine are the nearest values outside the range of 1 to 8.
  add("ValueZero",
      [](TTiffWriter& t) { t.Header().U16(1).Entry(kOrientationTag, kTiffShort, 1, 0).U32(0); });
  add("ValueNine",
      [](TTiffWriter& t) { t.Header().U16(1).Entry(kOrientationTag, kTiffShort, 1, 9).U32(0); });
  add("WrongMagic", [&](TTiffWriter& t) {
    t.Header();
    // The magic number follows the six identifier bytes and the two-byte mark. Setting both of its
    // bytes makes it wrong in either byte order.
    t.Bytes[8] = 43;
    t.Bytes[9] = 43;
    t.U16(1);
    orientationSix(t);
  });
  std::string mixed = ExifOrientationBlock(6);
  mixed[7] = 'M';  // "IM"
  all.push_back({"MixedByteOrder", mixed});
  std::string wrongId = ExifOrientationBlock(6);
  wrongId[5] = 1;
  all.push_back({"IdentifierWithoutSecondZero", wrongId});
  all.push_back({"Xmp", "http://ns.adobe.com/xap/1.0/\0<x:xmpmeta/>"s});
  all.push_back({"Empty", ""});
  return all;
}

class ExifDamaged : public ::testing::TestWithParam<TDamagedBlock> {};

TEST_P(ExifDamaged, IsIgnored) {
  EXPECT_EQ(OrientationOf(GetParam().Bytes), kExifUpright);
}

INSTANTIATE_TEST_SUITE_P(Blocks, ExifDamaged, ::testing::ValuesIn(DamagedBlocks()),
                         [](const auto& caseInfo) {
                           // The test framework requires unique names, so text made from the
                           // case's index follows the name shared by both byte orders.
                           return std::string(caseInfo.param.Name) +
                                  vltest::CaseName(caseInfo.index);
                         });

TEST(ExifOrientation, AnyChangedByteGivesAValueOfOneToEight) {
  for (const bool bigEndian : {false, true}) {
    const std::string block = ExifOrientationBlock(7, bigEndian);
    for (std::size_t at = 0; at < block.size(); ++at)
      for (const unsigned v : {0x00u, 0x01u, 0x07u, 0x80u, 0xFFu}) {
        // A fresh copy each time, so exactly one position differs from the valid block at most.
        std::string changed = block;
        changed[at] = static_cast<char>(v);
        const int o = OrientationOf(changed);
        // The exact result is left open, because some changes give another valid block, such as a
        // value byte set to 1.
        EXPECT_TRUE(o >= 1 && o <= 8) << at << " " << v;
      }
  }
}

}  // namespace
