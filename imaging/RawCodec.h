// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// Camera raw files through LibRaw: sniffing by the signatures of the common raw formats,
/// reading the embedded full-size preview when there is one (else the demosaiced picture),
/// upright by the camera's orientation, the size from the headers, and for thumbnails the
/// smallest embedded preview that is large enough. Read only.

#include <memory>

#include "imaging/PictureCodecs.h"

namespace vl {

/// True for a Fujifilm RAF, a Canon CR3 (file type "crx "), an Olympus ORF, a Panasonic RW2,
/// a Canon CR2, and a TIFF whose first directory has a DNG version or sub-directories (DNG,
/// NEF, ARW and the other TIFF-based raws) when it lies within `head`.
bool IsCameraRaw(TBytes head);

/// The embedded preview when it is as large as the picture give or take a tenth, else the
/// demosaiced picture (LibRaw's defaults, 8 bits). Throws ECodecError with LibRaw's reason,
/// EInvalidGraphic beyond the limits; `out` is replaced on success only.
void ReadCameraRaw(TBytes data, TXBitmap& out, std::unique_ptr<TGraphicLoadOptions>& options,
                   const TCodecLimits& limits = {});

/// The headers read from the open file: the upright picture's size and that of the preview
/// ReadCameraRawReduced would take. Throws ECodecError, EInvalidGraphic beyond the limits.
TPictureHeader ReadCameraRawHeader(const TPictureFileReader& file, const TCodecLimits& limits);

/// The embedded preview when it is at least minWidth x minHeight (upright), else as
/// ReadCameraRaw. LibRaw reads from the open file only what it needs: for a preview, the
/// directories and the preview itself. A failed read throws EReadError with the file's reason.
void ReadCameraRawReduced(const TPictureFileReader& file, int minWidth, int minHeight,
                          TXBitmap& out, const TCodecLimits& limits = {});

}  // namespace vl
