// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/JpegCodec.h"

// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <gtest/gtest.h>

#include "tests/imaging/CodecTestUtil.h"
#include "tests/support/ExifJpeg.h"
#include "tests/support/PictureHelpers.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestNames.h"

using namespace vl;

namespace {

// The oracle: libjpeg's own decode with default parameters to RGB.
struct TPlainDecode {
  // Components counts the channels of the decoded output, not those stored in the file. Samples
  // holds the rows from the top without padding, Width * Components bytes each.
  int Width = 0, Height = 0, Components = 0;
  std::vector<std::uint8_t> Samples;
};

// Use it just for files libjpeg can decode: the standard error manager ends the process on a fatal
// error instead of throwing.
TPlainDecode PlainDecode(const std::string& file, J_COLOR_SPACE out) {
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr err;
  // The error manager is set before the decompressor is created, because creating it can already
  // report an error.
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(file.data()), file.size());
  jpeg_read_header(&cinfo, TRUE);
  // Reading the header picks a default output colour space and starting the decompressor acts on
  // it, so the override has to stand between the two.
  cinfo.out_color_space = out;
  jpeg_start_decompress(&cinfo);
  TPlainDecode d{static_cast<int>(cinfo.output_width),
                 static_cast<int>(cinfo.output_height),
                 cinfo.output_components,
                 {}};
  // The output size and component count are settled once decompression has started. The cast comes
  // first so that the product is computed in std::size_t.
  d.Samples.resize(static_cast<std::size_t>(d.Width) * d.Height * d.Components);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = d.Samples.data() + cinfo.output_scanline * d.Width * d.Components;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return d;
}

// libjpeg encoding of raw samples, for files our writer does not make (grey, CMYK, many scans).
std::string PlainEncode(int width, int height, int components, J_COLOR_SPACE space,
                        const std::vector<std::uint8_t>& samples,
                        const std::function<void(jpeg_compress_struct&)>& tune = {}) {
  // The order of the setup matters: jpeg_set_defaults needs in_color_space and resets quality,
  // sampling and scans, so the quality and then tune come after it. A scan script set earlier
  // would be lost.
  return vltest::WriteToMemory([&](std::FILE* f) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, f);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = components;
    cinfo.in_color_space = space;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    if (tune) tune(cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
      // libjpeg declares its rows non-const but just reads them when compressing.
      JSAMPROW row =
          const_cast<JSAMPROW>(samples.data()) + cinfo.next_scanline * width * components;
      jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
  });
}

// Leaves the quality at WriteJpeg's default, which the encoder test below pins to libjpeg's 90.
std::string OurJpeg(const TXBitmap& b) {
  return vltest::WriteToMemory([&](std::FILE* f) { WriteJpeg(b, f); });
}

// Decodes the bytes in memory and as a file read a buffer at a time; both give the same
// picture and warnings, or the same error.
TXBitmap Decode(const std::string& file, TJpegReadInfo* info = nullptr) {
  TXBitmap fromFile;
  TJpegReadInfo fileInfo;
  // Stands for success, so that an error from one source and none from the other shows up as a
  // text mismatch.
  std::string fileError = "none";
  try {
    ReadJpeg(vltest::TBytesFile(file), fromFile, {}, &fileInfo);
  } catch (const std::exception& e) {
    fileError = e.what();
  }
  TXBitmap b;
  TJpegReadInfo memoryInfo;
  try {
    ReadJpeg(vltest::AsBytes(file), b, {}, &memoryInfo);
  } catch (const std::exception& e) {
    // The memory read's exception is passed on with its type, so that callers can catch EJpegError
    // themselves.
    EXPECT_EQ(fileError, e.what());
    throw;
  }
  EXPECT_EQ(fileError, "none");
  EXPECT_EQ(fileInfo.Warnings, memoryInfo.Warnings);
  EXPECT_TRUE(vltest::SamePixels(fromFile, b));
  // Reached just when both reads succeed; after an error the caller's info stays as it was.
  if (info) *info = memoryInfo;
  return b;
}

void ExpectSameAsPlainDecode(const std::string& file) {
  const TPlainDecode plain = PlainDecode(file, JCS_RGB);
  const TXBitmap ours = Decode(file);
  // The sizes are asserted first because the loop reads our picture at the plain decode's
  // coordinates. A failed assertion leaves this helper, not the test that called it.
  ASSERT_EQ(ours.Width(), plain.Width);
  ASSERT_EQ(ours.Height(), plain.Height);
  for (int y = 0; y < plain.Height; ++y)
    for (int x = 0; x < plain.Width; ++x) {
      const std::uint8_t* s = plain.Samples.data() + (y * plain.Width + x) * 3;
      ASSERT_EQ(ours.Pixel(x, y), RGBColor(s[0], s[1], s[2])) << x << "," << y;
    }
}

TEST(JpegCodec, ColourDecodeEqualsLibjpegsOwnDecode) {
  // 37 x 23 ends in partial blocks both ways, 1 x 1 is the smallest picture, and 64 x 3 has full
  // blocks across but less than one down.
  for (auto [w, h] : {std::pair{37, 23}, {1, 1}, {64, 3}})
    ExpectSameAsPlainDecode(OurJpeg(vltest::PhotoLike(w, h)));
}

TEST(JpegCodec, GreyAndProgressiveDecodeEqualLibjpegsOwnDecode) {
  std::vector<std::uint8_t> grey(19 * 11);
  // The cast wraps the ramp at 256: sample 37 is 259, stored as 3.
  for (std::size_t i = 0; i < grey.size(); ++i)
    grey[i] = static_cast<std::uint8_t>(i * 7);
  // libjpeg expands grey to RGB by repeating the sample, so equal channels are expected from our
  // reader as well.
  ExpectSameAsPlainDecode(PlainEncode(19, 11, 1, JCS_GRAYSCALE, grey));
  const TXBitmap photo = vltest::PhotoLike(40, 30);
  std::vector<std::uint8_t> rgb;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) {
      const TColor c = photo.Pixel(x, y);
      rgb.insert(rgb.end(), {RedOf(c), GreenOf(c), BlueOf(c)});
    }
  ExpectSameAsPlainDecode(
      PlainEncode(40, 30, 3, JCS_RGB, rgb, [](auto& c) { jpeg_simple_progression(&c); }));
}

TEST(JpegCodec, EncoderIsLibjpegDefaultsAtQuality90Baseline) {
  // 33 x 17 is one pixel past a multiple of 16 both ways, so the padding of partial blocks is
  // compared too.
  const TXBitmap photo = vltest::PhotoLike(33, 17);
  std::vector<std::uint8_t> rgb;
  for (int y = 0; y < photo.Height(); ++y)
    for (int x = 0; x < photo.Width(); ++x) {
      const TColor c = photo.Pixel(x, y);
      rgb.insert(rgb.end(), {RedOf(c), GreenOf(c), BlueOf(c)});
    }
  const std::string ours = OurJpeg(photo);
  // Compares whole files, so a different quality, sampling or table, or an extra marker, fails as
  // well.
  EXPECT_EQ(ours, PlainEncode(33, 17, 3, JCS_RGB, rgb));
  EXPECT_NE(ours.find("\xFF\xC0"), std::string::npos);  // baseline frame
}

TEST(JpegCodec, AdobeCmykBecomesRgb) {
  // Adobe's inverted CMYK: 255 is no ink. White, red (no cyan ink -> c stored as 255...),
  // flat 16 x 16 blocks so the lossy coding keeps them nearly exact.
  const int w = 32, h = 16;
  std::vector<std::uint8_t> cmyk;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (x < 16)
        cmyk.insert(cmyk.end(), {255, 255, 255, 255});  // no ink: white
      else
        cmyk.insert(cmyk.end(), {255, 0, 0, 255});  // full magenta and yellow: red
    }
  // For JCS_CMYK libjpeg's defaults store the four channels unconverted and add an Adobe marker.
  const std::string file = PlainEncode(w, h, 4, JCS_CMYK, cmyk);
  const TXBitmap b = Decode(file);
  // Allows two levels in each channel for the lossy coding. The points checked, x = 4 and x = 24,
  // lie well inside the two halves.
  auto near = [](TColor a, TColor e) {
    return std::abs(RedOf(a) - RedOf(e)) <= 2 && std::abs(GreenOf(a) - GreenOf(e)) <= 2 &&
           std::abs(BlueOf(a) - BlueOf(e)) <= 2;
  };
  EXPECT_TRUE(near(b.Pixel(4, 4), clWhite)) << std::hex << b.Pixel(4, 4);
  EXPECT_TRUE(near(b.Pixel(24, 4), RGBColor(255, 0, 0))) << std::hex << b.Pixel(24, 4);
}

TEST(JpegCodec, TooManyScansIsRejected) {
  // One DC scan and a scan per AC coefficient and component: 190 scans.
  const int w = 8, h = 8;
  std::vector<std::uint8_t> rgb(w * h * 3, 128);
  std::vector<jpeg_scan_info> scans;
  // The fields are the component count, the component indexes, the first and last coefficient, and
  // two bit positions for successive approximation. The DC scan may interleave the three
  // components.
  scans.push_back({3, {0, 1, 2, 0}, 0, 0, 0, 0});
  // Progressive JPEG allows one component in an AC scan, hence the inner loop: 1 + 63 * 3 = 190
  // scans, well over the limit of 100.
  for (int k = 1; k < 64; ++k)
    for (int c = 0; c < 3; ++c)
      scans.push_back({1, {c, 0, 0, 0}, k, k, 0, 0});
  const std::string file = PlainEncode(w, h, 3, JCS_RGB, rgb, [&](jpeg_compress_struct& c) {
    // libjpeg keeps this pointer rather than a copy, so the vector must outlive the encoding.
    c.scan_info = scans.data();
    c.num_scans = static_cast<int>(scans.size());
  });
  try {
    Decode(file);
    FAIL() << "no error";
  } catch (const EJpegError& e) {
    EXPECT_STREQ(e.what(), "JPEG file has more than 100 scans");
  }
}

TEST(JpegCodec, ErrorsCarryLibjpegsMessageAndTruncationOnlyWarns) {
  try {
    // A start marker, a marker without contents and seven bytes holding no marker: the input ends
    // before any frame appears. The length is 4 + 7 = 11.
    Decode(std::string("\xFF\xD8\xFF\x01garbage", 11));
    FAIL() << "no error";
  } catch (const EJpegError& e) {
    EXPECT_STREQ(e.what(), "JPEG datastream contains no image");
  }
  const std::string file = OurJpeg(vltest::PhotoLike(64, 64));
  TJpegReadInfo info;
  // Half the scan data is gone, yet the decode returns a picture of full size and reports the loss
  // through the warning count instead of throwing.
  const TXBitmap b = Decode(file.substr(0, file.size() / 2), &info);
  EXPECT_EQ(b.Width(), 64);
  EXPECT_GT(info.Warnings, 0);
}

TEST(JpegCodec, FileIsReadABufferAtATimeAndAFailedReadIsItsOwnKind) {
  const std::string file = OurJpeg(vltest::PhotoLike(1000, 800));
  // Makes sure that the file needs more than two buffers of 65536 bytes; a smaller one would meet
  // the limit on read size trivially.
  ASSERT_GT(file.size(), 2u * 65536);
  vltest::TBytesFile reader(file);
  TXBitmap b;
  ReadJpeg(reader, b);
  EXPECT_LE(reader.LargestRead(), 65536u);
  EXPECT_TRUE(vltest::SamePixels(b, Decode(file)));
  // A comment segment longer than the rest of the first buffer is skipped past its end.
  const std::string comment = "\xFF\xFE\xFF\xFF" + std::string(65533, 'c');
  // The segment takes 2 bytes of marker, 2 of length and 65533 of contents. Behind the 2-byte
  // start marker it ends at 65539, three bytes into the second buffer, so the skip has to carry
  // over a refill.
  EXPECT_TRUE(vltest::SamePixels(Decode(file.substr(0, 2) + comment + file.substr(2)), b));

  TXBitmap kept = vltest::PictureOf(1, 1, {RGBColor(1, 2, 3)});
  // A failed read must surface as EReadError and not as a JPEG error, and the target bitmap must
  // keep its old size and pixel.
  EXPECT_THROW(ReadJpeg(vltest::TBytesFile(file, 0, 65536 + 100), kept), EReadError);
  EXPECT_EQ(kept.Width(), 1);
  EXPECT_EQ(kept.Pixel(0, 0), RGBColor(1, 2, 3));
}

TEST(JpegCodec, ScaledDecodeForThumbnails) {
  TXBitmap b;
  // The last argument divides both sides: 64 / 8 = 8 and 40 / 8 = 5.
  ReadJpeg(vltest::AsBytes(OurJpeg(vltest::PhotoLike(64, 40))), b, {}, nullptr, 8);
  EXPECT_EQ(b.Width(), 8);
  EXPECT_EQ(b.Height(), 5);
}

}  // namespace

// ---- Exif orientation -----------------------------------------------------------------------

namespace {

using vltest::ExifOrientationBlock;
using vltest::ShownUpright;
using vltest::WithApp1;

struct TOrientationCase {
  // The Exif value, 1 to 8; 1 is upright, and 5 to 8 exchange width and height.
  int Orientation;
  // The byte order of the TIFF data inside the Exif block: "MM" when set, "II" when not.
  bool BigEndian;
};

class JpegOrientation : public ::testing::TestWithParam<TOrientationCase> {};

// The same JPEG bytes with and without the tag: the tagged copy is exactly the untagged decode
// shown upright, from memory and from a file, at full and reduced scale.
TEST_P(JpegOrientation, OpensAsTheStoredPictureShownUpright) {
  const auto [orientation, bigEndian] = GetParam();
  const std::string plain = OurJpeg(vltest::PhotoLike(45, 29));
  const std::string tagged = WithApp1(plain, ExifOrientationBlock(orientation, bigEndian));
  TJpegReadInfo info;
  const TXBitmap got = Decode(tagged, &info);
  EXPECT_EQ(info.Orientation, orientation);
  EXPECT_EQ(info.Warnings, 0);
  EXPECT_TRUE(vltest::SamePixels(got, ShownUpright(Decode(plain), orientation)));

  int w = 0, h = 0;
  // The size read alone must already allow for the turn, so that it agrees with the decoded
  // picture: orientation 6 turns the stored 45 x 29 into 29 x 45.
  ReadJpegSize(vltest::AsBytes(tagged), w, h);
  EXPECT_EQ(w, got.Width());
  EXPECT_EQ(h, got.Height());
  EXPECT_EQ(w, orientation >= 5 ? 29 : 45);

  TXBitmap reduced, reducedPlain;
  // Neither 45 nor 29 divides by 4, so this also checks that the reduced size is rounded on the
  // stored sides before the turn.
  ReadJpeg(vltest::AsBytes(tagged), reduced, {}, nullptr, 4);
  ReadJpeg(vltest::AsBytes(plain), reducedPlain, {}, nullptr, 4);
  EXPECT_TRUE(vltest::SamePixels(reduced, ShownUpright(reducedPlain, orientation)));
}

// The lambda runs at once and yields 2 * 8 = 16 cases. Byte order and orientation together keep
// each test name unique.
INSTANTIATE_TEST_SUITE_P(Tags, JpegOrientation, ::testing::ValuesIn([] {
                           std::vector<TOrientationCase> cases;
                           for (const bool big : {false, true})
                             for (int o = 1; o <= 8; ++o)
                               cases.push_back({o, big});
                           return cases;
                         }()),
                         [](const auto& caseInfo) {
                           return vltest::CaseName(caseInfo.param.BigEndian ? "MM" : "II",
                                                   caseInfo.param.Orientation);
                         });

// One photo stored in each of the eight ways, each file tagged to match: all open alike. The
// stored pictures are encoded separately, so only JPEG's own rounding tells them apart.
TEST(JpegCodec, EightOrientationsOfOnePhotoOpenUprightAndAlike) {
  // Both sides are multiples of 16, so the picture fills whole blocks however it is stored, and
  // edge padding adds no difference.
  const TXBitmap photo = vltest::PhotoLike(64, 48);
  const auto encode = [](const TXBitmap& b) {
    return vltest::WriteToMemory([&](std::FILE* f) { WriteJpeg(b, f, 100); });
  };
  // The reference has been through JPEG as well, so the loss of one encoding is not counted as a
  // difference of orientation.
  const TXBitmap upright = Decode(encode(photo));
  constexpr int kAlikeTolerance = 6;  // 4 at most; a wrong turn differs by nearly 255
  for (int o = 1; o <= 8; ++o) {
    const TXBitmap got =
        Decode(WithApp1(encode(vltest::StoredFor(photo, o)), ExifOrientationBlock(o)));
    // The size must hold before the loop below, which indexes the scan lines by the upright
    // picture's bounds.
    ASSERT_EQ(got.Width(), 64) << o;
    ASSERT_EQ(got.Height(), 48) << o;
    int worst = 0;
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64 * 3; ++x)
        worst = std::max(worst, std::abs(got.ScanLine(y)[x] - upright.ScanLine(y)[x]));
    EXPECT_LE(worst, kAlikeTolerance) << o;
  }
}

TEST(JpegCodec, DamagedOrForeignApp1BlocksAreIgnored) {
  const std::string plain = OurJpeg(vltest::PhotoLike(45, 29));
  const TXBitmap expected = Decode(plain);
  std::string badOffset = ExifOrientationBlock(6);
  // Six bytes of Exif prefix and four of byte order and TIFF signature come first, so the
  // four-byte offset of the first IFD takes up indexes 10 to 13.
  badOffset[10] = '\xF0';  // the first IFD far beyond the block
  // Big-endian order puts the lowest byte of that offset last, at index 13.
  std::string loop = ExifOrientationBlock(6, true);
  loop[13] = 0;  // the first IFD at offset 0, on the TIFF header
  // The XMP text contains a NUL, so its length is given: 28 + 1 + 12 = 41. The empty string makes
  // an APP1 segment without contents.
  const std::string blocks[] = {
      ExifOrientationBlock(6).substr(0, 30),
      badOffset,
      loop,
      std::string("http://ns.adobe.com/xap/1.0/\0<x:xmpmeta/>", 41),
      "",
  };
  for (const std::string& block : blocks) {
    TJpegReadInfo info;
    const TXBitmap got = Decode(WithApp1(plain, block), &info);
    EXPECT_TRUE(vltest::SamePixels(got, expected)) << block.size();
    EXPECT_EQ(info.Orientation, 1) << block.size();
    // An unusable block falls back to orientation 1 without counting as a warning, unlike damaged
    // picture data.
    EXPECT_EQ(info.Warnings, 0) << block.size();
  }
}

TEST(JpegCodec, ExifBlockBehindAnotherApp1AndAtTheLargestSizeIsRead) {
  const std::string plain = OurJpeg(vltest::PhotoLike(45, 29));
  const TXBitmap expected = ShownUpright(Decode(plain), 8);
  const std::string xmp("http://ns.adobe.com/xap/1.0/\0<x:xmpmeta/>", 41);
  TJpegReadInfo info;
  // WithApp1 puts each block first, so the XMP block comes before the Exif block.
  EXPECT_TRUE(vltest::SamePixels(
      Decode(WithApp1(WithApp1(plain, ExifOrientationBlock(8)), xmp), &info), expected));
  EXPECT_EQ(info.Orientation, 8);

  // A marker holds 65533 bytes of contents at most; the IFD sits at the very end.
  constexpr std::size_t kLargest = 65533;
  // The entry count takes 2 bytes and the single entry 12; the offset to a next IFD is left out to
  // end the block right there.
  constexpr std::size_t kIfdSize = 2 + 12;
  vltest::TTiffWriter t{true, {}};
  // TIFF offsets count from the TIFF header, behind the six-byte Exif prefix: 65533 - 6 - 14 =
  // 65513.
  t.Header(static_cast<std::uint32_t>(kLargest - 6 - kIfdSize));
  // Pads up to index 65519, which is offset 65513 plus the prefix, so the IFD written next lands
  // exactly where the header points.
  t.Bytes.resize(kLargest - kIfdSize, 'x');
  t.U16(1).Entry(vltest::kOrientationTag, vltest::kTiffShort, 1, 8);
  ASSERT_EQ(t.Bytes.size(), kLargest);
  EXPECT_TRUE(vltest::SamePixels(Decode(WithApp1(plain, t.Bytes), &info), expected));
  EXPECT_EQ(info.Orientation, 8);
}

TEST(JpegCodec, SavedOrientedPictureIsUprightAndCarriesNoExif) {
  vltest::TempDir dir;
  const std::string plain = OurJpeg(vltest::PhotoLike(45, 29));
  vltest::WriteFileBytes(dir.File("tagged.jpg"), WithApp1(plain, ExifOrientationBlock(6)));
  TXBitmap opened;
  ASSERT_EQ(opened.LoadFromFile(dir.File("tagged.jpg")), TPictureFormat::Jpeg);
  EXPECT_TRUE(vltest::SamePixels(opened, ShownUpright(Decode(plain), 6)));

  opened.SaveToFile(dir.File("saved.jpg"));
  const std::string saved = vltest::ReadFileBytes(dir.File("saved.jpg"));
  // The pixels were turned on opening, so an orientation tag carried into the saved file would
  // turn them a second time.
  EXPECT_FALSE(vltest::HasApp1(saved));
  TJpegReadInfo info;
  const TXBitmap reopened = Decode(saved, &info);
  EXPECT_EQ(info.Orientation, 1);
  // The exchanged sides are asserted first, because the loop below walks the scan lines of both
  // pictures by them.
  ASSERT_EQ(reopened.Width(), 29);
  ASSERT_EQ(reopened.Height(), 45);
  // Saved as it was opened, upright: only the new encoding's rounding differs.
  long long sum = 0;
  for (int y = 0; y < 45; ++y)
    for (int x = 0; x < 29 * 3; ++x)
      sum += std::abs(reopened.ScanLine(y)[x] - opened.ScanLine(y)[x]);
  // Bounds the mean over 29 * 45 * 3 = 3915 samples, so the sum must stay below 11745. Single
  // samples may stray further, which a limit on the worst one would not allow.
  EXPECT_LT(static_cast<double>(sum) / (29 * 45 * 3), 3.0);
}

}  // namespace
