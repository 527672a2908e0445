// SPDX-License-Identifier: GPL-3.0-or-later
// Thumbnails made from the rows as they are decoded: the same bytes as the whole picture
// reduced by area average, for every reader that gives rows; the memory budget the workers
// share; pictures without a thumbnail listed with their reason and tried again.
#include <png.h>

#include <atomic>
#include <csetjmp>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

// Before Qt's headers, whose "emit" macro would rewrite the builders' code.
#include "tests/imaging/CodecTestUtil.h"

#include "browser/PicDB.h"
#include "browser/PicDBThumbnails.h"
#include "browser/ThumbCodec.h"
#include "imaging/BitmapUtils.h"
#include "imaging/MemoryBudget.h"
#include "imaging/PictureCodecs.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestPictures.h"

namespace {

using vltest::TBytesFile;
using vltest::TByteWriter;
using vltest::TempDir;

// ---- PNG files of every colour type, written with libpng ----------------------------------

void AppendBytes(png_structp png, png_bytep data, png_size_t size) {
  // The I/O pointer is the std::string that EncodePng passed to png_set_write_fn. The size is
  // given explicitly because PNG data contains zero bytes, at which a plain C string append would
  // stop.
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<char*>(data), size);
}

// An aggregate, so that a case can write {PNG_COLOR_TYPE_RGB, 8} and leave the flags off.
// EncodePng acts on Transparent for palette and plain grey pictures only and ignores it for the
// other colour types.
struct TPngKind {
  int ColourType;
  int BitDepth;
  bool Interlaced = false;
  bool Transparent = false;  // a tRNS chunk: one clear palette entry or sample value
};

// Samples taken from the picture's bytes, so that every kind has varied rows.
std::string EncodePng(const vl::TXBitmap& from, const TPngKind& kind) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  const int w = from.Width(), h = from.Height();
  // Palette and plain grey pictures both fall through to one channel.
  const int channels = kind.ColourType == PNG_COLOR_TYPE_RGB_ALPHA    ? 4
                       : kind.ColourType == PNG_COLOR_TYPE_RGB        ? 3
                       : kind.ColourType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                                                      : 1;
  const int bytesPerSample = kind.BitDepth == 16 ? 2 : 1;
  std::vector<std::vector<png_byte>> rows(static_cast<std::size_t>(h));
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* p = from.ScanLine(y);
    std::vector<png_byte>& row = rows[y];
    row.assign(static_cast<std::size_t>(w) * channels * bytesPerSample, 0);
    for (int x = 0; x < w; ++x) {
      const std::uint8_t b = p[3 * x], g = p[3 * x + 1], r = p[3 * x + 2];
      // Scan lines hold blue, green, red, while PNG wants red first. The fourth sample is mixed
      // from green and blue, so that alpha changes from pixel to pixel instead of being constant.
      const std::uint8_t samples[4] = {r, g, b, static_cast<std::uint8_t>(g ^ b)};
      for (int c = 0; c < channels; ++c) {
        // With one or two channels the first is the blue byte; the second of two is the mixed
        // sample, which serves as alpha.
        std::uint8_t v = channels <= 2 && c == 0 ? b : samples[channels == 2 ? 3 : c];
        if (kind.ColourType == PNG_COLOR_TYPE_PALETTE) v = static_cast<std::uint8_t>(b % 16);
        if (kind.BitDepth < 8) v = static_cast<std::uint8_t>(v >> (8 - kind.BitDepth));
        // For example, x = 2, c = 1 with three channels of two bytes gives (2 * 3 + 1) * 2 = 14.
        const std::size_t at = (static_cast<std::size_t>(x) * channels + c) * bytesPerSample;
        row[at] = v;
        // PNG stores 16-bit samples with the high byte first. With r = 200 and g = 100, green
        // becomes the bytes 0x64 0xAC, and red 0xC8 0x00.
        if (bytesPerSample == 2) row[at + 1] = static_cast<png_byte>(r ^ v);
      }
    }
  }
  // png_write_image wants an array of row pointers. They stay valid because no row is resized
  // after this.
  std::vector<png_bytep> pointers;
  for (auto& row : rows)
    pointers.push_back(row.data());
  png_color palette[16];
  png_byte alpha[16];
  for (int i = 0; i < 16; ++i) {
    palette[i] = {static_cast<png_byte>(i * 16), static_cast<png_byte>(255 - i * 9),
                  static_cast<png_byte>(i * 5)};
    alpha[i] = static_cast<png_byte>(i == 3 ? 0 : 255);
  }
  // libpng reports errors by jumping back here. The vectors are all built before this point, so
  // the jump skips no destructor. The empty string returned is what ThumbRowsTest checks for
  // before it goes on.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    ADD_FAILURE() << "libpng could not write the test file";
    return {};
  }
  png_set_write_fn(png, &out, AppendBytes, nullptr);
  png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), kind.BitDepth,
               kind.ColourType, kind.Interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Palette and transparency must be set before png_write_info, which writes their chunks ahead of
  // the pixels.
  if (kind.ColourType == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(png, info, palette, 16);
  if (kind.Transparent && kind.ColourType == PNG_COLOR_TYPE_PALETTE)
    png_set_tRNS(png, info, alpha, 16, nullptr);
  if (kind.Transparent && kind.ColourType == PNG_COLOR_TYPE_GRAY) {
    png_color_16 clear{};
    // The clear value is given at the picture's own bit depth; 7 lies within the 0 to 15 of a
    // 4-bit grey.
    clear.gray = 7;
    png_set_tRNS(png, info, nullptr, 0, &clear);
  }
  png_write_info(png, info);
  // Takes whole rows even for an interlaced picture and runs the Adam7 passes itself.
  png_write_image(png, pointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// ---- Windows bitmaps by hand --------------------------------------------------------------

struct TBmpKind {
  int BitCount;
  bool TopDown = false;
};

// Lays the file out as a 14-byte file header, a 40-byte info header, the colour table if there is
// one, and then the padded rows. The sizes and offsets in the headers are worked out first, so
// they must be kept in step with what is written below.
std::string EncodeBmp(const vl::TXBitmap& from, const TBmpKind& kind) {
  const int w = from.Width(), h = from.Height(), bpp = kind.BitCount;
  const int entries = bpp <= 8 ? 1 << bpp : 0;
  // Rows are padded to a multiple of four bytes: 317 pixels of 24 bits take 951 bytes, and (7608 +
  // 31) / 32 * 4 gives 952.
  const std::uint32_t stride = (static_cast<std::uint32_t>(w) * bpp + 31) / 32 * 4;
  // Where the pixels start: 54 without a colour table, 54 + 4 * 256 = 1078 at 8 bits.
  const std::uint32_t offBits = 14 + 40 + 4 * entries;
  TByteWriter out;
  out.U16(0x4D42).U32(offBits + stride * h).U32(0).U32(offBits);
  // A negative height in the header marks rows stored from the top down.
  out.U32(40)
      .U32(static_cast<std::uint32_t>(w))
      .U32(static_cast<std::uint32_t>(kind.TopDown ? -h : h));
  out.U16(1).U16(bpp).U32(0).U32(stride * h).U32(2835).U32(2835).U32(0).U32(0);
  for (int i = 0; i < entries; ++i)
    out.U8(i * 37).U8(255 - i * 11).U8(i * 3).U8(0);
  for (int row = 0; row < h; ++row) {
    // Without TopDown the first stored row is the picture's last, h - 1.
    const int y = kind.TopDown ? row : h - 1 - row;
    const std::uint8_t* p = from.ScanLine(y);
    // Starting from zeros fills the padding and the fourth byte of 32-bit pixels, and lets the
    // packed indexes below be combined with OR.
    std::string bytes(stride, '\0');
    for (int x = 0; x < w; ++x) {
      const std::uint8_t b = p[3 * x], g = p[3 * x + 1], r = p[3 * x + 2];
      if (bpp == 24 || bpp == 32) {
        const int at = x * bpp / 8;
        bytes[at] = static_cast<char>(b);
        bytes[at + 1] = static_cast<char>(g);
        bytes[at + 2] = static_cast<char>(r);
      } else if (bpp == 16) {
        // Uncompressed 16-bit pixels hold five bits per colour with red on top. r = 255, g = 128,
        // b = 8 gives 31 << 10 | 16 << 5 | 1 = 0x7E01, stored as 01 7E.
        const unsigned v = (r >> 3) << 10 | (g >> 3) << 5 | b >> 3;
        bytes[2 * x] = static_cast<char>(v & 0xFF);
        bytes[2 * x + 1] = static_cast<char>(v >> 8);
      } else {
        const unsigned index = b % static_cast<unsigned>(entries);
        const int bit = x * bpp;
        // The leftmost pixel takes the highest bits of its byte. At 4 bits, x = 0 shifts by 4 and
        // x = 1 by 0; at 1 bit, x = 10 lands in byte 1 shifted by 5. At 8 bits the shift is always
        // 0.
        bytes[bit / 8] = static_cast<char>(bytes[bit / 8] | index << (8 - bpp - bit % 8));
      }
    }
    out.Raw(bytes);
  }
  return out.Bytes;
}

// ---- GIF: a frame inside a larger screen with a background colour -------------------------

std::string EncodeGif(const vl::TXBitmap& from, int screenExtra) {
  const int w = from.Width(), h = from.Height();
  std::vector<vl::TColor> colours;
  for (int i = 0; i < 16; ++i)
    colours.push_back(vl::RGBColor(static_cast<std::uint8_t>(i * 16),
                                   static_cast<std::uint8_t>(i * 7),
                                   static_cast<std::uint8_t>(255 - i * 13)));
  // One index per pixel, row by row from the top; the remainder keeps it within the 16 colours.
  std::vector<std::uint8_t> indexes;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      indexes.push_back(static_cast<std::uint8_t>(from.ScanLine(y)[3 * x] % 16));
  vltest::TGifBuilder gif(w + screenExtra, h + screenExtra, colours, 5);
  // An extra of 40 puts the frame at 20, 13, so a 260 x 180 frame sits inside a 300 x 220 screen.
  // With 0 the frame covers the screen exactly.
  gif.Frame(screenExtra / 2, screenExtra / 3, w, h, indexes, {}, false, 4);
  return gif.Finish();
}

// ---- The table ----------------------------------------------------------------------------

struct TRowsCase {
  // Also becomes the test's name in gtest, so it must be unique in the table and made of letters,
  // digits and underscores.
  const char* Name;
  std::function<std::string(const vl::TXBitmap&)> Encode;
  int Width, Height;
  int AreaWidth, AreaHeight;
};

// gtest finds this by its name and uses it to describe the parameter; without it the struct would
// be printed as raw bytes.
void PrintTo(const TRowsCase& c, std::ostream* os) {
  *os << c.Name << " " << c.Width << " x " << c.Height;
}

std::string Png(const vl::TXBitmap& b, TPngKind kind) {
  return EncodePng(b, kind);
}

// No entry is interlaced, because the test expects the header to offer rows. Flat pictures need
// care: 1001 x 35 scaled to a width of 94 is only about 3.3 rows high, and the test insists on at
// least two.
const TRowsCase kRowsCases[] = {
    {"png_rgb8",
     [](const auto& b) {
       return Png(b, {PNG_COLOR_TYPE_RGB, 8});
     },
     317, 211, 94, 98},
    {"png_rgb16",
     [](const auto& b) {
       return Png(b, {PNG_COLOR_TYPE_RGB, 16});
     },
     250, 97, 94, 98},
    {"png_rgba8",
     [](const auto& b) {
       return Png(b, {PNG_COLOR_TYPE_RGB_ALPHA, 8});
     },
     203, 401, 94, 98},
    {"png_rgba16",
     [](const auto& b) {
       return Png(b, {PNG_COLOR_TYPE_RGB_ALPHA, 16});
     },
     130, 130, 94, 98},
    {"png_grey1",
     [](const auto& b) {
       return Png(b, {PNG_COLOR_TYPE_GRAY, 1});
     },
     1001, 35, 94, 98},
    {"png_grey4_trns",
     [](const auto& b) {
       return Png(b, {PNG_COLOR_TYPE_GRAY, 4, false, true});
     },
     300, 300, 94, 98},
    {"png_grey_alpha",
     [](const auto& b) {
       return Png(b, {PNG_COLOR_TYPE_GRAY_ALPHA, 8});
     },
     99, 640, 94, 98},
    {"png_palette_trns",
     [](const auto& b) {
       return Png(b, {PNG_COLOR_TYPE_PALETTE, 4, false, true});
     },
     480, 360, 110, 70},
    {"bmp24", [](const auto& b) { return EncodeBmp(b, {24}); }, 317, 211, 94, 98},
    {"bmp24_top_down",
     [](const auto& b) {
       return EncodeBmp(b, {24, true});
     },
     211, 317, 94, 98},
    {"bmp32", [](const auto& b) { return EncodeBmp(b, {32}); }, 190, 190, 94, 98},
    {"bmp16",
     [](const auto& b) {
       return EncodeBmp(b, {16, true});
     },
     777, 123, 94, 98},
    {"bmp8", [](const auto& b) { return EncodeBmp(b, {8}); }, 95, 99, 94, 98},
    {"bmp4", [](const auto& b) { return EncodeBmp(b, {4}); }, 333, 1000, 94, 98},
    {"bmp1",
     [](const auto& b) {
       return EncodeBmp(b, {1, true});
     },
     1003, 40, 94, 98},
    {"gif_in_screen", [](const auto& b) { return EncodeGif(b, 40); }, 260, 180, 94, 98},
    {"gif_whole_screen", [](const auto& b) { return EncodeGif(b, 0); }, 120, 500, 94, 98},
};

class ThumbRowsTest : public ::testing::TestWithParam<TRowsCase> {};

// The reduction of the rows against the whole picture read and reduced as before: the same
// pixels, and the same JPEG stream in the cache.
TEST_P(ThumbRowsTest, RowsGiveTheWholePicturesAreaAverage) {
  const TRowsCase& c = GetParam();
  const std::string bytes = c.Encode(vltest::PhotoLike(c.Width, c.Height, 77));
  ASSERT_FALSE(bytes.empty());

  vl::TXBitmap whole;
  std::unique_ptr<vl::TGraphicLoadOptions> options;
  // The reference: the picture read whole and reduced in one go. Its size is used from here on
  // instead of the case's, since a GIF's screen can be larger than the frame that was encoded.
  vl::ReadPicture(vltest::AsBytes(bytes), vl::TLoadFormat::ByContent, whole, options);
  int tw = 0, th = 0;
  vl::TPicDBThumbnails::ThumbnailSize(whole.Width(), whole.Height(), c.AreaWidth, c.AreaHeight, tw,
                                      th);
  ASSERT_GE(th, 2);
  vl::TXBitmap expected;
  vl::AreaAverageResize(whole, expected, tw, th);

  const TBytesFile file(bytes);
  const vl::TPictureHeader header = vl::ReadPictureHeader(file);
  EXPECT_TRUE(header.ByRows);
  EXPECT_EQ(header.Width, whole.Width());
  EXPECT_EQ(header.Height, whole.Height());
  // The cast gives null when there are no options or they belong to another format. The header
  // must then report no transparency, which covers the PNG cases with a tRNS chunk or alpha too.
  const auto* kept = dynamic_cast<const vl::TGifLoadOptions*>(options.get());
  EXPECT_EQ(header.Transparent.has_value(), kept && kept->Transparent);
  // The target size is fixed here; the source size arrives through Begin while the file is read,
  // and Result() is asked for only after the last row.
  vl::TAreaAverageRows reduction(tw, th);
  vl::ReadPictureRows(file, header, reduction);
  EXPECT_EQ(vltest::PixelsOf(reduction.Result()), vltest::PixelsOf(expected));

  TempDir dir;
  // The name has no extension, so MakeThumbnail has to tell the format from the content.
  vltest::WriteFileBytes(dir.File("p"), bytes);
  vl::TThumbnail made;
  ASSERT_TRUE(vl::TPicDBThumbnails(c.AreaWidth, c.AreaHeight).MakeThumbnail(dir.File("p"), made))
      << made.Failure;
  EXPECT_EQ(made.Jpeg, vl::EncodeThumbnailJpeg(expected));
  // The record keeps the size of the original picture, not that of the thumbnail.
  EXPECT_EQ(made.Width, whole.Width());
  EXPECT_EQ(made.Height, whole.Height());
}

INSTANTIATE_TEST_SUITE_P(Formats, ThumbRowsTest, ::testing::ValuesIn(kRowsCases),
                         [](const auto& test) { return std::string(test.param.Name); });

// Rows in any order, and a side left as it is: still AreaAverageResize's bytes.
TEST(AreaAverageRows, RowsInAnyOrderAndOneSideKept) {
  const vl::TXBitmap source = vltest::RandomPicture(301, 203, 5);
  struct TTarget {
    int Width, Height;
  };
  // The first two targets keep one side at its source length, 301 or 203, and reduce the other. 1
  // x 1 averages the whole picture into a single pixel.
  for (const TTarget t : {TTarget{301, 20}, TTarget{17, 203}, TTarget{1, 1}, TTarget{150, 101}}) {
    vl::TXBitmap expected;
    vl::AreaAverageResize(source, expected, t.Width, t.Height);
    vl::TAreaAverageRows bottomUp(t.Width, t.Height), interleaved(t.Width, t.Height);
    // Begin has to come before the first Row, as it tells the reduction the size of the source.
    bottomUp.Begin(source.Width(), source.Height());
    interleaved.Begin(source.Width(), source.Height());
    for (int y = source.Height() - 1; y >= 0; --y)
      bottomUp.Row(y, source.ScanLine(y));
    // The even rows first, 102 of them, then the 101 odd ones, so each row is still given exactly
    // once.
    for (int start : {0, 1})
      for (int y = start; y < source.Height(); y += 2)
        interleaved.Row(y, source.ScanLine(y));
    EXPECT_EQ(vltest::PixelsOf(bottomUp.Result()), vltest::PixelsOf(expected))
        << t.Width << " x " << t.Height;
    EXPECT_EQ(vltest::PixelsOf(interleaved.Result()), vltest::PixelsOf(expected))
        << t.Width << " x " << t.Height;
  }
  // The constructor knows only the target, so enlarging is noticed in Begin. One side is enough:
  // 400 exceeds 301 although 10 is well below 203.
  vl::TAreaAverageRows growing(400, 10);
  EXPECT_THROW(growing.Begin(301, 203), vl::EXBitmapError);
}

// A file that ends inside its pixels: the rows say why, as the whole read does.
TEST(AreaAverageRows, DamagedPixelDataFailsWithTheReadersReason) {
  const std::string png = EncodePng(vltest::PhotoLike(300, 300, 1), {PNG_COLOR_TYPE_RGB, 8});
  // Half the file still holds the complete header, so the size can be read; the failure comes only
  // once the rows are decoded.
  const TBytesFile cut(png.substr(0, png.size() / 2));
  const vl::TPictureHeader header = vl::ReadPictureHeader(cut);
  EXPECT_EQ(header.Width, 300);
  vl::TAreaAverageRows reduction(94, 94);
  EXPECT_THROW(vl::ReadPictureRows(cut, header, reduction), vl::EPngError);
  // Interlaced rows only come whole: the header says so and the row reader refuses.
  const TBytesFile interlaced(
      EncodePng(vltest::PhotoLike(64, 64, 1), {PNG_COLOR_TYPE_RGB, 8, true}));
  const vl::TPictureHeader interlacedHeader = vl::ReadPictureHeader(interlaced);
  EXPECT_FALSE(interlacedHeader.ByRows);
  // The 94 x 94 target is larger than this 64 x 64 picture as well, which Begin would reject with
  // EXBitmapError. Expecting EPngError therefore pins the refusal to the reader.
  EXPECT_THROW(vl::ReadPictureRows(interlaced, interlacedHeader, reduction), vl::EPngError);
}

// ---- The memory budget ----------------------------------------------------------------------

TEST(MemoryBudget, ATakeThatDoesNotFitWaitsForTheOthersToEnd) {
  // 60 + 60 exceeds 100, so the second take must wait; 60 + 40 fills the budget exactly and does
  // not.
  vl::TMemoryBudget budget(100);
  auto first = std::make_unique<vl::TMemoryBudget::TLease>(budget.Take(60));
  std::atomic<bool> firstEnded{false};
  // A plain bool is enough: the thread writes it and the test reads it only after join().
  // firstEnded is atomic because both threads use it while running.
  bool firstEndedWhenTaken = false;
  std::thread second([&] {
    const vl::TMemoryBudget::TLease lease = budget.Take(60);
    firstEndedWhenTaken = firstEnded.load();
    // Only this lease is left by now; the small one and the first have both ended.
    EXPECT_EQ(budget.Held(), 60u);
  });
  // Small takes still fit beside the first.
  { const vl::TMemoryBudget::TLease small = budget.Take(40); }
  // Set before the lease is released. The other way round, the second thread could take its lease
  // and read false in between. The test also holds if that thread starts only after the release.
  firstEnded = true;
  first.reset();
  second.join();
  EXPECT_TRUE(firstEndedWhenTaken);
  EXPECT_EQ(budget.Held(), 0u);
  // Nothing is held any more, so this compares with the total alone: 101 can never fit into 100.
  EXPECT_FALSE(budget.Fits(101));
}

/// The thumbnails' budget set for one test and given back after it.
class TScopedThumbnailBudget {
 public:
  // The old total is read in the initialiser, before the body overwrites it. The budget is shared
  // by all thumbnail making, so a changed total would otherwise reach the tests that follow.
  explicit TScopedThumbnailBudget(std::uint64_t bytes)
      : saved_(vl::ThumbnailMemoryBudget().Total()) {
    vl::ThumbnailMemoryBudget().SetTotal(bytes);
  }
  ~TScopedThumbnailBudget() { vl::ThumbnailMemoryBudget().SetTotal(saved_); }
  // Not copyable, as each copy would set the total back when it ended.
  TScopedThumbnailBudget(const TScopedThumbnailBudget&) = delete;
  TScopedThumbnailBudget& operator=(const TScopedThumbnailBudget&) = delete;

 private:
  std::uint64_t saved_;
};

// A picture read whole that needs more than the whole budget is left out with the reason; the
// same size read by rows needs only a few rows and is made.
TEST(ThumbnailBudget, PictureTooLargeForTheBudgetSaysSo) {
  TempDir dir;
  const vl::TXBitmap picture = vltest::PhotoLike(900, 900, 3);
  vltest::WriteFileBytes(dir.File("whole.png"), EncodePng(picture, {PNG_COLOR_TYPE_RGB, 8, true}));
  vltest::WriteFileBytes(dir.File("rows.png"), EncodePng(picture, {PNG_COLOR_TYPE_RGB, 8}));
  // 2 << 20 is 2,097,152 bytes, while 900 x 900 pixels of three bytes come to 2,430,000. The
  // interlaced file has to be read whole and cannot fit.
  const TScopedThumbnailBudget budget(2 << 20);
  const vl::TPicDBThumbnails thumbnails(94, 98);
  vl::TThumbnail made;
  EXPECT_FALSE(thumbnails.MakeThumbnail(dir.File("whole.png"), made));
  EXPECT_NE(made.Failure.find("900 x 900 pixels needs"), std::string::npos) << made.Failure;
  EXPECT_NE(made.Failure.find("more than the 2 MB"), std::string::npos) << made.Failure;
  EXPECT_TRUE(made.Jpeg.empty());
  // The same record is used again, so the reason left by the first picture must be gone after this
  // success.
  EXPECT_TRUE(thumbnails.MakeThumbnail(dir.File("rows.png"), made)) << made.Failure;
  EXPECT_FALSE(made.Failed());
  // Whatever was taken for either picture has been given back, after the failure as well as after
  // the success.
  EXPECT_EQ(vl::ThumbnailMemoryBudget().Held(), 0u);
}

// ---- Pictures without a thumbnail in the database -------------------------------------------

TEST(FailedThumbnails, ListedWithTheReasonLeftOutOfTheCacheAndTriedAgain) {
  TempDir dir, userCache;
  // The slash at the end is needed because file names are appended directly.
  const std::string directory = dir.Path().string() + "/";
  vltest::GradientPicture(40, 30).SaveToFile(directory + "good.bmp");
  // A correct PNG signature with no chunks behind it, so the failure comes from the PNG reader, as
  // the reason checked below shows.
  vltest::WriteFileBytes(directory + "bad.png", "\x89PNG\r\n\x1a\n but nothing more");
  // Each call builds a new database, so a second visit knows only what is on disk. The cache
  // directory and extensions are set before SetDirectory, after which the entries are there to be
  // counted.
  const auto open = [&] {
    auto db = std::make_unique<vl::TPictureDB>(110, 130, 8, vl::RGBColor(0, 120, 215), vl::clBlack,
                                               vl::clWhite);
    db->SetUserCacheDirectory(userCache.Path().string());
    db->SetExtensions("bmp,png");
    db->SetDirectory(directory);
    return db;
  };
  {
    auto db = open();
    ASSERT_EQ(db->EntryCount(), 2);
    const int bad = db->IndexOfName("bad.png");
    ASSERT_GE(bad, 0);
    EXPECT_TRUE(db->GetEntry(bad)->Failed());
    EXPECT_EQ(db->GetEntry(bad)->Size, 0);
    EXPECT_NE(db->GetFailureText(bad).indexOf("PNG"), -1) << db->GetFailureText(bad).toStdString();
    EXPECT_TRUE(db->GetFailureText(db->IndexOfName("good.bmp")).isEmpty());
    EXPECT_FALSE(db->CarriedThumbnail("bad.png").has_value());
    db->GetCellBitmap(bad, vl::TCellState::Normal);  // the mark, with no thumbnail to decode
  }
  vl::TPicBrowserContents contents;
  // The failed picture is shown in the list but not stored, so the next visit finds no record of
  // it and tries again.
  ASSERT_TRUE(vl::ReadPicBrowserFile(directory + vl::kPicBrowserFileName, contents));
  ASSERT_EQ(contents.Entries.size(), 1u);
  EXPECT_EQ(contents.Entries[0]->Name, "good.bmp");

  // Mended, the picture gets its thumbnail at the next visit.
  vltest::GradientPicture(50, 20).SaveToFile(directory + "bad.png");
  auto db = open();
  ASSERT_EQ(db->EntryCount(), 2);
  const vl::TFileRecord* mended = db->GetEntry(db->IndexOfName("bad.png"));
  ASSERT_NE(mended, nullptr);
  EXPECT_FALSE(mended->Failed());
  EXPECT_EQ(mended->Width, 50);
  EXPECT_GT(mended->Size, 0);
}

}  // namespace
