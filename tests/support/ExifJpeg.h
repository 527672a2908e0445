// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// Exif blocks built byte by byte in either byte order, JPEG files that carry them, and the
/// orientations worked out pixel by pixel from the tag's definition.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "imaging/XBitmap.h"

namespace vltest {

/// TIFF bytes in the chosen byte order.
struct TTiffWriter {
  bool BigEndian = false;
  std::string Bytes;

  TTiffWriter& U8(unsigned v) {
    Bytes.push_back(static_cast<char>(v & 0xFF));
    return *this;
  }
  TTiffWriter& U16(unsigned v) { return BigEndian ? U8(v >> 8).U8(v) : U8(v).U8(v >> 8); }
  TTiffWriter& U32(std::uint32_t v) {
    return BigEndian ? U16(v >> 16).U16(v & 0xFFFF) : U16(v & 0xFFFF).U16(v >> 16);
  }
  /// "Exif\0\0" and the TIFF header with the first IFD at `ifdOffset` (8: right behind it).
  TTiffWriter& Header(std::uint32_t ifdOffset = 8) {
    Bytes.append("Exif\0\0", 6);
    Bytes += BigEndian ? "MM" : "II";
    return U16(42).U32(ifdOffset);
  }
  /// One IFD entry; a single SHORT sits in the first two bytes of the value field.
  TTiffWriter& Entry(unsigned tag, unsigned type, std::uint32_t count, std::uint32_t value) {
    U16(tag).U16(type).U32(count);
    return type == 3 && count == 1 ? U16(value).U16(0) : U32(value);
  }
};

constexpr unsigned kTiffShort = 3;
constexpr unsigned kTiffLong = 4;
constexpr unsigned kOrientationTag = 0x0112;

/// An Exif block whose first IFD holds the picture width, the orientation and the resolution
/// unit (as cameras write them, sorted by tag), then no further IFD.
inline std::string ExifOrientationBlock(unsigned orientation, bool bigEndian = false) {
  TTiffWriter t{bigEndian, {}};
  t.Header().U16(3);
  t.Entry(0x0100, kTiffLong, 1, 640);
  t.Entry(kOrientationTag, kTiffShort, 1, orientation);
  t.Entry(0x0128, kTiffShort, 1, 2);
  t.U32(0);
  return t.Bytes;
}

constexpr unsigned kTiffAscii = 2;

/// An Exif block ("Exif\0\0" first) with Make and Model in IFD0 and DateTimeOriginal in the
/// Exif IFD, as cameras write them; texts of up to 4 bytes (with their NUL) lie in the entry.
inline std::string ExifCaptureBlock(const std::string& make, const std::string& model,
                                    const std::string& date, bool bigEndian = false) {
  TTiffWriter t{bigEndian, {}};
  constexpr std::uint32_t kIfd0 = 8, kExifIfd = kIfd0 + 2 + 3 * 12 + 4, kTexts = kExifIfd + 18;
  std::string texts;
  const auto ascii = [&](unsigned tag, const std::string& text) {
    const auto count = static_cast<std::uint32_t>(text.size() + 1);
    t.U16(tag).U16(kTiffAscii).U32(count);
    if (count <= 4) {
      t.Bytes += text;
      t.Bytes.append(4 - text.size(), '\0');
      return;
    }
    t.U32(kTexts + static_cast<std::uint32_t>(texts.size()));
    texts += text;
    texts.push_back('\0');
  };
  t.Header(kIfd0).U16(3);
  ascii(0x010F, make);
  ascii(0x0110, model);
  t.Entry(0x8769, kTiffLong, 1, kExifIfd).U32(0);
  t.U16(1);
  ascii(0x9003, date);
  t.U32(0);
  return t.Bytes + texts;
}

/// The JPEG with an APP1 marker holding `contents` behind its first segment (the JFIF APP0 of
/// our writer), before any other.
inline std::string WithApp1(const std::string& jpeg, const std::string& contents) {
  const std::size_t app0Length =
      static_cast<std::uint8_t>(jpeg[4]) << 8 | static_cast<std::uint8_t>(jpeg[5]);
  const std::size_t at = 4 + app0Length;
  const std::size_t length = contents.size() + 2;
  std::string marker = "\xFF\xE1";
  marker.push_back(static_cast<char>(length >> 8));
  marker.push_back(static_cast<char>(length & 0xFF));
  return jpeg.substr(0, at) + marker + contents + jpeg.substr(at);
}

/// Whether the JPEG holds an APP1 marker before its first scan.
inline bool HasApp1(const std::string& jpeg) {
  std::size_t at = 2;
  while (at + 4 <= jpeg.size() && static_cast<std::uint8_t>(jpeg[at]) == 0xFF) {
    const unsigned marker = static_cast<std::uint8_t>(jpeg[at + 1]);
    if (marker == 0xE1) return true;
    if (marker == 0xDA) return false;
    at += 2 +
          (static_cast<std::uint8_t>(jpeg[at + 2]) << 8 | static_cast<std::uint8_t>(jpeg[at + 3]));
  }
  return false;
}

/// Where pixel (x, y) of a stored w x h picture appears when it is shown upright. The tag names
/// the sides row 0 and column 0 are seen on: top and left (1), top and right (2), bottom and
/// right (3), bottom and left (4), left and top (5), right and top (6), right and bottom (7),
/// left and bottom (8).
inline std::pair<int, int> UprightPosition(int orientation, int x, int y, int w, int h) {
  switch (orientation) {
    case 2:
      return {w - 1 - x, y};
    case 3:
      return {w - 1 - x, h - 1 - y};
    case 4:
      return {x, h - 1 - y};
    case 5:
      return {y, x};
    case 6:
      return {h - 1 - y, x};
    case 7:
      return {h - 1 - y, w - 1 - x};
    case 8:
      return {y, w - 1 - x};
    default:
      return {x, y};
  }
}

/// The stored picture as it is shown with `orientation`.
inline vl::TXBitmap ShownUpright(const vl::TXBitmap& stored, int orientation) {
  const int w = stored.Width(), h = stored.Height();
  const bool swaps = orientation >= 5 && orientation <= 8;
  vl::TXBitmap upright(swaps ? h : w, swaps ? w : h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const auto [ux, uy] = UprightPosition(orientation, x, y, w, h);
      upright.SetPixel(ux, uy, stored.Pixel(x, y));
    }
  return upright;
}

/// The picture to store with `orientation` so that it is shown as `upright`.
inline vl::TXBitmap StoredFor(const vl::TXBitmap& upright, int orientation) {
  const bool swaps = orientation >= 5 && orientation <= 8;
  const int w = swaps ? upright.Height() : upright.Width();
  const int h = swaps ? upright.Width() : upright.Height();
  vl::TXBitmap stored(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const auto [ux, uy] = UprightPosition(orientation, x, y, w, h);
      stored.SetPixel(x, y, upright.Pixel(ux, uy));
    }
  return stored;
}

}  // namespace vltest
