// SPDX-License-Identifier: GPL-3.0-or-later
// The TIFF reader against ImageMagick's decode of the same files (made by ImageMagick and
// libtiff's tiffcp in every photometric kind, depth, compression and layout), and the writer's
// files against ImageMagick.
#include <gtest/gtest.h>

#include <string>

#include "imaging/Parallel.h"
#include "imaging/PictureCodecs.h"
#include "imaging/TiffCodec.h"
#include "tests/imaging/CodecTestUtil.h"
#include "tests/imaging/ExternalDecoders.h"
#include "tests/support/PictureHelpers.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestPictures.h"

namespace {

using namespace vl;
using vltest::Quoted;
using vltest::Shell;
using vltest::TempDir;

// One row of the table below: the test writes the named source picture as PNG, lets ImageMagick
// turn it into a TIFF with these options, and compares two decodes of that TIFF.
struct TTiffVariant {
  // Becomes part of the test's name through the generator at the end of the table, so it must be
  // unique and hold just letters, digits or underscores.
  const char* Name;
  const char* Source;       // src or alpha
  const char* MakeOptions;  // ImageMagick's, between the source picture and the TIFF
};

class TiffVariants : public ::testing::TestWithParam<TTiffVariant> {};

// The source is photo-like with an alpha ramp where a variant keeps alpha; ImageMagick lays
// alpha on white for the reference, as our reader does.
TEST_P(TiffVariants, DecodeAsImageMagickDoes) {
  VL_NEED_TOOL("convert");
  TempDir dir;
  vltest::PhotoLike(75, 53).SaveToFile(dir.File("src.png"));
  // The gradient runs from white at the top to black at the bottom, and CopyOpacity takes it as
  // alpha, so the picture fades from opaque to clear. PNG32 forces the alpha channel into the
  // file.
  ASSERT_TRUE(Shell("convert " + Quoted(dir.File("src.png")) +
                    " \\( -size 75x53 gradient:white-black \\) -alpha off -compose CopyOpacity "
                    "-composite PNG32:" +
                    Quoted(dir.File("alpha.png"))));
  const TTiffVariant& v = GetParam();
  const std::string tiff = dir.File("x.tif");
  ASSERT_TRUE(Shell("convert " + Quoted(dir.File(std::string(v.Source) + ".png")) + " " +
                    v.MakeOptions + " " + Quoted(tiff)))
      << v.MakeOptions;
  // "[0]" picks the first image of the file. TrueColor makes bilevel, grey and palette pictures
  // come out as 24-bit BMP, so one comparison serves the whole table.
  ASSERT_TRUE(Shell("convert " + Quoted(tiff + "[0]") +
                    " -background white -alpha remove -alpha off -colorspace sRGB -depth 8 "
                    "-type TrueColor BMP3:" +
                    Quoted(dir.File("theirs.bmp"))));
  TXBitmap ours;
  ASSERT_EQ(ours.LoadFromFile(tiff), TPictureFormat::Tiff);
  // One level of difference is let through, because blending on white, CMYK conversion and JPEG
  // decoding may round differently in two decoders.
  EXPECT_LE(vltest::MaxChannelDifference(ours, vltest::Loaded(dir.File("theirs.bmp"))), 1);
}

// The 75 x 53 picture is no multiple of the block sizes. Tiles of 16 x 16 leave 11 columns in the
// last tile column and 5 rows in the last tile row; strips of 5 rows make 11 strips, the last with
// 3 rows.
INSTANTIATE_TEST_SUITE_P(
    Table, TiffVariants,
    ::testing::Values(
        TTiffVariant{"Bilevel", "src", "-monochrome -compress Group4"},
        TTiffVariant{"Grey8Lzw", "src", "-colorspace Gray -depth 8 -compress LZW"},
        TTiffVariant{"Grey16Deflate", "src", "-colorspace Gray -depth 16 -compress Zip"},
        TTiffVariant{"PalettePackBits", "src", "-colors 50 -type Palette -compress RLE"},
        TTiffVariant{"Rgb8None", "src", "-depth 8 -compress None"},
        TTiffVariant{"Rgb16Lzw", "src", "-depth 16 -compress LZW"},
        TTiffVariant{"RgbJpeg", "src", "-depth 8 -compress JPEG"},
        TTiffVariant{"Rgba8Unassociated", "alpha", "-depth 8 -define tiff:alpha=unassociated"},
        TTiffVariant{"Rgba8Associated", "alpha", "-depth 8 -define tiff:alpha=associated"},
        TTiffVariant{"Cmyk8", "src", "-colorspace CMYK -depth 8"},
        TTiffVariant{"TiledDeflate", "src",
                     "-depth 8 -compress Zip -define tiff:tile-geometry=16x16"},
        TTiffVariant{"BigEndian", "src", "-depth 8 -endian MSB"},
        TTiffVariant{"Rgb8LzwStripOfOneRow", "src",
                     "-depth 8 -compress LZW -define tiff:rows-per-strip=1"},
        TTiffVariant{"Rgba16ZipStripsOfFiveRows", "alpha",
                     "-depth 16 -compress Zip -define tiff:rows-per-strip=5"}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.Name); });

// ImageMagick gives the 16-bit samples as they are; each must come out rounded to 8 bits.
TEST(TiffCodec, SixteenBitSamplesAreRounded) {
  VL_NEED_TOOL("convert");
  TempDir dir;
  vltest::PhotoLike(41, 23).SaveToFile(dir.File("src.png"));
  // The second set of options stores white as 0, so rounding is also checked on grey samples that
  // have to be inverted.
  for (const char* options :
       {"-colorspace Gray", "-define quantum:polarity=min-is-white -colorspace Gray", ""}) {
    SCOPED_TRACE(options);
    const std::string tiff = dir.File("deep.tif");
    // The blur makes true 16-bit values. Samples widened from 8 bits are multiples of 257, which
    // divide back exactly and would show no rounding error.
    ASSERT_TRUE(Shell("convert " + Quoted(dir.File("src.png")) + " -blur 0x2 " + options +
                      " -depth 16 -compress LZW " + Quoted(tiff)));
    ASSERT_TRUE(Shell("convert " + Quoted(tiff) + " -colorspace sRGB -depth 16 -endian LSB rgb:" +
                      Quoted(dir.File("samples.rgb"))));
    const std::string samples = vltest::ReadFileBytes(dir.File("samples.rgb"));
    // Raw output has no header: 41 * 23 pixels of three 2-byte samples, 5658 bytes. The loops
    // below index without further checks, so a short file must stop here.
    ASSERT_EQ(samples.size(), 41u * 23 * 6);
    TXBitmap expected(41, 23);
    for (int y = 0; y < 23; ++y)
      for (int x = 0; x < 41; ++x) {
        std::uint8_t rgb[3];
        for (int c = 0; c < 3; ++c) {
          // For example, the green sample of pixel (2, 1) starts at (41 + 2) * 6 + 2 = 260.
          const std::size_t at = (static_cast<std::size_t>(y) * 41 + x) * 6 + c * 2;
          // The low byte comes first. Each char goes through uint8_t, since a signed char of 0x80
          // or more would otherwise set all the higher bits of v.
          const unsigned v = static_cast<std::uint8_t>(samples[at]) |
                             static_cast<unsigned>(static_cast<std::uint8_t>(samples[at + 1])) << 8;
          // Adding half the divisor rounds to nearest: 128 gives 65407 / 65535 = 0, and 129 gives
          // 65662 / 65535 = 1. The largest sum, about 16.7 million, fits an unsigned.
          rgb[c] = static_cast<std::uint8_t>((v * 255 + 32767) / 65535);
        }
        expected.SetPixel(x, y, RGBColor(rgb[0], rgb[1], rgb[2]));
      }
    EXPECT_TRUE(vltest::SamePixels(vltest::Loaded(tiff), expected));
  }
}

TEST(TiffCodec, FirstPageOfAMultiPageFile) {
  VL_NEED_TOOL("convert");
  TempDir dir;
  // The two pages differ in size and in pixels, so reading the wrong one cannot pass.
  const TXBitmap first = vltest::PhotoLike(30, 20, 1);
  first.SaveToFile(dir.File("a.png"));
  vltest::PhotoLike(50, 40, 2).SaveToFile(dir.File("b.png"));
  ASSERT_TRUE(Shell("convert " + Quoted(dir.File("a.png")) + " " + Quoted(dir.File("b.png")) +
                    " -compress LZW " + Quoted(dir.File("pages.tiff"))));
  EXPECT_TRUE(vltest::SamePixels(vltest::Loaded(dir.File("pages.tiff")), first));
  int w = 0, h = 0;
  const std::string bytes = vltest::ReadFileBytes(dir.File("pages.tiff"));
  // The size reader has to agree with the full decoder and report the first page, not 50 x 40.
  ReadTiffSize(vltest::AsBytes(bytes), w, h);
  EXPECT_EQ(w, 30);
  EXPECT_EQ(h, 20);
}

TEST(TiffCodec, SavedFilesAreLosslessAndOpenInImageMagick) {
  VL_NEED_TOOL("convert");
  VL_NEED_TOOL("identify");
  TempDir dir;
  const TEffectsBitmap picture = vltest::PhotoLike(101, 67);
  for (const TTiffCompression compression : {TTiffCompression::Lzw, TTiffCompression::Deflate}) {
    const std::string path = dir.File(compression == TTiffCompression::Lzw ? "l.tif" : "d.tif");
    vltest::WriteFileBytes(
        path, vltest::WriteToMemory([&](std::FILE* out) { WriteTiff(picture, out, compression); }));
    ASSERT_TRUE(Shell("identify " + Quoted(path)));
    ASSERT_TRUE(Shell("convert " + Quoted(path) + " BMP3:" + Quoted(dir.File("theirs.bmp"))));
    // ImageMagick's view of the file comes first: a mistake shared by our writer and reader would
    // pass the round trip on the next line but not this one.
    EXPECT_TRUE(vltest::SamePixels(vltest::Loaded(dir.File("theirs.bmp")), picture));
    EXPECT_TRUE(vltest::SamePixels(vltest::Loaded(path), picture));
  }
  // Here the format has to follow from an upper-case extension, and the compression is the one
  // used when the caller names none.
  picture.SaveToFile(dir.File("saved.TIFF"));
  // Without tiffinfo the shell command fails, and the second operand then lets the check pass.
  EXPECT_TRUE(Shell("tiffinfo " + Quoted(dir.File("saved.TIFF")) + " | grep -q LZW") ||
              !vltest::HasTool("tiffinfo"));
  EXPECT_TRUE(vltest::SamePixels(vltest::Loaded(dir.File("saved.TIFF")), picture));
}

TEST(TiffCodec, DamagedFileNamesTheFileAndTheReason) {
  VL_NEED_TOOL("convert");
  TempDir dir;
  vltest::PhotoLike(64, 48).SaveToFile(dir.File("src.png"));
  ASSERT_TRUE(Shell("convert " + Quoted(dir.File("src.png")) + " -compress LZW " +
                    Quoted(dir.File("x.tif"))));
  std::string bytes = vltest::ReadFileBytes(dir.File("x.tif"));
  // The first directory's offset pointed past the end.
  bytes[4] = '\xF0';
  // Bytes 4 to 7 hold the offset, low byte first, so it is now at least 0xFFF0 = 65520. The
  // picture has just 64 * 48 * 3 = 9216 bytes before compression.
  bytes[5] = '\xFF';
  vltest::WriteFileBytes(dir.File("bad.tif"), bytes);
  // An unusual size, so that the last check can tell whether the failed load replaced the picture.
  TXBitmap kept(3, 2);
  const std::string message =
      vltest::MessageOf<ECodecError>([&] { kept.LoadFromFile(dir.File("bad.tif")); });
  // rfind with position 0 matches at the start alone, which makes this a prefix test.
  EXPECT_EQ(message.rfind("Cannot read the TIFF file \"" + dir.File("bad.tif") + "\": ", 0), 0u)
      << message;
  EXPECT_NE(message.find("Invalid TIFF: "), std::string::npos) << message;
  EXPECT_EQ(kept.Width(), 3);
}

// The strip offsets of a little-endian TIFF's first directory from strip `from` on point past
// the end of the file.
void PointStripsPastTheEnd(std::string& bytes, std::uint32_t from) {
  const auto u16 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at]) |
                                      static_cast<std::uint8_t>(bytes[at + 1]) << 8);
  };
  const auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
  // The header keeps the first directory's offset at byte 4. A directory is a 2-byte entry count
  // followed by 12-byte entries: tag, type, value count, then the value or its offset.
  const std::size_t ifd = u32(4);
  for (std::uint32_t i = 0; i < u16(ifd); ++i) {
    const std::size_t entry = ifd + 2 + 12 * i;
    if (u16(entry) != 273) continue;
    // ASSERT_EQ returns from the function on failure, which is why this helper must return void.
    ASSERT_EQ(u16(entry + 2), 4u);  // LONG offsets, held outside the entry
    const std::size_t offsets = u32(entry + 8);
    // The four bytes read as 0x7F000000, far past the end. The explicit length 4 is needed because
    // the literal contains zero bytes.
    for (std::uint32_t strip = from; strip < u32(entry + 4); ++strip)
      bytes.replace(offsets + 4 * strip, 4, std::string("\0\0\0\x7F", 4));
    return;
  }
  FAIL() << "no strip offsets";
}

// Strips decode on every core; the pixels and, for a damaged file, the reason (the first
// damaged strip's) are those of one thread.
TEST(TiffCodec, StripsReadAlikeOnOneThreadAndOnMany) {
  VL_NEED_TOOL("convert");
  TempDir dir;
  vltest::PhotoLike(90, 400).SaveToFile(dir.File("src.png"));
  ASSERT_TRUE(Shell("convert " + Quoted(dir.File("src.png")) +
                    " -compress None -define tiff:rows-per-strip=2 " + Quoted(dir.File("x.tif"))));
  std::string damaged = vltest::ReadFileBytes(dir.File("x.tif"));
  // 400 rows at 2 a strip make 200 strips, so strips 150 to 199 are damaged and the first 150 can
  // still be read.
  PointStripsPastTheEnd(damaged, 150);
  vltest::WriteFileBytes(dir.File("damaged.tif"), damaged);
  // Reads the good and the damaged file with the same thread count, then sets the count to 0 so
  // that the chosen one does not stay in force.
  const auto read = [&](int threads, TXBitmap& picture, std::string& failure) {
    SetParallelThreadCount(threads);
    picture = vltest::Loaded(dir.File("x.tif"));
    TXBitmap kept;
    failure = vltest::MessageOf<ECodecError>([&] { kept.LoadFromFile(dir.File("damaged.tif")); });
    SetParallelThreadCount(0);
  };
  TXBitmap one, many;
  std::string oneFailure, manyFailure;
  read(1, one, oneFailure);
  read(8, many, manyFailure);
  EXPECT_TRUE(vltest::SamePixels(one, many));
  EXPECT_TRUE(vltest::SamePixels(one, vltest::Loaded(dir.File("src.png"))));
  EXPECT_NE(oneFailure.find("150"), std::string::npos) << oneFailure;
  // With eight threads a later damaged strip may fail before strip 150 does, so the reader has to
  // choose the reason by strip order and not by time.
  EXPECT_EQ(manyFailure, oneFailure);
}

TEST(TiffCodec, SizesBeyondTheLimitsAreRefusedBeforeDecoding) {
  VL_NEED_TOOL("convert");
  TempDir dir;
  ASSERT_TRUE(Shell("cd " + Quoted(dir.Path().string()) +
                    " && convert -size 8x8 xc:red -compress None small.tif"));
  std::string bytes = vltest::ReadFileBytes(dir.File("small.tif"));
  TXBitmap out;
  std::unique_ptr<TGraphicLoadOptions> options;
  const std::string message = vltest::MessageOf<EInvalidGraphic>([&] {
    // The sides of 8 pass the 7, while the 64 pixels stay under the 1000, so the first figure has
    // to cause the refusal.
    ReadTiff(vltest::AsBytes(bytes), out, options, {7, 1000});
  });
  EXPECT_NE(message.find("too large"), std::string::npos) << message;
  EXPECT_TRUE(out.Empty());
}

TEST(TiffCodec, SniffsBothByteOrdersAndBigTiff) {
  // The lengths are given because the headers contain zero bytes, at which a plain literal would
  // be cut.
  EXPECT_TRUE(IsTiff(vltest::AsBytes(std::string("II*\0\x08\0\0\0", 8))));
  EXPECT_TRUE(IsTiff(vltest::AsBytes(std::string("MM\0*\0\0\0\x08", 8))));
  // BigTIFF has 43, a plus sign, where classic TIFF has 42, an asterisk.
  EXPECT_TRUE(IsTiff(vltest::AsBytes(std::string("II+\0\x08\0\0\0", 8))));
  // Both bytes of the version count: 2A 01 read low byte first is 298, not 42.
  EXPECT_FALSE(IsTiff(vltest::AsBytes(std::string("II*\x01\x08\0\0\0", 8))));
  // The version must be read in the order the mark names: 2A 00 after "MM" is 10752.
  EXPECT_FALSE(IsTiff(vltest::AsBytes(std::string("MM*\0\0\0\0\x08", 8))));
}

}  // namespace
