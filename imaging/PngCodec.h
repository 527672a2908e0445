// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// PNG files through libpng: sniffing, reading every colour type and bit depth into the 24-bit
/// picture, and writing 24-bit RGB or a palette with its transparent entry.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "imaging/PictureCodecs.h"

namespace vl {

/// The eight bytes every PNG file begins with.
constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

/// What the decoder reported besides the picture.
struct TPngReadInfo {
  int Warnings = 0;          ///< libpng's warnings (damaged ancillary chunks, for instance)
  std::string FirstWarning;  ///< the first of them
};

/// True when the first eight bytes are the PNG signature.
bool IsPng(TBytes head);

/// Reads a PNG of any colour type and bit depth (16-bit samples rounded to 8 bits, interlaced
/// or not). A picture with an alpha channel, or a palette with partly transparent entries, is
/// laid on white. A single fully transparent colour (one palette entry, or the grey or RGB value
/// of a tRNS chunk) is kept as it is in the pixels and set in `options` as a TGifLoadOptions
/// (else `options` is reset). Palette indexes past the palette are black. Throws EPngError
/// naming libpng's reason, EInvalidGraphic beyond the limits; `out` is replaced on success only.
void ReadPng(TBytes data, TXBitmap& out, std::unique_ptr<TGraphicLoadOptions>& options,
             const TCodecLimits& limits = {}, TPngReadInfo* info = nullptr);

/// The size, the transparent colour ReadPng would keep and whether the rows can be read alone
/// (not interlaced), from the chunks before the pixel data. Throws like ReadPng.
TPictureHeader ReadPngHeader(const TPictureFileReader& file, const TCodecLimits& limits = {});
/// Decodes a file that is not interlaced row by row into the sink: the rows ReadPng gives.
void ReadPngRows(const TPictureFileReader& file, TPictureRowSink& sink,
                 const TCodecLimits& limits = {});

/// Writes 8-bit RGB; with TGifLoadOptions whose Transparent is true and a picture of at most 256
/// colours counting the transparent one, a palette of those colours (1, 2, 4 or 8 bits per
/// pixel) whose tRNS chunk makes the transparent colour's entry fully transparent. Throws
/// EPngError.
void WritePng(const TXBitmap& picture, const TGraphicLoadOptions* options, std::FILE* out);

}  // namespace vl
