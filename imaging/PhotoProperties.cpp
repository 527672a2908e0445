// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/PhotoProperties.h"

#include <exiv2/exiv2.hpp>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <system_error>

#include "imaging/ColourProfile.h"
#include "imaging/PictureMetadata.h"

namespace vl {

namespace {

/// A tag's bytes shown as a size rather than printed: thumbnails, maker notes, profiles.
constexpr long kLongestPrintedBinary = 256;
/// No value longer than this is printed at all (a long list of numbers, a huge text).
constexpr long kLongestPrintedValue = 64 << 10;

// ---- text -----------------------------------------------------------------------------------

bool IsContinuationByte(char c) {
  // UTF-8 continuation bytes have the bit pattern 10xxxxxx: 0xA9 & 0xC0 is 0x80, so it continues a
  // character, while 0xC3 & 0xC0 is 0xC0, so it starts one.
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

/// Control characters as spaces, trailing spaces and NULs gone, cut to kLongestTagValue.
std::string Shown(std::string text) {
  // The cast matters where char is signed: UTF-8 bytes of 0x80 and above would be negative there,
  // pass the "< 0x20" test and turn into spaces.
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  // NULs are already spaces here, so one search trims both. A text of nothing but spaces gives
  // npos and becomes empty.
  const std::size_t end = text.find_last_not_of(' ');
  text.resize(end == std::string::npos ? 0 : end + 1);
  if (text.size() > kLongestTagValue) {
    std::size_t cut = kLongestTagValue;
    // text[cut] is the first byte to be dropped. While it continues a character, the cut would
    // split that character, so it moves back to the lead byte. The index is valid because the text
    // is longer than kLongestTagValue; the dots added below come on top of that limit.
    while (cut > 0 && IsContinuationByte(text[cut]))
      --cut;
    text.resize(cut);
    text += "...";
  }
  return text;
}

// The format must take exactly one double. A result longer than 63 characters is cut by snprintf
// rather than overrunning the buffer.
std::string Printf(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

/// Fixed decimals without the trailing zeros ("2.5", "48.8575", "-2").
std::string TrimmedDecimals(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  std::string shown = text;
  // Only zeros after a decimal point may go; with 0 decimals "100" has to stay "100". "48.8575000"
  // becomes "48.8575", and "2.0" becomes "2." and then "2".
  if (shown.find('.') != std::string::npos) {
    shown.erase(shown.find_last_not_of('0') + 1);
    if (shown.back() == '.') shown.pop_back();
  }
  // A tiny negative value rounds to "-0.0000000" and trims to "-0", which is shown without its
  // sign.
  return shown == "-0" ? "0" : shown;
}

// ---- values ---------------------------------------------------------------------------------

using TExifIt = Exiv2::ExifData::const_iterator;

/// The datum of `key`, when the block holds it with at least one value.
const Exiv2::Exifdatum* Find(const Exiv2::ExifData& exif, const char* key) {
  // The returned pointer refers into exif, so it is usable only while that block lives and is not
  // changed.
  const TExifIt found = exif.findKey(Exiv2::ExifKey(key));
  return found == exif.end() || found->count() == 0 ? nullptr : &*found;
}

// The size is tested before toString, so an oversized value is never converted. A missing tag, an
// oversized one and a blank one all give an empty string.
std::string TextOf(const Exiv2::ExifData& exif, const char* key) {
  const Exiv2::Exifdatum* datum = Find(exif, key);
  return datum && datum->size() <= kLongestPrintedValue ? Shown(datum->toString()) : std::string();
}

/// Value `n` as a number: a rational "a/b" divided out, an integer or a decimal as it is; none
/// for a zero denominator or anything else.
std::optional<double> NumberAt(const Exiv2::Exifdatum& datum, long n) {
  // Only the upper bound is tested; n must not be negative.
  if (n >= datum.count()) return std::nullopt;
  const std::string text = datum.toString(n);
  const char* begin = text.data();
  const char* end = begin + text.size();
  double numerator = 0;
  // For "1/125" this reads 1 and leaves rest at the slash; the denominator then reads as 125 and
  // the result is 0.008. from_chars ignores the locale, so the decimal separator is always a
  // point.
  auto [rest, error] = std::from_chars(begin, end, numerator);
  if (error != std::errc()) return std::nullopt;
  if (rest == end) return numerator;
  double denominator = 0;
  // rest is not at the end here, so it may be dereferenced. The denominator must use up the
  // remaining text. For "5/" nothing is parsed, the parse pointer already equals end, and the
  // denominator still at 0 causes the refusal.
  if (*rest != '/' || std::from_chars(rest + 1, end, denominator).ptr != end || denominator == 0)
    return std::nullopt;
  return numerator / denominator;
}

std::optional<double> NumberOf(const Exiv2::ExifData& exif, const char* key) {
  const Exiv2::Exifdatum* datum = Find(exif, key);
  return datum ? NumberAt(*datum, 0) : std::nullopt;
}

std::optional<long> WholeNumber(const std::optional<double>& number) {
  // NaN fails the comparison with its own floor, and infinity fails the 1e9 limit. That limit also
  // keeps the cast within a 32-bit long.
  if (!number || *number != std::floor(*number) || std::fabs(*number) > 1e9) return std::nullopt;
  return static_cast<long>(*number);
}

std::optional<long> IntegerOf(const Exiv2::ExifData& exif, const char* key) {
  return WholeNumber(NumberOf(exif, key));
}

// ---- the summary's values, printed as exiftool prints them ----------------------------------

std::string ExposureTimeText(double seconds) {
  // Written as a negation so that NaN is refused too, along with zero, which the division below
  // could not take. ListedValue treats the empty result as a cue to let exiv2 print the tag.
  if (!(seconds > 0) || seconds > 1e9) return {};
  // Short times show as a rounded reciprocal: 0.008 gives "1/125" and 0.25 gives "1/4". The limit
  // lies just above a quarter, so a quarter that is slightly inexact still takes this form; 0.3
  // shows as "0.3".
  if (seconds < 0.25001) return "1/" + Printf("%.0f", std::floor(0.5 + 1 / seconds));
  return TrimmedDecimals(seconds, 1);
}

std::string ApertureText(double fNumber) {
  if (!(fNumber > 0) || fNumber > 1e6) return {};
  // Below 1 a second decimal is kept, so 0.95 stays "0.95" while 2.8 shows as "2.8".
  return Printf(fNumber < 1 ? "%.2f" : "%.1f", fNumber);
}

std::string FocalLengthText(double millimetres) {
  // Zero is accepted here, unlike in the exposure time and the aperture, and shows as "0.0 mm".
  // NaN and negative lengths give an empty text.
  if (!(millimetres >= 0) || millimetres > 1e6) return {};
  return Printf("%.1f mm", millimetres);
}

std::string FlashText(long value) {
  // Whole values are looked up, not single bits, so a combination absent from the table is not
  // pieced together: 0x19 gives "Auto, Fired", but 0x2 gives "Unknown (0x2)". The map is built
  // once, on the first call.
  static const std::map<long, const char*> kFlash = {
      {0x00, "No Flash"},
      {0x01, "Fired"},
      {0x05, "Fired, Return not detected"},
      {0x07, "Fired, Return detected"},
      {0x08, "On, Did not fire"},
      {0x09, "On, Fired"},
      {0x0D, "On, Return not detected"},
      {0x0F, "On, Return detected"},
      {0x10, "Off, Did not fire"},
      {0x14, "Off, Did not fire, Return not detected"},
      {0x18, "Auto, Did not fire"},
      {0x19, "Auto, Fired"},
      {0x1D, "Auto, Fired, Return not detected"},
      {0x1F, "Auto, Fired, Return detected"},
      {0x20, "No flash function"},
      {0x30, "Off, No flash function"},
      {0x41, "Fired, Red-eye reduction"},
      {0x45, "Fired, Red-eye reduction, Return not detected"},
      {0x47, "Fired, Red-eye reduction, Return detected"},
      {0x49, "On, Red-eye reduction"},
      {0x4D, "On, Red-eye reduction, Return not detected"},
      {0x4F, "On, Red-eye reduction, Return detected"},
      {0x50, "Off, Red-eye reduction"},
      {0x58, "Auto, Did not fire, Red-eye reduction"},
      {0x59, "Auto, Fired, Red-eye reduction"},
      {0x5D, "Auto, Fired, Red-eye reduction, Return not detected"},
      {0x5F, "Auto, Fired, Red-eye reduction, Return detected"},
  };
  const auto found = kFlash.find(value);
  if (found != kFlash.end()) return found->second;
  char text[32];
  std::snprintf(text, sizeof text, "Unknown (0x%lx)", static_cast<unsigned long>(value));
  return text;
}

std::string OrientationText(long value) {
  static const char* const kOrientations[] = {"Horizontal (normal)",
                                              "Mirror horizontal",
                                              "Rotate 180",
                                              "Mirror vertical",
                                              "Mirror horizontal and rotate 270 CW",
                                              "Rotate 90 CW",
                                              "Mirror horizontal and rotate 90 CW",
                                              "Rotate 270 CW"};
  // The range test guards the table index below, which is one less than the value: 6 reads entry
  // 5, "Rotate 90 CW".
  if (value < 1 || value > 8) return "Unknown (" + std::to_string(value) + ")";
  return kOrientations[value - 1];
}

/// Degrees from one to three values (degrees, minutes, seconds), signed by the reference letter.
std::optional<double> GpsCoordinate(const Exiv2::ExifData& exif, const char* key,
                                    const char* refKey, char negative) {
  const Exiv2::Exifdatum* datum = Find(exif, key);
  if (!datum || datum->count() > 3) return std::nullopt;
  double degrees = 0, unit = 1;
  // The divisor grows 1, 60, 3600, so 48, 51, 27 gives 48 + 0.85 + 0.0075 = 48.8575. One
  // unreadable or infinite part discards the whole coordinate rather than giving a less exact
  // place.
  for (long n = 0; n < datum->count(); ++n, unit *= 60) {
    const std::optional<double> part = NumberAt(*datum, n);
    if (!part || !std::isfinite(*part)) return std::nullopt;
    degrees += *part / unit;
  }
  // Only the first letter counts. Without a reference tag the coordinate keeps the sign its
  // numbers gave it.
  const std::string ref = TextOf(exif, refKey);
  if (!ref.empty() && ref[0] == negative) degrees = -degrees;
  return degrees;
}

std::optional<TGpsPosition> GpsOf(const Exiv2::ExifData& exif) {
  const std::optional<double> latitude =
      GpsCoordinate(exif, "Exif.GPSInfo.GPSLatitude", "Exif.GPSInfo.GPSLatitudeRef", 'S');
  const std::optional<double> longitude =
      GpsCoordinate(exif, "Exif.GPSInfo.GPSLongitude", "Exif.GPSInfo.GPSLongitudeRef", 'W');
  // A position needs both halves within range; one alone is dropped. The poles and the 180th
  // meridian themselves are accepted.
  if (!latitude || !longitude || std::fabs(*latitude) > 90 || std::fabs(*longitude) > 180)
    return std::nullopt;
  return TGpsPosition{*latitude, *longitude};
}

std::string DmsText(double degrees, char positive, char negative) {
  // Rounded to hundredths of a second first, so that 59.999" shows as the next minute.
  const auto hundredths = static_cast<long long>(std::llround(std::fabs(degrees) * 360000));
  char text[64];
  // There are 360000 hundredths of a second in a degree and 6000 in a minute. 48.8575 gives
  // 17588700, which splits into 48 degrees, 51 minutes and 27.00 seconds. fabs removed the sign,
  // so the letter carries it.
  std::snprintf(text, sizeof text, "%lld deg %lld' %lld.%02lld\" %c", hundredths / 360000,
                hundredths % 360000 / 6000, hundredths % 6000 / 100, hundredths % 100,
                degrees < 0 ? negative : positive);
  return text;
}

// ---- the blocks -----------------------------------------------------------------------------

/// The date taken and the camera as the browser reads them for its thumbnails (so that the
/// dialog and the browser agree), the date in the tag's own form.
TCaptureFields CaptureFieldsOf(const TCaptureInfo& info) {
  // The date starts empty and stays so when the picture has none; make and model pass through
  // Shown like the other tag texts.
  TCaptureFields fields{{}, Shown(info.Make), Shown(info.Model)};
  if (info.DateTaken) {
    const TCivilTime t = CivilTimeOf(*info.DateTaken);
    char text[64];
    std::snprintf(text, sizeof text, "%04d:%02d:%02d %02d:%02d:%02d", t.Year, t.Month, t.Day,
                  t.Hour, t.Minute, t.Second);
    fields.DateTaken = text;
  }
  return fields;
}

/// The first value of a tag of an XMP or IPTC block, found by its key.
template <typename Data, typename Key>
std::string FirstText(const Data& data, const char* key) {
  const auto found = data.findKey(Key(key));
  // The size limit applies to the whole datum, although only its first value is shown: of several
  // creators, the first is returned.
  if (found == data.end() || found->count() == 0 || found->size() > kLongestPrintedValue) return {};
  return Shown(found->toString(0));
}

std::string XmpText(const Exiv2::XmpData& xmp, const char* key) {
  return FirstText<Exiv2::XmpData, Exiv2::XmpKey>(xmp, key);
}

std::string IptcText(const Exiv2::IptcData& iptc, const char* key) {
  return FirstText<Exiv2::IptcData, Exiv2::IptcKey>(iptc, key);
}

void ReadExifFields(const Exiv2::ExifData& exif, TPhotoProperties& p) {
  // The fields are filled in order under a single Tolerating call, so an exception keeps those
  // already set and leaves the later ones empty. A tag that is absent or not a number skips its
  // field.
  p.Lens = TextOf(exif, "Exif.Photo.LensModel");
  if (const auto seconds = NumberOf(exif, "Exif.Photo.ExposureTime"))
    p.ExposureTime = ExposureTimeText(*seconds);
  if (const auto fNumber = NumberOf(exif, "Exif.Photo.FNumber"))
    p.Aperture = ApertureText(*fNumber);
  if (const auto iso = IntegerOf(exif, "Exif.Photo.ISOSpeedRatings")) p.Iso = std::to_string(*iso);
  if (const auto focal = NumberOf(exif, "Exif.Photo.FocalLength"))
    p.FocalLength = FocalLengthText(*focal);
  if (const auto flash = IntegerOf(exif, "Exif.Photo.Flash")) p.Flash = FlashText(*flash);
  if (const auto turn = IntegerOf(exif, "Exif.Image.Orientation"))
    p.Orientation = OrientationText(*turn);
  p.Gps = GpsOf(exif);
  p.Author = TextOf(exif, "Exif.Image.Artist");
  p.Copyright = TextOf(exif, "Exif.Image.Copyright");
}

/// XMP and IPTC name the author and copyright where the Exif block does not.
void ReadOtherFields(const Exiv2::XmpData& xmp, const Exiv2::IptcData& iptc, TPhotoProperties& p) {
  // The order of these lines is the precedence: XMP is asked before IPTC, and each only while the
  // field is still empty. ReadExifFields must therefore have run first.
  if (p.Author.empty()) p.Author = XmpText(xmp, "Xmp.dc.creator");
  if (p.Author.empty()) p.Author = IptcText(iptc, "Iptc.Application2.Byline");
  if (p.Copyright.empty()) p.Copyright = XmpText(xmp, "Xmp.dc.rights");
  if (p.Copyright.empty()) p.Copyright = IptcText(iptc, "Iptc.Application2.Copyright");
}

bool IsBinary(Exiv2::TypeId type) {
  return type == Exiv2::undefined || type == Exiv2::unsignedByte || type == Exiv2::signedByte;
}

/// "(<before><size> bytes)", built by appending (GCC 12 warns wrongly of overlapping copies
/// for a literal added to a string at -O3).
std::string SizeNote(const char* before, long size) {
  // SizeNote("(Binary data ", 5120) gives "(Binary data 5120 bytes)"; the caller supplies the
  // opening bracket within before.
  std::string note = before;
  note += std::to_string(size);
  note += " bytes)";
  return note;
}

/// What exiv2 prints for the tag, or its size where printing it would be long or pointless.
template <typename Datum>
std::string PrintedValue(const Datum& datum, const Exiv2::ExifData* exif) {
  // The binary test comes first because its limit is lower: 300 raw bytes show as a size, while a
  // text of 300 bytes is still printed.
  const long size = datum.size();
  if (size > kLongestPrintedBinary && IsBinary(datum.typeId()))
    return SizeNote("(Binary data ", size);
  if (size > kLongestPrintedValue) return SizeNote("(", size);
  try {
    // The Exif block goes along so that exiv2 can consult other tags when printing this one; it is
    // null for XMP and IPTC. If printing throws, the tag is still listed, with an empty value.
    return Shown(datum.print(exif));
  } catch (...) {
    return {};
  }
}

/// The Exif tags the summary shows, printed in the list as the summary prints them (exiftool's
/// way); empty for the others, which exiv2 prints.
std::string SummaryPrinted(const Exiv2::Exifdatum& datum, const Exiv2::ExifData& exif) {
  const std::string key = datum.key();
  // Only the first value is read here, which suits the single-valued tags below. The GPS branches
  // read the coordinate again from the block, because they need up to three values and the
  // reference letter.
  const std::optional<double> number = NumberAt(datum, 0);
  const std::optional<long> whole = WholeNumber(number);
  if (key == "Exif.Photo.ExposureTime" && number) return ExposureTimeText(*number);
  if (key == "Exif.Photo.FNumber" && number) return ApertureText(*number);
  if (key == "Exif.Photo.FocalLength" && number) return FocalLengthText(*number);
  if (key == "Exif.Photo.Flash" && whole) return FlashText(*whole);
  if (key == "Exif.Image.Orientation" && whole) return OrientationText(*whole);
  if (key == "Exif.GPSInfo.GPSLatitude")
    if (const auto degrees = GpsCoordinate(exif, key.c_str(), "Exif.GPSInfo.GPSLatitudeRef", 'S'))
      return DmsText(*degrees, 'N', 'S');
  if (key == "Exif.GPSInfo.GPSLongitude")
    if (const auto degrees = GpsCoordinate(exif, key.c_str(), "Exif.GPSInfo.GPSLongitudeRef", 'W'))
      return DmsText(*degrees, 'E', 'W');
  return {};
}

std::string ListedValue(const Exiv2::Exifdatum& datum, const Exiv2::ExifData* exif) {
  // An empty text means either that the tag is not one of the summary's or that its value was
  // refused, such as an exposure time of 0; exiv2 prints it in both cases.
  std::string printed = exif ? SummaryPrinted(datum, *exif) : std::string();
  return printed.empty() ? PrintedValue(datum, exif) : printed;
}

// Taken for XMP and IPTC data; for an Exifdatum the plain overload above wins. Both must stay
// declared before ListTags, since argument-dependent lookup searches Exiv2's namespace and would
// not find a later one here.
template <typename Datum>
std::string ListedValue(const Datum& datum, const Exiv2::ExifData* exif) {
  return PrintedValue(datum, exif);
}

template <typename Data>
void ListTags(const Data& data, const Exiv2::ExifData* exif, std::vector<TPhotoTag>& tags) {
  for (const auto& datum : data) {
    // The limit covers the combined list, because the Exif, XMP and IPTC calls append to the same
    // vector. Blocks listed earlier use it up first.
    if (tags.size() >= kMostPhotoTags) return;
    // Catching inside the loop loses only the tag that failed; the Tolerating call around ListTags
    // would give up the rest of the block.
    try {
      tags.push_back({datum.key(), ListedValue(datum, exif)});
    } catch (...) {
      // A key exiv2 cannot name is left out.
    }
  }
}

/// Runs one part of the read; what fails leaves its fields empty.
template <typename Read>
void Tolerating(Read&& read) {
  // Every exception is swallowed, and whatever the callable wrote before throwing stays. A caller
  // that must not keep partial results has to clear them itself, as ReadBoxedBlocks does.
  try {
    read();
  } catch (...) {
  }
}

/// The fields and the list from the blocks as exiv2 holds them.
void ReadParsedBlocks(const Exiv2::ExifData& exif, const Exiv2::XmpData& xmp,
                      const Exiv2::IptcData& iptc, TBytes icc, TPhotoProperties& p) {
  // Each part has its own guard, so a failure in one does not stop the next. The Exif fields come
  // before the other blocks, which only fill gaps, and the Exif tags lead the list.
  Tolerating([&] { ReadExifFields(exif, p); });
  Tolerating([&] { ReadOtherFields(xmp, iptc, p); });
  Tolerating([&] {
    if (!icc.empty()) p.ColourProfile = Shown(ProfileDescription(icc));
  });
  Tolerating([&] { ListTags(exif, &exif, p.Tags); });
  Tolerating([&] { ListTags(xmp, nullptr, p.Tags); });
  Tolerating([&] { ListTags(iptc, nullptr, p.Tags); });
}

void ReadMetadata(Exiv2::Image& image, TPhotoProperties& p) {
  // A file exiv2 takes for a video has no tags of the picture (ReadPictureMetadata's reason).
  if (image.mimeType().rfind("video/", 0) == 0) return;
  // The blocks are read from the image only after this call. If it throws, the caller's Tolerating
  // ends the metadata read, and the properties filled earlier remain.
  image.readMetadata();
  TBytes icc;
  // Guarded separately so that trouble with the colour profile does not cost the tags. Without a
  // usable profile icc stays empty and the description is skipped.
  Tolerating([&] {
    if (!image.iccProfileDefined()) return;
    const Exiv2::DataBuf* profile = image.iccProfile();
    if (profile->pData_ && profile->size_ > 0)
      icc = TBytes(profile->pData_, static_cast<std::size_t>(profile->size_));
  });
  ReadParsedBlocks(image.exifData(), image.xmpData(), image.iptcData(), icc, p);
}

/// The blocks ReadBoxedMetadata gives, parsed by exiv2 from memory; a block it refuses is left
/// out whole.
void ReadBoxedBlocks(const TPictureMetadata& blocks, TPhotoProperties& p) {
  Exiv2::ExifData exif;
  Exiv2::XmpData xmp;
  Tolerating([&] {
    if (blocks.Exif.empty()) return;
    // The outer Tolerating would keep whatever was decoded before an exception, so the block is
    // emptied here to leave no half-read tags.
    try {
      Exiv2::ExifParser::decode(exif, blocks.Exif.data(),
                                static_cast<std::uint32_t>(blocks.Exif.size()));
    } catch (...) {
      exif.clear();
    }
  });
  Tolerating([&] {
    if (blocks.Xmp.empty()) return;
    // The decoder also reports failure through a nonzero result, which Tolerating cannot see,
    // hence the explicit check.
    if (Exiv2::XmpParser::decode(xmp, std::string(blocks.Xmp.begin(), blocks.Xmp.end())) != 0)
      xmp.clear();
  });
  ReadParsedBlocks(exif, xmp, Exiv2::IptcData(), TBytes(blocks.Icc), p);
}

/// The format of the file `reader` reads, by its first bytes; none when no reader knows it.
std::optional<TPictureFormat> FormatOf(const TPictureFileReader& file) {
  std::uint8_t head[kSniffBytes];
  // The count ReadAt returns becomes the length of the view, so a file shorter than kSniffBytes is
  // judged by the bytes it has.
  return SniffPictureFormat(TBytes(head, file.ReadAt(0, head, sizeof head)));
}

void ReadFileFields(const std::string& fileName, TPhotoProperties& p) {
  p.FileName = std::filesystem::path(fileName).filename().string();
  // With an error code file_size does not throw; on failure FileBytes keeps its initial value.
  std::error_code error;
  const std::uintmax_t bytes = std::filesystem::file_size(fileName, error);
  if (!error) p.FileBytes = bytes;
  // If the header cannot be read, the format, dimensions and depth keep their initial values,
  // while the name and size above stay.
  Tolerating([&] {
    const TPictureHeader header = ReadPictureHeader(fileName);
    p.Format = PictureFormatName(header.Format);
    p.Width = header.Width;
    p.Height = header.Height;
    p.Depth = header.Depth;
  });
}

}  // namespace

TPhotoProperties ReadPhotoProperties(const std::string& fileName) {
  TPhotoProperties properties;
  ReadFileFields(fileName, properties);
  properties.Capture = CaptureFieldsOf(ReadCaptureInfo(fileName));
  PrepareExiv2();
  Tolerating([&] {
    const std::unique_ptr<TPictureFileReader> file = OpenPictureFile(fileName);
    // The return leaves only the lambda: a format that keeps its metadata in boxes is handled by
    // ReadBoxedBlocks and never opened through ImageFactory. An unknown format falls through to
    // exiv2, which does its own detection.
    if (const std::optional<TPictureFormat> format = FormatOf(*file);
        format && MetadataInBoxes(*format))
      return ReadBoxedBlocks(ReadBoxedMetadata(*file, *format), properties);
    auto image = Exiv2::ImageFactory::open(fileName);
    if (image.get()) ReadMetadata(*image, properties);
  });
  return properties;
}

// Works as ReadPhotoProperties does, but from bytes in memory. ReadFileFields is not called, so
// the name, file size, format, dimensions and depth keep their initial values.
TPhotoProperties PhotoMetadataOf(TBytes file) {
  TPhotoProperties properties;
  properties.Capture = CaptureFieldsOf(ReadCaptureInfo(file));
  PrepareExiv2();
  Tolerating([&] {
    if (const std::optional<TPictureFormat> format = SniffPictureFormat(SniffedHead(file));
        format && MetadataInBoxes(*format))
      return ReadBoxedBlocks(ReadBoxedMetadata(file, *format), properties);
    auto image = Exiv2::ImageFactory::open(file.data(), static_cast<long>(file.size()));
    if (image.get()) ReadMetadata(*image, properties);
  });
  return properties;
}

std::string FileSizeText(std::uint64_t bytes) {
  if (bytes < 2000) return std::to_string(bytes) + " bytes";
  static const char* const kUnits[] = {"kB", "MB", "GB", "TB", "PB", "EB"};
  double value = static_cast<double>(bytes);
  std::size_t unit = 0;
  // The first division happens before the loop, so unit 0 already means kB. Moving on at 2000
  // rather than 1000 keeps more digits: 1500000 shows as "1500 kB", 2000000 as "2.0 MB". The index
  // test stops at the last unit.
  for (value /= 1000; value >= 2000 && unit + 1 < std::size(kUnits); value /= 1000)
    ++unit;
  return Printf(value < 10 ? "%.1f" : "%.0f", value) + " " + kUnits[unit];
}

std::string SampleDepthText(const TSampleDepth& depth) {
  if (depth.Bits <= 0 || depth.Samples <= 0) return {};
  const std::string bits = std::to_string(depth.Bits * depth.Samples) + " bits";
  // The palette is tested first, since a palette picture with one sample would otherwise be called
  // grey. Three samples of 8 bits give "24 bits (8 bits x 3 channels)".
  if (depth.Palette) return bits + " (palette)";
  if (depth.Samples == 1) return bits + " (grey)";
  return bits + " (" + std::to_string(depth.Bits) + " bits x " + std::to_string(depth.Samples) +
         " channels)";
}

std::string GpsPositionText(const TGpsPosition& position) {
  return DmsText(position.Latitude, 'N', 'S') + ", " + DmsText(position.Longitude, 'E', 'W');
}

std::string GpsDegreesText(const TGpsPosition& position) {
  // Seven decimals resolve about a centimetre on the ground; trailing zeros are dropped, so
  // 48.8575 stays short.
  return TrimmedDecimals(position.Latitude, 7) + ", " + TrimmedDecimals(position.Longitude, 7);
}

std::string GeoUri(const TGpsPosition& position) {
  // Latitude comes first and no space follows the comma, unlike in GpsDegreesText:
  // "geo:48.8575,2.35". Fixed decimals keep small values out of exponent notation.
  return "geo:" + TrimmedDecimals(position.Latitude, 7) + "," +
         TrimmedDecimals(position.Longitude, 7);
}

}  // namespace vl
