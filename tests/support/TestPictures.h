// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// The pictures the tests make: noise, a photo-like picture and a gradient, each the same for
/// the same arguments on every machine.

#include <cstdint>

#include "imaging/XBitmap.h"

namespace vltest {

/// Random bytes in every pixel (not the row padding) from a linear congruential generator,
/// the same for the same seed: no two neighbours alike, every byte value present.
inline vl::TEffectsBitmap RandomPicture(int width, int height, std::uint32_t seed) {
  vl::TEffectsBitmap b(width, height);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = b.ScanLine(y);
    for (int i = 0; i < width * 3; ++i) {
      seed = seed * 1664525u + 1013904223u;
      row[i] = static_cast<std::uint8_t>(seed >> 24);
    }
  }
  return b;
}

/// Smooth gradients across the picture with a little noise, like a photo: many colours, few
/// repeated neighbours, so codecs and palettes work as on a real one.
inline vl::TEffectsBitmap PhotoLike(int width, int height, std::uint32_t seed = 12345) {
  vl::TEffectsBitmap b(width, height);
  const auto clamp = [](int v) { return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
  for (int y = 0; y < height; ++y) {
    std::uint8_t* p = b.ScanLine(y);
    for (int x = 0; x < width; ++x, p += 3) {
      seed = seed * 1664525u + 1013904223u;
      const int noise = static_cast<int>(seed >> 28) - 8;
      p[0] = clamp(x * 255 / (width > 1 ? width - 1 : 1) + noise);
      p[1] = clamp(y * 255 / (height > 1 ? height - 1 : 1) + noise);
      p[2] = clamp(((x + y) * 3) % 256 + noise);
    }
  }
  return b;
}

/// The colour of pixel (x, y) in a GradientPicture: its own for every pixel of a small picture.
inline vl::TColor GradientColour(int x, int y) {
  return vl::RGBColor(static_cast<std::uint8_t>(x * 7 + 1), static_cast<std::uint8_t>(y * 11 + 2),
                      static_cast<std::uint8_t>((x + y) * 3 + 5));
}

inline vl::TEffectsBitmap GradientPicture(int width, int height) {
  vl::TEffectsBitmap b(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      b.SetPixel(x, y, GradientColour(x, y));
  return b;
}

}  // namespace vltest
