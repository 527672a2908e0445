// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/PngCodec.h"

#include <zlib.h>

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "imaging/BitmapUtils.h"
#include "tests/imaging/CodecTestUtil.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestPictures.h"

using namespace vl;
using vltest::TempDir;

namespace {

// ---- PNG files built here with zlib, independently of libpng --------------------------------

constexpr TColor kRed = RGBColor(255, 0, 0), kLime = RGBColor(0, 255, 0),
                 kBlue = RGBColor(0, 0, 255), kYellow = RGBColor(255, 255, 0);

// These are the PNG colour type codes, stored unchanged in IHDR; the writing tests also compare a
// saved file's colour type byte with them.
constexpr int kGrey = 0, kRgb = 2, kPalette = 3, kGreyAlpha = 4, kRgba = 6;

// Grey and palette fall to the default: one sample a pixel, a grey level or a palette index.
// PackedRow, ExpectedPixel and Varied all step through Samples by this count, so it must match the
// layout there.
int ChannelsOf(int colourType) {
  switch (colourType) {
    case kRgb:
      return 3;
    case kGreyAlpha:
      return 2;
    case kRgba:
      return 4;
    default:
      return 1;
  }
}

// Some tests fill this struct by position, so adding or reordering fields changes what their
// initialisers mean. Samples are kept at the file's own depth, not scaled to 8 bits, and hold
// indices for a palette picture.
struct TPngFile {
  int Width = 0, Height = 0, Depth = 8, ColourType = kRgb;
  bool Interlaced = false;
  std::vector<unsigned> Samples;  // Width * Height * channels, row 0 first
  std::vector<std::array<std::uint8_t, 3>> Palette;
  // The bytes go into the file as they are: one alpha byte an entry for a palette, two bytes a
  // channel, high byte first, for grey and RGB.
  std::string Trns;  // the tRNS chunk's data, empty for none
};

// PNG stores integers most significant byte first: 300 becomes 00 00 01 2C.
std::string BigEndian32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}

// The length field counts the data alone, while the CRC covers the type and the data. An empty
// chunk such as IEND therefore takes 4 + 4 + 0 + 4 = 12 bytes, which the damage offsets below
// depend on.
std::string Chunk(const std::string& type, const std::string& data) {
  const std::string body = type + data;
  const auto crc = static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
  return BigEndian32(static_cast<std::uint32_t>(data.size())) + body + BigEndian32(crc);
}

std::string Deflate(const std::string& raw) {
  // compressBound gives the largest size the result can have; compress then overwrites size with
  // the real length, and the resize below cuts off the unused tail.
  uLongf size = compressBound(raw.size());
  std::string out(size, '\0');
  compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
           raw.size());
  out.resize(size);
  return out;
}

// Filter type 0 and the samples of the pixels (x0 + k * dx, y), packed at the file's depth.
std::string PackedRow(const TPngFile& f, int y, int x0, int dx) {
  const int channels = ChannelsOf(f.ColourType);
  std::string row(1, '\0');
  unsigned bits = 0, used = 0;
  for (int x = x0; x < f.Width; x += dx)
    for (int c = 0; c < channels; ++c) {
      // Rows are found through the full width even when dx skips pixels, because Samples holds the
      // picture in plain order and not by interlace pass.
      const unsigned v = f.Samples[(static_cast<std::size_t>(y) * f.Width + x) * channels + c];
      if (f.Depth == 16) {
        // Sixteen-bit samples are stored high byte first.
        row += static_cast<char>(v >> 8);
        row += static_cast<char>(v);
      } else if (f.Depth == 8) {
        row += static_cast<char>(v);
      } else {
        // Small samples fill a byte from its high bits down: at depth 2 the samples 1, 2, 3, 0
        // give 01 10 11 00, or 0x6C. Depths 1, 2 and 4 divide 8, so used lands exactly on 8.
        // Nothing is masked, so a sample too large for the depth would spill into its neighbour.
        bits = (bits << f.Depth) | v;
        used += f.Depth;
        if (used == 8) row += static_cast<char>(bits), bits = used = 0;
      }
    }
  // Each row starts on a new byte, so a partly filled last one is padded with zero bits on the
  // right. Nine 1-bit samples give one full byte and a second with the ninth sample in its top
  // bit, shifted by 7. At depths 8 and 16 used stays 0 and nothing is added.
  if (used) row += static_cast<char>(bits << (8 - used));
  return row;
}

std::string ImageData(const TPngFile& f) {
  std::string raw;
  if (!f.Interlaced) {
    for (int y = 0; y < f.Height; ++y)
      raw += PackedRow(f, y, 0, 1);
    return raw;
  }
  // Adam7: seven passes, each a small picture of its own; empty passes have no rows.
  static constexpr int kX0[7] = {0, 4, 0, 2, 0, 1, 0}, kY0[7] = {0, 0, 4, 0, 2, 0, 1},
                       kDx[7] = {8, 8, 4, 4, 2, 2, 1}, kDy[7] = {8, 8, 8, 4, 4, 2, 2};
  for (int pass = 0; pass < 7; ++pass) {
    // A pass that starts right of the picture must add nothing at all. At width 4 the second pass
    // starts in column 4; without this check it would still write a filter byte for each of its
    // rows and displace all later data. A pass that starts below the picture needs no check, as
    // its row loop doesn't run.
    if (kX0[pass] >= f.Width) continue;
    for (int y = kY0[pass]; y < f.Height; y += kDy[pass])
      raw += PackedRow(f, y, kX0[pass], kDx[pass]);
  }
  return raw;
}

// The 13 bytes are width, height, depth, colour type, two zeros for the compression and filter
// methods, and the interlace flag, where 1 means Adam7. After the 8-byte signature and the chunk's
// length and type they start at offset 16, which puts depth at 24 and colour type at 25.
std::string Ihdr(int width, int height, int depth, int colourType, int interlace = 0) {
  return BigEndian32(width) + BigEndian32(height) + static_cast<char>(depth) +
         static_cast<char>(colourType) + std::string(2, '\0') + static_cast<char>(interlace);
}

const std::string kSignature(reinterpret_cast<const char*>(kPngSignature), 8);

// PNG wants PLTE before tRNS and both before IDAT, so the order here matters. All pixel data goes
// into one IDAT, so the file ends with that chunk's 4-byte CRC and the 12 bytes of IEND.
std::string Encode(const TPngFile& f) {
  std::string file =
      kSignature + Chunk("IHDR", Ihdr(f.Width, f.Height, f.Depth, f.ColourType, f.Interlaced));
  if (!f.Palette.empty()) {
    std::string plte;
    for (const auto& c : f.Palette)
      plte +=
          std::string{static_cast<char>(c[0]), static_cast<char>(c[1]), static_cast<char>(c[2])};
    file += Chunk("PLTE", plte);
  }
  if (!f.Trns.empty()) file += Chunk("tRNS", f.Trns);
  return file + Chunk("IDAT", Deflate(ImageData(f))) + Chunk("IEND", "");
}

// ---- the expected pixels, from the samples --------------------------------------------------

std::uint8_t To8(unsigned v, int depth) {
  // Adding 32767, half the divisor rounded down, rounds to the nearest: 128 gives 65407 / 65535 =
  // 0, and 129 gives 65662 / 65535 = 1.
  if (depth == 16) return static_cast<std::uint8_t>((v * 255 + 32767) / 65535);
  // The largest value at depths 1, 2, 4 and 8 is 1, 3, 15 or 255, each a divisor of 255, so the
  // division is exact: at depth 2 the sample 2 becomes 170.
  return static_cast<std::uint8_t>(v * 255 / ((1u << depth) - 1));
}

// Mixes each channel with white by alpha and rounds to the nearest. For 200 at alpha 128: (25600 +
// 32385 + 127) / 255 = 227. Alpha 255 returns the channel itself and alpha 0 returns 255. It
// doesn't call ChannelOnWhite, so the expected values don't come from the codec.
TColor OnWhite(unsigned r, unsigned g, unsigned b, unsigned a) {
  const auto lay = [a](unsigned c) {
    return static_cast<std::uint8_t>((c * a + 255 * (255 - a) + 127) / 255);
  };
  return RGBColor(lay(r), lay(g), lay(b));
}

// Here i counts pixels, not samples. A palette index must lie inside the palette, and a single
// clear colour is not treated specially: its pixels would come out white here.
TColor ExpectedPixel(const TPngFile& f, std::size_t i) {
  const int channels = ChannelsOf(f.ColourType);
  const unsigned* s = &f.Samples[i * channels];
  switch (f.ColourType) {
    case kGrey:
      return RGBColor(To8(s[0], f.Depth), To8(s[0], f.Depth), To8(s[0], f.Depth));
    case kRgb:
      return RGBColor(To8(s[0], f.Depth), To8(s[1], f.Depth), To8(s[2], f.Depth));
    case kGreyAlpha:
      return OnWhite(To8(s[0], f.Depth), To8(s[0], f.Depth), To8(s[0], f.Depth),
                     To8(s[1], f.Depth));
    case kRgba:
      return OnWhite(To8(s[0], f.Depth), To8(s[1], f.Depth), To8(s[2], f.Depth),
                     To8(s[3], f.Depth));
    default: {
      const auto& c = f.Palette[s[0]];
      // A tRNS chunk may be shorter than the palette; the entries past its end are opaque. The
      // cast keeps 0xFF at 255 where char is signed.
      const unsigned a = s[0] < f.Trns.size() ? static_cast<std::uint8_t>(f.Trns[s[0]]) : 255u;
      return OnWhite(c[0], c[1], c[2], a);
    }
  }
}

// A 9 x 5 picture (odd sizes: partly filled bytes, short interlace passes) of varied samples;
// the corners take the extreme values.
TPngFile Varied(int colourType, int depth, bool interlaced = false, int paletteSize = 0) {
  TPngFile f;
  f.Width = 9;
  f.Height = 5;
  f.Depth = depth;
  f.ColourType = colourType;
  f.Interlaced = interlaced;
  // Palette indices stop at the last entry, which may be below what the depth can hold. A palette
  // picture needs a paletteSize of at least 1: with 0, max would wrap round and max + 1 would be a
  // zero divisor below.
  const unsigned max = colourType == kPalette ? paletteSize - 1 : (1u << depth) - 1;
  const int channels = ChannelsOf(colourType);
  // The seed depends only on the arguments, so equal calls give equal samples. The table below
  // relies on this when it names the expected transparent colours.
  std::uint32_t seed = 77u + colourType * 16 + depth;
  for (int i = 0; i < f.Width * f.Height * channels; ++i) {
    seed = seed * 1664525u + 1013904223u;
    // The first pixel gets 0 in all its channels and the last gets max. The shift drops the low
    // bits of the generator, which repeat after short periods.
    f.Samples.push_back(i < channels                               ? 0
                        : i >= (f.Width * f.Height - 1) * channels ? max
                                                                   : (seed >> 8) % (max + 1));
  }
  // Values wrap at 256, so entry 7 has red 259 - 256 = 3. Entries still differ from one another,
  // since 255 - i is different for each i up to 255.
  for (int i = 0; i < paletteSize; ++i)
    f.Palette.push_back({static_cast<std::uint8_t>(i * 37), static_cast<std::uint8_t>(255 - i),
                         static_cast<std::uint8_t>(i * 11 + 3)});
  return f;
}

struct TLoaded {
  TXBitmap Picture;
  std::unique_ptr<TGraphicLoadOptions> Options;
  TPngReadInfo Info;
};

// An exception from ReadPng passes through to the test; only a successful read returns a TLoaded.
TLoaded Load(const std::string& file, const TCodecLimits& limits = {}) {
  TLoaded l;
  ReadPng(vltest::AsBytes(file), l.Picture, l.Options, limits, &l.Info);
  return l;
}

// Null means either no options at all or options of another type. The pointer belongs to l and is
// valid only as long as l is.
const TGifLoadOptions* Transparency(const TLoaded& l) {
  return dynamic_cast<const TGifLoadOptions*>(l.Options.get());
}

// The sizes are asserted first so that the loops stay inside the picture. A failed ASSERT leaves
// only this function, not the calling test.
void ExpectPixelsOf(const TPngFile& f, const TXBitmap& picture) {
  ASSERT_EQ(picture.Width(), f.Width);
  ASSERT_EQ(picture.Height(), f.Height);
  for (int y = 0; y < f.Height; ++y)
    for (int x = 0; x < f.Width; ++x)
      ASSERT_EQ(picture.Pixel(x, y), ExpectedPixel(f, static_cast<std::size_t>(y) * f.Width + x))
          << "at " << x << ", " << y;
}

// ---- every colour type and depth ------------------------------------------------------------

struct TKindCase {
  // The name becomes part of the test's name, so it must be unique in its table and hold only
  // letters, digits or underscores.
  const char* Name;
  int ColourType, Depth;
  bool Interlaced;
  int PaletteSize;
  std::string Trns;
};

class PngKinds : public ::testing::TestWithParam<TKindCase> {};

// No case here has a tRNS chunk with exactly one clear entry and the rest opaque, so there is no
// single transparent colour to report: Options must stay null and any alpha goes into the pixels.
TEST_P(PngKinds, OpensWithTheFilesPixels) {
  const TKindCase& c = GetParam();
  TPngFile f = Varied(c.ColourType, c.Depth, c.Interlaced, c.PaletteSize);
  f.Trns = c.Trns;
  const TLoaded l = Load(Encode(f));
  ExpectPixelsOf(f, l.Picture);
  EXPECT_EQ(l.Options, nullptr);
  EXPECT_EQ(l.Info.Warnings, 0) << l.Info.FirstWarning;
}

// The tRNS strings are given with their lengths because they contain zero bytes: "\0\0" alone
// would make an empty string. PaletteAlpha lists four alphas for twelve entries, which also covers
// the opaque rest.
INSTANTIATE_TEST_SUITE_P(
    Table, PngKinds,
    ::testing::Values(
        TKindCase{"Grey1", kGrey, 1, false, 0, ""}, TKindCase{"Grey2", kGrey, 2, false, 0, ""},
        TKindCase{"Grey4", kGrey, 4, false, 0, ""}, TKindCase{"Grey8", kGrey, 8, false, 0, ""},
        TKindCase{"Grey16", kGrey, 16, false, 0, ""}, TKindCase{"Rgb8", kRgb, 8, false, 0, ""},
        TKindCase{"Rgb16", kRgb, 16, false, 0, ""},
        TKindCase{"Palette1", kPalette, 1, false, 2, ""},
        TKindCase{"Palette2", kPalette, 2, false, 3, ""},
        TKindCase{"Palette4", kPalette, 4, false, 16, ""},
        TKindCase{"Palette8", kPalette, 8, false, 200, ""},
        // Partly transparent entries, and two clear ones: laid on white.
        TKindCase{"PaletteAlpha", kPalette, 4, false, 12, std::string("\xFF\x80\x00\x40", 4)},
        TKindCase{"PaletteTwoClear", kPalette, 2, false, 4, std::string("\0\0", 2)},
        TKindCase{"GreyAlpha8", kGreyAlpha, 8, false, 0, ""},
        TKindCase{"GreyAlpha16", kGreyAlpha, 16, false, 0, ""},
        TKindCase{"Rgba8", kRgba, 8, false, 0, ""}, TKindCase{"Rgba16", kRgba, 16, false, 0, ""},
        TKindCase{"InterlacedGrey2", kGrey, 2, true, 0, ""},
        TKindCase{"InterlacedRgb16", kRgb, 16, true, 0, ""},
        TKindCase{"InterlacedPalette4", kPalette, 4, true, 9, ""},
        TKindCase{"InterlacedRgba8", kRgba, 8, true, 0, ""}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.Name); });

// One 8-bit step is 257 in 16 bits, so the change from 0 to 1 falls between 128 and 129. Taking
// just the high byte would turn 129 into 0 and fail.
TEST(PngCodec, SixteenBitSamplesRoundToNearest) {
  TPngFile f{5, 1, 16, kGrey, false, {0, 128, 129, 0x7F80, 65535}, {}, ""};
  EXPECT_EQ(vltest::PixelsOf(Load(Encode(f)).Picture),
            (std::vector<TColor>{RGBColor(0, 0, 0), RGBColor(0, 0, 0), RGBColor(1, 1, 1),
                                 RGBColor(127, 127, 127), RGBColor(255, 255, 255)}));
}

// ---- transparency ---------------------------------------------------------------------------

struct TClearCase {
  const char* Name;
  TPngFile File;
  TColor Transparent;
};

class PngSingleClearColour : public ::testing::TestWithParam<TClearCase> {};

// The reference is the same file loaded without its tRNS chunk. ExpectPixelsOf would not do, since
// it expects a clear palette entry to be laid on white.
TEST_P(PngSingleClearColour, StaysThePicturesTransparentColour) {
  const TClearCase& c = GetParam();
  const TLoaded l = Load(Encode(c.File));
  ASSERT_NE(Transparency(l), nullptr);
  EXPECT_TRUE(Transparency(l)->Transparent);
  EXPECT_EQ(Transparency(l)->TransparentColour, c.Transparent);
  // The transparent pixels keep their colour: nothing is laid on white.
  TPngFile opaque = c.File;
  opaque.Trns.clear();
  EXPECT_EQ(vltest::PixelsOf(l.Picture), vltest::PixelsOf(Load(Encode(opaque)).Picture));
  // The colour must occur in the picture; otherwise the comparison above would not show that clear
  // pixels keep it.
  EXPECT_NE(std::ranges::count(vltest::PixelsOf(l.Picture), c.Transparent), 0);
}

TPngFile WithTrns(TPngFile f, std::string trns) {
  f.Trns = std::move(trns);
  return f;
}

// The Grey16 case relies on the last sample of Varied being 65535, which opens as white. In
// PaletteEntry only the third alpha is 0, and entries 3 to 5 lie past the end of tRNS, so exactly
// one entry is clear.
INSTANTIATE_TEST_SUITE_P(
    Table, PngSingleClearColour,
    ::testing::Values(
        // Entry 2 of palette i -> (i * 37, 255 - i, i * 11 + 3).
        TClearCase{"PaletteEntry",
                   WithTrns(Varied(kPalette, 4, false, 6), std::string("\xFF\xFF\x00", 3)),
                   RGBColor(74, 253, 25)},
        // Grey 4-bit value 0 (every Varied picture starts with zero samples).
        TClearCase{"Grey4", WithTrns(Varied(kGrey, 4), std::string("\0\0", 2)), clBlack},
        TClearCase{"Grey16", WithTrns(Varied(kGrey, 16), std::string("\xFF\xFF", 2)), clWhite},
        TClearCase{"Rgb8", WithTrns(Varied(kRgb, 8), std::string(6, '\0')), clBlack}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.Name); });

// Two-bit samples end at 3, so the value 9 can match no pixel and no transparency is reported.
TEST(PngCodec, TransparentGreyOutsideTheDepthIsIgnored) {
  const TLoaded l = Load(Encode(WithTrns(Varied(kGrey, 2), std::string("\0\x09", 2))));
  EXPECT_EQ(l.Options, nullptr);
}

// The first pixel is fully clear and comes out white whatever its colour. The last is black at
// alpha 1: (255 * 254 + 127) / 255 = 254.
TEST(PngCodec, AlphaIsLaidOnWhite) {
  TPngFile f{4,  1, 8, kRgba, false, {10, 20, 30, 0, 10, 20, 30, 255, 200, 100, 0, 128, 0, 0, 0, 1},
             {}, ""};
  EXPECT_EQ(vltest::PixelsOf(Load(Encode(f)).Picture),
            (std::vector<TColor>{clWhite, RGBColor(10, 20, 30), RGBColor(227, 177, 127),
                                 RGBColor(254, 254, 254)}));
}

TEST(PngCodec, IndexPastThePaletteIsBlack) {
  TPngFile f = Varied(kPalette, 2, false, 3);
  // With one sample a pixel this is pixel (4, 0). The index 3 fits in two bits, but the palette
  // ends at entry 2.
  f.Samples[4] = 3;
  const TLoaded l = Load(Encode(f));
  EXPECT_EQ(l.Picture.Pixel(4, 0), clBlack);
  EXPECT_EQ(l.Picture.Pixel(0, 0), RGBColor(0, 255, 3));
}

// ---- writing --------------------------------------------------------------------------------

std::string Save(const TXBitmap& picture, const TGraphicLoadOptions* options = nullptr) {
  return vltest::WriteToMemory([&](std::FILE* out) { WritePng(picture, options, out); });
}

// Offset 25 is 8 bytes of signature, 8 of chunk length and type, 8 of width and height and 1 of
// depth. It holds because IHDR is the first chunk of a PNG file.
int ColourTypeOf(const std::string& file) {
  return static_cast<std::uint8_t>(file[25]);
}

TGifLoadOptions TransparentColour(TColor colour) {
  TGifLoadOptions o;
  o.Transparent = true;
  o.TransparentColour = colour;
  return o;
}

// Even the 1 x 1 picture must be written as RGB: having few colours does not by itself lead to a
// palette.
TEST(PngCodec, RoundTripOfATrueColourPictureIsExact) {
  for (const TXBitmap& picture :
       {TXBitmap(vltest::RandomPicture(37, 23, 5)), TXBitmap(vltest::RandomPicture(1, 1, 6))}) {
    const std::string file = Save(picture);
    EXPECT_EQ(ColourTypeOf(file), kRgb);
    EXPECT_EQ(file.find("tRNS"), std::string::npos);
    const TLoaded l = Load(file);
    EXPECT_EQ(vltest::PixelsOf(l.Picture), vltest::PixelsOf(picture));
    EXPECT_EQ(l.Options, nullptr);
  }
}

// Yellow is used by no pixel, so it needs an entry of its own and makes four with the three
// colours present. It must still come back as the transparent colour.
TEST(PngCodec, TransparentColourIsWrittenAsPaletteWithTrns) {
  const std::vector<TColor> pixels{kRed, kLime, kBlue, kRed, kLime, kBlue};
  const TXBitmap picture = vltest::PictureOf(3, 2, pixels);
  for (TColor transparent : {kLime, kYellow}) {  // in the picture, and not in it
    const TGifLoadOptions options = TransparentColour(transparent);
    const std::string file = Save(picture, &options);
    EXPECT_EQ(ColourTypeOf(file), kPalette);
    EXPECT_EQ(static_cast<int>(file[24]), 2);  // four entries or fewer: two bits a pixel
    const TLoaded l = Load(file);
    EXPECT_EQ(vltest::PixelsOf(l.Picture), pixels);
    ASSERT_NE(Transparency(l), nullptr);
    EXPECT_EQ(Transparency(l)->TransparentColour, transparent);
  }
}

// A palette holds at most 256 entries. The first picture has 256 reds and blue would be the 257th,
// so it is just one too many. Only the colour type and the pixels are checked here.
TEST(PngCodec, TooManyColoursForAPaletteAreWrittenAsTrueColour) {
  // 256 colours without the transparent one, then many more.
  TXBitmap full(256, 1);
  for (int x = 0; x < 256; ++x)
    full.SetPixel(x, 0, RGBColor(static_cast<std::uint8_t>(x), 0, 0));
  const TGifLoadOptions options = TransparentColour(kBlue);
  for (const TXBitmap& picture : {full, TXBitmap(vltest::RandomPicture(40, 40, 9))}) {
    const std::string file = Save(picture, &options);
    EXPECT_EQ(ColourTypeOf(file), kRgb);
    EXPECT_EQ(vltest::PixelsOf(Load(file).Picture), vltest::PixelsOf(picture));
  }
}

TEST(PngCodec, SavingAnEmptyPictureFails) {
  char* buffer = nullptr;
  std::size_t size = 0;
  // The stream allocates the buffer, and buffer and size are set only by a flush or close. So
  // fclose comes before free, and the test must free the buffer even though the write failed.
  std::FILE* out = open_memstream(&buffer, &size);
  EXPECT_THROW(WritePng(TXBitmap(), nullptr, out), EPngError);
  std::fclose(out);
  std::free(buffer);
}

// ---- damaged files --------------------------------------------------------------------------

std::string Simple() {
  return Encode(Varied(kRgb, 8));
}

// Overwrites without changing the length, so the chunk lengths and all later offsets stay right
// and only the chosen bytes are damaged.
std::string Replaced(std::string s, std::size_t at, const std::string& bytes) {
  return s.replace(at, bytes.size(), bytes);
}

struct TDamageCase {
  const char* Name;
  std::string File;
  // Part of the error text is enough; the test looks for it anywhere in what().
  std::string Message;
};

class PngDamaged : public ::testing::TestWithParam<TDamageCase> {};

TEST_P(PngDamaged, FailsNamingTheCause) {
  const TDamageCase& c = GetParam();
  TXBitmap out(3, 3);
  std::unique_ptr<TGraphicLoadOptions> options;
  try {
    // The limits let each size case break one rule: 9000 x 1 is too wide but has few pixels, while
    // 2000 x 2000 is narrow enough but exceeds 1,048,576 pixels.
    ReadPng(vltest::AsBytes(c.File), out, options, {8192, 1024 * 1024});
    FAIL() << "no error";
  } catch (const EInvalidGraphic& e) {
    EXPECT_NE(std::string(e.what()).find(c.Message), std::string::npos) << e.what();
  }
  // No file in the table is 3 pixels wide, so a width of 3 shows that the failed read did not
  // resize the caller's picture.
  EXPECT_EQ(out.Width(), 3);
}

// A header and a few bytes of pixel data.
std::string HeaderOnly(int width, int height, int depth, int colourType) {
  // The CRCs are correct for whatever values are passed, so the reader gets as far as judging the
  // header itself.
  return kSignature + Chunk("IHDR", Ihdr(width, height, depth, colourType)) +
         Chunk("IDAT", Deflate(std::string(4, '\0'))) + Chunk("IEND", "");
}

// Offset 29 is the first byte of the IHDR CRC: 8 + 4 + 4 + 13. Size - 14 is the last two bytes of
// the IDAT CRC, before the 12 of IEND. The 20-byte cut ends after the width. PaletteWithoutPlte
// has exactly the 6 bytes that two rows of a filter byte and two indices need, so only the palette
// is absent. TooLittlePixelData has 13 bytes, one row of the four.
INSTANTIATE_TEST_SUITE_P(
    Table, PngDamaged,
    ::testing::Values(
        TDamageCase{"CutInHeader", Simple().substr(0, 20), "the file ends before the picture does"},
        TDamageCase{"CutInPixels", Simple().substr(0, Simple().size() - 30),
                    "the file ends before the picture does"},
        TDamageCase{"HeaderCrc", Replaced(Simple(), 29, std::string(1, '\0')), "IHDR: CRC error"},
        TDamageCase{"PixelDataCrc", Replaced(Simple(), Simple().size() - 14, std::string(2, '\0')),
                    "IDAT: CRC error"},
        TDamageCase{"BadSignature", Replaced(Simple(), 1, "Q"), "Not a PNG file"},
        TDamageCase{"GreyDepthThree", HeaderOnly(2, 2, 3, kGrey),
                    "Invalid IHDR data (Invalid bit depth in IHDR)."},
        TDamageCase{"ZeroWidth", HeaderOnly(0, 2, 8, kRgb), "(Image width is zero in IHDR)"},
        TDamageCase{"WiderThanTheLimit", HeaderOnly(9000, 1, 8, kRgb),
                    "PNG picture of 9000 x 1 pixels is too large."},
        TDamageCase{"MorePixelsThanTheLimit", HeaderOnly(2000, 2000, 8, kRgb),
                    "PNG picture of 2000 x 2000 pixels is too large."},
        TDamageCase{"NoPixelData",
                    kSignature + Chunk("IHDR", Ihdr(2, 2, 8, kRgb)) + Chunk("IEND", ""),
                    "IEND: out of place"},
        TDamageCase{"PaletteWithoutPlte",
                    kSignature + Chunk("IHDR", Ihdr(2, 2, 8, kPalette)) +
                        Chunk("IDAT", Deflate(std::string(6, '\0'))) + Chunk("IEND", ""),
                    "PLTE"},
        TDamageCase{"TooLittlePixelData",
                    kSignature + Chunk("IHDR", Ihdr(4, 4, 8, kRgb)) +
                        Chunk("IDAT", Deflate(std::string(13, '\0'))) + Chunk("IEND", ""),
                    "Not enough image data"},
        TDamageCase{"NotDeflated",
                    kSignature + Chunk("IHDR", Ihdr(4, 4, 8, kRgb)) +
                        Chunk("IDAT", "this is not zlib") + Chunk("IEND", ""),
                    "IDAT"}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.Name); });

// ---- the shared rule for alpha, and files --------------------------------------------------

TEST(PngCodec, ChannelOnWhiteKeepsTheEnds) {
  for (unsigned c : {0u, 1u, 128u, 254u, 255u}) {
    EXPECT_EQ(ChannelOnWhite(c, 255), c);
    EXPECT_EQ(ChannelOnWhite(c, 0), 255);
  }
  // Black at alpha 128 lets 255 - 128 = 127 of the white through.
  EXPECT_EQ(ChannelOnWhite(0, 128), 127);
}

// The upper-case extension must still select PNG when saving. The same bytes under a .bmp name
// must then open as PNG, so loading cannot go by the name.
TEST(PngCodec, FilesOpenByContentAndSaveByExtension) {
  TempDir dir;
  const TXBitmap picture = vltest::RandomPicture(17, 9, 3);
  picture.SaveToFile(dir.File("a.PNG"));
  vltest::WriteFileBytes(dir.File("named.bmp"), vltest::ReadFileBytes(dir.File("a.PNG")));
  TXBitmap back;
  EXPECT_EQ(back.LoadFromFile(dir.File("named.bmp")), TPictureFormat::Png);
  EXPECT_EQ(vltest::PixelsOf(back), vltest::PixelsOf(picture));
  // The first kSniffHeaderSize bytes must be enough to recognise the format; the file has to be at
  // least that long for first() to be valid.
  EXPECT_EQ(SniffPictureFormat(vltest::AsBytes(Simple()).first(kSniffHeaderSize)),
            TPictureFormat::Png);
  EXPECT_STREQ(PictureFormatName(TPictureFormat::Png), "PNG");
}

}  // namespace
