// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// GIF files through giflib: sniffing, reading the first frame with its transparency, and
/// writing a one-frame GIF with our own palette (imaging/GifPalette).

#include <cstdio>
#include <memory>

#include "imaging/PictureCodecs.h"

namespace vl {

/// Largest LZW minimum code size accepted (codes are at most 12 bits wide).
constexpr int kGifMaxLzwCodeSize = 11;
/// Label of the graphic control extension.
constexpr int kGifGraphicControlLabel = 0xF9;

/// True when the first three bytes are "GIF" (upper case only).
bool IsGif(TBytes head);

/// Reads the first frame onto a picture of the logical screen's size: the frame at its offset,
/// clipped to the screen; the rest of the screen in the background colour of the global table
/// (black without one). Colour indexes past the frame's table are black; a frame whose data
/// ends early keeps the rows it has, the rest shows the background. A frame without any colour
/// table is an error. A graphic control extension before the
/// frame sets `options` to a TGifLoadOptions (else it is reset). Throws EGifError.
void ReadGif(TBytes data, TXBitmap& out, std::unique_ptr<TGraphicLoadOptions>& options,
             const TCodecLimits& limits = {});

/// The screen's size, the transparent colour ReadGif would set and whether the first frame's
/// rows come in order (not interlaced), read up to the frame's pixel data. Throws EGifError.
TPictureHeader ReadGifHeader(const TPictureFileReader& file, const TCodecLimits& limits = {});
/// Decodes a first frame that is not interlaced row by row into the sink: the rows ReadGif
/// gives.
void ReadGifRows(const TPictureFileReader& file, TPictureRowSink& sink,
                 const TCodecLimits& limits = {});

/// Writes the picture as a one-frame GIF; with TGifLoadOptions whose Transparent is true, a
/// graphic control extension names the entry of TransparentColour as transparent (GIF89a),
/// else the file is GIF87a without one. Throws EGifError.
void WriteGif(const TXBitmap& picture, const TGraphicLoadOptions* options, std::FILE* out);

}  // namespace vl
