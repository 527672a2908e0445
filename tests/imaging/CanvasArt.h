// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Tiny pictures written as ASCII art for the canvas tests: one character per pixel.

#include <initializer_list>
#include <string>

#include "imaging/Types.h"
#include "imaging/XBitmap.h"

namespace vl::test {

constexpr TColor kRed = RGBColor(255, 0, 0);
constexpr TColor kGreen = RGBColor(0, 255, 0);
constexpr TColor kBlue = RGBColor(0, 0, 255);
constexpr TColor kLight = RGBColor(200, 200, 200);
constexpr TColor kHighlight = RGBColor(250, 250, 250);
constexpr TColor kShadow = RGBColor(100, 100, 100);
constexpr TColor kDarkShadow = RGBColor(10, 10, 10);

/// '.' white, '#' black, 'r' red, 'g' green, 'b' blue, 'L' light, 'H' highlight, 'S' shadow,
/// 'D' dark shadow.
inline TColor ColourOfChar(char c) {
  switch (c) {
    case '#':
      return clBlack;
    case 'r':
      return kRed;
    case 'g':
      return kGreen;
    case 'b':
      return kBlue;
    case 'L':
      return kLight;
    case 'H':
      return kHighlight;
    case 'S':
      return kShadow;
    case 'D':
      return kDarkShadow;
    default:
      return clWhite;
  }
}

inline char CharOfColour(TColor c) {
  for (char ch : std::string(".#rgbLHSD"))
    if (ColourOfChar(ch) == c) return ch;
  return '?';
}

inline TXBitmap FromArt(std::initializer_list<const char*> rows) {
  const int h = static_cast<int>(rows.size());
  const int w = h ? static_cast<int>(std::string(*rows.begin()).size()) : 0;
  TXBitmap b(w, h);
  int y = 0;
  for (const char* row : rows) {
    for (int x = 0; x < w; ++x)
      b.SetPixel(x, y, ColourOfChar(row[x]));
    ++y;
  }
  return b;
}

/// The picture as rows joined by newlines, so a failing comparison shows both pictures.
inline std::string ToArt(const TXBitmap& b) {
  std::string s = "\n";
  for (int y = 0; y < b.Height(); ++y) {
    for (int x = 0; x < b.Width(); ++x)
      s += CharOfColour(b.Pixel(x, y));
    s += '\n';
  }
  return s;
}

inline std::string Art(std::initializer_list<const char*> rows) {
  std::string s = "\n";
  for (const char* row : rows)
    s += std::string(row) + '\n';
  return s;
}

/// A white picture.
inline TXBitmap Blank(int w, int h) {
  TXBitmap b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      b.SetPixel(x, y, clWhite);
  return b;
}

}  // namespace vl::test
