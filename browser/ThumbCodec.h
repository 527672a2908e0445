// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// What the thumbnail database needs of the picture codecs: loading a picture for its
/// thumbnail (a JPEG at a reduced scale where that keeps enough detail), the area-average
/// reduction, and JPEG streams in memory at the thumbnails' quality.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vl {

class TMemoryBudget;
class TXBitmap;
struct TCaptureInfo;
struct TPictureColour;

/// JPEG quality of the thumbnails.
constexpr int kThumbnailJpegQuality = 80;

/// Gives the thumbnail size of a full-size picture (0 on an axis when none can be made).
using TThumbnailFit = std::function<void(int width, int height, int& thumbWidth, int& thumbHeight)>;

/// Loads a picture file recognised by content for its thumbnail, reading its header first. A
/// JPEG is decoded at 1/2, 1/4 or 1/8 scale when the reduced picture still has at least twice
/// the thumbnail's size on each axis (the largest such reduction). A picture whose rows can be
/// read alone is reduced to the thumbnail's size by area average as its rows are decoded, never
/// held whole; a format whose codec reads reduced (TPictureCodec::ReadReduced: WebP's scaled
/// decoding, HEIC's embedded thumbnail) at no less than twice the thumbnail's size; every
/// other picture is decoded at full size. Each decode first takes what it
/// will hold from ThumbnailMemoryBudget. A JPEG comes out upright by its Exif orientation;
/// width and height are the full upright picture's. Throws, saying why, when the file cannot
/// be read or is no picture, when no thumbnail fits, or when the decode needs more memory than
/// the whole budget. With `capture`, the date taken and camera are read too, from the bytes
/// the decode reads anyway where it holds the whole file; with `colour`, what the file says of
/// its colours (the pixels are left as the file has them).
void LoadThumbnailPicture(const std::string& path, const TThumbnailFit& fit, TXBitmap& picture,
                          std::int32_t& width, std::int32_t& height, int& thumbWidth,
                          int& thumbHeight, TCaptureInfo* capture = nullptr,
                          TPictureColour* colour = nullptr);
/// The memory the thumbnail workers share for their decodes: a quarter of the machine's
/// memory, at least 64 MB and at most 512 MB.
TMemoryBudget& ThumbnailMemoryBudget();
/// The scale denominator (1, 2, 4 or 8) LoadThumbnailPicture decodes a JPEG with.
int ThumbnailJpegScale(int width, int height, int thumbWidth, int thumbHeight);
/// Reduces the picture in place by area average.
void ShrinkPicture(TXBitmap& picture, int width, int height);
/// The picture as a baseline JPEG stream at kThumbnailJpegQuality. Throws on failure.
std::vector<std::uint8_t> EncodeThumbnailJpeg(const TXBitmap& picture);
/// The size a JPEG stream declares in its header. Throws when it is no JPEG.
void ThumbnailJpegSize(const std::uint8_t* data, std::size_t size, int& width, int& height);
/// Decodes a JPEG stream; false when it cannot.
bool DecodeThumbnailJpeg(const std::uint8_t* data, std::size_t size, TXBitmap& picture);

}  // namespace vl
