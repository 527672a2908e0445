// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// Limits of the fuzz harnesses: small enough that an allocation bomb shows up as a finding
/// (-malloc_limit_mb=512) and each input decodes in milliseconds.

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "imaging/BitmapUtils.h"
#include "imaging/PictureCodecs.h"
#include "imaging/XBitmap.h"

namespace vlfuzz {

inline constexpr vl::TCodecLimits kLimits{8192, 1024 * 1024};

/// A checksum of every pixel, so the optimiser keeps the decoding work.
inline std::uint32_t Checksum(const vl::TXBitmap& b) {
  std::uint32_t sum = 0;
  for (int y = 0; y < b.Height(); ++y) {
    const std::uint8_t* p = b.ScanLine(y);
    for (int x = 0; x < b.Width() * 3; ++x)
      sum = sum * 31 + p[x];
  }
  return sum;
}

inline volatile std::uint32_t gSink;  // written only, never read: keeps the checksum alive

/// The input read the way the readers read an open file.
class TInputFile final : public vl::TPictureFileReader {
 public:
  explicit TInputFile(vl::TBytes data) : data_(data) {}
  std::uint64_t Size() const override { return data_.size(); }
  std::size_t ReadAt(std::uint64_t offset, std::uint8_t* into, std::size_t size) const override {
    if (offset >= data_.size()) return 0;
    const std::size_t n = std::min<std::size_t>(size, data_.size() - offset);
    std::memcpy(into, data_.data() + offset, n);
    return n;
  }

 private:
  vl::TBytes data_;
};

/// The header and, when it says the rows can be read alone, the row-by-row reduction of the
/// same input: for a picture the whole read gave, the header must tell its size and the rows
/// must give exactly the area average of the whole picture. A difference stops the run.
inline void CheckRowsAgainst(vl::TBytes data, const vl::TXBitmap* whole) {
  const TInputFile file(data);
  vl::TPictureHeader header;
  try {
    header = vl::ReadPictureHeader(file, kLimits);
  } catch (const vl::EXBitmapError&) {
    if (whole) __builtin_trap();  // the whole read got past these headers
    return;
  }
  if (whole && (header.Width != whole->Width() || header.Height != whole->Height()))
    __builtin_trap();
  if (!header.ByRows) return;
  const int width = std::max(1, header.Width / 3), height = std::max(1, header.Height / 3);
  vl::TAreaAverageRows reduction(width, height);
  try {
    vl::ReadPictureRows(file, header, reduction, kLimits);
  } catch (const vl::EXBitmapError&) {
    if (whole) __builtin_trap();
    return;
  }
  if (!whole) return;
  vl::TXBitmap expected;
  vl::AreaAverageResize(*whole, expected, width, height);
  for (int y = 0; y < height; ++y)
    if (std::memcmp(expected.ScanLine(y), reduction.Result().ScanLine(y),
                    static_cast<std::size_t>(width) * 3) != 0)
      __builtin_trap();
}

}  // namespace vlfuzz
