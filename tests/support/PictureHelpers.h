// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// Small helpers the picture tests share: pictures of one colour, picture files, comparing
/// pictures, catching messages, and the test pictures themselves (TestPictures.h).

#include <cstdint>
#include <cstring>
#include <string>

#include "imaging/XBitmap.h"
#include "tests/support/TestPictures.h"

namespace vltest {

/// A width x height picture of one colour.
inline vl::TEffectsBitmap Filled(int width, int height, vl::TColor colour) {
  vl::TEffectsBitmap b(width, height);
  b.FillAll(colour);
  return b;
}

/// Saves the picture by the name's extension; throws as SaveToFile does.
inline void MakePicture(const std::string& path, const vl::TXBitmap& picture) {
  picture.SaveToFile(path);
}

/// Saves a width x height picture of one colour by the name's extension.
inline void MakePicture(const std::string& path, int width, int height,
                        vl::TColor colour = vl::clWhite) {
  MakePicture(path, Filled(width, height, colour));
}

/// Same size and the same bytes in every pixel (row padding is not compared).
inline bool SamePixels(const vl::TXBitmap& a, const vl::TXBitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  if (a.Empty()) return true;  // no rows to compare
  for (int y = 0; y < a.Height(); ++y)
    if (std::memcmp(a.ScanLine(y), b.ScanLine(y), static_cast<std::size_t>(a.Width()) * 3))
      return false;
  return true;
}

/// Runs f and returns the message of the exception of type E it throws ("" when none).
template <class E, class F>
std::string MessageOf(F f) {
  try {
    f();
  } catch (const E& e) {
    return e.what();
  }
  return "";
}

}  // namespace vltest
