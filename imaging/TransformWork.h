// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// What the transform units (Transforms, RowReverse, Rotate, Resample; used by them only) share:
/// raising progress, running rows on all cores in rounds with progress between them, putting a
/// result in place and copying bytes and pixels.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <string>

#include "imaging/Transforms.h"
#include "imaging/XBitmap.h"

namespace vl {

/// Rounds of parallel work per operation. Progress steps are raised between rounds, so more
/// rounds give a smoother progress bar at the cost of starting the workers again each time.
constexpr int kCheapWaves = 1;
constexpr int kHeavyWaves = 4;

inline void RaiseBegin(const TTransformProgress& p, int count) {
  if (p.Begin) p.Begin(count);
}
inline void RaiseStep(const TTransformProgress& p) {
  if (p.Step) p.Step();
}
inline void RaiseEnd(const TTransformProgress& p) {
  if (p.End) p.End();
}

/// The text of a failure, "Out of memory." for a failed allocation.
std::string MessageOf(const std::exception& e);

/// Rows per parallel chunk: about 128 KiB of pixels, so small pictures stay on one thread and
/// large ones spread over every core. Only the speed depends on it, never the result.
inline int RowsPerChunk(std::size_t rowBytes) {
  const std::size_t rows = (std::size_t{128} << 10) / std::max<std::size_t>(rowBytes, 1);
  return static_cast<int>(std::clamp<std::size_t>(rows, 1, 1024));
}

/// Chunks for the operations that only move bytes: memory, not arithmetic, limits them, and
/// more than a few threads only add the cost of starting them.
inline int CheapChunk(int count, std::size_t rowBytes) {
  constexpr int kCheapThreads = 6;
  return std::max(RowsPerChunk(rowBytes), (count + kCheapThreads - 1) / kCheapThreads);
}

/// Runs body(begin, end) over the items [0, count) in fixed chunks on all cores, in at most
/// `waves` rounds. After each round the calling thread raises its share of `steps` progress
/// steps (in proportion to the items done), so callbacks run on the caller while no worker
/// touches a picture, and exactly `steps` steps are raised in all.
void RunInWaves(int count, int chunk, int steps, int waves, const TTransformProgress& progress,
                const std::function<void(int, int)>& body);

/// Puts the pixels and size of `result` into `target`. Like every effect it leaves the
/// target's load options (a GIF's transparency) alone.
void ReplacePixels(TXBitmap& target, TXBitmap&& result);

/// The identity transform of the two-picture form.
void CopyUnlessSame(const TXBitmap& source, TXBitmap& target);

/// memcpy that accepts the null rows of an empty picture.
inline void CopyBytes(void* d, const void* s, std::size_t n) {
  if (n > 0) std::memcpy(d, s, n);
}

inline void CopyPixel(std::uint8_t* d, const std::uint8_t* s) {
  std::memcpy(d, s, 3);
}

}  // namespace vl
