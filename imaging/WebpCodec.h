// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// WebP files through libwebp: sniffing, reading lossy and lossless pictures (alpha laid on
/// white, an animation's first frame), the size from the headers, a decode scaled by libwebp
/// for thumbnails, and writing lossy at a quality or lossless.

#include <cstdio>
#include <memory>

#include "imaging/PictureCodecs.h"

namespace vl {

/// Quality SaveToFile encodes a lossy WebP with unless told, as JPEG's.
constexpr int kWebpSaveQuality = TSaveOptions::kDefaultWebpQuality;

/// What reading a WebP learnt: whether its picture was stored losslessly, so that saving it
/// again as WebP keeps it lossless.
class TWebpLoadOptions : public TGraphicLoadOptions {
 public:
  bool Lossless = false;
  std::unique_ptr<TGraphicLoadOptions> Clone() const override {
    return std::make_unique<TWebpLoadOptions>(*this);
  }
};

/// How WriteWebp encodes.
struct TWebpSaveOptions {
  bool Lossless = false;
  int Quality = kWebpSaveQuality;  ///< 0 to 100, lossy only
};

/// True when the bytes are a RIFF container of the WEBP form.
bool IsWebp(TBytes head);

/// Reads a still WebP, or the first frame of an animated one laid out on its canvas. Alpha is
/// laid on white (ChannelOnWhite). `options` becomes a TWebpLoadOptions. Throws ECodecError
/// with libwebp's reason, EInvalidGraphic beyond the limits; `out` is replaced on success only.
void ReadWebp(TBytes data, TXBitmap& out, std::unique_ptr<TGraphicLoadOptions>& options,
              const TCodecLimits& limits = {});

/// The canvas size (and how it stores a pixel) from the headers alone. Throws ECodecError.
void ReadWebpSize(TBytes data, int& width, int& height, TSampleDepth* depth = nullptr);

/// A still WebP decoded by libwebp's scaler to the smallest size, aspect kept, that is at least
/// minWidth x minHeight (never larger than the picture); an animated one at full size.
void ReadWebpReduced(TBytes data, int minWidth, int minHeight, TXBitmap& out,
                     const TCodecLimits& limits = {});

/// Encodes lossy at the options' quality or losslessly. Throws ECodecError.
void WriteWebp(const TXBitmap& picture, std::FILE* out, const TWebpSaveOptions& save);
/// What SaveToFile writes: as the save options' Webp encoding says (AsRead: lossless when
/// `loaded` is a TWebpLoadOptions saying so), lossy at their WebpQuality.
void WriteWebpFile(const TXBitmap& picture, const TGraphicLoadOptions* loaded,
                   const TSaveOptions& save, std::FILE* out);

}  // namespace vl
