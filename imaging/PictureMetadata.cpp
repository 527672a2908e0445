// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/PictureMetadata.h"

#include <zlib.h>
#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace vl {

namespace {

/// The longest side of a remade Exif thumbnail (the size cameras write).
constexpr int kThumbnailSide = 160;

}  // namespace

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

namespace {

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

/// The blocks of an opened file. Throws when exiv2 cannot read the file at all.
TPictureMetadata BlocksOf(Exiv2::Image::AutoPtr image) {
  TPictureMetadata metadata;
  // exiv2 takes ISO media files (CR3, and HEIF or AVIF ones the sniffers refuse) for QuickTime
  // videos and makes up an XMP packet about the container (its file name, size and brands):
  // nothing the picture says. ReadBoxedMetadata reads the blocks of HEIF and AVIF files.
  if (image->mimeType().rfind("video/", 0) == 0) return metadata;
  image->readMetadata();
  metadata.Exif = BlockOrNone([&] { return ExifBytes(*image); });
  metadata.Xmp = BlockOrNone([&] {
    const std::string& packet = image->xmpPacket();
    return std::vector<std::uint8_t>(packet.begin(), packet.end());
  });
  metadata.Iptc = BlockOrNone([&] { return IptcBytes(*image); });
  metadata.Icc = BlockOrNone([&] { return IccBytes(*image); });
  return metadata;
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

std::uint32_t Big32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

void WriteBig32(std::uint8_t* to, std::uint32_t value) {
  for (int i = 0; i < 4; ++i)
    to[i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

/// exiv2 writes a PNG's profile chunk with an empty name, which the PNG rules forbid and
/// libpng refuses, so that every program reading through it would lose the profile: the chunk
/// is given a name.
void NameUnnamedPngProfile(std::vector<std::uint8_t>& png) {
  static constexpr char kName[] = "ICC profile";
  constexpr std::size_t kSignature = 8, kChunkFrame = 12;
  for (std::size_t at = kSignature; at + kChunkFrame <= png.size();) {
    const std::uint32_t length = Big32(&png[at]);
    const std::uint8_t* type = &png[at + 4];
    if (length > png.size() - at - kChunkFrame || std::memcmp(type, "IDAT", 4) == 0) return;
    if (std::memcmp(type, "iCCP", 4) != 0) {
      at += kChunkFrame + length;
      continue;
    }
    if (length == 0 || png[at + 8] != 0) return;  // named already
    const std::size_t nameLength = sizeof kName - 1;
    const auto namedLength = static_cast<std::uint32_t>(nameLength + length);
    std::vector<std::uint8_t> chunk(kChunkFrame + namedLength);
    WriteBig32(chunk.data(), namedLength);
    std::memcpy(chunk.data() + 4, "iCCP", 4);
    std::memcpy(chunk.data() + 8, kName, nameLength);
    std::memcpy(chunk.data() + 8 + nameLength, &png[at + 8], length);
    WriteBig32(chunk.data() + 8 + namedLength,
               static_cast<std::uint32_t>(crc32(0, chunk.data() + 4, 4 + namedLength)));
    const auto begin = png.begin() + static_cast<std::ptrdiff_t>(at);
    png.erase(begin, begin + static_cast<std::ptrdiff_t>(kChunkFrame + length));
    png.insert(png.begin() + static_cast<std::ptrdiff_t>(at), chunk.begin(), chunk.end());
    return;
  }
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
  if (image->mimeType() == "image/png") NameUnnamedPngProfile(written);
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
  try {
    const std::unique_ptr<TPictureFileReader> file = OpenPictureFile(fileName);
    std::uint8_t head[kSniffBytes];
    const std::optional<TPictureFormat> format =
        SniffPictureFormat(TBytes(head, file->ReadAt(0, head, sizeof head)));
    if (format && MetadataInBoxes(*format)) return ReadBoxedMetadata(*file, *format);
    PrepareExiv2();
    return BlocksOf(Exiv2::ImageFactory::open(fileName));
  } catch (...) {
    return {};  // not a file exiv2 knows, or one it cannot read: the picture has no metadata
  }
}

TPictureMetadata ReadPictureMetadata(TBytes file) {
  try {
    const std::optional<TPictureFormat> format = SniffPictureFormat(SniffedHead(file));
    if (format && MetadataInBoxes(*format)) return ReadBoxedMetadata(file, *format);
    PrepareExiv2();
    return BlocksOf(Exiv2::ImageFactory::open(file.data(), static_cast<long>(file.size())));
  } catch (...) {
    return {};
  }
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
  // Encoding in memory first costs a buffer of the whole file: only worth it where the blocks go.
  const std::optional<TPictureFormat> saved = SaveFormatOfExtension(UpperExtensionOf(fileName));
  if (metadata.Empty() || (saved && !FormatKeepsMetadata(*saved)))
    return WritePictureFile(picture, fileName, options);
  WritePictureFile(picture, fileName, options,
                   [&](std::vector<std::uint8_t> encoded, TPictureFormat format) {
                     return WithMetadata(std::move(encoded), format, picture, metadata);
                   });
}

}  // namespace vl
