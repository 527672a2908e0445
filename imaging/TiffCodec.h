// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// TIFF files through libtiff: sniffing, reading the first page of any photometric kind,
/// sample depth, compression and layout libtiff decodes (alpha laid on white, 16-bit samples
/// rounded to 8 bits), the size from the first directory, and writing 24-bit RGB with LZW or
/// Deflate compression.

#include <cstdio>
#include <memory>

#include "imaging/PictureCodecs.h"

namespace vl {

/// True for the little- and big-endian signatures of TIFF and BigTIFF.
bool IsTiff(TBytes head);

/// Reads the first page: bilevel, grey, palette, RGB, CMYK, YCbCr and the others libtiff's
/// RGBA interface knows, striped or tiled, any compression libtiff has, turned upright by the
/// orientation tag. Alpha (associated or not) is laid on white as a PNG's is; 16-bit grey and
/// RGB samples of striped upright files are rounded to 8 bits (the others go through libtiff's
/// conversion, which may keep only the high byte). Throws
/// ECodecError with libtiff's reason, EInvalidGraphic beyond the limits; `out` is replaced on
/// success only.
void ReadTiff(TBytes data, TXBitmap& out, std::unique_ptr<TGraphicLoadOptions>& options,
              const TCodecLimits& limits = {});

/// The first page's size (and how it stores a pixel) from its directory alone. Throws
/// ECodecError.
void ReadTiffSize(TBytes data, int& width, int& height, TSampleDepth* depth = nullptr);

/// Writes 8-bit RGB, one strip of about 8 KiB after another, with the horizontal predictor.
/// Throws ECodecError.
void WriteTiff(const TXBitmap& picture, std::FILE* out, TTiffCompression compression);
/// What SaveToFile writes: the save options' compression (LZW unless told).
void WriteTiffFile(const TXBitmap& picture, const TGraphicLoadOptions* loaded,
                   const TSaveOptions& save, std::FILE* out);

}  // namespace vl
