#pragma once
/// Camera raw files (CR2, CR3, NEF, ARW, DNG, RAF, ORF, RW2) through LibRaw: sniffing, reading
/// the embedded full-size preview when the file has one and a demosaiced picture (camera white
/// balance, 8 bits) otherwise, upright by the camera's orientation; the embedded thumbnail or a
/// half-size demosaic for thumbnails. Read only.

#include <memory>

#include "imaging/PictureCodecs.h"

namespace vl {

/// True for the raw formats with a signature of their own: CR2 (a TIFF header with "CR"),
/// CR3 (a file type box of brand "crx "), RAF, ORF and RW2. NEF, ARW and DNG files start as
/// TIFF does: IsTiffLikeRaw tells those.
bool IsRaw(TBytes head);

/// True when a file that starts as TIFF does is a camera's raw file: LibRaw opens it and finds
/// a DNG or a colour filter array. An ordinary TIFF (a camera's name in its tags too) is not.
bool IsTiffLikeRaw(TBytes data);

/// Reads the embedded preview when it is full size (its long side at least 3/4 of the
/// picture's), else demosaics the raw data. Throws ECodecError with LibRaw's reason (EJpegError
/// for a damaged JPEG preview), EInvalidGraphic beyond the limits; `out` replaced on success only.
void ReadRaw(TBytes data, TXBitmap& out, std::unique_ptr<TGraphicLoadOptions>& options,
             const TCodecLimits& limits = {});

/// The upright picture's size from the headers. Throws ECodecError.
void ReadRawSize(TBytes data, int& width, int& height);

/// The embedded preview when it is at least minWidth x minHeight, else the raw data demosaiced
/// at half size when that is large enough, else at full size.
void ReadRawReduced(TBytes data, int minWidth, int minHeight, TXBitmap& out,
                    const TCodecLimits& limits = {});

}  // namespace vl
