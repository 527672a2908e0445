// SPDX-License-Identifier: GPL-3.0-or-later
// The Exif, XMP and colour profile of HEIF, AVIF and JPEG XL photos: read through their own
// libraries, carried into the formats they are saved as, and shown by the properties.
#include <jxl/encode.h>
#include <libheif/heif.h>
#include <exiv2/exiv2.hpp>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/PhotoProperties.h"
#include "imaging/PictureMetadata.h"
#include "tests/imaging/ExternalDecoders.h"
#include "tests/support/IccProfiles.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestNames.h"
#include "tests/support/TestPictures.h"

namespace {

using vl::TPictureMetadata;
using vltest::Quoted;
using vltest::Shell;
using vltest::TempDir;

/// What exiftool writes into the photo: the date, the camera, the exposure, a position west
/// of Greenwich, the copyright, an XMP creator and an orientation the pixels do not follow.
const std::string kExiftoolTags =
    "-Make=Apple '-Model=iPhone 15' '-DateTimeOriginal=2024:05:06 07:08:09' "
    "-ExposureTime=1/125 -FNumber=1.8 -ISO=200 -GPSLatitude=48.8575 -GPSLatitudeRef=N "
    "-GPSLongitude=2.2945 -GPSLongitudeRef=W '-Copyright=(c) Ann Example' "
    "'-XMP-dc:Creator=Ann Example' -Orientation#=6";

// One row per tool that turns the source JPEG into a photo. SetUp runs Command once both
// placeholders are filled in, so each must be present: std::string::replace throws when find
// returns npos. Name becomes the test's suffix, and Extension completes "photo.".
struct TBoxedCase {
  const char* Name;
  const char* Tool;
  const char* Command;     ///< %s: the source JPEG, %o: the output
  bool TagBeforeEncoding;  ///< exiftool tags the JPEG the tool reads, else the tool's file
  const char* Extension;
};

// GoogleTest finds this by argument-dependent lookup when it prints the parameter; without it a
// failing test would show the struct as raw bytes.
void PrintTo(const TBoxedCase& c, std::ostream* out) {
  *out << c.Name;
}

class BoxedPhoto : public testing::TestWithParam<TBoxedCase> {
 protected:
  // Builds the photo in a fixed order: a JPEG with a colour profile, the tags on it if the row
  // asks for that, the encoding tool, then the tags on the tool's output otherwise. Exactly one of
  // the two Tag calls runs.
  void SetUp() override {
    VL_NEED_TOOL("exiftool");
    VL_NEED_TOOL(GetParam().Tool);
    const std::string source = dir_.File("source.jpg");
    TPictureMetadata profiled;
    profiled.Icc = vltest::DisplayP3Profile();
    vl::WritePictureFile(vltest::PhotoLike(64, 48), source, profiled);
    // The expected profile is read back from the JPEG, so later comparisons start from what the
    // encoder was really given.
    icc_ = vl::ReadPictureMetadata(source).Icc;
    // With an empty icc_, a photo that lost its profile would compare equal, so the fixture stops
    // here instead.
    ASSERT_FALSE(icc_.empty());
    if (GetParam().TagBeforeEncoding) Tag(source);
    photo_ = dir_.File(std::string("photo.") + GetParam().Extension);
    std::string command = GetParam().Command;
    // The 2 is the length of the placeholder. The AVIF row "avifenc -s 9 %s %o" becomes "avifenc
    // -s 9 <source> <photo>" with both paths quoted for the shell.
    command.replace(command.find("%s"), 2, Quoted(source));
    command.replace(command.find("%o"), 2, Quoted(photo_));
    ASSERT_TRUE(Shell(command)) << command;
    if (!GetParam().TagBeforeEncoding) Tag(photo_);
  }

  // Returns void because the ASSERT macros return from the function they stand in. A failure ends
  // Tag and not SetUp, but GoogleTest does not run the test body after a fatal failure in SetUp.
  // The -overwrite_original option keeps exiftool from leaving a backup copy beside the file.
  static void Tag(const std::string& file) {
    ASSERT_TRUE(Shell("exiftool -q -overwrite_original " + kExiftoolTags + " " + Quoted(file)));
  }

  TempDir dir_;
  std::string photo_;
  std::vector<std::uint8_t> icc_;  ///< the profile of the source, as it was embedded
};

TEST_P(BoxedPhoto, EveryBlockIsReadFromTheFileAndFromMemory) {
  const TPictureMetadata metadata = vl::ReadPictureMetadata(photo_);
  // Eight bytes are a TIFF header: byte order, the number 42 and the offset of IFD0. The check is
  // fatal because memcmp reads from the data next.
  ASSERT_GE(metadata.Exif.size(), 8u);
  // Either byte order will do, but the block has to begin at the TIFF header itself, with no
  // offset field or "Exif" prefix left in front.
  EXPECT_TRUE(std::memcmp(metadata.Exif.data(), "II*\0", 4) == 0 ||
              std::memcmp(metadata.Exif.data(), "MM\0*", 4) == 0);
  const std::string xmp(metadata.Xmp.begin(), metadata.Xmp.end());
  EXPECT_NE(xmp.find("Ann Example"), std::string::npos) << xmp;
  EXPECT_EQ(metadata.Icc, icc_);
  EXPECT_TRUE(metadata.Iptc.empty());

  // The same photo is now read without a path, so its format has to be recognised from the bytes,
  // and the three blocks must equal those read from disk.
  const std::string bytes = vltest::ReadFileBytes(photo_);
  const std::vector<std::uint8_t> file(bytes.begin(), bytes.end());
  const TPictureMetadata fromMemory = vl::ReadPictureMetadata(vl::TBytes(file));
  EXPECT_EQ(fromMemory.Exif, metadata.Exif);
  EXPECT_EQ(fromMemory.Xmp, metadata.Xmp);
  EXPECT_EQ(fromMemory.Icc, metadata.Icc);
}

// Reads a saved file back through exiv2 directly and not through vl::ReadPictureMetadata, so a
// mistake shared by the project's writer and reader would still show. The constructor opens the
// file and loads its metadata; the lookups rely on that having happened.
struct TSavedFile {
  Exiv2::Image::AutoPtr Image;
  explicit TSavedFile(const std::string& path) : Image(Exiv2::ImageFactory::open(path)) {
    Image->readMetadata();
  }
  // A missing key gives "(none)", which keeps the end iterator from being dereferenced and reads
  // clearly in a failed comparison.
  std::string Exif(const char* key) const {
    const auto found = Image->exifData().findKey(Exiv2::ExifKey(key));
    return found == Image->exifData().end() ? "(none)" : found->toString();
  }
  std::string Xmp(const char* key) const {
    const auto found = Image->xmpData().findKey(Exiv2::XmpKey(key));
    return found == Image->xmpData().end() ? "(none)" : found->toString();
  }
};

TEST_P(BoxedPhoto, SavedAsEachFormatTheTagsAndProfileAreKept) {
  vl::TXBitmap picture;
  // Pixels and metadata are read from the photo separately and come together again in
  // WritePictureFile, once per output format.
  picture.LoadFromFile(photo_);
  const TPictureMetadata metadata = vl::ReadPictureMetadata(photo_);
  for (const char* extension : {"jpg", "png", "webp", "tif"}) {
    SCOPED_TRACE(extension);
    const std::string saved = dir_.File(std::string("saved.") + extension);
    vl::WritePictureFile(picture, saved, metadata);
    const TSavedFile file(saved);
    EXPECT_EQ(file.Exif("Exif.Image.Make"), "Apple");
    EXPECT_EQ(file.Exif("Exif.Image.Model"), "iPhone 15");
    EXPECT_EQ(file.Exif("Exif.Photo.DateTimeOriginal"), "2024:05:06 07:08:09");
    EXPECT_EQ(file.Exif("Exif.Photo.ExposureTime"), "1/125");
    EXPECT_EQ(file.Exif("Exif.Photo.ISOSpeedRatings"), "200");
    // The longitude is stored as a positive number, so this letter alone says that the position is
    // west.
    EXPECT_EQ(file.Exif("Exif.GPSInfo.GPSLongitudeRef"), "W");
    EXPECT_NE(file.Exif("Exif.GPSInfo.GPSLatitude"), "(none)");
    EXPECT_EQ(file.Exif("Exif.Image.Copyright"), "(c) Ann Example");
    // The decoded pixels are upright already, as their own transformations put them.
    EXPECT_EQ(file.Exif("Exif.Image.Orientation"), "1");
    // The expected width is that of the picture as loaded, so the tag has to describe the pixels
    // that were saved.
    EXPECT_EQ(file.Exif("Exif.Photo.PixelXDimension"), std::to_string(picture.Width()));
    EXPECT_EQ(file.Xmp("Xmp.dc.creator"), "Ann Example");
    // exiv2's WebP writer cannot add a profile to a valid file (PictureMetadata's note).
    if (std::string(extension) != "webp") {
      // Fatal, since the profile's pointer and size are used right below.
      ASSERT_TRUE(file.Image->iccProfileDefined());
      const Exiv2::DataBuf* profile = file.Image->iccProfile();
      EXPECT_EQ(std::vector<std::uint8_t>(profile->pData_, profile->pData_ + profile->size_), icc_);
    }
  }
}

TEST_P(BoxedPhoto, PropertiesShowTheExposurePositionAndCopyright) {
  const vl::TPhotoProperties p = vl::ReadPhotoProperties(photo_);
  EXPECT_EQ(p.Capture.Make, "Apple");
  EXPECT_EQ(p.Capture.DateTaken, "2024:05:06 07:08:09");
  EXPECT_EQ(p.ExposureTime, "1/125");
  EXPECT_EQ(p.Aperture, "1.8");
  EXPECT_EQ(p.Iso, "200");
  // Fatal, because the next two lines dereference the position.
  ASSERT_TRUE(p.Gps);
  // Exif holds a position as degrees, minutes and seconds, here 48, 51 and 27, so the decimal
  // value comes back through divisions and is compared with a tolerance.
  EXPECT_NEAR(p.Gps->Latitude, 48.8575, 1e-6);
  // The tag holds 2.2945 with the reference W, and the sign comes from that reference.
  EXPECT_NEAR(p.Gps->Longitude, -2.2945, 1e-6);
  EXPECT_EQ(p.Copyright, "(c) Ann Example");
  // The tags name a creator in XMP and no Exif artist, so the author has to be taken from XMP.
  EXPECT_EQ(p.Author, "Ann Example");
  EXPECT_EQ(p.Orientation, "Rotate 90 CW");  // as the tag says, as exiftool prints it
  EXPECT_FALSE(p.ColourProfile.empty());
  // Looks for an exact key in exiv2's notation, one from Exif and one from XMP, to show that the
  // full list covers both kinds.
  const auto listed = [&](const std::string& key) {
    for (const vl::TPhotoTag& tag : p.Tags)
      if (tag.Name == key) return true;
    return false;
  };
  EXPECT_TRUE(listed("Exif.Photo.ExposureTime"));
  EXPECT_TRUE(listed("Xmp.dc.creator"));

  const std::string bytes = vltest::ReadFileBytes(photo_);
  const std::vector<std::uint8_t> file(bytes.begin(), bytes.end());
  // The same properties from bytes alone; an equal number of tags shows that none depends on
  // having a path.
  const vl::TPhotoProperties fromMemory = vl::PhotoMetadataOf(vl::TBytes(file));
  EXPECT_EQ(fromMemory.ExposureTime, p.ExposureTime);
  EXPECT_EQ(fromMemory.Copyright, p.Copyright);
  EXPECT_EQ(fromMemory.Tags.size(), p.Tags.size());
}

INSTANTIATE_TEST_SUITE_P(
    Formats, BoxedPhoto,
    testing::Values(TBoxedCase{"Heic", "heif-enc", "heif-enc -q 50 %s -o %o", false, "heic"},
                    TBoxedCase{"Avif", "avifenc", "avifenc -s 9 %s %o", false, "avif"},
                    // cjxl keeps a JPEG's Exif and XMP in compressed boxes.
                    TBoxedCase{"Jxl", "cjxl", "cjxl %s %o", true, "jxl"}),
    [](const testing::TestParamInfo<TBoxedCase>& caseInfo) { return caseInfo.param.Name; });

// ---- Exif payloads as writers lay them out, in files made through the libraries ------------

/// A TIFF structure with IFD0 holding Make = "Maker" (in the entry's value field is too short
/// for it, so it follows the directory).
std::vector<std::uint8_t> SmallTiff() {
  // Little-endian, 32 bytes in all. The header takes 8 bytes, the entry count 2, the entry 12 and
  // the next-IFD offset 4, so the text starts at 8 + 2 + 12 + 4 = 26, which is the offset the
  // entry gives. Adding an entry would move the text by 12 and change that number.
  const std::uint8_t tiff[] = {'I',  'I',  42,  0,   8,   0, 0, 0,  // header, IFD0 at 8
                               1,    0,                             // one entry
                               0x0F, 0x01, 2,   0,   6,   0, 0, 0, 26, 0, 0, 0,  // Make, ASCII, 6
                               0,    0,    0,   0,                               // no next IFD
                               'M',  'a',  'k', 'e', 'r', 0};
  return {std::begin(tiff), std::end(tiff)};
}

// Takes the first vector by value, so the caller's copy stays as it was. Nested calls list the
// parts in the order they have in the payload.
std::vector<std::uint8_t> Joined(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The six bytes that precede the TIFF structure in a JPEG's Exif segment; some payloads below
// carry them along.
const std::vector<std::uint8_t> kExifHeader = {'E', 'x', 'i', 'f', 0, 0};
// Compared byte for byte after reading, so a reader that reformats or trims the packet fails the
// tests.
const std::string kXmpPacket =
    "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
    "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description "
    "xmlns:dc='http://purl.org/dc/elements/1.1/'><dc:creator><rdf:Seq><rdf:li>Ann</rdf:li>"
    "</rdf:Seq></dc:creator></rdf:Description></rdf:RDF></x:xmpmeta>";

// Payload is the whole content of the Exif box or item, including the four-byte big-endian offset
// it should begin with. Name ends up in the test's name, so it may hold letters and digits but no
// spaces.
struct TPayloadCase {
  const char* Name;
  std::vector<std::uint8_t> Payload;
  bool Read;  ///< whether the TIFF structure comes out
};

// The offset counts from the byte after its own four bytes: 0 means the TIFF structure follows at
// once, and 6 steps over the "Exif" header. With the header present and an offset of 0, the reader
// has to recognise the header and skip it.
std::vector<TPayloadCase> PayloadCases() {
  const std::vector<std::uint8_t> tiff = SmallTiff();
  // {0, 0, 1, 0} is 256, past the 32 bytes that follow. 0xFFFFFFF0 plus 32 wraps to 16 in 32-bit
  // arithmetic, so a bounds check that adds in 32 bits would accept it. "not tiff" is eight bytes,
  // long enough for a header but without a byte order mark. The last payload ends inside the
  // offset field.
  return {
      {"OffsetZero", Joined({0, 0, 0, 0}, tiff), true},
      {"OffsetPastExifHeader", Joined(Joined({0, 0, 0, 6}, kExifHeader), tiff), true},
      {"ExifHeaderWithoutOffset", Joined(Joined({0, 0, 0, 0}, kExifHeader), tiff), true},
      {"OffsetBeyondTheEnd", Joined({0, 0, 1, 0}, tiff), false},
      {"HugeOffset", Joined({0xFF, 0xFF, 0xFF, 0xF0}, tiff), false},
      {"NoTiffBehind", {0, 0, 0, 0, 'n', 'o', 't', ' ', 't', 'i', 'f', 'f'}, false},
      {"ShorterThanItsOffset", {0, 0}, false},
  };
}

// Encodes a small grey picture with an Exif box followed by an XMP box. That order matters to the
// oversized-box test, which expects the box after the skipped one to be read.
std::vector<std::uint8_t> JxlWithBoxes(const std::vector<std::uint8_t>& exif, bool compressed) {
  JxlEncoder* encoder = JxlEncoderCreate(nullptr);
  // The encoder has to be told that metadata boxes will follow before any can be added.
  JxlEncoderUseBoxes(encoder);
  JxlBasicInfo info;
  JxlEncoderInitBasicInfo(&info);
  info.xsize = info.ysize = 8;
  info.bits_per_sample = 8;
  // libjxl takes the colour encoding only once the basic info is set.
  JxlEncoderSetBasicInfo(encoder, &info);
  JxlColorEncoding colour;
  JxlColorEncodingSetToSRGB(&colour, JXL_FALSE);
  JxlEncoderSetColorEncoding(encoder, &colour);
  const int compress = compressed ? JXL_TRUE : JXL_FALSE;
  // Box types are exactly four characters, hence the space in "xml ". With compress set, libjxl
  // stores the content with Brotli inside a "brob" box, so the reader has to unpack it and find
  // the real type within.
  JxlEncoderAddBox(encoder, "Exif", exif.data(), exif.size(), compress);
  JxlEncoderAddBox(encoder, "xml ", reinterpret_cast<const std::uint8_t*>(kXmpPacket.data()),
                   kXmpPacket.size(), compress);
  JxlEncoderCloseBoxes(encoder);
  // Three interleaved 8-bit channels. The alignment of 0 in the format means that rows are packed,
  // 8 * 3 = 24 bytes each.
  const std::vector<std::uint8_t> pixels(8 * 8 * 3, 128);
  const JxlPixelFormat format{3, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
  JxlEncoderAddImageFrame(JxlEncoderFrameSettingsCreate(encoder, nullptr), &format, pixels.data(),
                          pixels.size());
  // Marks the frame as the last one, which the encoder has to know before it can finish the
  // stream.
  JxlEncoderCloseInput(encoder);
  std::vector<std::uint8_t> out(1 << 16);
  std::uint8_t* next = out.data();
  std::size_t left = out.size();
  // Each time the encoder runs out of room the buffer doubles. The resize may move the data, so
  // the write position is kept as a count and the pointer rebuilt from it: with 65536 bytes used,
  // the buffer becomes 131072 and 65536 are left.
  while (JxlEncoderProcessOutput(encoder, &next, &left) == JXL_ENC_NEED_MORE_OUTPUT) {
    const std::size_t used = static_cast<std::size_t>(next - out.data());
    out.resize(out.size() * 2);
    next = out.data() + used;
    left = out.size() - used;
  }
  // Trims the unused tail, so the vector ends where the encoder stopped writing.
  out.resize(static_cast<std::size_t>(next - out.data()));
  JxlEncoderDestroy(encoder);
  return out;
}

// The write callback for libheif. The last parameter is the pointer given to heif_context_write,
// here the output vector; appending keeps the result right however many pieces the data arrives
// in.
heif_error AppendTo(heif_context*, const void* data, std::size_t size, void* out) {
  auto& bytes = *static_cast<std::vector<std::uint8_t>*>(out);
  bytes.insert(bytes.end(), static_cast<const std::uint8_t*>(data),
               static_cast<const std::uint8_t*>(data) + size);
  return {heif_error_Ok, heif_suberror_Unspecified, ""};
}

/// An ISO media file (AVIF: libheif's HEVC encoder, x265, leaks under the sanitizers; the items
/// are laid out as in HEIF) with the payload as its Exif item, as it is, and an XMP item; empty
/// when libheif has no AV1 encoder.
std::vector<std::uint8_t> IsoMediaWithItems(const std::vector<std::uint8_t>& exif) {
  heif_context* context = heif_context_alloc();
  heif_encoder* encoder = nullptr;
  std::vector<std::uint8_t> out;
  // Without an AV1 encoder the block is skipped and the result stays empty, which the test takes
  // as its sign to skip.
  if (heif_context_get_encoder_for_format(context, heif_compression_AV1, &encoder).code ==
      heif_error_Ok) {
    heif_image* image = nullptr;
    heif_image_create(64, 64, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image);
    heif_image_add_plane(image, heif_channel_interleaved, 64, 64, 8);
    int stride = 0;
    std::uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    // A row may be padded beyond its 64 * 3 = 192 bytes, so the fill goes by the stride that
    // libheif reports.
    std::memset(plane, 128, static_cast<std::size_t>(stride) * 64);
    heif_image_handle* handle = nullptr;
    heif_context_encode_image(context, image, encoder, nullptr, &handle);
    // Added as generic metadata because libheif's own Exif call puts an offset field in front,
    // whereas these payloads bring theirs, including wrong ones.
    heif_context_add_generic_metadata(context, handle, exif.data(), static_cast<int>(exif.size()),
                                      "Exif", nullptr);
    heif_context_add_XMP_metadata(context, handle, kXmpPacket.data(),
                                  static_cast<int>(kXmpPacket.size()));
    // The 1 is the version of the writer interface.
    heif_writer writer{1, AppendTo};
    heif_context_write(context, &writer, &out);
    heif_image_handle_release(handle);
    heif_image_release(image);
    heif_encoder_release(encoder);
  }
  // Runs on both paths and comes last, after the handle, image and encoder made through the
  // context are released.
  heif_context_free(context);
  return out;
}

void PrintTo(const TPayloadCase& c, std::ostream* out) {
  *out << c.Name;
}

// The values index kContainers in PayloadCaseName, so both have to keep the same order.
enum class TContainer { IsoMedia, JxlPlain, JxlCompressed };

class ExifPayload : public testing::TestWithParam<std::tuple<TContainer, TPayloadCase>> {};

TEST_P(ExifPayload, TiffStructureFoundOrTheItemLeftOut) {
  const auto& [container, c] = GetParam();
  const std::vector<std::uint8_t> file =
      container == TContainer::IsoMedia
          ? IsoMediaWithItems(c.Payload)
          : JxlWithBoxes(c.Payload, container == TContainer::JxlCompressed);
  // JxlWithBoxes needs no AV1 encoder, so the skip concerns the ISO media cases.
  if (file.empty()) GTEST_SKIP() << "libheif has no AV1 encoder";
  const TPictureMetadata metadata = vl::ReadPictureMetadata(vl::TBytes(file));
  // Exact equality: the TIFF structure without anything before it, or nothing at all. A payload
  // that cannot be used must not come out raw.
  EXPECT_EQ(metadata.Exif, c.Read ? SmallTiff() : std::vector<std::uint8_t>());
  // Expected in every case, as an Exif item that is left out must not take the XMP with it.
  EXPECT_EQ(std::string(metadata.Xmp.begin(), metadata.Xmp.end()), kXmpPacket);
  EXPECT_EQ(vl::ReadCaptureInfo(vl::TBytes(file)).Make, c.Read ? "Maker" : "");
}

// Gives names such as "JxlCompressed_HugeOffset"; GoogleTest wants them unique and made of
// letters, digits and underscores.
std::string PayloadCaseName(
    const testing::TestParamInfo<std::tuple<TContainer, TPayloadCase>>& caseInfo) {
  static const char* const kContainers[] = {"IsoMedia", "Jxl", "JxlCompressed"};
  return std::string(kContainers[static_cast<int>(std::get<0>(caseInfo.param))]) + "_" +
         std::get<1>(caseInfo.param).Name;
}

INSTANTIATE_TEST_SUITE_P(Layouts, ExifPayload,
                         testing::Combine(testing::Values(TContainer::IsoMedia,
                                                          TContainer::JxlPlain,
                                                          TContainer::JxlCompressed),
                                          testing::ValuesIn(PayloadCases())),
                         PayloadCaseName);

// An Exif box beyond the size any block is read at is left out; the boxes after it are read.
TEST(BoxedMetadata, OversizedJxlBoxIsSkipped) {
  std::vector<std::uint8_t> huge = Joined({0, 0, 0, 0}, SmallTiff());
  // 3 << 20 is 3 MiB. The padding is zeros, which Brotli shrinks to very little, so in the
  // compressed round the box is small in the file and the limit has to hold for the unpacked size.
  huge.resize(3 << 20, 0);
  for (const bool compressed : {false, true}) {
    const std::vector<std::uint8_t> file = JxlWithBoxes(huge, compressed);
    const TPictureMetadata metadata = vl::ReadPictureMetadata(vl::TBytes(file));
    EXPECT_TRUE(metadata.Exif.empty()) << compressed;
    EXPECT_EQ(std::string(metadata.Xmp.begin(), metadata.Xmp.end()), kXmpPacket) << compressed;
  }
}

// A cut file gives what lies before the cut, never a partial box.
TEST(BoxedMetadata, CutFilesGiveNoPartialBlock) {
  const std::vector<std::uint8_t> tiff = SmallTiff();
  for (const bool compressed : {false, true}) {
    const std::vector<std::uint8_t> file = JxlWithBoxes(Joined({0, 0, 0, 0}, tiff), compressed);
    // Starts with an empty file and stops short of the whole one. Steps of 7 share no factor with
    // 4 or 8, so the cuts fall at varying places within box headers and contents.
    for (std::size_t size = 0; size < file.size(); size += 7) {
      const std::vector<std::uint8_t> cut(file.begin(),
                                          file.begin() + static_cast<std::ptrdiff_t>(size));
      const TPictureMetadata metadata = vl::ReadPictureMetadata(vl::TBytes(cut));
      // Either block may be missing or complete, depending on the cut; a shortened one matches
      // neither side.
      EXPECT_TRUE(metadata.Exif.empty() || metadata.Exif == tiff) << size;
      EXPECT_TRUE(metadata.Xmp.empty() ||
                  std::string(metadata.Xmp.begin(), metadata.Xmp.end()) == kXmpPacket)
          << size;
    }
  }
}

}  // namespace
