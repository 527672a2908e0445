// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// The orientation tag of a JPEG's Exif block, and turning a picture stored that way upright.

#include <cstdint>
#include <span>

#include "imaging/PictureCodecs.h"
#include "imaging/XBitmap.h"

namespace vl {

/// The orientation of a picture stored upright, and of one without a usable tag.
constexpr int kExifUpright = 1;

/// True when the contents of an APP1 marker begin "Exif\0\0" (other APP1 blocks hold XMP and
/// the like).
bool IsExifBlock(TBytes app1);

/// The orientation (1 to 8) in the first IFD of the contents of an APP1 marker ("Exif\0\0",
/// a TIFF header in either byte order, IFD0 with tag 0x0112). kExifUpright for anything else:
/// another kind of APP1, a cut or damaged block, a value out of range. Every read is checked
/// against the block's end; no offset beyond the first IFD's is followed.
int ExifOrientation(TBytes app1);

/// Sets the orientation in the first IFD of an Exif block in place, as a single SHORT in the
/// block's byte order; every other byte stays. False, changing nothing, when the block holds no
/// such entry (ExifOrientation would give kExifUpright for want of one).
bool SetExifOrientation(std::span<std::uint8_t> app1, int orientation);

/// True for the orientations whose upright picture has width and height exchanged.
constexpr bool ExifSwapsSides(int orientation) {
  return orientation >= 5 && orientation <= 8;
}

/// Turns a picture stored with `orientation` upright: mirror (2), half turn (3), flip (4),
/// reflection in the main diagonal (5), quarter turn clockwise (6), reflection in the other
/// diagonal (7), quarter turn counter-clockwise (8). Nothing for other values. 2 to 4 work in
/// place; 5 to 8 need a second picture while they run.
void TurnUpright(TXBitmap& picture, int orientation);

}  // namespace vl
