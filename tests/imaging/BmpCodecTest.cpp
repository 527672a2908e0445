// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/BmpCodec.h"

#include <gtest/gtest.h>

#include "tests/imaging/CodecTestUtil.h"

using namespace vl;
using vltest::TByteWriter;

namespace {

constexpr TColor kRed = RGBColor(255, 0, 0), kGreen = RGBColor(0, 255, 0),
                 kBlue = RGBColor(0, 0, 255), kGrey = RGBColor(10, 20, 30);

struct TBmpSpec {
  std::uint32_t HeaderSize = 40;
  std::int32_t Width = 2, Height = 2;
  int BitCount = 24;
  std::uint32_t Compression = 0;
  std::vector<TColor> Palette;       // written as BGR0 (BGR for the core header)
  std::vector<std::uint32_t> Masks;  // after a 40-byte header, or inside V2+ headers
  std::uint32_t ClrUsed = 0;
  std::string Pixels;         // stored rows as they are in the file
  std::int64_t OffBits = -1;  // -1: right after the colour table
};

std::string MakeBmp(const TBmpSpec& s) {
  TByteWriter info;
  if (s.HeaderSize == 12) {
    info.U32(12).U16(s.Width).U16(s.Height).U16(1).U16(s.BitCount);
  } else {
    info.U32(s.HeaderSize).U32(s.Width).U32(s.Height).U16(1).U16(s.BitCount);
    info.U32(s.Compression)
        .U32(static_cast<std::uint32_t>(s.Pixels.size()))
        .U32(2835)
        .U32(2835)
        .U32(s.ClrUsed)
        .U32(0);
    if (s.HeaderSize >= 52) {
      for (int i = 0; i < 3; ++i)
        info.U32(i < static_cast<int>(s.Masks.size()) ? s.Masks[i] : 0);
      while (info.Bytes.size() < s.HeaderSize)
        info.U8(0);
    } else {
      for (std::uint32_t m : s.Masks)
        info.U32(m);
    }
  }
  TByteWriter table;
  for (TColor c : s.Palette) {
    table.U8(BlueOf(c)).U8(GreenOf(c)).U8(RedOf(c));
    if (s.HeaderSize != 12) table.U8(0);
  }
  const std::uint32_t off =
      s.OffBits >= 0 ? static_cast<std::uint32_t>(s.OffBits)
                     : static_cast<std::uint32_t>(14 + info.Bytes.size() + table.Bytes.size());
  TByteWriter file;
  file.Raw("BM").U32(off + static_cast<std::uint32_t>(s.Pixels.size())).U32(0).U32(off);
  return file.Bytes + info.Bytes + table.Bytes + s.Pixels;
}

// The padding bytes after each row's pixels are zero whatever the file's padding holds.
bool PaddingIsZero(const TXBitmap& b) {
  for (int y = 0; y < b.Height(); ++y)
    for (std::size_t i = 3 * static_cast<std::size_t>(b.Width()); i < b.Stride(); ++i)
      if (b.ScanLine(y)[i] != 0) return false;
  return true;
}

// Reads the bytes in memory and as a file read row by row; both give the same picture, or
// the same error.
TXBitmap Read(const std::string& bytes, std::uint64_t claimedFileSize = 0) {
  TXBitmap fromFile;
  std::string fileError = "none";
  try {
    ReadBmp(vltest::TBytesFile(bytes, claimedFileSize), fromFile);
  } catch (const std::exception& e) {
    fileError = e.what();
  }
  TXBitmap b;
  try {
    ReadBmp(vltest::AsBytes(bytes), b);
  } catch (const std::exception& e) {
    EXPECT_EQ(fileError, e.what());
    throw;
  }
  EXPECT_EQ(fileError, "none");
  EXPECT_EQ(fromFile.Width(), b.Width());
  EXPECT_EQ(fromFile.Height(), b.Height());
  EXPECT_EQ(vltest::PixelsOf(fromFile), vltest::PixelsOf(b));
  EXPECT_TRUE(PaddingIsZero(fromFile));
  EXPECT_TRUE(PaddingIsZero(b));
  return b;
}

struct TVariant {
  const char* Name;
  TBmpSpec Spec;
  int Width, Height;
  std::vector<TColor> Expected;  // row 0 (top) first
};

std::string Row(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes)
    s.push_back(static_cast<char>(b));
  return s;
}

std::vector<TVariant> Variants() {
  std::vector<TVariant> v;
  {  // 24 bits, core header, bottom-up: the first stored row is the bottom one
    TBmpSpec s;
    s.HeaderSize = 12;
    s.Pixels = Row({0, 0, 255, 0, 255, 0, 0, 0}) + Row({255, 0, 0, 30, 20, 10, 0, 0});
    v.push_back({"Core24", s, 2, 2, {kBlue, kGrey, kRed, kGreen}});
  }
  {  // 8 bits, core header: palette entries of three bytes
    TBmpSpec s;
    s.HeaderSize = 12;
    s.BitCount = 8;
    s.Palette.assign(256, clBlack);
    s.Palette[1] = kRed;
    s.Palette[7] = kBlue;
    s.Pixels = Row({1, 7, 0, 0}) + Row({7, 7, 0, 0});
    v.push_back({"Core8", s, 2, 2, {kBlue, kBlue, kRed, kBlue}});
  }
  {  // 1 bit, 3 pixels wide: bits from the top of each byte, rows padded to 4 bytes
    TBmpSpec s;
    s.Width = 3;
    s.BitCount = 1;
    s.Palette = {kGreen, kRed};
    s.Pixels = Row({0b10100000, 0, 0, 0}) + Row({0b01000000, 0, 0, 0});
    v.push_back({"Info1", s, 3, 2, {kGreen, kRed, kGreen, kRed, kGreen, kRed}});
  }
  {  // 4 bits
    TBmpSpec s;
    s.Width = 3;
    s.Height = 1;
    s.BitCount = 4;
    s.Palette.assign(16, clBlack);
    s.Palette[2] = kGrey;
    s.Palette[15] = kBlue;
    s.Pixels = Row({0x2F, 0x20, 0, 0});
    v.push_back({"Info4", s, 3, 1, {kGrey, kBlue, kGrey}});
  }
  {  // 8 bits with a short colour table (ClrUsed); index 5 lies past it and is black
    TBmpSpec s;
    s.Height = 1;
    s.BitCount = 8;
    s.ClrUsed = 2;
    s.Palette = {kRed, kGreen};
    s.Pixels = Row({1, 5, 0, 0});
    v.push_back({"Info8ShortTable", s, 2, 1, {kGreen, clBlack}});
  }
  {  // 16 bits without masks: 5-5-5, each channel scaled to 0..255
    TBmpSpec s;
    s.Height = 1;
    s.BitCount = 16;
    s.Pixels = Row({0x00, 0x7C, 0x10, 0x42});  // 0x7C00 red; 0x4210 = (16, 16, 16)
    v.push_back({"Rgb555", s, 2, 1, {kRed, RGBColor(132, 132, 132)}});
  }
  {  // 16 bits with 5-6-5 bit fields after the 40-byte header
    TBmpSpec s;
    s.Height = 1;
    s.BitCount = 16;
    s.Compression = TBmpInfoHeader::kBitFields;
    s.Masks = {0xF800, 0x07E0, 0x001F};
    s.Pixels = Row({0xE0, 0x07, 0x1F, 0x00});  // pure green, pure blue
    v.push_back({"BitFields565", s, 2, 1, {kGreen, kBlue}});
  }
  {  // 24 bits top-down (negative height): the first stored row is the top one
    TBmpSpec s;
    s.Height = -2;
    s.Pixels = Row({0, 0, 255, 0, 255, 0, 0, 0}) + Row({255, 0, 0, 30, 20, 10, 0, 0});
    v.push_back({"TopDown24", s, 2, 2, {kRed, kGreen, kBlue, kGrey}});
  }
  {  // 32 bits plain: B, G, R and an unused byte
    TBmpSpec s;
    s.Height = 1;
    s.BitCount = 32;
    s.Pixels = Row({30, 20, 10, 99, 0, 0, 255, 0});
    v.push_back({"Plain32", s, 2, 1, {kGrey, kRed}});
  }
  {  // 32 bits with bit fields in a V4 header, red in the top byte
    TBmpSpec s;
    s.HeaderSize = 108;
    s.Height = 1;
    s.BitCount = 32;
    s.Compression = TBmpInfoHeader::kBitFields;
    s.Masks = {0xFF000000, 0x00FF0000, 0x0000FF00};
    s.Pixels = Row({0, 30, 20, 10, 0, 0, 0, 255});
    v.push_back({"V4BitFields32", s, 2, 1, {kGrey, kRed}});
  }
  {  // 24 bits in a V5 header
    TBmpSpec s;
    s.HeaderSize = 124;
    s.Height = 1;
    s.Pixels = Row({255, 0, 0, 0, 255, 0, 0, 0});
    v.push_back({"V5_24", s, 2, 1, {kBlue, kGreen}});
  }
  {  // RLE8: encoded run, end of line, delta, absolute run (padded), end of bitmap
    TBmpSpec s;
    s.Width = 4;
    s.Height = 3;
    s.BitCount = 8;
    s.Compression = TBmpInfoHeader::kRle8;
    s.Palette = {clBlack, kRed, kGreen, kBlue};
    s.Pixels = Row({4, 1,              // bottom row: 4 x red
                    0, 0,              // end of line
                    0, 2, 1, 0,        // delta: one pixel right
                    0, 3, 2, 3, 2, 0,  // absolute run green, blue, green (+ pad)
                    0, 0,              // end of line
                    2, 3, 0, 1});      // top row: 2 x blue, end of bitmap
    v.push_back(
        {"Rle8",
         s,
         4,
         3,
         {kBlue, kBlue, clBlack, clBlack, clBlack, kGreen, kBlue, kGreen, kRed, kRed, kRed, kRed}});
  }
  {  // RLE4: runs alternate the two nibbles; absolute runs hold two pixels a byte
    TBmpSpec s;
    s.Width = 6;
    s.Height = 1;
    s.BitCount = 4;
    s.Compression = TBmpInfoHeader::kRle4;
    s.Palette = {clBlack, kRed, kGreen, kBlue};
    s.Pixels = Row({3, 0x12, 0, 3, 0x31, 0x20, 0, 1});
    v.push_back({"Rle4", s, 6, 1, {kRed, kGreen, kRed, kBlue, kRed, kGreen}});
  }
  return v;
}

class BmpVariant : public testing::TestWithParam<TVariant> {};

TEST_P(BmpVariant, DecodesToTheExpectedPixels) {
  const TVariant& v = GetParam();
  const TXBitmap b = Read(MakeBmp(v.Spec));
  ASSERT_EQ(b.Width(), v.Width);
  ASSERT_EQ(b.Height(), v.Height);
  EXPECT_EQ(vltest::PixelsOf(b), v.Expected);
}

INSTANTIATE_TEST_SUITE_P(Bmp, BmpVariant, testing::ValuesIn(Variants()),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.Name); });

TEST(BmpCodec, WritesA24BitBottomUpFileWithPaddedRows) {
  const TXBitmap b = vltest::PictureOf(3, 2, {kRed, kGreen, kBlue, kGrey, clWhite, clBlack});
  const std::string file = vltest::WriteToMemory([&](std::FILE* f) { WriteBmp(b, f); });
  ASSERT_EQ(file.size(), 54u + 2 * 12);
  EXPECT_EQ(BmpFileSize(b), file.size());
  TByteWriter expectedHead;
  expectedHead.Raw("BM").U32(78).U32(0).U32(54);
  expectedHead.U32(40).U32(3).U32(2).U16(1).U16(24).U32(0).U32(24).U32(0).U32(0).U32(0).U32(0);
  EXPECT_EQ(file.substr(0, 54), expectedHead.Bytes);
  // Bottom row first, each row 9 bytes of pixels and 3 zero bytes.
  EXPECT_EQ(file.substr(54, 12), Row({30, 20, 10, 255, 255, 255, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(file.substr(66, 12), Row({0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0, 0}));
}

TEST(BmpCodec, RoundTripIsExactForEveryRowPadding) {
  for (int width : {1, 2, 3, 4, 5, 17}) {
    const TXBitmap b = vltest::PhotoLike(width, 7);
    const std::string file = vltest::WriteToMemory([&](std::FILE* f) { WriteBmp(b, f); });
    EXPECT_EQ(vltest::PixelsOf(Read(file)), vltest::PixelsOf(b)) << width;
  }
}

TEST(BmpCodec, InMemoryFileKeepsItsLastByte) {
  // Width 4 has no row padding: the file's last byte is the top row's last red value.
  for (int width : {3, 4, 8}) {
    TXBitmap b = vltest::PhotoLike(width, 3);
    b.SetPixel(width - 1, 0, RGBColor(0x2B, 0x40, 0x50));
    const std::vector<std::uint8_t> file = EncodeBmp(b);
    ASSERT_EQ(file.size(), BmpFileSize(b));
    TXBitmap back;
    ReadBmp(file, back);
    EXPECT_EQ(vltest::PixelsOf(back), vltest::PixelsOf(b)) << width;
  }
}

// Rows of 1001 pixels with padding bytes that are not zero, bottom-up and top-down, whole,
// cut inside a pixel, and from a file that became shorter after it was opened.
TEST(BmpCodec, FileRowsGoStraightIntoThePicture) {
  constexpr int kWidth = 1001, kHeight = 9;
  std::string rows;
  for (int y = 0; y < kHeight; ++y) {
    for (int i = 0; i < 3 * kWidth; ++i)
      rows.push_back(static_cast<char>((y * 31 + i * 7) & 0xFF));
    rows += "\xEE";  // padding to 3004 bytes
  }
  for (const int height : {kHeight, -kHeight}) {
    TBmpSpec s;
    s.Width = kWidth;
    s.Height = height;
    s.Pixels = rows;
    const std::string file = MakeBmp(s);
    const TXBitmap whole = Read(file);
    EXPECT_EQ(whole.Pixel(0, height > 0 ? kHeight - 1 : 0), RGBColor(14, 7, 0));
    // Cut inside pixel 2 of the fourth stored row: it and what follows stay black.
    const std::string cut = file.substr(0, 54 + 3 * 3004 + 7);
    for (const std::uint64_t claimed : {std::uint64_t{0}, std::uint64_t{file.size()}}) {
      const TXBitmap b = Read(cut, claimed);
      const int row = height > 0 ? kHeight - 4 : 3;
      EXPECT_EQ(b.Pixel(1, row), whole.Pixel(1, row));
      EXPECT_EQ(b.Pixel(2, row), clBlack);
      EXPECT_EQ(b.Pixel(0, height > 0 ? row - 1 : row + 1), clBlack);
    }
    // Row by row, never the whole file at once.
    vltest::TBytesFile reader(file);
    TXBitmap b;
    ReadBmp(reader, b);
    EXPECT_LE(reader.LargestRead(), 4096u);
  }
}

TEST(BmpCodec, FailedFileReadLeavesThePictureAlone) {
  TBmpSpec s;
  s.Width = 1000;
  s.Height = 10;
  s.Pixels.assign(3000 * 10, 'x');
  TXBitmap b = vltest::PictureOf(1, 1, {kRed});
  EXPECT_THROW(ReadBmp(vltest::TBytesFile(MakeBmp(s), 0, 54 + 3000 * 5), b), EReadError);
  EXPECT_EQ(b.Width(), 1);
  EXPECT_EQ(b.Pixel(0, 0), kRed);
}

TEST(BmpCodec, FailureLeavesThePictureAlone) {
  TXBitmap b = vltest::PictureOf(1, 1, {kRed});
  TBmpSpec s;
  s.BitCount = 7;
  EXPECT_THROW(ReadBmp(vltest::AsBytes(MakeBmp(s)), b), EInvalidGraphic);
  EXPECT_EQ(b.Width(), 1);
  EXPECT_EQ(b.Pixel(0, 0), kRed);
}

}  // namespace
