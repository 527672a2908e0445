// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// HEIF files (HEIC photos) through libheif with its HEVC decoder: sniffing by the file type
/// box, reading the primary picture turned upright by its rotation and mirror properties
/// (alpha laid on white, 10- and 12-bit samples rounded to 8 bits), the size from the headers,
/// and for thumbnails the embedded thumbnail when it is large enough. Read only.

#include <memory>

#include "imaging/PictureCodecs.h"

namespace vl {

/// True when the file type box names a HEIF brand (heic, heix, hevc, hevx, heim, heis, mif1,
/// msf1) and no AVIF brand.
bool IsHeif(TBytes head);

/// Reads the primary picture. Throws ECodecError with libheif's reason, EInvalidGraphic beyond
/// the limits; `out` is replaced on success only.
void ReadHeif(TBytes data, TXBitmap& out, std::unique_ptr<TGraphicLoadOptions>& options,
              const TCodecLimits& limits = {});

/// The upright primary picture's size (and how it stores a pixel) from the headers. Throws
/// ECodecError.
void ReadHeifSize(TBytes data, int& width, int& height, TSampleDepth* depth = nullptr);

/// The smallest embedded thumbnail of the primary picture that is at least minWidth x
/// minHeight, else the primary picture itself.
void ReadHeifReduced(TBytes data, int minWidth, int minHeight, TXBitmap& out,
                     const TCodecLimits& limits = {});

}  // namespace vl
