// SPDX-License-Identifier: GPL-3.0-or-later
// The date taken and camera of a picture file: ReadCaptureInfo and what it reads them with.
#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <string_view>

#include "imaging/ExifOrientation.h"
#include "imaging/PictureMetadata.h"

namespace vl {

namespace {

constexpr unsigned kTagMake = 0x010F, kTagModel = 0x0110, kTagExifIfd = 0x8769;
constexpr unsigned kTagDateTimeOriginal = 0x9003;
constexpr unsigned kTypeAscii = 2, kTypeLong = 4, kTypeIfd = 13;
/// More entries than any camera writes in one directory: a larger count is a damaged block.
constexpr unsigned kMaxIfdEntries = 1000;
/// A JPEG's Exif block comes among its first markers, before the picture data.
constexpr int kMaxJpegMarkers = 64;

/// A file held in memory, read as a TPictureFileReader.
class TBytesReader final : public TPictureFileReader {
 public:
  explicit TBytesReader(TBytes bytes) : bytes_(bytes) {}
  std::uint64_t Size() const override { return bytes_.size(); }
  std::size_t ReadAt(std::uint64_t offset, std::uint8_t* into, std::size_t size) const override {
    if (size == 0 || offset >= bytes_.size()) return 0;
    const std::size_t n = std::min<std::uint64_t>(size, bytes_.size() - offset);
    std::memcpy(into, bytes_.data() + offset, n);
    return n;
  }

 private:
  TBytes bytes_;
};

/// A TIFF structure inside a file, from `base` for `size` bytes; every read is checked against
/// its end.
class TTiffWindow {
 public:
  TTiffWindow(const TPictureFileReader& file, std::uint64_t base, std::uint64_t size)
      : file_(file), base_(base), size_(size) {}

  bool ReadHeader(std::uint64_t& firstIfd) {
    std::uint8_t head[8];
    if (!Read(0, head, sizeof head)) return false;
    if (head[0] == 'I' && head[1] == 'I')
      bigEndian_ = false;
    else if (head[0] == 'M' && head[1] == 'M')
      bigEndian_ = true;
    else
      return false;
    firstIfd = U32(head + 4);
    return U16(head + 2) == 42;
  }

  /// The entries of the directory at `offset`, 12 bytes each; empty when it does not fit.
  std::vector<std::uint8_t> Entries(std::uint64_t offset) const {
    std::uint8_t countBytes[2];
    if (!Read(offset, countBytes, 2)) return {};
    const unsigned count = U16(countBytes);
    if (count > kMaxIfdEntries) return {};
    std::vector<std::uint8_t> entries(std::size_t{count} * 12);
    if (!Read(offset + 2, entries.data(), entries.size())) return {};
    return entries;
  }

  unsigned U16(const std::uint8_t* p) const {
    return bigEndian_ ? unsigned{p[0]} << 8 | p[1] : unsigned{p[1]} << 8 | p[0];
  }
  std::uint32_t U32(const std::uint8_t* p) const {
    const std::uint32_t a = U16(p), b = U16(p + 2);
    return bigEndian_ ? a << 16 | b : b << 16 | a;
  }

  /// An ASCII entry's text up to its first NUL, at most kMaxCaptureText bytes.
  std::string Text(const std::uint8_t* entry) const {
    if (U16(entry + 2) != kTypeAscii) return {};
    const std::uint32_t count = U32(entry + 4);
    const std::size_t size = std::min<std::size_t>(count, kMaxCaptureText + 1);
    std::string text(size, '\0');
    auto* into = reinterpret_cast<std::uint8_t*>(text.data());
    if (count <= 4)
      std::memcpy(into, entry + 8, size);
    else if (!Read(U32(entry + 8), into, size))
      return {};
    return text;
  }

 private:
  bool Read(std::uint64_t at, std::uint8_t* into, std::size_t size) const {
    if (at > size_ || size > size_ - at) return false;
    return file_.ReadAt(base_ + at, into, size) == size;
  }

  const TPictureFileReader& file_;
  std::uint64_t base_;
  std::uint64_t size_;
  bool bigEndian_ = false;
};

/// Printable text with the trailing blanks cameras pad their fields with dropped.
std::string CleanText(std::string text) {
  text.erase(std::find(text.begin(), text.end(), '\0'), text.end());
  std::erase_if(text, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
  while (!text.empty() && text.back() == ' ')
    text.pop_back();
  if (text.size() > kMaxCaptureText) text.resize(kMaxCaptureText);
  return text;
}

/// "YYYY:MM:DD HH:MM:SS" (dashes in the date and a 'T' between are taken too); none for
/// anything else, the blank "0000:00:00 00:00:00" cameras write without a clock included.
std::optional<std::int64_t> ParseExifDate(const std::string& text) {
  if (text.size() < 19) return std::nullopt;
  const auto number = [&](std::size_t at, std::size_t digits) {
    int value = 0;
    for (std::size_t i = at; i < at + digits; ++i) {
      if (text[i] < '0' || text[i] > '9') return -1;
      value = value * 10 + (text[i] - '0');
    }
    return value;
  };
  const auto dateSeparator = [&](std::size_t at) { return text[at] == ':' || text[at] == '-'; };
  if (!dateSeparator(4) || !dateSeparator(7) || (text[10] != ' ' && text[10] != 'T') ||
      text[13] != ':' || text[16] != ':')
    return std::nullopt;
  return CivilSeconds(number(0, 4), number(5, 2), number(8, 2), number(11, 2), number(14, 2),
                      number(17, 2));
}

/// The entry with `tag` in a directory's entries; none when it has none.
const std::uint8_t* FindEntry(const TTiffWindow& tiff, const std::vector<std::uint8_t>& entries,
                              unsigned tag) {
  for (std::size_t at = 0; at + 12 <= entries.size(); at += 12)
    if (tiff.U16(entries.data() + at) == tag) return entries.data() + at;
  return nullptr;
}

TCaptureInfo CaptureInfoOfWindow(TTiffWindow tiff) {
  TCaptureInfo info;
  std::uint64_t ifd0 = 0;
  if (!tiff.ReadHeader(ifd0)) return info;
  const std::vector<std::uint8_t> entries = tiff.Entries(ifd0);
  if (const std::uint8_t* make = FindEntry(tiff, entries, kTagMake))
    info.Make = CleanText(tiff.Text(make));
  if (const std::uint8_t* model = FindEntry(tiff, entries, kTagModel))
    info.Model = CleanText(tiff.Text(model));
  const std::uint8_t* exif = FindEntry(tiff, entries, kTagExifIfd);
  if (!exif || (tiff.U16(exif + 2) != kTypeLong && tiff.U16(exif + 2) != kTypeIfd)) return info;
  const std::vector<std::uint8_t> exifEntries = tiff.Entries(tiff.U32(exif + 8));
  if (const std::uint8_t* date = FindEntry(tiff, exifEntries, kTagDateTimeOriginal))
    info.DateTaken = ParseExifDate(tiff.Text(date));
  return info;
}

/// The TIFF structure of a JPEG's Exif APP1 block; none when the markers before the picture
/// data hold none.
std::optional<TTiffWindow> JpegExifWindow(const TPictureFileReader& file) {
  std::uint64_t at = 2;
  for (int markers = 0; markers < kMaxJpegMarkers; ++markers) {
    std::uint8_t head[4];
    if (file.ReadAt(at, head, 4) != 4 || head[0] != 0xFF) return std::nullopt;
    const unsigned marker = head[1];
    if (marker == 0xFF) {  // a fill byte before the marker
      ++at;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9) return std::nullopt;  // the picture data, the end
    const unsigned length = unsigned{head[2]} << 8 | head[3];
    if (length < 2) return std::nullopt;
    std::uint8_t id[6];
    if (marker == 0xE1 && length >= 2 + 6 + 8 && file.ReadAt(at + 4, id, 6) == 6 &&
        IsExifBlock(TBytes(id, 6)))
      return TTiffWindow(file, at + 4 + 6, length - 2 - 6);
    at += 2 + length;
  }
  return std::nullopt;
}

std::string ExifText(const Exiv2::ExifData& exif, const char* key) {
  const auto found = exif.findKey(Exiv2::ExifKey(key));
  return found == exif.end() ? std::string() : CleanText(found->toString());
}

/// What exiv2 reads of the tags, for the formats whose Exif block it finds.
TCaptureInfo CaptureInfoThroughExiv2(std::unique_ptr<Exiv2::Image> image) {
  TCaptureInfo info;
  image->readMetadata();
  const Exiv2::ExifData& exif = image->exifData();
  info.Make = ExifText(exif, "Exif.Image.Make");
  info.Model = ExifText(exif, "Exif.Image.Model");
  info.DateTaken = ParseExifDate(ExifText(exif, "Exif.Photo.DateTimeOriginal"));
  return info;
}

bool StartsTiff(TBytes head) {
  return head.size() >= 4 &&
         (std::memcmp(head.data(), "II*\0", 4) == 0 || std::memcmp(head.data(), "MM\0*", 4) == 0);
}

/// The tags of a file by its format; `whole` is the whole file when the caller holds it, else
/// empty (then the readers that need all of it read it).
template <typename OpenThroughExiv2>
TCaptureInfo CaptureInfoOf(const TPictureFileReader& file, TBytes whole, OpenThroughExiv2&& open) {
  try {
    std::uint8_t headBytes[kSniffBytes];
    const TBytes head(headBytes, file.ReadAt(0, headBytes, sizeof headBytes));
    const std::optional<TPictureFormat> format = SniffPictureFormat(head);
    if (!format) return {};
    switch (*format) {
      case TPictureFormat::Bmp:
      case TPictureFormat::Gif:
        return {};
      case TPictureFormat::Jpeg: {
        const std::optional<TTiffWindow> window = JpegExifWindow(file);
        return window ? CaptureInfoOfWindow(*window) : TCaptureInfo{};
      }
      case TPictureFormat::Heif:
      case TPictureFormat::Avif:
      case TPictureFormat::Jxl: {
        const TPictureMetadata blocks =
            whole.empty() ? ReadBoxedMetadata(file, *format, TBoxedBlocks::ExifOnly)
                          : ReadBoxedMetadata(whole, *format, TBoxedBlocks::ExifOnly);
        return CaptureInfoOfTiff(blocks.Exif);
      }
      case TPictureFormat::Tiff:
      case TPictureFormat::Raw:
        // Most raw files are TIFF structures; exiv2 knows the others.
        if (StartsTiff(head)) return CaptureInfoOfWindow(TTiffWindow(file, 0, file.Size()));
        break;
      case TPictureFormat::Png:
      case TPictureFormat::Webp:
        break;
    }
    PrepareExiv2();
    return CaptureInfoThroughExiv2(open());
  } catch (...) {
    // A file that cannot be read, or a block a library refuses: nothing is known of it.
  }
  return {};
}

}  // namespace

std::optional<std::int64_t> CivilSeconds(int year, int month, int day, int hour, int minute,
                                         int second) {
  using namespace std::chrono;
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31) return {};
  const year_month_day date{std::chrono::year(year), std::chrono::month(unsigned(month)),
                            std::chrono::day(unsigned(day))};
  if (!date.ok() || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
    return std::nullopt;
  const std::int64_t days = sys_days(date).time_since_epoch().count();
  return days * 86400 + hour * 3600 + minute * 60 + second;
}

TCivilTime CivilTimeOf(std::int64_t seconds) {
  using namespace std::chrono;
  const std::int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
  const std::int64_t inDay = seconds - days * 86400;
  const year_month_day date{sys_days(std::chrono::days(days))};
  return {static_cast<int>(date.year()),          static_cast<int>(unsigned(date.month())),
          static_cast<int>(unsigned(date.day())), static_cast<int>(inDay / 3600),
          static_cast<int>(inDay / 60 % 60),      static_cast<int>(inDay % 60)};
}

TCaptureInfo CaptureInfoOfTiff(TBytes tiff) {
  const TBytesReader reader(tiff);
  try {
    return CaptureInfoOfWindow(TTiffWindow(reader, 0, tiff.size()));
  } catch (...) {
    return {};
  }
}

TCaptureInfo ReadCaptureInfo(TBytes file) {
  const TBytesReader reader(file);
  return CaptureInfoOf(reader, file, [&] {
    return Exiv2::ImageFactory::open(file.data(), static_cast<long>(file.size()));
  });
}

TCaptureInfo ReadCaptureInfo(const TPictureFileReader& file, const std::string& fileName) {
  return CaptureInfoOf(file, {}, [&] { return Exiv2::ImageFactory::open(fileName); });
}

TCaptureInfo ReadCaptureInfo(const std::string& fileName) {
  try {
    return ReadCaptureInfo(*OpenPictureFile(fileName), fileName);
  } catch (...) {
    return {};
  }
}

}  // namespace vl
