// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/PictureMetadata.h"

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <png.h>

#include "tests/imaging/ExternalDecoders.h"
#include "tests/support/IccProfiles.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestNames.h"
#include "tests/support/TestPictures.h"

namespace {

using vl::TPictureMetadata;
using vl::TXBitmap;
using vltest::TempDir;

constexpr int kStoredWidth = 320;  // stored sideways: upright the photo is 240 x 320
constexpr int kStoredHeight = 240;
// The three bytes differ, so a picture with exchanged channels would not pass the colour checks.
// One flat colour also comes through JPEG almost unchanged.
constexpr vl::TColor kDrawnColour = 0x2080C0;

/// A profile header exiv2 accepts: the size, the "acsp" signature, no tags.
std::vector<std::uint8_t> SmallIccProfile() {
  // The length is the 128-byte header plus a four-byte tag count, which stays zero. The size field
  // is big-endian, so 132 fits in its last byte, index 3.
  std::vector<std::uint8_t> icc(132, 0);
  icc[3] = 132;
  icc[36] = 'a';
  icc[37] = 'c';
  icc[38] = 's';
  icc[39] = 'p';
  return icc;
}

/// A camera-like JPEG: Exif with date, camera, GPS position, copyright, orientation 6 and a
/// thumbnail, an XMP creator, an IPTC keyword and a colour profile.
std::string MakeCameraJpeg(const TempDir& dir) {
  // The picture is first saved as a plain JPEG, then exiv2 adds the blocks to that file. The tests
  // therefore start from metadata that the code under test did not write.
  const std::string path = dir.File("camera.jpg");
  TXBitmap(kStoredWidth, kStoredHeight).SaveToFile(path);
  TXBitmap thumbnailPicture(160, 120);
  const std::vector<std::uint8_t> thumbnail =
      vl::EncodePicture(thumbnailPicture, vl::TPictureFormat::Jpeg);
  auto image = Exiv2::ImageFactory::open(path);
  // The blocks already in the file are loaded before they are edited, since writeMetadata puts
  // back what the image object holds.
  image->readMetadata();
  Exiv2::ExifData& exif = image->exifData();
  exif["Exif.Image.Make"] = std::string("Canon");
  exif["Exif.Image.Model"] = std::string("EOS 5D");
  // Orientation 6 asks a reader to turn the stored picture a quarter clockwise, which is why 320 x
  // 240 opens as 240 x 320. The 16-bit type matters: exiv2 picks the stored Exif type from the
  // type assigned.
  exif["Exif.Image.Orientation"] = static_cast<std::uint16_t>(6);
  exif["Exif.Image.Copyright"] = std::string("(c) Ann Example");
  exif["Exif.Photo.DateTimeOriginal"] = std::string("2024:05:06 07:08:09");
  // These are the stored sizes, before turning. A save of the upright picture has to exchange
  // them, which the tests check.
  exif["Exif.Photo.PixelXDimension"] = static_cast<std::uint32_t>(kStoredWidth);
  exif["Exif.Photo.PixelYDimension"] = static_cast<std::uint32_t>(kStoredHeight);
  exif["Exif.GPSInfo.GPSLatitudeRef"] = std::string("N");
  // The empty rational value fixes the type, so the text set next is parsed as three fractions: 48
  // degrees, 51 minutes and 3024/100 = 30.24 seconds.
  exif["Exif.GPSInfo.GPSLatitude"] = Exiv2::URationalValue();
  exif["Exif.GPSInfo.GPSLatitude"].setValue("48/1 51/1 3024/100");
  Exiv2::ExifThumb(exif).setJpegThumbnail(thumbnail.data(), static_cast<long>(thumbnail.size()));
  image->xmpData()["Xmp.dc.creator"] = std::string("Ann Example");
  image->iptcData()["Iptc.Application2.Keywords"] = std::string("tower");
  std::vector<std::uint8_t> icc = SmallIccProfile();
  Exiv2::DataBuf profile(icc.data(), static_cast<long>(icc.size()));
  image->setIccProfile(profile);
  // Until this call the edits exist only in the image object; the file on disk is still the plain
  // JPEG.
  image->writeMetadata();
  return path;
}

/// The photo as the editor has it after drawing on it: read upright, then painted over.
TXBitmap DrawnOn(const std::string& path) {
  // Every pixel is overwritten, so nothing of the camera's picture remains. A thumbnail with the
  // old content can then be told from one made from the saved picture.
  TXBitmap picture;
  picture.LoadFromFile(path);
  for (int y = 0; y < picture.Height(); ++y)
    for (int x = 0; x < picture.Width(); ++x)
      picture.SetPixel(x, y, kDrawnColour);
  return picture;
}

// Reads a saved file back with exiv2 itself and not with vl::ReadPictureMetadata, so that an error
// shared by the reader and the writer cannot hide. A const object still allows changes to the
// image behind the pointer, which the tests need for looking up XMP and IPTC entries with square
// brackets.
struct TOpenedFile {
  Exiv2::Image::AutoPtr Image;
  explicit TOpenedFile(const std::string& path) : Image(Exiv2::ImageFactory::open(path)) {
    Image->readMetadata();
  }
  // The lookup uses findKey because square brackets would add a missing key. A missing key gives
  // "(none)", which equals none of the expected values, so a failed check shows it plainly.
  std::string Exif(const char* key) const {
    const Exiv2::ExifData& exif = Image->exifData();
    const auto found = exif.findKey(Exiv2::ExifKey(key));
    return found == exif.end() ? std::string("(none)") : found->toString();
  }
};

// The parameter is the extension of the saved file, and through it the format written.
class MetadataKeptIn : public testing::TestWithParam<const char*> {};

// The picture carries the new pixels and the metadata comes separately from the source file. The
// checks fall into two groups: values that must pass through unchanged, and values that describe
// the pixels and must follow the new picture.
TEST_P(MetadataKeptIn, EveryBlockWithTheSaveBroughtUpToDate) {
  const TempDir dir;
  const std::string source = MakeCameraJpeg(dir);
  const TXBitmap picture = DrawnOn(source);
  // Makes sure that loading turned the photo: its width is now the stored height, 240. Without
  // that the orientation and size checks below would prove nothing.
  ASSERT_EQ(picture.Width(), kStoredHeight);
  const std::string saved = dir.File(std::string("saved.") + GetParam());
  vl::WritePictureFile(picture, saved, vl::ReadPictureMetadata(source));

  const TOpenedFile file(saved);
  EXPECT_EQ(file.Exif("Exif.Image.Make"), "Canon");
  EXPECT_EQ(file.Exif("Exif.Image.Model"), "EOS 5D");
  EXPECT_EQ(file.Exif("Exif.Image.Copyright"), "(c) Ann Example");
  EXPECT_EQ(file.Exif("Exif.Photo.DateTimeOriginal"), "2024:05:06 07:08:09");
  EXPECT_EQ(file.Exif("Exif.GPSInfo.GPSLatitudeRef"), "N");
  EXPECT_EQ(file.Exif("Exif.GPSInfo.GPSLatitude"), "48/1 51/1 3024/100");
  // The pixels are already upright, so the tag must say 1. With the old 6 a viewer would turn the
  // picture a second time.
  EXPECT_EQ(file.Exif("Exif.Image.Orientation"), "1");
  // The sizes are exchanged against the source: 240 across and 320 down.
  EXPECT_EQ(file.Exif("Exif.Photo.PixelXDimension"), std::to_string(kStoredHeight));
  EXPECT_EQ(file.Exif("Exif.Photo.PixelYDimension"), std::to_string(kStoredWidth));
  EXPECT_EQ(file.Exif("Exif.Image.Software"), vl::kSavingSoftware);
  // Square brackets add an empty entry when the key is missing, so a lost block shows up as an
  // empty string that differs from the expected text.
  EXPECT_EQ(file.Image->xmpData()["Xmp.dc.creator"].toString(), "Ann Example");
  EXPECT_EQ(file.Image->iptcData()["Iptc.Application2.Keywords"].toString(), "tower");
  ASSERT_TRUE(file.Image->iccProfileDefined());
  const Exiv2::DataBuf* icc = file.Image->iccProfile();
  EXPECT_EQ(std::vector<std::uint8_t>(icc->pData_, icc->pData_ + icc->size_), SmallIccProfile());

  // The thumbnail is the saved picture's, upright and reduced, not the camera's black one.
  const Exiv2::DataBuf thumbnail = Exiv2::ExifThumbC(file.Image->exifData()).copy();
  TXBitmap thumb;
  std::unique_ptr<vl::TGraphicLoadOptions> options;
  // The thumbnail is only a run of bytes without a file name, so the format has to be found from
  // the content.
  vl::ReadPicture(vl::TBytes(thumbnail.pData_, static_cast<std::size_t>(thumbnail.size_)),
                  vl::TLoadFormat::ByContent, thumb, options);
  // The saved picture is 240 x 320, and half of that is 120 x 160. The camera's own thumbnail was
  // 160 x 120, so the sides alone tell the two apart.
  EXPECT_EQ(thumb.Width(), 120);
  EXPECT_EQ(thumb.Height(), 160);
  // This is the centre of the 120 x 160 thumbnail. The tolerance of 4 per channel leaves room for
  // the rounding of JPEG coding.
  const vl::TColor middle = thumb.Pixel(60, 80);
  EXPECT_NEAR(vl::RedOf(middle), vl::RedOf(kDrawnColour), 4);
  EXPECT_NEAR(vl::GreenOf(middle), vl::GreenOf(kDrawnColour), 4);
  EXPECT_NEAR(vl::BlueOf(middle), vl::BlueOf(kDrawnColour), 4);

  TXBitmap back;
  back.LoadFromFile(saved);
  EXPECT_EQ(back.Width(), picture.Width()) << "read back upright, not turned again";
}

INSTANTIATE_TEST_SUITE_P(Formats, MetadataKeptIn, testing::Values("jpg", "png", "tif"),
                         [](const testing::TestParamInfo<const char*>& caseInfo) {
                           return vltest::SpelledAsName(caseInfo.param);
                         });

/// The profile libpng finds in a PNG file: empty when it refuses the chunk or there is none.
std::vector<std::uint8_t> ProfileLibpngReads(const std::string& file) {
  // The read position that libpng hands back to the callback through its I/O pointer. It refers to
  // the caller's string and does not copy it.
  struct TInput {
    const std::string* Bytes;
    std::size_t At = 0;
  } input{&file};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::vector<std::uint8_t> profile;
  // setjmp gives 0 on the first pass. When libpng reports an error it jumps back here with another
  // value, the block is skipped and the profile stays empty. The vector is declared before this
  // point and filled only after the last libpng call in the block, so no jump can pass over a
  // half-finished change to it.
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_set_read_fn(png, &input, [](png_structp p, png_bytep into, png_size_t size) {
      auto* in = static_cast<TInput*>(png_get_io_ptr(p));
      // The check comes before the copy, so a cut-off file ends in the jump above and never in a
      // read past the string.
      if (in->At + size > in->Bytes->size()) png_error(p, "short");
      std::copy_n(in->Bytes->data() + in->At, size, into);
      in->At += size;
    });
    png_read_info(png, info);
    png_charp name = nullptr;
    int compression = 0;
    png_bytep data = nullptr;
    png_uint_32 size = 0;
    // The data pointer belongs to the info structure, so the bytes are copied out before that
    // structure is destroyed.
    if (png_get_iCCP(png, info, &name, &compression, &data, &size) != 0)
      profile.assign(data, data + size);
  }
  // Both the normal path and the error path arrive here, so the structures are freed in either
  // case.
  png_destroy_read_struct(&png, &info, nullptr);
  return profile;
}

// The profile chunk of a saved PNG has a name: libpng (and every program reading through it)
// refuses one without, and the profile would be lost to them.
TEST(PictureMetadata, PngProfileIsOneLibpngReads) {
  TempDir dir;
  TPictureMetadata metadata;
  metadata.Icc = vltest::WideGamutProfile();  // libpng checks that the profile is a real one
  vl::WritePictureFile(TXBitmap(8, 8), dir.File("profiled.png"), metadata);
  // The file is read in two ways: by libpng, which stands for other programs, and by the project's
  // own reader. Both must give back exactly the bytes that were put in.
  EXPECT_EQ(ProfileLibpngReads(vltest::ReadFileBytes(dir.File("profiled.png"))), metadata.Icc);
  EXPECT_EQ(vl::ReadPictureMetadata(dir.File("profiled.png")).Icc, metadata.Icc);
}

/// The four-letter names of a RIFF file's chunks, in order.
std::vector<std::string> RiffChunks(const std::string& file) {
  std::vector<std::string> chunks;
  // The walk starts behind the 12 bytes of "RIFF", the file size and the form type. It goes on
  // only while a whole eight-byte chunk header is left, so an empty or very short file gives an
  // empty list.
  for (std::size_t at = 12; at + 8 <= file.size();) {
    chunks.push_back(file.substr(at, 4));
    // The length is little-endian. Going through an unsigned byte first keeps values of 128 and
    // above from being extended as negative numbers.
    const auto byte = [&](std::size_t i) { return std::size_t(std::uint8_t(file[at + 4 + i])); };
    const std::size_t size = byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
    // Chunks are padded to an even length, and the padding is not counted in the size: a chunk of
    // 5 bytes moves the position on by 8 + 5 + 1 = 14.
    at += 8 + size + (size & 1);
  }
  return chunks;
}

TEST(PictureMetadata, WebpKeepsTheBlocksItsWriterCanPutInAValidFile) {
  const TempDir dir;
  const std::string source = MakeCameraJpeg(dir);
  const TXBitmap picture = DrawnOn(source);
  const std::string saved = dir.File("saved.webp");
  vl::WritePictureFile(picture, saved, vl::ReadPictureMetadata(source));
  const std::vector<std::string> chunks = RiffChunks(vltest::ReadFileBytes(saved));
  // Calling front() on an empty vector is undefined, so the test has to stop here if no chunk was
  // found.
  ASSERT_FALSE(chunks.empty());
  // In a WebP file with metadata the extended header must come first. The count after it guards
  // against a second one, such as an encoder and a metadata step might each add.
  EXPECT_EQ(chunks.front(), "VP8X");
  EXPECT_EQ(std::count(chunks.begin(), chunks.end(), "VP8X"), 1);
  const TOpenedFile file(saved);
  EXPECT_EQ(file.Exif("Exif.Image.Make"), "Canon");
  EXPECT_EQ(file.Exif("Exif.Image.Orientation"), "1");
  EXPECT_EQ(file.Image->xmpData()["Xmp.dc.creator"].toString(), "Ann Example");
  TXBitmap back;
  back.LoadFromFile(saved);
  EXPECT_EQ(back.Width(), picture.Width());
}

TEST(PictureMetadata, SavedWithoutMetadataTheFileHoldsNone) {
  const TempDir dir;
  // The picture was loaded from a file full of metadata. Saving it with an empty TPictureMetadata
  // shows that the bitmap brings none of it along by itself.
  const TXBitmap picture = DrawnOn(MakeCameraJpeg(dir));
  for (const char* name : {"stripped.jpg", "stripped.png"}) {
    vl::WritePictureFile(picture, dir.File(name), TPictureMetadata{});
    const TOpenedFile file(dir.File(name));
    EXPECT_TRUE(file.Image->exifData().empty()) << name;
    EXPECT_TRUE(file.Image->xmpData().empty()) << name;
    EXPECT_TRUE(file.Image->iptcData().empty()) << name;
    EXPECT_FALSE(file.Image->iccProfileDefined()) << name;
  }
}

// Each picture is written twice, once by SaveToFile and once with metadata handed in. Equal bytes
// prove that the metadata neither changed the file nor made the save fail.
TEST(PictureMetadata, FormatsWithoutRoomForItAreWrittenAsBefore) {
  const TempDir dir;
  const std::string source = MakeCameraJpeg(dir);
  const TXBitmap picture = DrawnOn(source);
  for (const char* extension : {"bmp", "gif"}) {
    const std::string plain = dir.File(std::string("plain.") + extension);
    const std::string carried = dir.File(std::string("carried.") + extension);
    picture.SaveToFile(plain);
    vl::WritePictureFile(picture, carried, vl::ReadPictureMetadata(source));
    EXPECT_EQ(vltest::ReadFileBytes(carried), vltest::ReadFileBytes(plain)) << extension;
  }
}

TEST(PictureMetadata, AFileInMemoryGivesTheBlocksOfTheFileOnDisk) {
  const TempDir dir;
  const std::string source = MakeCameraJpeg(dir);
  const std::string bytes = vltest::ReadFileBytes(source);
  const TPictureMetadata fromMemory = vl::ReadPictureMetadata(
      vl::TBytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  const TPictureMetadata fromFile = vl::ReadPictureMetadata(source);
  // Without this check two empty results would also compare as equal, and the comparisons below
  // would prove nothing.
  EXPECT_FALSE(fromMemory.Exif.empty());
  EXPECT_EQ(fromMemory.Exif, fromFile.Exif);
  EXPECT_EQ(fromMemory.Xmp, fromFile.Xmp);
  EXPECT_EQ(fromMemory.Iptc, fromFile.Iptc);
  EXPECT_EQ(fromMemory.Icc, fromFile.Icc);
  // Empty input is a valid call and gives an empty result, not an exception.
  EXPECT_TRUE(vl::ReadPictureMetadata(vl::TBytes()).Empty());
}

TEST(PictureMetadata, AFileWithoutMetadataOrNoPictureGivesNone) {
  const TempDir dir;
  TXBitmap(8, 8).SaveToFile(dir.File("plain.jpg"));
  // The length is given because the text contains a zero byte, at which a plain literal would end
  // after four characters. The 14 bytes are six escapes, seven letters and the literal's closing
  // zero. The data begins like a JPEG, but its segment claims 16 bytes, more than follow.
  vltest::WriteFileBytes(dir.File("noise.jpg"), std::string("\xFF\xD8\xFF\xE1\x00\x10garbage", 14));
  EXPECT_TRUE(vl::ReadPictureMetadata(dir.File("plain.jpg")).Empty());
  EXPECT_TRUE(vl::ReadPictureMetadata(dir.File("noise.jpg")).Empty());
  // A file that does not exist is treated like one without metadata: the call returns an empty
  // result and does not throw.
  EXPECT_TRUE(vl::ReadPictureMetadata(dir.File("missing.jpg")).Empty());
}

/// A file exiv2 reads as a QuickTime video, made by the format's own encoder.
struct TContainerCase {
  const char* Name;
  const char* Tool;
  const char* Options;     // before the source
  const char* OutputFlag;  // before the output
  const char* Extension;
};

class ContainerFile : public testing::TestWithParam<TContainerCase> {};

// What exiv2 says about such a container (the source's file name and size) is no metadata of
// the picture, and a save must not carry it into the new file.
TEST_P(ContainerFile, GivesNoMadeUpXmp) {
  const TContainerCase& c = GetParam();
  VL_NEED_TOOL(c.Tool);
  const TempDir dir;
  vltest::PhotoLike(64, 48).SaveToFile(dir.File("src.png"));
  const std::string file = dir.File(std::string("x.") + c.Extension);
  // The output flag is joined to the file name without a space, so a flag that needs one brings
  // its own. The two commands take the form "heif-enc -q 60 src.png -o x.heic" and "avifenc -s 8
  // src.png x.avif".
  ASSERT_TRUE(vltest::Shell(std::string(c.Tool) + " " + c.Options + " " +
                            vltest::Quoted(dir.File("src.png")) + " " + c.OutputFlag +
                            vltest::Quoted(file)));
  const TPictureMetadata metadata = vl::ReadPictureMetadata(file);
  // On failure the unwanted packet is printed as text, which shows at once where its values came
  // from.
  EXPECT_TRUE(metadata.Xmp.empty()) << std::string(metadata.Xmp.begin(), metadata.Xmp.end());
  EXPECT_TRUE(metadata.Empty());
}

// The case name becomes part of the test's name, where GoogleTest accepts no spaces or
// punctuation; that is why the table has plain words for it.
INSTANTIATE_TEST_SUITE_P(Table, ContainerFile,
                         testing::Values(TContainerCase{"Heic", "heif-enc", "-q 60", "-o ", "heic"},
                                         TContainerCase{"Avif", "avifenc", "-s 8", "", "avif"}),
                         [](const testing::TestParamInfo<TContainerCase>& caseInfo) {
                           return std::string(caseInfo.param.Name);
                         });

/// One block replaced by bytes that are not that block.
struct TDamagedBlock {
  // A pointer to member picks one of the four byte vectors, so a single test body can damage each
  // block in turn and also know which one to expect missing.
  const char* Name;
  std::vector<std::uint8_t> TPictureMetadata::*Block;
};

class DamagedBlock : public testing::TestWithParam<TDamagedBlock> {};

// One bad block must cost neither the picture nor the other three blocks. The save has to succeed,
// the file has to load, and exactly the damaged block has to be absent.
TEST_P(DamagedBlock, IsLeftOutAndTheRestSaved) {
  const TempDir dir;
  const std::string source = MakeCameraJpeg(dir);
  const TXBitmap picture = DrawnOn(source);
  TPictureMetadata metadata = vl::ReadPictureMetadata(source);
  // All four blocks must be there at the start. Otherwise one that was missing from the beginning
  // would look as if the save had dropped it.
  ASSERT_FALSE(metadata.Exif.empty());
  ASSERT_FALSE(metadata.Xmp.empty());
  ASSERT_FALSE(metadata.Iptc.empty());
  ASSERT_FALSE(metadata.Icc.empty());
  // Replaces the whole content of the chosen vector; the other three keep what was read from the
  // source.
  metadata.*GetParam().Block = {'M', 'M', 0, 42, 0xFF, 0xFF, 0xFF, 0xFF, '<', 'x', 0x1C, 0x99};

  for (const char* name : {"saved.jpg", "saved.png"}) {
    vl::WritePictureFile(picture, dir.File(name), metadata);
    TXBitmap back;
    ASSERT_NO_THROW(back.LoadFromFile(dir.File(name))) << name;
    EXPECT_EQ(back.Width(), picture.Width());
    const TOpenedFile file(dir.File(name));
    // Both sides are truth values: the entry is present exactly when Exif is not the damaged
    // block. In the Exif case the right side is false, so the camera's name must be gone; in the
    // other three cases it is true. The checks below work the same way for their own blocks.
    EXPECT_EQ(file.Exif("Exif.Image.Make") == "Canon", &TPictureMetadata::Exif != GetParam().Block)
        << name;
    EXPECT_EQ(file.Image->xmpData().empty(), &TPictureMetadata::Xmp == GetParam().Block) << name;
    EXPECT_EQ(file.Image->iptcData().empty(), &TPictureMetadata::Iptc == GetParam().Block) << name;
    EXPECT_EQ(!file.Image->iccProfileDefined(), &TPictureMetadata::Icc == GetParam().Block) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(Blocks, DamagedBlock,
                         testing::Values(TDamagedBlock{"Exif", &TPictureMetadata::Exif},
                                         TDamagedBlock{"Xmp", &TPictureMetadata::Xmp},
                                         TDamagedBlock{"Iptc", &TPictureMetadata::Iptc},
                                         TDamagedBlock{"Icc", &TPictureMetadata::Icc}),
                         [](const testing::TestParamInfo<TDamagedBlock>& caseInfo) {
                           return std::string(caseInfo.param.Name);
                         });

}  // namespace
