// SPDX-License-Identifier: GPL-3.0-or-later
// Damaged and hostile files built byte by byte: each must give an exception or a defined
// picture, never a crash or a read outside the data (this also runs under the sanitizers).
#include <gtest/gtest.h>

#include <functional>

#include "imaging/JpegCodec.h"
#include "imaging/PictureCodecs.h"
#include "tests/imaging/CodecTestUtil.h"
#include "tests/support/PictureHelpers.h"
#include "tests/support/TempDir.h"

using namespace vl;
using vltest::TByteWriter;
using vltest::TGifBuilder;

namespace {

// Builds small picture files in memory, most of them with one field or length wrong, and checks
// how the readers answer. Cases() lists them as a name, a recipe for the bytes and the expected
// outcome, and one parameterised test runs the list. That test reads each file twice, through
// ReadPicture on the bytes and through LoadFromFile on a copy on disk. Both ways must throw, or
// both must give the same picture. Pixels the data does not reach are expected to be black in a
// bitmap and the background colour in a GIF.
constexpr TColor kRed = RGBColor(255, 0, 0), kGreen = RGBColor(0, 255, 0);

// A bitmap with an info header; pixel data as given.
std::string Bmp(std::int32_t width, std::int32_t height, int bpp, std::uint32_t compression,
                const std::string& pixels, std::vector<TColor> palette = {},
                std::uint32_t offBits = 0) {
  // The 14-byte file header and the 40-byte info header make 54 bytes, and each palette entry adds
  // 4, so two colours put the pixels at 62. A nonzero offBits changes only what the header claims:
  // the pixels still follow the palette directly. A negative width or height is written as its
  // two's complement.
  TByteWriter w;
  const auto colours = static_cast<std::uint32_t>(palette.size());
  const std::uint32_t off = offBits ? offBits : 54 + 4 * colours;
  w.Raw("BM").U32(off + static_cast<std::uint32_t>(pixels.size())).U32(0).U32(off);
  w.U32(40).U32(width).U32(height).U16(1).U16(bpp).U32(compression).U32(0).U32(0).U32(0);
  w.U32(colours).U32(0);
  for (TColor c : palette)
    w.U8(BlueOf(c)).U8(GreenOf(c)).U8(RedOf(c)).U8(0);
  return w.Bytes + pixels;
}

// Takes numbers instead of a string literal because the data contains zero bytes, which would end
// a literal early.
std::string Bytes(std::initializer_list<int> list) {
  std::string s;
  for (int b : list)
    s.push_back(static_cast<char>(b));
  return s;
}

enum class TOutcome { Throws, Loads };

// Width, Height and Pixels matter only for Loads. Pixels run row by row from the top, and when the
// list is empty only the size is compared with the case.
struct TCase {
  const char* Name;
  std::function<std::string()> Make;
  TOutcome Outcome;
  int Width = 0, Height = 0;
  std::vector<TColor> Pixels = {};  // checked when not empty
};

// Starts from a properly encoded picture, so cutting the result is the only damage.
std::string Jpeg(int w, int h) {
  return vltest::WriteToMemory([&](std::FILE* f) { WriteJpeg(vltest::PhotoLike(w, h), f); });
}

std::vector<TCase> Cases() {
  const auto T = TOutcome::Throws;
  const auto L = TOutcome::Loads;
  return {
      {"BmpZeroWidth", [] { return Bmp(0, 2, 24, 0, std::string(8, 0)); }, T},
      {"BmpNegativeWidth", [] { return Bmp(-2, 2, 24, 0, std::string(8, 0)); }, T},
      {"BmpZeroHeight", [] { return Bmp(2, 0, 24, 0, std::string(8, 0)); }, T},
      {"BmpMostNegativeHeight", [] { return Bmp(2, INT32_MIN, 24, 0, std::string(8, 0)); }, T},
      {"BmpTooWide", [] { return Bmp(65536, 1, 24, 0, std::string(8, 0)); }, T},
      // 40000 x 40000 x 24 bits: 4.8 GB, past 32 bits and past the pixel limit.
      {"BmpSizeOverflows32Bits", [] { return Bmp(40000, 40000, 24, 0, std::string(8, 0)); }, T},
      // 16384 x 16384 x 32 bits: 2^33 bits overflow 32-bit arithmetic yet the size is allowed;
      // the four bytes present make one pixel, the rest is black.
      {"BmpHugeButAllowed",
       [] {
         // The negative height stores the top row first, so these four bytes (blue, green, red,
         // unused) become the red pixel at (0, 0).
         return Bmp(16384, -16384, 32, 0, Bytes({0, 0, 255, 0}));
       },
       L, 16384, 16384},
      {"BmpBadBitCount", [] { return Bmp(1, 1, 7, 0, std::string(4, 0)); }, T},
      {"BmpJpegCompression", [] { return Bmp(1, 1, 24, 4, std::string(4, 0)); }, T},
      {"BmpRle8With24Bits", [] { return Bmp(1, 1, 24, 1, std::string(4, 0)); }, T},
      {"BmpOffsetPastEnd", [] { return Bmp(1, 1, 24, 0, std::string(4, 0), {}, 5000); }, T},
      {"BmpPaletteTruncated",
       [] {
         // Two palette entries take 8 bytes. Keeping 5 leaves the first entry whole and one byte
         // of the second.
         std::string b = Bmp(1, 1, 8, 0, "", {kRed, kGreen});
         b.resize(54 + 5);
         return b;
       },
       T},
      {"BmpOs2Header",
       [] {
         // Byte 14 is the low byte of the info header's size. The file now claims a 64-byte
         // header, which would end at byte 78, but has only 58 bytes.
         std::string b = Bmp(1, 1, 24, 0, std::string(4, 0));
         b[14] = 64;
         return b;
       },
       T},
      {"BmpHeaderOnly", [] { return Bmp(2, 2, 24, 0, "").substr(0, 30); }, T},
      {"BmpIndexPastTable",
       [] {
         // Index 200 has no entry in a table of two and must come out black. The last two bytes
         // pad the row to a multiple of four.
         return Bmp(2, 1, 8, 0, Bytes({1, 200, 0, 0}), {kRed, kGreen});
       },
       L,
       2,
       1,
       {kGreen, clBlack}},
      // Truncated rows: the bottom row is there, the top one is missing and black.
      {"BmpTruncatedPixels",
       [] {
         return Bmp(1, 2, 24, 0, Bytes({0, 255, 0, 0}));
       },
       L,
       1,
       2,
       {clBlack, kGreen}},
      {"BmpTruncatedMidRow",
       [] {
         // The full row would be 6 bytes padded to 8. Four bytes hold the first pixel and only one
         // byte of the second, which stays black.
         return Bmp(2, 1, 24, 0, Bytes({0, 255, 0, 0}));
       },
       L,
       2,
       1,
       {kGreen, clBlack}},
      {"Rle8RunPastRow",
       [] {
         // A run of 200 pixels of index 1 in a row of two is cut at the row's end. The pair 0, 1
         // ends the bitmap.
         return Bmp(2, 1, 8, 1, Bytes({200, 1, 0, 1}), {kRed, kGreen});
       },
       L,
       2,
       1,
       {kGreen, kGreen}},
      {"Rle8DeltaPastPicture",
       [] {
         // The delta moves 1 right and 250 rows on, so the run after it lands outside. The
         // untouched pixels are black and not red, the colour of index 0.
         return Bmp(2, 2, 8, 1, Bytes({0, 2, 1, 250, 2, 1}), {kRed, kGreen});
       },
       L,
       2,
       2,
       {clBlack, clBlack, clBlack, clBlack}},
      {"Rle8AbsoluteRunPastData",
       [] {
         // An absolute run promises 200 literal indexes but one byte follows, so one pixel is
         // drawn.
         return Bmp(4, 1, 8, 1, Bytes({0, 200, 1}), {kRed, kGreen});
       },
       L,
       4,
       1,
       {kGreen, clBlack, clBlack, clBlack}},
      {"Rle8TooManyRows",
       [] {
         // Each round is a full row of two pixels and an end-of-line mark. The picture takes two
         // rows and the other 998 must be dropped.
         std::string d;
         for (int i = 0; i < 1000; ++i)
           d += Bytes({2, 1, 0, 0});
         return Bmp(2, 2, 8, 1, d, {kRed, kGreen});
       },
       L,
       2,
       2,
       {kGreen, kGreen, kGreen, kGreen}},
      {"Rle4RunPastRowAndIndexPastTable",
       [] {
         // The run alternates the two halves of 0x1F, index 1 and index 15. Cut from nine pixels
         // to three it gives green, black for the missing entry 15, and green.
         return Bmp(3, 1, 4, 2, Bytes({9, 0x1F, 0, 1}), {kRed, kGreen});
       },
       L,
       3,
       1,
       {kGreen, clBlack, kGreen}},
      {"GifScreenZero",
       [] {
         TGifBuilder g(0, 0, {kRed, kGreen});
         g.Frame(0, 0, 1, 1, {1});
         return g.Finish();
       },
       T},
      {"GifFrameOutsideScreen",
       [] {
         // Background index 0 is red, and a frame wholly off the screen must leave it showing.
         TGifBuilder g(2, 1, {kRed, kGreen}, 0);
         g.Frame(60000, 60000, 2, 2, {1, 1, 1, 1});
         return g.Finish();
       },
       L,
       2,
       1,
       {kRed, kRed}},
      {"GifFramePartlyOutside",
       [] {
         // Of the 3 x 3 frame only its top left pixel falls on the screen, at (1, 1).
         TGifBuilder g(2, 2, {kRed, kGreen}, 0);
         g.Frame(1, 1, 3, 3, std::vector<std::uint8_t>(9, 1));
         return g.Finish();
       },
       L,
       2,
       2,
       {kRed, kRed, kRed, kGreen}},
      {"GifLzwCodeSize12",
       [] {
         TGifBuilder g(1, 1, {kRed, kGreen});
         // Written by hand because the frame must declare code size 12: its first codes would need
         // 13 bits, and GIF codes stop at 12.
         g.W.U8(0x2C).U16(0).U16(0).U16(1).U16(1).U8(0).U8(12).U8(1).U8(0).U8(0);
         return g.Finish();
       },
       T},
      {"GifNoColourTable",
       [] {
         TGifBuilder g(1, 1, {});
         g.Frame(0, 0, 1, 1, {0});
         return g.Finish();
       },
       T},
      {"GifNoFrame",
       [] {
         return TGifBuilder(1, 1, {kRed, kGreen}).Finish();
       },
       T},
      {"GifTruncatedRaster",
       [] {
         TGifBuilder g(2, 3, {kRed, kGreen}, 0);
         g.Frame(0, 0, 2, 3, std::vector<std::uint8_t>(6, 1));
         std::string s = g.Finish();
         // Eight 9-bit codes fill 9 data bytes. Dropping 6 bytes takes the trailer, the block
         // terminator and 4 data bytes, which leaves the clear code and three of the six pixels.
         return s.substr(0, s.size() - 6);
       },
       L, 2, 3},
      {"GifTruncatedHeader", [] { return std::string("GIF89a\x02\x00\x02\x00\x80", 11) + "xyz"; },
       T},
      {"GifHugeFrame",
       [] {
         TGifBuilder g(2, 2, {kRed, kGreen});
         // The frame claims about 4.29 billion pixels and codes one. It is refused although the
         // screen is only 2 x 2.
         g.Frame(0, 0, 65535, 65535, {1});
         return g.Finish();
       },
       T},
      {"JpegTruncated",
       [] {
         const std::string s = Jpeg(32, 32);
         return s.substr(0, s.size() * 3 / 4);
       },
       L, 32, 32},
      {"JpegHeaderOnly", [] { return Jpeg(32, 32).substr(0, 20); }, T},
      {"JpegGarbage", [] { return std::string("\xFF\xD8\xFF\xC0\x00\x02garbage!!", 16); }, T},
  };
}

class CodecMalformed : public testing::TestWithParam<TCase> {};

// The same from memory and from a file, which bitmaps and JPEG files are read from piece by
// piece.
TEST_P(CodecMalformed, GivesAnErrorOrADefinedPicture) {
  const TCase& c = GetParam();
  const std::string data = c.Make();
  vltest::TempDir dir;
  vltest::WriteFileBytes(dir.File("file"), data);
  TXBitmap b;
  TXBitmap loaded;
  std::unique_ptr<TGraphicLoadOptions> options;
  // The two ways in report the same damage with different exception types.
  if (c.Outcome == TOutcome::Throws) {
    EXPECT_THROW(ReadPicture(vltest::AsBytes(data), TLoadFormat::ByContent, b, options),
                 EInvalidGraphic);
    EXPECT_THROW(loaded.LoadFromFile(dir.File("file")), EXBitmapError);
    return;
  }
  // Stops here on failure, since the checks below need a loaded picture.
  ASSERT_NO_THROW(ReadPicture(vltest::AsBytes(data), TLoadFormat::ByContent, b, options));
  EXPECT_EQ(b.Width(), c.Width);
  EXPECT_EQ(b.Height(), c.Height);
  // The 16384 x 16384 case leaves the list empty, as it would need 268 million entries.
  if (!c.Pixels.empty()) {
    EXPECT_EQ(vltest::PixelsOf(b), c.Pixels);
  }
  ASSERT_NO_THROW(loaded.LoadFromFile(dir.File("file")));
  EXPECT_EQ(loaded.Width(), c.Width);
  EXPECT_EQ(loaded.Height(), c.Height);
  // Also covers cases without a pixel list: whatever a cut file shows must be the same from memory
  // and from disk.
  EXPECT_TRUE(vltest::SamePixels(loaded, b));
}

// The names become part of the test names, so they must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Files, CodecMalformed, testing::ValuesIn(Cases()),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.Name); });

// Spot checks for the picture too large to list: the one stored pixel, its neighbour and the
// opposite corner.
TEST(CodecMalformed, HugeBitmapHoldsOnlyWhatTheFileHas) {
  TXBitmap b;
  std::unique_ptr<TGraphicLoadOptions> options;
  const std::string data = Bmp(16384, -16384, 32, 0, Bytes({0, 0, 255, 0}));
  ReadPicture(vltest::AsBytes(data), TLoadFormat::ByContent, b, options);
  EXPECT_EQ(b.Pixel(0, 0), kRed);
  EXPECT_EQ(b.Pixel(1, 0), clBlack);
  EXPECT_EQ(b.Pixel(16383, 16383), clBlack);
}

}  // namespace
