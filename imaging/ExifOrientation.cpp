// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/ExifOrientation.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

#include "imaging/Transforms.h"

namespace vl {
namespace {

constexpr char kExifId[] = "Exif\0";  // with the terminating zero, six bytes
constexpr std::size_t kExifIdSize = sizeof kExifId;
constexpr std::size_t kTiffHeaderSize = 8;
constexpr std::size_t kIfdEntrySize = 12;
constexpr unsigned kTiffMagic = 42;
constexpr unsigned kOrientationTag = 0x0112;
constexpr unsigned kShortType = 3;

// Reads of a TIFF structure in its byte order; the caller keeps every offset inside the bytes.
struct TTiffBytes {
  TBytes Bytes;
  bool BigEndian;

  unsigned U16(std::size_t at) const {
    const unsigned a = Bytes[at], b = Bytes[at + 1];
    return BigEndian ? a << 8 | b : b << 8 | a;
  }
  std::uint32_t U32(std::size_t at) const {
    const std::uint32_t first = U16(at), second = U16(at + 2);
    return BigEndian ? first << 16 | second : second << 16 | first;
  }
};

bool ReadTiffHeader(TBytes tiff, TTiffBytes& out) {
  if (tiff.size() < kTiffHeaderSize) return false;
  if (tiff[0] == 'I' && tiff[1] == 'I')
    out = {tiff, false};
  else if (tiff[0] == 'M' && tiff[1] == 'M')
    out = {tiff, true};
  else
    return false;
  return out.U16(2) == kTiffMagic;
}

// The orientation entry's value: a single SHORT held in the entry itself.
int OrientationOfEntry(const TTiffBytes& t, std::size_t entry) {
  if (t.U16(entry + 2) != kShortType || t.U32(entry + 4) != 1) return kExifUpright;
  const unsigned value = t.U16(entry + 8);
  return value >= 1 && value <= 8 ? static_cast<int>(value) : kExifUpright;
}

}  // namespace

bool IsExifBlock(TBytes app1) {
  return app1.size() >= kExifIdSize && std::memcmp(app1.data(), kExifId, kExifIdSize) == 0;
}

namespace {

// Where the orientation entry of IFD0 starts, counted from the TIFF header; none for another
// kind of APP1 or a damaged block.
std::optional<std::size_t> FindOrientationEntry(TBytes app1, TTiffBytes& t) {
  if (!IsExifBlock(app1)) return std::nullopt;
  if (!ReadTiffHeader(app1.subspan(kExifIdSize), t)) return std::nullopt;
  // 64-bit arithmetic: an offset near 4 GiB cannot wrap round into the block.
  const std::uint64_t size = t.Bytes.size();
  const std::uint64_t ifd = t.U32(4);
  if (ifd + 2 > size) return std::nullopt;
  // An entry table that does not fit is a damaged block, ignored as a whole.
  const std::uint64_t count = t.U16(static_cast<std::size_t>(ifd));
  if (count > (size - ifd - 2) / kIfdEntrySize) return std::nullopt;
  for (std::uint64_t i = 0; i < count; ++i) {
    const auto entry = static_cast<std::size_t>(ifd + 2 + i * kIfdEntrySize);
    if (t.U16(entry) == kOrientationTag) return entry;
  }
  return std::nullopt;
}

}  // namespace

int ExifOrientation(TBytes app1) {
  TTiffBytes t{};
  const std::optional<std::size_t> entry = FindOrientationEntry(app1, t);
  return entry ? OrientationOfEntry(t, *entry) : kExifUpright;
}

bool SetExifOrientation(std::span<std::uint8_t> app1, int orientation) {
  TTiffBytes t{};
  const std::optional<std::size_t> entry = FindOrientationEntry(app1, t);
  if (!entry || t.U16(*entry + 2) != kShortType || t.U32(*entry + 4) != 1) return false;
  // The value sits in the first two bytes of the entry's value field, in the block's order.
  std::uint8_t* value = app1.data() + kExifIdSize + *entry + 8;
  const auto high = static_cast<std::uint8_t>(orientation >> 8 & 0xFF);
  const auto low = static_cast<std::uint8_t>(orientation & 0xFF);
  value[0] = t.BigEndian ? high : low;
  value[1] = t.BigEndian ? low : high;
  return true;
}

void TurnUpright(TXBitmap& picture, int orientation) {
  switch (orientation) {
    case 2:
      MirrorPicture(picture, picture);
      break;
    case 3:
      RotatePicture(picture, picture, 180, clBlack);  // a half turn covers every pixel
      break;
    case 4:
      FlipPicture(picture, picture);
      break;
    case 5:
      TransposePicture(picture, picture, TTransposition::MainDiagonal);
      break;
    case 6:
      TransposePicture(picture, picture, TTransposition::Clockwise);
      break;
    case 7:
      TransposePicture(picture, picture, TTransposition::AntiDiagonal);
      break;
    case 8:
      TransposePicture(picture, picture, TTransposition::CounterClockwise);
      break;
    default:
      break;
  }
}

}  // namespace vl
