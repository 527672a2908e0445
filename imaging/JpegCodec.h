// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// JPEG files through libjpeg: sniffing, decoding with the default parameters into the 24-bit
/// picture turned upright by its Exif orientation, encoding at quality 90 baseline (no Exif
/// block, so a saved picture is upright as stored).

#include <cstdio>

#include "imaging/PictureCodecs.h"

namespace vl {

/// Quality SaveToFile encodes with.
constexpr int kJpegSaveQuality = TSaveOptions::kDefaultJpegQuality;
/// A progressive file with more scans than this is rejected: each scan costs a pass over the
/// whole coefficient buffer, and hostile files carry thousands.
constexpr int kJpegMaxScans = 100;

/// What the decoder reported besides the picture.
struct TJpegReadInfo {
  int Warnings = 0;     ///< libjpeg's warnings (a truncated file decodes with warnings)
  int Orientation = 1;  ///< the Exif orientation the picture was turned upright from
};

/// True when the first two bytes are FF D8.
bool IsJpeg(TBytes head);

/// Decodes a JPEG at full scale (or 1/scaleDenom with scaleDenom 1, 2, 4 or 8); grey, RGB,
/// YCbCr, CMYK and YCCK files (Adobe's inverted form too) become RGB. An Exif orientation of 2
/// to 8 is applied (TurnUpright): the picture comes out upright, its sides exchanged for 5 to 8;
/// a damaged Exif block is ignored. Throws EJpegError with libjpeg's own message,
/// EInvalidGraphic beyond the limits; `out` is replaced on success only.
void ReadJpeg(TBytes data, TXBitmap& out, const TCodecLimits& limits = {},
              TJpegReadInfo* info = nullptr, int scaleDenom = 1);

/// The same read from a file, a buffer's worth at a time: the rows go straight into the
/// picture and the file is never held whole.
void ReadJpeg(const TPictureFileReader& file, TXBitmap& out, const TCodecLimits& limits = {},
              TJpegReadInfo* info = nullptr);

/// Reads only the header and gives the full width and height of the upright picture. Throws
/// EJpegError.
void ReadJpegSize(TBytes data, int& width, int& height);

/// The same from a file, reading only as far as the header; the size is checked against the
/// limits. Throws EJpegError, EInvalidGraphic.
TPictureHeader ReadJpegHeader(const TPictureFileReader& file, const TCodecLimits& limits = {});

/// Encodes the picture with libjpeg's defaults (RGB input, not progressive) at `quality`,
/// baseline tables. Throws EJpegError.
void WriteJpeg(const TXBitmap& picture, std::FILE* out, int quality = kJpegSaveQuality);

}  // namespace vl
