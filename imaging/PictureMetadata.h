// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// What a photo file says about itself besides its pixels (Exif, XMP, IPTC and the colour
/// profile), read from the file a picture came from and written into the files it is saved to.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "imaging/PictureCodecs.h"
#include "imaging/XBitmap.h"

namespace vl {

/// The blocks as bytes, each empty when the file had none or it could not be read.
struct TPictureMetadata {
  std::vector<std::uint8_t> Exif;  ///< a TIFF structure ("II*\0" or "MM\0*"), no "Exif\0\0"
  std::vector<std::uint8_t> Xmp;   ///< the XMP packet
  std::vector<std::uint8_t> Iptc;  ///< IPTC datasets
  std::vector<std::uint8_t> Icc;   ///< the ICC colour profile

  bool Empty() const { return Exif.empty() && Xmp.empty() && Iptc.empty() && Icc.empty(); }
};

/// Whether a save carries the picture's metadata into the new file.
enum class TMetadataOnSave { Keep, Strip };

/// The value the software tag of a saved file names.
inline constexpr const char* kSavingSoftware = "Vermilux";

/// Sets exiv2's program-wide state once (its XMP toolkit, silence, ISO media files); every
/// reader here calls it before using exiv2.
void PrepareExiv2();

/// The blocks of the picture file `fileName`: through exiv2, or ReadBoxedMetadata for the
/// formats whose blocks exiv2 does not find. Never throws: a file that cannot be read gives
/// none, a damaged block is left out.
TPictureMetadata ReadPictureMetadata(const std::string& fileName);
/// The same for a file held in memory.
TPictureMetadata ReadPictureMetadata(TBytes file);

/// Which blocks ReadBoxedMetadata reads: the date and camera need the Exif block alone.
enum class TBoxedBlocks { ExifOnly, All };

/// Whether the blocks of files of `format` lie in boxes that exiv2 does not find (HEIF, AVIF,
/// JPEG XL), so that ReadBoxedMetadata reads them.
bool MetadataInBoxes(TPictureFormat format);

/// The Exif block, the XMP packet and the colour profile of a HEIF or AVIF file's primary
/// picture through libheif, or of a JPEG XL file through libjxl (compressed boxes unpacked);
/// none for other formats. The profile is the one of the pixels as decoded, left out when it
/// is not a red-green-blue one or, for JPEG XL, when they are sRGB. Each block's size is
/// checked before it is allocated; one that is too large or damaged is left out. Never throws.
TPictureMetadata ReadBoxedMetadata(const TPictureFileReader& file, TPictureFormat format,
                                   TBoxedBlocks wanted = TBoxedBlocks::All);
/// The same for a file held in memory.
TPictureMetadata ReadBoxedMetadata(TBytes file, TPictureFormat format,
                                   TBoxedBlocks wanted = TBoxedBlocks::All);

/// Whether files of `format` can hold the blocks (BMP and GIF cannot).
bool FormatKeepsMetadata(TPictureFormat format);

/// The encoded file of `picture` with the blocks added, brought up to date with the picture:
/// orientation upright, the pixel size of `picture`, an Exif thumbnail remade from it (when the
/// block had one), the software tag kSavingSoftware. A block that cannot be written is left
/// out; when none can, the file comes back as it was. Never throws.
std::vector<std::uint8_t> WithMetadata(std::vector<std::uint8_t> encoded, TPictureFormat format,
                                       const TXBitmap& picture, const TPictureMetadata& metadata);

/// Writes `picture` as WritePictureFile does, carrying `metadata` where the format holds it.
void WritePictureFile(const TXBitmap& picture, const std::string& fileName,
                      const TPictureMetadata& metadata, const TSaveOptions& options = {});

/// When and with which camera a photo was taken, as its Exif block says.
struct TCaptureInfo {
  /// DateTimeOriginal as seconds from 1970-01-01 00:00:00 on the camera's own clock (the tag
  /// has no time zone); none when the file has no such tag or it holds no possible date.
  std::optional<std::int64_t> DateTaken;
  std::string Make;   ///< the camera's maker, as the file spells it; trailing blanks dropped
  std::string Model;  ///< the camera's model, often with the maker's name in front

  bool operator==(const TCaptureInfo&) const = default;
};

/// The longest Make or Model kept; longer ones are cut.
constexpr std::size_t kMaxCaptureText = 255;

/// The date taken, make and model of a picture file held whole in memory, read from the Exif
/// block only: a JPEG's APP1 or a TIFF-structured file (TIFF, most camera raw files) directly,
/// HEIC, AVIF and JPEG XL through ReadBoxedMetadata, the others that hold one (WebP, PNG,
/// the other raw files) through exiv2.
/// A file without them, or damaged, gives an empty value. Never throws; safe on any thread.
TCaptureInfo ReadCaptureInfo(TBytes file);
/// The same for an open file, reading only the parts that hold the tags (exiv2 reads
/// `fileName` itself).
TCaptureInfo ReadCaptureInfo(const TPictureFileReader& file, const std::string& fileName);
/// The same for the file `fileName`.
TCaptureInfo ReadCaptureInfo(const std::string& fileName);
/// The three tags from a TIFF structure ("II*\0" or "MM\0*", as an Exif block holds after its
/// "Exif\0\0"): Make and Model of IFD0, DateTimeOriginal of the Exif IFD. Every read is checked
/// against the structure's end.
TCaptureInfo CaptureInfoOfTiff(TBytes tiff);

/// Seconds from 1970-01-01 00:00:00 of a date and time on a clock without time zone; none for
/// an impossible one (years 1 to 9999).
std::optional<std::int64_t> CivilSeconds(int year, int month, int day, int hour, int minute,
                                         int second);
/// The fields of CivilSeconds' value: year, month, day, hour, minute, second.
struct TCivilTime {
  int Year, Month, Day, Hour, Minute, Second;
};
TCivilTime CivilTimeOf(std::int64_t seconds);

}  // namespace vl
