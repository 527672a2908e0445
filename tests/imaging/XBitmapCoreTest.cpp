// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/XBitmap.h"

#include <gtest/gtest.h>

using namespace vl;

// The stride is three bytes a pixel rounded up to a multiple of four: width 3 needs 9 bytes and
// takes 12, width 5 needs 15 and takes 16.
TEST(XBitmapCore, RowsArePaddedToFourBytes) {
  for (auto [width, stride] : {std::pair{1, 4}, {2, 8}, {3, 12}, {4, 12}, {5, 16}, {0, 0}}) {
    EXPECT_EQ(TXBitmap::StrideFor(width), static_cast<std::size_t>(stride)) << width;
  }
  TXBitmap b(5, 2);
  // The sign matters as well: row 1 follows row 0 in memory.
  EXPECT_EQ(b.ScanLine(1) - b.ScanLine(0), 16);
}

TEST(XBitmapCore, ColourAndTripleConvertByteForByte) {
  const TColor c = RGBColor(0x12, 0x34, 0x56);
  // Red is the lowest byte and blue the third, so the number reads backwards.
  EXPECT_EQ(c, 0x563412);
  const TPixelTriple t = TripleOf(c | 0x7F000000);  // the fourth byte is ignored
  EXPECT_EQ(t.Red, 0x12);
  EXPECT_EQ(t.Green, 0x34);
  EXPECT_EQ(t.Blue, 0x56);
  EXPECT_EQ(ColorOf(t), c);

  TXBitmap b(2, 1);
  b.SetPixel(1, 0, c);
  // Pixel 1 starts at byte 3 of the row, so its red is byte 5.
  EXPECT_EQ(b.ScanLine(0)[3], 0x56);  // blue first in memory
  EXPECT_EQ(b.ScanLine(0)[5], 0x12);
}

TEST(XBitmapCore, SetSizeKeepsOverlapAndBlackensTheRest) {
  TEffectsBitmap b(2, 2);
  b.FillAll(clWhite);
  // One column is added and one row dropped in the same call.
  b.SetSize(3, 1);
  EXPECT_EQ(b.Pixel(0, 0), clWhite);
  EXPECT_EQ(b.Pixel(1, 0), clWhite);
  EXPECT_EQ(b.Pixel(2, 0), clBlack);

  TXBitmap empty(0, 3);  // growing a picture with no pixels copies nothing
  empty.SetSize(2, 3);
  EXPECT_EQ(empty.Pixel(1, 2), clBlack);
}

TEST(XBitmapCore, RejectsPicturesBeyondTheLimits) {
  TXBitmap b;
  EXPECT_THROW(b.SetSize(kMaxPictureSide + 1, 1), EXBitmapError);
  EXPECT_THROW(b.SetSize(-1, 1), EXBitmapError);
  EXPECT_THROW(b.SetSize(60000, 60000), EXBitmapError);  // 3.6 gigapixels
  // A refused size leaves the picture as it was.
  EXPECT_EQ(b.Width(), 0);
}

TEST(XBitmapCore, CopyHasSamePixelsButNoLoadOptions) {
  TXBitmap a(3, 3);
  a.SetPixel(2, 2, clWhite);
  a.SetLoadOptions(std::make_unique<TGifLoadOptions>());
  TXBitmap b(a);
  EXPECT_EQ(b.Pixel(2, 2), clWhite);
  EXPECT_EQ(b.LoadOptions(), nullptr);
  b = b;  // self-assignment keeps the picture
  EXPECT_EQ(b.Pixel(2, 2), clWhite);
}
