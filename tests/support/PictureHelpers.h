#pragma once
/// Small helpers the picture tests share: comparing pictures, making noise, catching messages.

#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include "imaging/XBitmap.h"

namespace vltest {

/// Same size and the same bytes in every pixel (row padding is not compared).
inline bool SamePixels(const vl::TXBitmap& a, const vl::TXBitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  if (a.Empty()) return true;  // no rows to compare
  for (int y = 0; y < a.Height(); ++y)
    if (std::memcmp(a.ScanLine(y), b.ScanLine(y), static_cast<std::size_t>(a.Width()) * 3))
      return false;
  return true;
}

/// A picture of random bytes, the same for the same seed.
inline vl::TXBitmap RandomPicture(int w, int h, unsigned seed) {
  vl::TXBitmap b(w, h);
  std::mt19937 rng(seed);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w * 3; ++x)
      b.ScanLine(y)[x] = static_cast<std::uint8_t>(rng());
  return b;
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
