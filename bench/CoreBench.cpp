// Baseline costs of the picture buffer itself on a 12-megapixel picture.
#include <benchmark/benchmark.h>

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
