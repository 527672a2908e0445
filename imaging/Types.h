// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// Basic value types shared by every layer: colours, points and half-open rectangles.

#include <cstdint>

namespace vl {

/// The platform's 32-bit colour value: red in the low byte, green in the second, blue in the
/// third. A top byte of 255 names a system colour by the index in the low byte.
using TColor = std::int32_t;

constexpr std::uint8_t RedOf(TColor c) {
  return static_cast<std::uint8_t>(c & 0xFF);
}
constexpr std::uint8_t GreenOf(TColor c) {
  return static_cast<std::uint8_t>((c >> 8) & 0xFF);
}
constexpr std::uint8_t BlueOf(TColor c) {
  return static_cast<std::uint8_t>((c >> 16) & 0xFF);
}
constexpr TColor RGBColor(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return static_cast<TColor>(r | (g << 8) | (b << 16));
}

constexpr TColor clBlack = RGBColor(0, 0, 0);
constexpr TColor clWhite = RGBColor(255, 255, 255);

/// One pixel of a 24-bit picture, bytes in memory order blue, green, red.
struct TPixelTriple {
  std::uint8_t Blue = 0;
  std::uint8_t Green = 0;
  std::uint8_t Red = 0;
  friend bool operator==(const TPixelTriple&, const TPixelTriple&) = default;
};
static_assert(sizeof(TPixelTriple) == 3);

constexpr TPixelTriple TripleOf(TColor c) {
  return {BlueOf(c), GreenOf(c), RedOf(c)};
}
constexpr TColor ColorOf(TPixelTriple t) {
  return RGBColor(t.Red, t.Green, t.Blue);
}

struct TPoint {
  int X = 0;
  int Y = 0;
  friend bool operator==(const TPoint&, const TPoint&) = default;
};

/// Half-open rectangle: covers Left <= x < Right, Top <= y < Bottom.
struct TRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
  constexpr int Width() const { return Right - Left; }
  constexpr int Height() const { return Bottom - Top; }
  constexpr bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
  constexpr bool Contains(int x, int y) const {
    return x >= Left && x < Right && y >= Top && y < Bottom;
  }
  friend bool operator==(const TRect&, const TRect&) = default;
};

}  // namespace vl
