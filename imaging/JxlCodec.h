#pragma once
/// JPEG XL files through libjxl: sniffing by the signature, reading the first frame upright by
/// its orientation (alpha laid on white, deeper samples rounded to 8 bits), the size from the
/// headers, a cheap decode from the 1:8 (DC) pass for thumbnails, and writing lossy at a
/// quality or lossless.

#include <cstdio>
#include <memory>

#include "imaging/PictureCodecs.h"

namespace vl {

/// Quality SaveToFile encodes a lossy JPEG XL with, as JPEG's.
constexpr int kJxlSaveQuality = 90;

/// What reading a JPEG XL learnt: whether its samples were stored in their own colour space
/// (lossless or near it), so that saving it again as JPEG XL keeps it lossless.
class TJxlLoadOptions : public TGraphicLoadOptions {
 public:
  bool Lossless = false;
  std::unique_ptr<TGraphicLoadOptions> Clone() const override {
    return std::make_unique<TJxlLoadOptions>(*this);
  }
};

/// How WriteJxl encodes.
struct TJxlSaveOptions {
  bool Lossless = false;
  int Quality = kJxlSaveQuality;  ///< 0 to 100, lossy only; the scale of cjxl's --quality
};

/// True when the bytes start a bare codestream (FF 0A) or the container's signature box.
bool IsJxl(TBytes head);

/// Reads the first frame (an animation's composed on its canvas). `options` becomes a
/// TJxlLoadOptions. Throws ECodecError with libjxl's reason, EInvalidGraphic beyond the limits;
/// `out` is replaced on success only.
void ReadJxl(TBytes data, TXBitmap& out, std::unique_ptr<TGraphicLoadOptions>& options,
             const TCodecLimits& limits = {});

/// The upright picture's size from the headers alone. Throws ECodecError.
void ReadJxlSize(TBytes data, int& width, int& height);

/// For thumbnails: when the picture's 1:8 pass is still at least minWidth x minHeight and the
/// file has one, the picture as that pass shows it (full size, each 8 x 8 block one colour,
/// decoded at a fraction of the cost); else the whole picture.
void ReadJxlReduced(TBytes data, int minWidth, int minHeight, TXBitmap& out,
                    const TCodecLimits& limits = {});

/// Encodes 8-bit sRGB, lossy at the options' quality or lossless. Throws ECodecError.
void WriteJxl(const TXBitmap& picture, std::FILE* out, const TJxlSaveOptions& save);
/// What SaveToFile writes: lossless when `options` is a TJxlLoadOptions saying so, else lossy
/// at kJxlSaveQuality.
void WriteJxlFile(const TXBitmap& picture, const TGraphicLoadOptions* options, std::FILE* out);

}  // namespace vl
