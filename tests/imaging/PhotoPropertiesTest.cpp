// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/PhotoProperties.h"

#include <exiv2/exiv2.hpp>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/PictureMetadata.h"
#include "tests/imaging/CodecTestUtil.h"
#include "tests/imaging/ExternalDecoders.h"
#include "tests/support/IccProfiles.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestPictures.h"

namespace {

using vl::ReadPhotoProperties;
using vl::TPhotoProperties;
using vl::TSampleDepth;
using vltest::Exiftool;
using vltest::Quoted;
using vltest::Shell;
using vltest::TempDir;

// Checks the reader of photo properties against what exiftool prints for the same file, so many
// expected texts come from a second program and not from constants. Small pictures are made in a
// temporary directory, tagged through a command line or through Exiv2, and read back with
// ReadPhotoProperties; the summary fields and the tag list are then compared. Tests that run a
// tool name it first with VL_NEED_TOOL. The size, position and depth texts are checked directly
// with fixed values, and damaged input has to come back without an exception. A tag that is not
// listed reads as "(none)" in the lookup, which keeps it apart from an empty value.
std::string TagValue(const TPhotoProperties& properties, const std::string& name) {
  for (const vl::TPhotoTag& tag : properties.Tags)
    if (tag.Name == name) return tag.Value;
  return "(none)";
}

/// A camera photo as exiftool tags it: date, camera, exposure, GPS (west of Greenwich), author,
/// copyright, orientation 6, a thumbnail and a colour profile.
class ExiftoolPhoto : public testing::Test {
 protected:
  // The picture, the thumbnail and the profile must exist before the one exiftool call that joins
  // them. A failed assertion here ends the setup, and the test body is then not run.
  void SetUp() override {
    VL_NEED_TOOL("exiftool");
    vltest::PhotoLike(320, 240).SaveToFile(photo_);
    vltest::PhotoLike(160, 120).SaveToFile(dir_.File("thumb.jpg"));
    const std::vector<std::uint8_t> icc = vltest::WideGamutProfile();
    vltest::WriteFileBytes(dir_.File("wide.icc"), std::string(icc.begin(), icc.end()));
    // "#=" writes the raw number, where a plain "=" expects the printed text, and "<=" takes the
    // value from a file. The single quotes keep the shell from reading "<" as a redirection.
    // Longitude 2.2945 with the reference W has to be read back as -2.2945.
    ASSERT_TRUE(Shell(
        "exiftool -q -overwrite_original -Make=Canon '-Model=Canon EOS 5D' "
        "'-DateTimeOriginal=2024:05:06 07:08:09' -Orientation#=6 '-Copyright=(c) Ann Example' "
        "'-Artist=Ann Example' -ExposureTime=0.008 -FNumber=2.8 -ISO=200 -FocalLength=50 "
        "-EXIF:Flash#=9 '-LensModel=EF50mm f/1.8 II' -GPSLatitude=48.8575 -GPSLatitudeRef=N "
        "-GPSLongitude=2.2945 -GPSLongitudeRef=W '-ThumbnailImage<=" +
        dir_.File("thumb.jpg") + "' '-ICC_Profile<=" + dir_.File("wide.icc") + "' " +
        Quoted(photo_)));
  }

  TempDir dir_;
  // Built from dir_, so dir_ has to be declared first: members are initialised in the order of
  // their declaration.
  std::string photo_ = dir_.File("photo.jpg");
};

TEST_F(ExiftoolPhoto, SummaryReadsAsExiftoolPrintsIt) {
  const TPhotoProperties p = ReadPhotoProperties(photo_);
  // A fatal check, because the position is dereferenced in the table below.
  ASSERT_TRUE(p.Gps);
  // Each row pairs our text with the exiftool option for the same tag. The row order is also the
  // order of the options and so of the printed lines.
  const std::pair<std::string, const char*> fields[] = {
      {p.FileName, "-FileName"},
      {vl::FileSizeText(p.FileBytes.value_or(0)), "-FileSize"},
      {p.Format, "-FileType"},
      // exiftool gives the stored size; the picture is shown turned upright.
      {std::to_string(p.Height) + "x" + std::to_string(p.Width), "-ImageSize"},
      {std::to_string(p.Depth.Bits), "-BitsPerSample"},
      {std::to_string(p.Depth.Samples), "-ColorComponents"},
      {p.ColourProfile, "-ProfileDescription"},
      {p.Capture.DateTaken, "-DateTimeOriginal"},
      {p.Capture.Make, "-Make"},
      {p.Capture.Model, "-Model"},
      {p.Lens, "-LensModel"},
      {p.ExposureTime, "-ExposureTime"},
      {p.Aperture, "-FNumber"},
      {p.Iso, "-ISO"},
      {p.FocalLength, "-EXIF:FocalLength"},
      {p.Flash, "-EXIF:Flash"},
      {p.Orientation, "-Orientation"},
      {p.Author, "-Artist"},
      {p.Copyright, "-Copyright"},
      {vl::GpsPositionText(*p.Gps), "-GPSPosition"},
  };
  // One run of exiftool for every tag: -f prints "-" for a tag the file lacks.
  std::string tags = "-f";
  for (const auto& field : fields)
    tags += std::string(" ") + field.second;
  // Lines are matched to rows by position alone. A value printed over two lines would shift all
  // the rows after it.
  std::istringstream printed(Exiftool(tags, photo_));
  for (const auto& [ours, tag] : fields) {
    std::string theirs;
    std::getline(printed, theirs);
    EXPECT_EQ(ours, theirs) << tag;
    // A "-" would mean that exiftool did not find the tag, and the comparison above would then say
    // nothing about a real value.
    EXPECT_NE(theirs, "-") << tag;
  }
  // With -n exiftool prints plain numbers, which the stream can extract; the default text with
  // degrees and minutes would stop the extraction.
  std::istringstream degrees(Exiftool("-n -GPSLatitude -GPSLongitude", photo_));
  double latitude = 0, longitude = 0;
  degrees >> latitude >> longitude;
  // The file holds degrees, minutes and seconds, so the value is computed back: 48.8575 is 48
  // degrees 51' 27" and 2.2945 is 2 degrees 17' 40.2". Hence the small tolerance in place of
  // equality.
  EXPECT_NEAR(p.Gps->Latitude, latitude, 1e-9);
  EXPECT_NEAR(p.Gps->Longitude, longitude, 1e-9);
  EXPECT_EQ(vl::GeoUri(*p.Gps), "geo:48.8575,-2.2945");
}

// The list is looked up by Exiv2 key. Free text is compared with what was written, values that
// need formatting with what exiftool prints.
TEST_F(ExiftoolPhoto, EveryTagIsListedThumbnailAsItsSize) {
  const TPhotoProperties p = ReadPhotoProperties(photo_);
  EXPECT_EQ(TagValue(p, "Exif.Image.Make"), "Canon");
  EXPECT_EQ(TagValue(p, "Exif.Photo.DateTimeOriginal"), "2024:05:06 07:08:09");
  EXPECT_EQ(TagValue(p, "Exif.Image.Copyright"), "(c) Ann Example");
  EXPECT_EQ(TagValue(p, "Exif.Thumbnail.JPEGInterchangeFormatLength"),
            Exiftool("-ThumbnailLength", photo_));
  EXPECT_EQ(TagValue(p, "Exif.GPSInfo.GPSLatitude"), Exiftool("-GPSLatitude", photo_));
  EXPECT_EQ(TagValue(p, "Exif.Photo.LensModel"), "EF50mm f/1.8 II");
  // The summary's tags read in the list as in the summary.
  EXPECT_EQ(TagValue(p, "Exif.Image.Orientation"), Exiftool("-Orientation", photo_));
  EXPECT_EQ(TagValue(p, "Exif.Photo.Flash"), Exiftool("-EXIF:Flash", photo_));
  EXPECT_EQ(TagValue(p, "Exif.Photo.ExposureTime"), Exiftool("-ExposureTime", photo_));
  EXPECT_EQ(TagValue(p, "Exif.GPSInfo.GPSLongitude"), Exiftool("-GPSLongitude", photo_));
  // A shortened value may exceed the limit by the three dots added to it.
  for (const vl::TPhotoTag& tag : p.Tags)
    EXPECT_LE(tag.Value.size(), vl::kLongestTagValue + 3) << tag.Name;
}

/// One exposure value written by exiftool and read back: the summary prints it the same way.
struct TExposureCase {
  // Goes into the command with the EXIF group in front, both for writing and for reading back.
  const char* Tag;    ///< as exiftool names it
  // Kept as text, because it is pasted into the command and into the test's name.
  const char* Value;  ///< as written
};

class ExposureValue : public testing::TestWithParam<TExposureCase> {};

TEST_P(ExposureValue, PrintedAsExiftoolPrintsIt) {
  VL_NEED_TOOL("exiftool");
  const TempDir dir;
  const std::string path = dir.File("value.jpg");
  vltest::PhotoLike(16, 16).SaveToFile(path);
  const std::string tag = GetParam().Tag;
  // The raw form "#=" is needed for Flash and Orientation, whose numbers would otherwise be taken
  // for printed descriptions.
  ASSERT_TRUE(Shell("exiftool -q -overwrite_original '-EXIF:" + tag + "#=" + GetParam().Value +
                    "' " + Quoted(path)));
  const TPhotoProperties p = ReadPhotoProperties(path);
  // A name that matches none of the four falls through to Orientation, so a case with another tag
  // needs its own branch here.
  const std::string shown = tag == "ExposureTime"  ? p.ExposureTime
                            : tag == "FNumber"     ? p.Aperture
                            : tag == "FocalLength" ? p.FocalLength
                            : tag == "Flash"       ? p.Flash
                                                   : p.Orientation;
  EXPECT_EQ(shown, Exiftool("-EXIF:" + tag, path));
}

// The values sit on both sides of exiftool's format changes: 0.25 s prints as 1/4 but 0.3 s as
// 0.3, and an aperture below 1 gets two decimals, 0.95, where 11 prints as 11.0.
INSTANTIATE_TEST_SUITE_P(
    Values, ExposureValue,
    testing::Values(TExposureCase{"ExposureTime", "0.25"}, TExposureCase{"ExposureTime", "0.3"},
                    TExposureCase{"ExposureTime", "1.5"}, TExposureCase{"ExposureTime", "30"},
                    TExposureCase{"ExposureTime", "0.00025"}, TExposureCase{"FNumber", "0.95"},
                    TExposureCase{"FNumber", "11"}, TExposureCase{"FocalLength", "4.25"},
                    TExposureCase{"Flash", "0"}, TExposureCase{"Flash", "95"},
                    TExposureCase{"Flash", "3"}, TExposureCase{"Orientation", "8"}),
    [](const testing::TestParamInfo<TExposureCase>& caseInfo) {
      std::string name = std::string(caseInfo.param.Tag) + "_" + caseInfo.param.Value;
      // GoogleTest accepts letters, digits and underscores in these names, so ExposureTime with
      // 0.25 becomes ExposureTime_0_25.
      for (char& c : name)
        if (c == '.') c = '_';
      return name;
    });

// A phone's HEIF photo: the date taken and the camera come as the browser reads them.
TEST(PhotoProperties, HeifPhotoGivesItsDateAndCamera) {
  VL_NEED_TOOL("exiftool");
  VL_NEED_TOOL("heif-enc");
  const TempDir dir;
  vltest::PhotoLike(64, 48).SaveToFile(dir.File("src.png"));
  const std::string heic = dir.File("phone.heic");
  ASSERT_TRUE(Shell("heif-enc -q 50 " + Quoted(dir.File("src.png")) + " -o " + Quoted(heic)));
  // exiftool tags the finished HEIC file in place, so the conversion has to come first.
  ASSERT_TRUE(
      Shell("exiftool -q -overwrite_original -Make=Apple '-Model=iPhone 15' "
            "'-DateTimeOriginal=2024:05:06 07:08:09' " +
            Quoted(heic)));
  const TPhotoProperties p = ReadPhotoProperties(heic);
  EXPECT_EQ(p.Format, "HEIF");
  EXPECT_EQ(p.Width, 64);
  EXPECT_EQ(p.Depth, (TSampleDepth{8, 3}));
  EXPECT_EQ(p.Capture.Make, Exiftool("-Make", heic));
  EXPECT_EQ(p.Capture.Model, Exiftool("-Model", heic));
  EXPECT_EQ(p.Capture.DateTaken, Exiftool("-DateTimeOriginal", heic));
}

TEST(PhotoProperties, FileSizeAsExiftoolPrintsIt) {
  // The values exiftool 12 prints for these sizes.
  EXPECT_EQ(vl::FileSizeText(0), "0 bytes");
  // Plain bytes reach up to 1999; the kB form starts at 2000 and not at 1000.
  EXPECT_EQ(vl::FileSizeText(1999), "1999 bytes");
  EXPECT_EQ(vl::FileSizeText(2000), "2.0 kB");
  EXPECT_EQ(vl::FileSizeText(7938), "7.9 kB");
  // The number of decimals follows the size before rounding: 9.999 is below 10 and keeps one
  // decimal, giving 10.0, while 10000 has none.
  EXPECT_EQ(vl::FileSizeText(9999), "10.0 kB");
  EXPECT_EQ(vl::FileSizeText(10000), "10 kB");
  EXPECT_EQ(vl::FileSizeText(99999), "100 kB");
  // The next unit starts at two million in the same way, again with one decimal below ten units.
  EXPECT_EQ(vl::FileSizeText(2000000), "2.0 MB");
  EXPECT_EQ(vl::FileSizeText(20000000), "20 MB");
}

TEST(PhotoProperties, PositionTextsRoundOnceAndCarry) {
  // 0.9999999 degrees is 59' 59.9996": shown rounded, it is the next whole degree.
  EXPECT_EQ(vl::GpsPositionText({-0.9999999, 179.5}), "1 deg 0' 0.00\" S, 179 deg 30' 0.00\" E");
  // Signed degrees keep seven decimals, with the minus sign in place of a letter for the
  // hemisphere.
  EXPECT_EQ(vl::GpsDegreesText({-33.8567844, 151.2152967}), "-33.8567844, 151.2152967");
  // A tiny negative longitude rounds to zero and must lose its sign as well, or the text would end
  // in "-0".
  EXPECT_EQ(vl::GeoUri({0, -0.00000001}), "geo:0,0");
}

TEST(PhotoProperties, SampleDepthTexts) {
  // The total is the product: 8 bits times 3 channels makes 24.
  EXPECT_EQ(vl::SampleDepthText({8, 3}), "24 bits (8 bits x 3 channels)");
  EXPECT_EQ(vl::SampleDepthText({16, 4}), "64 bits (16 bits x 4 channels)");
  // The palette flag decides before the channel count; without it a single channel reads as grey.
  EXPECT_EQ(vl::SampleDepthText({8, 1, true}), "8 bits (palette)");
  EXPECT_EQ(vl::SampleDepthText({8, 1}), "8 bits (grey)");
  // An unknown depth, all fields at their defaults, gives no text at all.
  EXPECT_EQ(vl::SampleDepthText({}), "");
}

/// The depth each format's header read gives.
struct TDepthCase {
  // Serves as the end of the file name, out.grey.jpg for example, and as the test's name with the
  // dots replaced.
  const char* Name;
  // Goes into the command unquoted so that its options split at the spaces. A colon and the path
  // follow it, so the format must be its last word.
  const char* Convert;  ///< ImageMagick's output prefix and extension, from a photo-like PNG
  TSampleDepth Depth;
};

class HeaderDepth : public testing::TestWithParam<TDepthCase> {};

TEST_P(HeaderDepth, AsTheFileStoresIt) {
  VL_NEED_TOOL("convert");
  const TempDir dir;
  vltest::PhotoLike(40, 30).SaveToFile(dir.File("src.png"));
  const std::string out = dir.File(std::string("out.") + GetParam().Name);
  ASSERT_TRUE(Shell("convert " + Quoted(dir.File("src.png")) + " " + GetParam().Convert + ":" +
                    Quoted(out)));
  EXPECT_EQ(ReadPhotoProperties(out).Depth, GetParam().Depth);
}

// The same limit of 16 colours is expected as 4 bits in the GIF and as 8 bits in the PNG8 file:
// the depth is what the file stores per sample, not what the colours would need.
INSTANTIATE_TEST_SUITE_P(Formats, HeaderDepth,
                         testing::Values(TDepthCase{"jpg", "JPEG", {8, 3}},
                                         TDepthCase{"grey.jpg", "-colorspace Gray JPEG", {8, 1}},
                                         TDepthCase{"png", "-depth 16 PNG48", {16, 3}},
                                         TDepthCase{"rgba.png", "-alpha on PNG32", {8, 4}},
                                         TDepthCase{"pal.png", "-colors 16 PNG8", {8, 1, true}},
                                         TDepthCase{"bmp", "BMP3", {8, 3}},
                                         TDepthCase{"gif", "-colors 16 GIF", {4, 1, true}},
                                         TDepthCase{"tif", "-depth 16 TIFF", {16, 3}},
                                         TDepthCase{"webp", "WEBP", {8, 3}}),
                         [](const testing::TestParamInfo<TDepthCase>& caseInfo) {
                           std::string name = caseInfo.param.Name;
                           for (char& c : name)
                             if (c == '.') c = '_';
                           return name;
                         });

TEST(PhotoProperties, PictureWithoutMetadataHasTheFileFieldsAlone) {
  const TempDir dir;
  const std::string path = dir.File("plain.bmp");
  vltest::PhotoLike(12, 10).SaveToFile(path);
  const TPhotoProperties p = ReadPhotoProperties(path);
  EXPECT_EQ(p.FileName, "plain.bmp");
  EXPECT_EQ(p.Format, "BMP");
  EXPECT_EQ(p.Width, 12);
  EXPECT_EQ(p.Height, 10);
  // The date stays empty when there is no tag for it; no other date stands in.
  EXPECT_TRUE(p.Capture.DateTaken.empty());
  EXPECT_FALSE(p.Gps);
  EXPECT_TRUE(p.Tags.empty());
}

TEST(PhotoProperties, MissingOrDamagedFileGivesEmptyFields) {
  const TempDir dir;
  // The name comes from the path alone, so it is filled in even though there is nothing to open.
  const TPhotoProperties missing = ReadPhotoProperties(dir.File("gone.jpg"));
  EXPECT_EQ(missing.FileName, "gone.jpg");
  // The size has no value here, which is not the same as a file of zero bytes.
  EXPECT_FALSE(missing.FileBytes);
  EXPECT_TRUE(missing.Format.empty());

  // A JPEG whose Exif block is cut off in the middle of its directory.
  const std::string good = dir.File("good.jpg");
  vltest::PhotoLike(16, 16).SaveToFile(good);
  {
    // The inner block ends the life of the Exiv2 image before the file's bytes are read back.
    auto image = Exiv2::ImageFactory::open(good);
    image->readMetadata();
    image->exifData()["Exif.Image.Make"] = std::string("Canon");
    image->exifData()["Exif.Photo.DateTimeOriginal"] = std::string("2024:05:06 07:08:09");
    image->writeMetadata();
  }
  std::string bytes = vltest::ReadFileBytes(good);
  const std::size_t exif = bytes.find("Exif");
  ASSERT_NE(exif, std::string::npos);
  // Tries 64 lengths, from a file that ends just before the Exif identifier to one that keeps 63
  // bytes from its start. The count of kept bytes is printed on failure.
  for (std::size_t cut = exif; cut < exif + 64 && cut < bytes.size(); ++cut) {
    const std::string damaged = bytes.substr(0, cut);
    EXPECT_NO_THROW(vl::PhotoMetadataOf(vltest::AsBytes(damaged))) << cut;
  }
  std::string scrambled = bytes;
  // The identifier takes 6 bytes and the TIFF header 8, so offset 10 is the start of the header's
  // directory offset. From there every third byte up to offset 79 is overwritten, 24 in all, which
  // damages offsets and counts but keeps the length.
  for (std::size_t i = exif + 10; i < exif + 80 && i < scrambled.size(); i += 3)
    scrambled[i] = static_cast<char>(0xFF);
  vltest::WriteFileBytes(dir.File("scrambled.jpg"), scrambled);
  EXPECT_NO_THROW(ReadPhotoProperties(dir.File("scrambled.jpg")));
}

TEST(PhotoProperties, LongValuesAreCutAtACharacterAndBinaryShownAsItsSize) {
  const TempDir dir;
  const std::string path = dir.File("long.jpg");
  vltest::PhotoLike(16, 16).SaveToFile(path);
  // Three single bytes put the start of each two-byte character at an odd offset, so a cut at an
  // even length falls inside a character.
  std::string description(3, 'x');
  while (description.size() < 5000)
    description += "\xC3\xA9";  // é: a cut between its two bytes would leave no character
  {
    auto image = Exiv2::ImageFactory::open(path);
    image->readMetadata();
    image->exifData()["Exif.Image.ImageDescription"] = description;
    // The bytes are the printable letter A, so it is the undefined type and not the content that
    // must lead to the size text.
    Exiv2::DataValue maker(Exiv2::undefined);
    const std::vector<Exiv2::byte> note(3000, 0x41);
    maker.read(note.data(), static_cast<long>(note.size()));
    image->exifData()["Exif.Photo.UserComment"] = maker;
    image->writeMetadata();
  }
  const TPhotoProperties p = ReadPhotoProperties(path);
  const std::string shown = TagValue(p, "Exif.Image.ImageDescription");
  // Fatal, because the substrings below count back from the end of the text.
  ASSERT_EQ(shown.size(), vl::kLongestTagValue + 3 - 1);  // one byte back to the character
  EXPECT_EQ(shown.substr(shown.size() - 3), "...");
  EXPECT_EQ(shown.substr(shown.size() - 5, 2), "\xC3\xA9");
  EXPECT_EQ(TagValue(p, "Exif.Photo.UserComment"), "(Binary data 3000 bytes)");
}

TEST(PhotoProperties, AuthorAndCopyrightFromXmpWhenExifHasNone) {
  const TempDir dir;
  const std::string path = dir.File("xmp.png");
  vltest::PhotoLike(16, 16).SaveToFile(path);
  {
    auto image = Exiv2::ImageFactory::open(path);
    image->readMetadata();
    image->xmpData()["Xmp.dc.creator"] = std::string("Ann Example");
    image->xmpData()["Xmp.dc.rights"] = std::string("(c) 2024 Ann Example");
    image->writeMetadata();
  }
  const TPhotoProperties p = ReadPhotoProperties(path);
  EXPECT_EQ(p.Author, "Ann Example");
  EXPECT_EQ(p.Copyright, "(c) 2024 Ann Example");
}

}  // namespace
