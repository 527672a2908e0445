// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// Reversing the pixels of 24-bit rows (used by the transform units only): in place, into a
/// copy, and the half turn of a row pair. The vector kernels are built for AVX2 and AVX-512
/// (with its byte permutes); every build gives the same bytes.

#include <cstdint>

#include "imaging/SimdLevel.h"

namespace vl {

/// The row kernels of one SIMD level: an operation makes one before its loops, so that it keeps
/// the kernels it began with.
class TRowReverser {
 public:
  /// The widest kernels this processor runs, at most `cap`.
  explicit TRowReverser(TSimdLevel cap = SimdLevelCap());

  /// Reverses the order of the width pixels of row.
  void MirrorInPlace(std::uint8_t* row, int width) const;

  /// Dst receives the width pixels of src in reverse order.
  void MirrorInto(std::uint8_t* dst, const std::uint8_t* src, int width) const;

  /// Half turn of one row pair: pixel (c, a) and pixel (width - 1 - c, b) exchange; the same as
  /// reversing both rows and exchanging them, which is how it is done, each row in the cache.
  void SwapRowsReversed(std::uint8_t* a, std::uint8_t* b, int width) const;

 private:
  // Exchanges reversed blocks from both ends of [l, e) while two fit, narrowing it.
  using TBlockKernel = void (*)(std::uint8_t*& l, std::uint8_t*& e);
  TBlockKernel wide_ = nullptr;
  TBlockKernel narrow_ = nullptr;
};

}  // namespace vl
