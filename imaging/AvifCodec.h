// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// AVIF files through libavif: sniffing by the file type box, reading the primary picture
/// turned upright by its rotation and mirror properties (alpha laid on white, 10- and 12-bit
/// samples rounded to 8 bits by libavif's conversion), the size from the headers, and writing
/// 8-bit 4:2:0 at a quality with the Exif block, the XMP packet and the colour profile.

#include <cstdio>
#include <memory>

#include "imaging/PictureCodecs.h"

namespace vl {

/// Quality SaveToFile encodes with unless told (0 to 100, as JPEG's and WebP's).
constexpr int kAvifSaveQuality = TSaveOptions::kDefaultAvifQuality;

/// True when the file type box names an AVIF brand (avif, avis).
bool IsAvif(TBytes head);

/// Reads the primary picture. Throws ECodecError with libavif's reason, EInvalidGraphic beyond
/// the limits; `out` is replaced on success only.
void ReadAvif(TBytes data, TXBitmap& out, std::unique_ptr<TGraphicLoadOptions>& options,
              const TCodecLimits& limits = {});

/// The upright primary picture's size (and how it stores a pixel) from the headers. Throws
/// ECodecError.
void ReadAvifSize(TBytes data, int& width, int& height, TSampleDepth* depth = nullptr);

/// True when the libavif in use has an AV1 encoder.
bool CanEncodeAvif();

/// Encodes at `quality` (0 worst to 100 best, mapped on the AV1 quantizer), with the Exif,
/// XMP and profile of `metadata` when given (IPTC has no place in the file). Throws ECodecError.
void WriteAvif(const TXBitmap& picture, std::FILE* out, int quality = kAvifSaveQuality,
               const TPictureMetadata* metadata = nullptr);
/// What SaveToFile writes: the save options' AvifQuality and Metadata.
void WriteAvifFile(const TXBitmap& picture, const TGraphicLoadOptions* loaded,
                   const TSaveOptions& save, std::FILE* out);

}  // namespace vl
