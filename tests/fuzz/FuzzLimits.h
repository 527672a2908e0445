#pragma once
/// Limits of the fuzz harnesses: small enough that an allocation bomb shows up as a finding
/// (-malloc_limit_mb=512) and each input decodes in milliseconds.

#include <cstdint>

#include "imaging/PictureCodecs.h"
#include "imaging/XBitmap.h"

namespace vlfuzz {

inline constexpr vl::TCodecLimits kLimits{8192, 1024 * 1024};

/// A checksum of every pixel, so the optimiser keeps the decoding work.
inline std::uint32_t Checksum(const vl::TXBitmap& b) {
  std::uint32_t sum = 0;
  for (int y = 0; y < b.Height(); ++y) {
    const std::uint8_t* p = b.ScanLine(y);
    for (int x = 0; x < b.Width() * 3; ++x) sum = sum * 31 + p[x];
  }
  return sum;
}

inline volatile std::uint32_t gSink;  // written only, never read: keeps the checksum alive

}  // namespace vlfuzz
