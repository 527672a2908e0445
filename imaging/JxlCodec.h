// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// JPEG XL files through libjxl: sniffing (bare codestream or container), reading the first
/// frame turned upright by the orientation the file declares (alpha laid on white, deeper
/// samples converted to 8 bits by libjxl), the size from the headers, the 1:8 pass for
/// thumbnails, and writing 8-bit lossy at a quality or lossless, in the picture's colour profile
/// (sRGB when it has none) with its Exif and XMP in boxes.

#include <cstdio>
#include <memory>

#include "imaging/PictureCodecs.h"

namespace vl {

/// Quality SaveToFile encodes with unless told (0 to 100, as JPEG's; 100 is lossless).
constexpr int kJxlSaveQuality = TSaveOptions::kDefaultJxlQuality;

/// True when libjxl recognises the signature of a codestream or a container.
bool IsJxl(TBytes head);

/// Reads the first frame. Throws ECodecError with libjxl's status, EInvalidGraphic beyond the
/// limits; `out` is replaced on success only.
void ReadJxl(TBytes data, TXBitmap& out, std::unique_ptr<TGraphicLoadOptions>& options,
             const TCodecLimits& limits = {});

/// The upright picture's size (and how it stores a pixel) from the headers. Throws ECodecError.
void ReadJxlSize(TBytes data, int& width, int& height, TSampleDepth* depth = nullptr);

/// For thumbnails: when the picture's 1:8 pass is still at least minWidth x minHeight and the
/// file has one, the picture as that pass shows it (full size, decoded at a fraction of the
/// cost); else the whole picture.
void ReadJxlReduced(TBytes data, int minWidth, int minHeight, TXBitmap& out,
                    const TCodecLimits& limits = {});

/// Encodes at `quality`: 100 lossless, else the Butteraugli distance 0.1 + (100 - q) * 0.09
/// (90 gives 1.0, libjxl's visually lossless default). With `metadata`, its profile describes
/// the pixels (one libjxl refuses is left out, the pixels then taken as sRGB), and its Exif
/// block and XMP packet go in "Exif" and "xml " boxes. Throws ECodecError.
void WriteJxl(const TXBitmap& picture, std::FILE* out, int quality = kJxlSaveQuality,
              const TPictureMetadata* metadata = nullptr);
/// What SaveToFile writes: the save options' JxlQuality and Metadata.
void WriteJxlFile(const TXBitmap& picture, const TGraphicLoadOptions* loaded,
                  const TSaveOptions& save, std::FILE* out);

}  // namespace vl
