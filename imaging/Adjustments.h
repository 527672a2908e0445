// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// Colour adjustments and the Gaussian blur: in-place pixel work on 24-bit pictures.
///
/// Each operation is a plain function over a picture; the TEffectsBitmap methods of the same
/// names are thin entries that add the progress events. The blur, and the point operations on
/// pictures from 16 megapixels on, run on all cores through vl::ParallelFor and give the same
/// bytes on any number of threads. Progress is reported on the calling thread, between parallel
/// bands, as a number of finished rows or columns.

#include <array>
#include <cstdint>
#include <functional>

#include "imaging/ArrayObjects.h"
#include "imaging/XBitmap.h"

namespace vl {

/// Receives, on the calling thread, how many more rows (or columns) are finished.
using TProgressSink = std::function<void(int steps)>;

// Every Apply* function takes an optional mask at least as large as the picture: a pixel whose
// item is true is left unchanged. A smaller mask fails with EBool2DArrayError "GetItem - Invalid
// Index" before any pixel changes.

/// The level change for a percentage: trunc((510 * percent + 100) / 200), computed exactly
/// (50 gives 128, -1 gives -2, 100 gives 255). Never overflows, whatever the percentage.
std::int64_t LevelOfPercent(int percent);

/// Adds a level to every byte, clamped to 0 ... 255 (Brighten with Level(percent)).
void ApplyBrighten(TXBitmap& picture, int percent, const TProgressSink& progress = {},
                   const TBool2DArray* mask = nullptr);

/// The gamma table: entry 0 is 0; entry i is round(255 * (i / 255) ^ (1 / gamma)) in extended
/// precision when gamma > 0, and 0 otherwise (also for NaN).
std::array<std::uint8_t, 256> MakeGammaTable(double gamma);
/// Maps every byte through MakeGammaTable(gamma).
void ApplyGammaCorrect(TXBitmap& picture, double gamma, const TProgressSink& progress = {},
                       const TBool2DArray* mask = nullptr);

/// Adds Level(red), Level(green) and Level(blue) to the three channels, clamped to 0 ... 255.
void ApplyAdjustRGB(TXBitmap& picture, int red, int green, int blue,
                    const TProgressSink& progress = {}, const TBool2DArray* mask = nullptr);

/// Sets all three bytes of every pixel to (blue + green + red) div 3.
void ApplyGreyScale(TXBitmap& picture, const TProgressSink& progress = {},
                    const TBool2DArray* mask = nullptr);

/// Replaces every byte v by 255 - v.
void ApplyNegative(TXBitmap& picture, const TProgressSink& progress = {},
                   const TBool2DArray* mask = nullptr);

/// The Gaussian kernel of a blur, shortened to its effective radius.
struct TBlurKernel {
  static constexpr int kMaxTaps = 40;
  /// Effective radius r: the kernel covers offsets -r ... r (1 <= r <= 39).
  int Radius = 0;
  /// Weight of offset k at index k + kMaxTaps; normalised over -Radius ... Radius.
  std::array<float, 2 * kMaxTaps + 1> Weights{};
  float Weight(int k) const { return Weights[k + kMaxTaps]; }
};

/// Builds the kernel for a radius > 0: exp(-t * t / 2) with t = k / radius for k = -40 ... 40,
/// normalised, then cut where the dropped tails reach 0.5 / 255 and normalised again.
TBlurKernel MakeBlurKernel(double radius);

/// Blurs rows first, then columns, with MakeBlurKernel(radius); pixels beyond the edges repeat
/// the edge pixel and every output byte is the truncated sum. Nothing happens when radius <= 0
/// or is NaN. progress receives Height steps for the rows, then Width steps for the columns.
/// With a mask, a masked pixel keeps its value and, as a neighbour of an unmasked pixel, counts
/// as that centre pixel, so masked colours never spread into the unmasked ones.
void ApplyBlur(TXBitmap& picture, double radius, const TProgressSink& progress = {},
               const TBool2DArray* mask = nullptr);

}  // namespace vl
