// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/PictureMetadata.h"

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>

#include "imaging/ExifOrientation.h"

namespace vl {

namespace {

/// The longest side of a remade Exif thumbnail (the size cameras write).
constexpr int kThumbnailSide = 160;

/// exiv2 keeps its XMP toolkit and its message level program-wide: both are set once, and the
/// library's own messages on standard error are silenced (a damaged block is not the user's
/// concern here; it is simply not carried over).
void PrepareExiv2() {
  static std::once_flag once;
  std::call_once(once, [] {
    Exiv2::XmpParser::initialize();
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    // HEIC, AVIF and CR3 files are ISO media files, which exiv2 reads only when asked to.
    Exiv2::enableBMFF(true);
  });
}

std::vector<std::uint8_t> BytesOf(const Exiv2::byte* data, long size) {
  if (!data || size <= 0) return {};
  return {data, data + size};
}

std::vector<std::uint8_t> ExifBytes(Exiv2::Image& image) {
  const Exiv2::ExifData& exif = image.exifData();
  if (exif.empty()) return {};
  const Exiv2::ByteOrder order =
      image.byteOrder() == Exiv2::invalidByteOrder ? Exiv2::littleEndian : image.byteOrder();
  Exiv2::Blob blob;
  Exiv2::ExifParser::encode(blob, order, exif);
  return {blob.begin(), blob.end()};
}

std::vector<std::uint8_t> IptcBytes(Exiv2::Image& image) {
  if (image.iptcData().empty()) return {};
  const Exiv2::DataBuf buffer = Exiv2::IptcParser::encode(image.iptcData());
  return BytesOf(buffer.pData_, buffer.size_);
}

std::vector<std::uint8_t> IccBytes(Exiv2::Image& image) {
  if (!image.iccProfileDefined()) return {};
  const Exiv2::DataBuf* profile = image.iccProfile();
  return BytesOf(profile->pData_, profile->size_);
}

/// Runs one block's read; a block exiv2 cannot give back stays empty.
template <typename Read>
std::vector<std::uint8_t> BlockOrNone(Read&& read) {
  try {
    return read();
  } catch (...) {
    return {};
  }
}

// ---- bringing the blocks up to date with the saved picture --------------------------------

/// A copy of `picture` reduced so that its longer side is at most kThumbnailSide, each pixel the
/// average of the pixels it covers.
TXBitmap ThumbnailOf(const TXBitmap& picture) {
  const int longer = std::max(picture.Width(), picture.Height());
  const double scale = std::min(1.0, static_cast<double>(kThumbnailSide) / longer);
  const int width = std::max(1, static_cast<int>(picture.Width() * scale + 0.5));
  const int height = std::max(1, static_cast<int>(picture.Height() * scale + 0.5));
  TXBitmap thumbnail(width, height);
  std::vector<std::uint32_t> sums(static_cast<std::size_t>(width) * 3);
  for (int ty = 0; ty < height; ++ty) {
    const int y0 = static_cast<int>(static_cast<std::int64_t>(ty) * picture.Height() / height);
    const int y1 = static_cast<int>(static_cast<std::int64_t>(ty + 1) * picture.Height() / height);
    std::fill(sums.begin(), sums.end(), 0U);
    std::vector<std::uint32_t> counts(static_cast<std::size_t>(width), 0U);
    for (int y = y0; y < y1; ++y) {
      const std::uint8_t* row = picture.ScanLine(y);
      for (int tx = 0; tx < width; ++tx) {
        const int x0 = static_cast<int>(static_cast<std::int64_t>(tx) * picture.Width() / width);
        const int x1 =
            static_cast<int>(static_cast<std::int64_t>(tx + 1) * picture.Width() / width);
        std::uint32_t* sum = &sums[static_cast<std::size_t>(tx) * 3];
        for (int x = x0; x < x1; ++x) {
          const std::uint8_t* pixel = row + static_cast<std::size_t>(x) * 3;
          sum[0] += pixel[0];
          sum[1] += pixel[1];
          sum[2] += pixel[2];
        }
        counts[static_cast<std::size_t>(tx)] += static_cast<std::uint32_t>(x1 - x0);
      }
    }
    std::uint8_t* out = thumbnail.ScanLine(ty);
    for (std::size_t i = 0; i < sums.size(); ++i) {
      const std::uint32_t count = std::max(1U, counts[i / 3]);
      out[i] = static_cast<std::uint8_t>((sums[i] + count / 2) / count);
    }
  }
  return thumbnail;
}

bool HasThumbnail(const Exiv2::ExifData& exif) {
  return exif.findKey(Exiv2::ExifKey("Exif.Thumbnail.JPEGInterchangeFormat")) != exif.end();
}

void RemakeThumbnail(Exiv2::ExifData& exif, const TXBitmap& picture) {
  const bool had = HasThumbnail(exif);
  Exiv2::ExifThumb thumb(exif);
  thumb.erase();
  if (!had || picture.Empty()) return;
  try {
    const std::vector<std::uint8_t> jpeg =
        EncodePicture(ThumbnailOf(picture), TPictureFormat::Jpeg);
    thumb.setJpegThumbnail(jpeg.data(), static_cast<long>(jpeg.size()));
  } catch (...) {
    thumb.erase();
  }
}

template <typename Metadata, typename Key>
void SetIfPresent(Metadata& data, const char* key, std::uint32_t value) {
  const auto found = data.findKey(Key(key));
  if (found != data.end()) found->setValue(std::to_string(value));
}

void UpdateExif(Exiv2::ExifData& exif, const TXBitmap& picture) {
  const auto width = static_cast<std::uint32_t>(picture.Width());
  const auto height = static_cast<std::uint32_t>(picture.Height());
  exif["Exif.Image.Orientation"] = static_cast<std::uint16_t>(1);
  exif["Exif.Photo.PixelXDimension"] = width;
  exif["Exif.Photo.PixelYDimension"] = height;
  SetIfPresent<Exiv2::ExifData, Exiv2::ExifKey>(exif, "Exif.Image.ImageWidth", width);
  SetIfPresent<Exiv2::ExifData, Exiv2::ExifKey>(exif, "Exif.Image.ImageLength", height);
  exif["Exif.Image.Software"] = std::string(kSavingSoftware);
  RemakeThumbnail(exif, picture);
}

void UpdateXmp(Exiv2::XmpData& xmp, const TXBitmap& picture) {
  using Key = Exiv2::XmpKey;
  SetIfPresent<Exiv2::XmpData, Key>(xmp, "Xmp.tiff.Orientation", 1);
  SetIfPresent<Exiv2::XmpData, Key>(xmp, "Xmp.tiff.ImageWidth",
                                    static_cast<std::uint32_t>(picture.Width()));
  SetIfPresent<Exiv2::XmpData, Key>(xmp, "Xmp.tiff.ImageLength",
                                    static_cast<std::uint32_t>(picture.Height()));
  SetIfPresent<Exiv2::XmpData, Key>(xmp, "Xmp.exif.PixelXDimension",
                                    static_cast<std::uint32_t>(picture.Width()));
  SetIfPresent<Exiv2::XmpData, Key>(xmp, "Xmp.exif.PixelYDimension",
                                    static_cast<std::uint32_t>(picture.Height()));
}

bool Writable(const Exiv2::Image& image, Exiv2::MetadataId block) {
  return (image.checkMode(block) & Exiv2::amWrite) != 0;
}

void PutExif(Exiv2::Image& image, const std::vector<std::uint8_t>& block, const TXBitmap& picture) {
  if (block.empty() || !Writable(image, Exiv2::mdExif)) return;
  Exiv2::ExifData exif;
  Exiv2::ExifParser::decode(exif, block.data(), static_cast<std::uint32_t>(block.size()));
  if (exif.empty()) throw Exiv2::Error(Exiv2::kerCorruptedMetadata);
  UpdateExif(exif, picture);
  image.setExifData(exif);
}

void PutXmp(Exiv2::Image& image, const std::vector<std::uint8_t>& block, const TXBitmap& picture) {
  if (block.empty() || !Writable(image, Exiv2::mdXmp)) return;
  Exiv2::XmpData xmp;
  const std::string packet(block.begin(), block.end());
  if (Exiv2::XmpParser::decode(xmp, packet) != 0) throw Exiv2::Error(Exiv2::kerCorruptedMetadata);
  UpdateXmp(xmp, picture);
  image.setXmpData(xmp);
}

void PutIptc(Exiv2::Image& image, const std::vector<std::uint8_t>& block) {
  if (block.empty() || !Writable(image, Exiv2::mdIptc)) return;
  Exiv2::IptcData iptc;
  if (Exiv2::IptcParser::decode(iptc, block.data(), static_cast<std::uint32_t>(block.size())) != 0)
    throw Exiv2::Error(Exiv2::kerCorruptedMetadata);
  image.setIptcData(iptc);
}

void PutIcc(Exiv2::Image& image, const std::vector<std::uint8_t>& block) {
  // exiv2's table of what each format can write has no column for the profile: the writers that
  // know one write it, the others leave it out. Its WebP writer puts the profile in a second
  // VP8X chunk, which makes a broken file, so WebP files go without it.
  if (block.empty() || image.mimeType() == "image/webp") return;
  Exiv2::DataBuf profile(block.data(), static_cast<long>(block.size()));
  image.setIccProfile(profile, true);
}

std::vector<std::uint8_t> Embedded(const std::vector<std::uint8_t>& encoded,
                                   const TXBitmap& picture, const TPictureMetadata& metadata) {
  auto image = Exiv2::ImageFactory::open(encoded.data(), static_cast<long>(encoded.size()));
  image->readMetadata();
  PutExif(*image, metadata.Exif, picture);
  PutXmp(*image, metadata.Xmp, picture);
  PutIptc(*image, metadata.Iptc);
  PutIcc(*image, metadata.Icc);
  image->writeMetadata();
  Exiv2::BasicIo& io = image->io();
  if (io.open() != 0) throw Exiv2::Error(Exiv2::kerDataSourceOpenFailed, "memory");
  std::vector<std::uint8_t> written(io.size());
  const long got = io.read(written.data(), static_cast<long>(written.size()));
  io.close();
  if (got != static_cast<long>(written.size())) throw Exiv2::Error(Exiv2::kerFailedToReadImageData);
  return written;
}

/// The blocks one at a time, as TPictureMetadata values holding only that block.
std::vector<TPictureMetadata> SingleBlocks(const TPictureMetadata& metadata) {
  std::vector<TPictureMetadata> blocks(4);
  blocks[0].Exif = metadata.Exif;
  blocks[1].Xmp = metadata.Xmp;
  blocks[2].Iptc = metadata.Iptc;
  blocks[3].Icc = metadata.Icc;
  return blocks;
}

void AddBlock(TPictureMetadata& to, const TPictureMetadata& block) {
  if (!block.Exif.empty()) to.Exif = block.Exif;
  if (!block.Xmp.empty()) to.Xmp = block.Xmp;
  if (!block.Iptc.empty()) to.Iptc = block.Iptc;
  if (!block.Icc.empty()) to.Icc = block.Icc;
}

}  // namespace

TPictureMetadata ReadPictureMetadata(const std::string& fileName) {
  PrepareExiv2();
  TPictureMetadata metadata;
  try {
    auto image = Exiv2::ImageFactory::open(fileName);
    image->readMetadata();
    metadata.Exif = BlockOrNone([&] { return ExifBytes(*image); });
    metadata.Xmp = BlockOrNone([&] {
      const std::string& packet = image->xmpPacket();
      return std::vector<std::uint8_t>(packet.begin(), packet.end());
    });
    metadata.Iptc = BlockOrNone([&] { return IptcBytes(*image); });
    metadata.Icc = BlockOrNone([&] { return IccBytes(*image); });
  } catch (...) {
    // Not a file exiv2 knows, or one it cannot read: the picture simply has no metadata.
  }
  return metadata;
}

bool FormatKeepsMetadata(TPictureFormat format) {
  return format != TPictureFormat::Bmp && format != TPictureFormat::Gif;
}

std::vector<std::uint8_t> WithMetadata(std::vector<std::uint8_t> encoded, TPictureFormat format,
                                       const TXBitmap& picture, const TPictureMetadata& metadata) {
  if (metadata.Empty() || !FormatKeepsMetadata(format)) return encoded;
  PrepareExiv2();
  try {
    return Embedded(encoded, picture, metadata);
  } catch (...) {
    // Some block cannot be written: each is tried in turn and those that fail are left out.
  }
  TPictureMetadata kept;
  std::vector<std::uint8_t> best = encoded;
  for (const TPictureMetadata& block : SingleBlocks(metadata)) {
    if (block.Empty()) continue;
    TPictureMetadata trying = kept;
    AddBlock(trying, block);
    try {
      best = Embedded(encoded, picture, trying);
      kept = trying;
    } catch (...) {
    }
  }
  return best;
}

void WritePictureFile(const TXBitmap& picture, const std::string& fileName,
                      const TPictureMetadata& metadata, const TSaveOptions& options) {
  if (metadata.Empty()) return WritePictureFile(picture, fileName, options);
  WritePictureFile(picture, fileName, options,
                   [&](std::vector<std::uint8_t> encoded, TPictureFormat format) {
                     return WithMetadata(std::move(encoded), format, picture, metadata);
                   });
}

// ---- the date taken and the camera ------------------------------------------------------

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
    if (offset >= bytes_.size()) return 0;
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

bool StartsWith(const TPictureFileReader& file, std::string_view magic) {
  std::uint8_t head[4];
  const std::size_t n = std::min(magic.size(), sizeof head);
  return file.ReadAt(0, head, n) == n && std::memcmp(head, magic.data(), n) == 0;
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

/// The formats read without exiv2, and those that hold no Exif block at all.
enum class TCaptureSource { Jpeg, Tiff, None, Exiv2 };

TCaptureSource CaptureSourceOf(const TPictureFileReader& file) {
  using namespace std::string_view_literals;
  if (StartsWith(file, "\xFF\xD8\xFF"sv)) return TCaptureSource::Jpeg;
  if (StartsWith(file, "II*\0"sv) || StartsWith(file, "MM\0*"sv)) return TCaptureSource::Tiff;
  if (StartsWith(file, "BM"sv) || StartsWith(file, "GIF8"sv)) return TCaptureSource::None;
  return TCaptureSource::Exiv2;
}

template <typename OpenThroughExiv2>
TCaptureInfo CaptureInfoOf(const TPictureFileReader& file, OpenThroughExiv2&& open) {
  try {
    switch (CaptureSourceOf(file)) {
      case TCaptureSource::Jpeg: {
        const std::optional<TTiffWindow> window = JpegExifWindow(file);
        return window ? CaptureInfoOfWindow(*window) : TCaptureInfo{};
      }
      case TCaptureSource::Tiff:
        return CaptureInfoOfWindow(TTiffWindow(file, 0, file.Size()));
      case TCaptureSource::None:
        return {};
      case TCaptureSource::Exiv2:
        PrepareExiv2();
        return CaptureInfoThroughExiv2(open());
    }
  } catch (...) {
    // A file that cannot be read, or a block exiv2 refuses: nothing is known of it.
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
  return CaptureInfoOf(reader, [&] {
    return Exiv2::ImageFactory::open(file.data(), static_cast<long>(file.size()));
  });
}

TCaptureInfo ReadCaptureInfo(const TPictureFileReader& file, const std::string& fileName) {
  return CaptureInfoOf(file, [&] { return Exiv2::ImageFactory::open(fileName); });
}

TCaptureInfo ReadCaptureInfo(const std::string& fileName) {
  try {
    return ReadCaptureInfo(*OpenPictureFile(fileName), fileName);
  } catch (...) {
    return {};
  }
}

}  // namespace vl
