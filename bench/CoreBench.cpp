// SPDX-License-Identifier: GPL-3.0-or-later
// Baseline costs of the picture buffer itself on a 12-megapixel picture.
#include <benchmark/benchmark.h>

#include <atomic>

#include "imaging/Parallel.h"
#include "imaging/XBitmap.h"

using namespace vl;

static void BM_NewPicture12MP(benchmark::State& state) {
  for (auto _ : state) {
    TXBitmap b(4000, 3000);
    benchmark::DoNotOptimize(b.Bits());
  }
}
BENCHMARK(BM_NewPicture12MP)->Unit(benchmark::kMillisecond);

static void BM_FillAll12MP(benchmark::State& state) {
  TEffectsBitmap b(4000, 3000);
  for (auto _ : state) {
    b.FillAll(RGBColor(1, 2, 3));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FillAll12MP)->Unit(benchmark::kMillisecond);

// What one parallel loop costs beyond its work: waking the pool and joining it.
static void BM_ParallelForOverhead(benchmark::State& state) {
  std::atomic<int> sink{0};
  for (auto _ : state)
    vl::ParallelFor(0, 64, 1, [&](int b, int) { sink += b; });
}
BENCHMARK(BM_ParallelForOverhead)->Unit(benchmark::kMicrosecond);
