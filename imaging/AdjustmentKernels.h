// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// The hot loops of the colour adjustments and the blur (used by Adjustments.cpp only). Each is
/// built for the baseline instruction set and, where it gains from them, for AVX2 and AVX-512;
/// AdjustmentKernelsInForce gives for each the widest build this processor runs, at most the
/// cap of SimdLevel.h. Every build gives the same bytes.

#include <cstddef>
#include <cstdint>

namespace vl {

/// The pixel period (3 bytes) repeats every 192 bytes in whole vectors of 16, 32 and 64 bytes:
/// the length of the per-byte tables of AddClamp.
constexpr std::size_t kPatternBytes = 192;
/// Output bytes per convolution call.
constexpr int kLanes = 64;

using TExactConvolve = void (*)(const double* const*, const double*, int, std::uint8_t*, int);
using TExactRows4 = void (*)(const double* const*, const double*, int, std::uint8_t* const*, int);

/// Each kernel works on bytes in place or from prepared lines; see AdjustmentKernels.cpp.
struct TAdjustmentKernels {
  /// v := clamp(v + add[j] - sub[j], 0, 255) for byte i, j = i mod kPatternBytes.
  void (*AddClamp)(std::uint8_t* p, std::size_t n, const std::uint8_t* add,
                   const std::uint8_t* sub);
  /// v := 255 - v.
  void (*Negate)(std::uint8_t* p, std::size_t n);
  /// The three bytes of each pixel become their mean, truncated.
  void (*Grey)(std::uint8_t* p, std::size_t pixels);
  /// v := table[v].
  void (*Lookup)(std::uint8_t* p, std::size_t n, const std::uint8_t* table);
  /// Bytes to doubles.
  void (*Widen)(const std::uint8_t* in, double* out, int n);
  /// kLanes sums in tap order, lane i adding taps[t] * src[t][i] for t < count; the first
  /// `valid` are stored truncated and clamped to 0 ... 255.
  void (*Lanes)(const double* const* src, const double* taps, int count, std::uint8_t* out,
                int valid);
  /// Two blocks of Lanes one input line apart: A reads src[t + 1], B reads src[t].
  void (*LanePair)(const double* const* src, const double* taps, int count, std::uint8_t* outA,
                   std::uint8_t* outB, int valid);
  /// The bytes of Lanes for a symmetric kernel of radius r whose sums are exact, with fused
  /// multiply-adds; null where the processor has none (the ordered sums serve).
  TExactConvolve Exact;
  /// Four rows of a column strip with Exact's bytes: row j reads input t at src[3 - j + t],
  /// taps4 being the weights with three zeros on each side. Set only with Exact.
  TExactRows4 ExactRows4;
};

/// The kernels of the level cap in force now; an operation takes them once, before its loops.
const TAdjustmentKernels& AdjustmentKernelsInForce();

}  // namespace vl
