// SPDX-License-Identifier: GPL-3.0-or-later
// The date taken and camera read from the Exif block of each format that carries one.
#include <exiv2/exiv2.hpp>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/PictureMetadata.h"
#include "tests/imaging/ExternalDecoders.h"
#include "tests/support/ExifJpeg.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestNames.h"

using namespace std::string_literals;

namespace vl {
// Checks that the date, make and model of a photo are read from Exif data, whether it comes as a
// bare block, a file in memory or a file on disk. Small helpers feed the three entry points, and
// the results are compared as whole TCaptureInfo values, which this function prints when they
// differ. The blocks are built by hand for texts, byte orders and cut data, written by exiv2 for
// real files, or carried over from a JPEG by command line encoders.
void PrintTo(const TCaptureInfo& info, std::ostream* out) {
  *out << "{" << (info.DateTaken ? std::to_string(*info.DateTaken) : "no date") << ", \""
       << info.Make << "\", \"" << info.Model << "\"}";
}
}  // namespace vl

namespace {

using vl::TCaptureInfo;
using vltest::TempDir;

// Dates are compared as whole seconds. CivilSeconds returns an optional, which can be dereferenced
// here because the fields form a valid date and time.
const std::int64_t kMay6th = *vl::CivilSeconds(2024, 5, 6, 7, 8, 9);

// An exactly sized copy, so that the sanitizers see any read past the end.
TCaptureInfo OfTiff(const std::string& block) {
  // The block must have at least six characters. With exactly six the vector is empty, which is
  // where CutBlocksStayInside begins.
  const std::vector<std::uint8_t> bytes(block.begin() + 6, block.end());  // "Exif\0\0" off
  return vl::CaptureInfoOfTiff(vl::TBytes(bytes.data(), bytes.size()));
}

TCaptureInfo OfFileBytes(const std::string& file) {
  const std::vector<std::uint8_t> bytes(file.begin(), file.end());
  return vl::ReadCaptureInfo(vl::TBytes(bytes.data(), bytes.size()));
}

std::string JpegWith(const std::string& app1) {
  const std::vector<std::uint8_t> jpeg =
      vl::EncodePicture(vl::TXBitmap(8, 8), vl::TPictureFormat::Jpeg);
  // The block goes into a freshly encoded JPEG, so the reader has to find it among the segments of
  // a real file.
  return vltest::WithApp1(std::string(jpeg.begin(), jpeg.end()), app1);
}

TEST(CaptureInfo, TheThreeTagsInBothByteOrders) {
  // Both orders must give the same texts and the same date, so neither may depend on the byte
  // order of the machine running the test.
  for (const bool bigEndian : {false, true}) {
    const TCaptureInfo info =
        OfTiff(vltest::ExifCaptureBlock("Canon", "Canon EOS R5", "2024:05:06 07:08:09", bigEndian));
    EXPECT_EQ(info.Make, "Canon");
    EXPECT_EQ(info.Model, "Canon EOS R5");
    EXPECT_EQ(info.DateTaken, kMay6th);
  }
}

// "DJI" with its NUL fills the entry's four value bytes: it lies in the entry itself.
TEST(CaptureInfo, ShortTextsInTheEntryAndPaddedOnesTrimmed) {
  // A TIFF entry holds up to four bytes itself and an offset for longer values, so make and model
  // take the two different routes. The blanks after the model are padding and must not be
  // returned.
  const TCaptureInfo info =
      OfTiff(vltest::ExifCaptureBlock("DJI", "NIKON D750   ", "2024:05:06 07:08:09"));
  EXPECT_EQ(info.Make, "DJI");
  EXPECT_EQ(info.Model, "NIKON D750");
}

struct TDateCase {
  const char* Name;
  const char* Text;
  // No value means that the text must be refused.
  std::optional<std::int64_t> Expected;
};

class CaptureDate : public testing::TestWithParam<TDateCase> {};

TEST_P(CaptureDate, ReadOrRefused) {
  EXPECT_EQ(OfTiff(vltest::ExifCaptureBlock("Canon", "EOS", GetParam().Text)).DateTaken,
            GetParam().Expected);
}

// February 30th and hour 24 must be refused, not carried over into the next month or day. The 1965
// date lies before 1970 and so counts as negative seconds, which means a negative number is a
// valid date and can't stand for a missing one.
INSTANTIATE_TEST_SUITE_P(
    Texts, CaptureDate,
    testing::Values(TDateCase{"Exif", "2024:05:06 07:08:09", kMay6th},
                    TDateCase{"Dashes", "2024-05-06T07:08:09", kMay6th},
                    TDateCase{"BeforeTheEpoch", "1965:12:31 23:59:59",
                              vl::CivilSeconds(1965, 12, 31, 23, 59, 59)},
                    TDateCase{"NoClockSet", "0000:00:00 00:00:00", std::nullopt},
                    TDateCase{"Blank", "                   ", std::nullopt},
                    TDateCase{"February30th", "2024:02:30 10:00:00", std::nullopt},
                    TDateCase{"Hour24", "2024:05:06 24:00:00", std::nullopt},
                    TDateCase{"Cut", "2024:05:06 07:08", std::nullopt}),
    [](const testing::TestParamInfo<TDateCase>& caseInfo) { return caseInfo.param.Name; });

TEST(CaptureInfo, CivilTimeRoundTrip) {
  for (const auto& [y, mo, d, h, mi, s] :
       {std::tuple{1970, 1, 1, 0, 0, 0}, std::tuple{1965, 3, 1, 12, 30, 1},
        std::tuple{2024, 2, 29, 23, 59, 59}, std::tuple{1, 1, 1, 0, 0, 0}}) {
    const std::optional<std::int64_t> seconds = vl::CivilSeconds(y, mo, d, h, mi, s);
    // Stops the test here if there is no value, because the next line dereferences it.
    ASSERT_TRUE(seconds);
    const vl::TCivilTime t = vl::CivilTimeOf(*seconds);
    EXPECT_EQ(std::tuple(t.Year, t.Month, t.Day, t.Hour, t.Minute, t.Second),
              std::tuple(y, mo, d, h, mi, s));
  }
  // A round trip alone would pass even if both functions were off by the same amount. This fixes
  // the zero point: one day is 86400 seconds, plus one.
  EXPECT_EQ(vl::CivilSeconds(1970, 1, 2, 0, 0, 1), 86401);
}

// Every cut of a block reads nothing beyond its end and gives what lies before the cut.
TEST(CaptureInfo, CutBlocksStayInside) {
  const std::string block =
      vltest::ExifCaptureBlock("Canon", "Canon EOS R5", "2024:05:06 07:08:09");
  // Starts with an empty TIFF block and ends one byte short of the whole.
  for (std::size_t size = 6; size < block.size(); ++size) {
    const TCaptureInfo info = OfTiff(block.substr(0, size));
    // A date cut short must not be reported. When just the last byte is missing, the condition
    // accepts either outcome.
    EXPECT_FALSE(info.DateTaken && size < block.size() - 1) << size;
  }
}

TEST(CaptureInfo, JpegApp1FromMemoryAndFromTheFile) {
  const TempDir dir;
  const std::string jpeg =
      JpegWith(vltest::ExifCaptureBlock("Canon", "Canon EOS R5", "2024:05:06 07:08:09"));
  vltest::WriteFileBytes(dir.File("a.jpg"), jpeg);
  // The fields are in the order date, make, model.
  const TCaptureInfo expected{kMay6th, "Canon", "Canon EOS R5"};
  EXPECT_EQ(OfFileBytes(jpeg), expected);
  EXPECT_EQ(vl::ReadCaptureInfo(dir.File("a.jpg")), expected);
}

// A file without tags, one that is no picture and one that does not exist all give an empty result
// instead of an error. The XMP text carries the s suffix because it contains a NUL, which would
// otherwise end it early.
TEST(CaptureInfo, NothingFromFilesWithoutTheTags) {
  const TempDir dir;
  vl::TXBitmap(8, 8).SaveToFile(dir.File("plain.jpg"));
  vl::TXBitmap(8, 8).SaveToFile(dir.File("plain.bmp"));
  vltest::WriteFileBytes(dir.File("text.jpg"), "not a picture at all");
  for (const char* name : {"plain.jpg", "plain.bmp", "text.jpg", "missing.jpg"})
    EXPECT_EQ(vl::ReadCaptureInfo(dir.File(name)), TCaptureInfo{}) << name;
  // An XMP APP1 is no Exif block.
  EXPECT_EQ(OfFileBytes(JpegWith("http://ns.adobe.com/xap/1.0/\0<x/>"s)), TCaptureInfo{});
}

/// A file of the format with the three tags written by exiv2.
std::string TaggedFile(const TempDir& dir, const std::string& extension) {
  const std::string path = dir.File("tagged." + extension);
  // The file has to exist before exiv2 can open it, and its extension selects the format.
  vl::TXBitmap(16, 12).SaveToFile(path);
  auto image = Exiv2::ImageFactory::open(path);
  image->readMetadata();
  image->exifData()["Exif.Image.Make"] = "FUJIFILM"s;
  image->exifData()["Exif.Image.Model"] = "X-T4"s;
  // Make and model belong to the main image directory, the date to the Exif one, so the reader has
  // to follow the link between them.
  image->exifData()["Exif.Photo.DateTimeOriginal"] = "2024:05:06 07:08:09"s;
  // The tags exist only in memory until this call writes them into the file.
  image->writeMetadata();
  return path;
}

class CaptureInfoOf : public testing::TestWithParam<const char*> {};

TEST_P(CaptureInfoOf, FormatWrittenByExiv2) {
  const TempDir dir;
  const std::string path = TaggedFile(dir, GetParam());
  const TCaptureInfo expected{kMay6th, "FUJIFILM", "X-T4"};
  // The same file is read by path and then from memory, and both ways must agree.
  EXPECT_EQ(vl::ReadCaptureInfo(path), expected);
  EXPECT_EQ(OfFileBytes(vltest::ReadFileBytes(path)), expected);
}

INSTANTIATE_TEST_SUITE_P(Formats, CaptureInfoOf, testing::Values("jpg", "tif", "png", "webp"),
                         [](const testing::TestParamInfo<const char*>& caseInfo) {
                           return vltest::SpelledAsName(caseInfo.param);
                         });

struct TToolCase {
  const char* Name;
  const char* Tool;
  // Both placeholders must be present, since replacing at a position that was not found throws.
  const char* Command;  // %s: the tagged JPEG, %o: the output
  const char* Extension;
};

class CaptureInfoThroughTool : public testing::TestWithParam<TToolCase> {};

TEST_P(CaptureInfoThroughTool, ExifCarriedFromAJpeg) {
  const TToolCase& c = GetParam();
  VL_NEED_TOOL(c.Tool);
  const TempDir dir;
  const std::string source = TaggedFile(dir, "jpg");
  const std::string out = dir.File(std::string("out.") + c.Extension);
  std::string command = c.Command;
  command.replace(command.find("%s"), 2, vltest::Quoted(source));
  command.replace(command.find("%o"), 2, vltest::Quoted(out));
  // A failed conversion stops the test here with the command shown, so it isn't mistaken for lost
  // metadata.
  ASSERT_TRUE(vltest::Shell(command)) << command;
  const TCaptureInfo expected{kMay6th, "FUJIFILM", "X-T4"};
  EXPECT_EQ(vl::ReadCaptureInfo(out), expected);
  EXPECT_EQ(OfFileBytes(vltest::ReadFileBytes(out)), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, CaptureInfoThroughTool,
    testing::Values(TToolCase{"Heic", "heif-enc", "heif-enc -q 50 %s -o %o", "heic"},
                    TToolCase{"Avif", "avifenc", "avifenc -s 9 %s %o", "avif"},
                    TToolCase{"Jxl", "cjxl", "cjxl %s %o", "jxl"}),
    [](const testing::TestParamInfo<TToolCase>& caseInfo) { return caseInfo.param.Name; });

}  // namespace
