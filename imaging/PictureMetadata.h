// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// What a photo file says about itself besides its pixels (Exif, XMP, IPTC and the colour
/// profile), read from the file a picture came from and written into the files it is saved to.

#include <cstdint>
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

/// Sets up exiv2 once for the program (its XMP toolkit, its own messages silenced); every use of
/// exiv2 calls it first.
void PrepareExiv2();

/// The blocks of the picture file `fileName`. Never throws: a file that cannot be read gives
/// none, a damaged block is left out.
TPictureMetadata ReadPictureMetadata(const std::string& fileName);
/// The same for a file held in memory.
TPictureMetadata ReadPictureMetadata(TBytes file);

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

}  // namespace vl
