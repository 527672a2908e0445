// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/TransformWork.h"

#include <memory>
#include <new>
#include <utility>

#include "imaging/Parallel.h"

namespace vl {

// Supplies picture transforms with error texts, parallel work cut into waves with progress raised
// between them, and the handing over of finished pixels.
std::string MessageOf(const std::exception& e) {
  if (dynamic_cast<const std::bad_alloc*>(&e)) return "Out of memory.";
  return e.what();
}

void RunInWaves(int count, int chunk, int steps, int waves, const TTransformProgress& progress,
                const std::function<void(int, int)>& body) {
  int raised = 0;
  if (count > 0) {
    const long long threads = ParallelThreadCount();
    const long long perWave = (static_cast<long long>(count) + waves - 1) / waves;
    // A wave is a whole number of chunks and at least one chunk per thread: count 1000, waves 10,
    // chunk 16 and 4 threads give perWave 100, rounded up to 112.
    const long long wave = std::max(threads * chunk, (perWave + chunk - 1) / chunk * chunk);
    for (long long b = 0; b < count; b += wave) {
      const int e = static_cast<int>(std::min<long long>(count, b + wave));
      ParallelFor(static_cast<int>(b), e, chunk, body);
      const int due = static_cast<int>(static_cast<long long>(e) * steps / count);
      for (; raised < due; ++raised)
        RaiseStep(progress);
    }
  }
  // With a count of zero no wave runs, and the steps are all raised here.
  for (; raised < steps; ++raised)
    RaiseStep(progress);
}

void ReplacePixels(TXBitmap& target, TXBitmap&& result) {
  std::unique_ptr<TGraphicLoadOptions> options;
  // Cloned before the assignment, so that target's own load options can be put back after it.
  if (target.LoadOptions()) options = target.LoadOptions()->Clone();
  target = std::move(result);
  target.SetLoadOptions(std::move(options));
}

void CopyUnlessSame(const TXBitmap& source, TXBitmap& target) {
  if (&source != &target) target.Assign(source);
}

}  // namespace vl
