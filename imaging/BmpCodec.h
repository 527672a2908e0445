// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// Windows bitmap files: header layouts, sniffing, reading the common variants and writing
/// 24-bit pictures.

#include <cstdint>
#include <cstdio>
#include <vector>

#include "imaging/PictureCodecs.h"

namespace vl {

/// BITMAPFILEHEADER, 14 bytes little-endian on disk.
struct TBmpFileHeader {
  static constexpr std::size_t kSize = 14;
  static constexpr std::uint16_t kMagic = 0x4D42;  // "BM"
  std::uint16_t Type = kMagic;
  std::uint32_t FileSize = 0;
  std::uint32_t OffBits = 0;
};

/// The information header in its longest form; shorter variants leave the rest at defaults.
struct TBmpInfoHeader {
  static constexpr std::uint32_t kCoreSize = 12;  // BITMAPCOREHEADER
  static constexpr std::uint32_t kInfoSize = 40;  // BITMAPINFOHEADER
  static constexpr std::uint32_t kV2Size = 52;    // + RGB masks
  static constexpr std::uint32_t kV3Size = 56;    // + alpha mask
  static constexpr std::uint32_t kV4Size = 108;   // BITMAPV4HEADER
  static constexpr std::uint32_t kV5Size = 124;   // BITMAPV5HEADER
  static constexpr std::uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3,
                                 kAlphaBitFields = 6;
  std::uint32_t Size = kInfoSize;
  std::int64_t Width = 0;
  std::int64_t Height = 0;  ///< negative: rows stored top-down
  std::uint16_t Planes = 1;
  std::uint16_t BitCount = 24;
  std::uint32_t Compression = kRgb;
  std::uint32_t SizeImage = 0;
  std::uint32_t ClrUsed = 0;
  std::uint32_t RedMask = 0, GreenMask = 0, BlueMask = 0;
  bool HasMasks = false;
};

/// True for "BM" in a full 14-byte file header.
bool IsBmp(TBytes head);

/// Reads core, info, V4 and V5 bitmaps: 1/4/8-bit palettes, 16 bits (5-5-5 or bit fields),
/// 24 bits, 32 bits (plain or bit fields), RLE4 and RLE8, bottom-up and top-down. Pixels the
/// file does not hold stay black. Throws EInvalidGraphic saying what is wrong; `out` is
/// replaced only on success.
void ReadBmp(TBytes data, TXBitmap& out, const TCodecLimits& limits = {});
/// The same read from a file: uncompressed rows go from the file straight into the picture;
/// run-length encoded files are read whole first.
void ReadBmp(const TPictureFileReader& file, TXBitmap& out, const TCodecLimits& limits = {});

/// The size from the headers, and whether the rows can be read alone (no run-length coding).
TPictureHeader ReadBmpHeader(const TPictureFileReader& file, const TCodecLimits& limits = {});
/// Reads an uncompressed bitmap row by row, top to bottom, into the sink: the rows ReadBmp
/// gives.
void ReadBmpRows(const TPictureFileReader& file, TPictureRowSink& sink,
                 const TCodecLimits& limits = {});

/// Bytes WriteBmp writes for a picture.
std::uint64_t BmpFileSize(const TXBitmap& picture);

/// Writes a 24-bit bottom-up bitmap with a BITMAPINFOHEADER, rows padded to four bytes.
/// Throws EFCreateError when the stream fails.
void WriteBmp(const TXBitmap& picture, std::FILE* out);

// In-memory bitmap files (the clipboard's items); ReadBmp reads them back.
/// The bytes WriteBmp writes for the picture. Throws like WriteBmp.
std::vector<std::uint8_t> EncodeBmp(const TXBitmap& picture);

}  // namespace vl
