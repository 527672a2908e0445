// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Test pictures the benchmarks share; noise comes from the tests' own
// (tests/support/TestPictures.h). The photo-like pictures here stay as they are so that timings
// compare with earlier runs.

#include <cstdint>

#include "imaging/XBitmap.h"

namespace vlbench {

/// Smooth gradients with a little noise, as in a photograph: few repeated colours in a row.
inline vl::TEffectsBitmap PhotoLikePicture(int width, int height) {
  vl::TEffectsBitmap b(width, height);
  unsigned s = 1;
  for (int y = 0; y < height; ++y) {
    std::uint8_t* p = b.ScanLine(y);
    for (int x = 0; x < width; ++x, p += 3) {
      s = s * 1103515245u + 12345u;
      const int n = static_cast<int>((s >> 16) & 7);
      p[0] = static_cast<std::uint8_t>((x / 16 + n) & 255);
      p[1] = static_cast<std::uint8_t>((y / 12 + n) & 255);
      p[2] = static_cast<std::uint8_t>(((x + y) / 28 + n) & 255);
    }
  }
  return b;
}

}  // namespace vlbench
