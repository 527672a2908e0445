// SPDX-License-Identifier: GPL-3.0-or-later
// The geometric transforms on a 12-megapixel picture (4000 x 3000), in process. Each
// benchmark runs on all cores and, with the suffix /1, on one thread.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>

#include "imaging/Parallel.h"
#include "imaging/Transforms.h"
#include "tests/support/TestPictures.h"

using namespace vl;

namespace {

// Made once and handed out as const, so each transform reads the same pixels; the fixed last
// argument keeps them the same between runs.
const TEffectsBitmap& Source() {
  static const TEffectsBitmap picture = vltest::RandomPicture(4000, 3000, 7);
  return picture;
}

// state.range(0): number of threads, 0 for all.
template <class Op>
void Run(benchmark::State& state, Op op) {
  SetParallelThreadCount(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // A new target in each pass puts the allocation of the result into the time, unlike in
    // BM_Memcpy, whose target already exists.
    TXBitmap target;
    op(Source(), target);
    benchmark::DoNotOptimize(target.Bits());
  }
  // The thread count is a global setting, so it goes back to all threads for whatever runs next.
  SetParallelThreadCount(0);
}

// The in-place forms work on a copy made outside the timing.
template <class Op>
void RunInPlace(benchmark::State& state, Op op) {
  SetParallelThreadCount(static_cast<int>(state.range(0)));
  // The passes build on each other: each one transforms the result of the one before. Flip, mirror
  // and a half turn keep the size at 4000 x 3000, so the work stays equal.
  TEffectsBitmap picture = Source();
  for (auto _ : state) {
    op(picture);
    benchmark::ClobberMemory();
  }
  SetParallelThreadCount(0);
}

// The yardstick: one thread copying the picture's bytes into a picture already faulted in.
void BM_Memcpy(benchmark::State& state) {
  TEffectsBitmap target = Source();
  for (auto _ : state) {
    std::memcpy(target.Bits(), Source().Bits(), Source().ByteSize());
    benchmark::ClobberMemory();
  }
}

// One thread, in place, against the yardstick in the same iterations: each iteration copies the
// picture's bytes once and runs the operation once, and "per_memcpy" is the ratio of their
// times (the iteration time is the operation's).
template <class Op>
void RunAgainstMemcpy(benchmark::State& state, Op op) {
  SetParallelThreadCount(1);
  TEffectsBitmap picture = Source();
  TEffectsBitmap copy = Source();
  using TClock = std::chrono::steady_clock;
  std::chrono::duration<double> copying{};
  std::chrono::duration<double> operating{};
  for (auto _ : state) {
    const auto t0 = TClock::now();
    std::memcpy(copy.Bits(), Source().Bits(), Source().ByteSize());
    benchmark::ClobberMemory();
    const auto t1 = TClock::now();
    op(picture);
    benchmark::ClobberMemory();
    const auto t2 = TClock::now();
    copying += t1 - t0;
    operating += t2 - t1;
    state.SetIterationTime(std::chrono::duration<double>(t2 - t1).count());
  }
  state.counters["per_memcpy"] = operating.count() / copying.count();
  SetParallelThreadCount(0);
}

void BM_MirrorAgainstMemcpy(benchmark::State& state) {
  RunAgainstMemcpy(state, [](TEffectsBitmap& b) { b.Mirror(); });
}
void BM_FlipAgainstMemcpy(benchmark::State& state) {
  RunAgainstMemcpy(state, [](TEffectsBitmap& b) { b.Flip(); });
}
void BM_Rotate180AgainstMemcpy(benchmark::State& state) {
  RunAgainstMemcpy(state, [](TEffectsBitmap& b) { b.Rotate(180, clWhite); });
}

void BM_ResampleTo1600x1200(benchmark::State& state) {
  Run(state, [](const TXBitmap& s, TXBitmap& t) { ResamplePicture(s, t, 1600, 1200); });
}
// Twice the width and height make 48 megapixels out of 12, where the 1600 x 1200 case goes down to
// 1.92.
void BM_ResampleTo8000x6000(benchmark::State& state) {
  Run(state, [](const TXBitmap& s, TXBitmap& t) { ResamplePicture(s, t, 8000, 6000); });
}
void BM_Rotate30(benchmark::State& state) {
  Run(state, [](const TXBitmap& s, TXBitmap& t) { RotatePicture(s, t, 30, clWhite); });
}
void BM_Rotate90(benchmark::State& state) {
  Run(state, [](const TXBitmap& s, TXBitmap& t) { RotatePicture(s, t, 90, clWhite); });
}
void BM_ResizeTo6000x4500(benchmark::State& state) {
  Run(state, [](const TXBitmap& s, TXBitmap& t) { ResizePicture(s, t, 6000, 4500); });
}
// Centring leaves a border of 200 pixels at the left and right and 150 at the top and bottom.
void BM_EnlargeCanvasTo4400x3300(benchmark::State& state) {
  Run(state, [](const TXBitmap& s, TXBitmap& t) {
    EnlargePictureCanvas(s, t, 4400, 3300, clWhite, TCanvasPlacement::Centred);
  });
}
void BM_FlipInPlace(benchmark::State& state) {
  RunInPlace(state, [](TEffectsBitmap& b) { b.Flip(); });
}
void BM_MirrorInPlace(benchmark::State& state) {
  RunInPlace(state, [](TEffectsBitmap& b) { b.Mirror(); });
}
void BM_Rotate180InPlace(benchmark::State& state) {
  RunInPlace(state, [](TEffectsBitmap& b) { b.Rotate(180, clWhite); });
}

}  // namespace

// Run and RunInPlace read the Arg as their thread count, so a benchmark that uses them must be
// registered with one. Real time is reported because the main thread's CPU time would leave out
// the work of other threads.
#define VL_TRANSFORM_BENCH(name) \
  BENCHMARK(name)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()

BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MirrorAgainstMemcpy)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_FlipAgainstMemcpy)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_Rotate180AgainstMemcpy)->Unit(benchmark::kMillisecond)->UseManualTime();
VL_TRANSFORM_BENCH(BM_ResampleTo1600x1200);
VL_TRANSFORM_BENCH(BM_ResampleTo8000x6000);
VL_TRANSFORM_BENCH(BM_Rotate30);
VL_TRANSFORM_BENCH(BM_Rotate90);
VL_TRANSFORM_BENCH(BM_Rotate180InPlace);
VL_TRANSFORM_BENCH(BM_FlipInPlace);
VL_TRANSFORM_BENCH(BM_MirrorInPlace);
VL_TRANSFORM_BENCH(BM_ResizeTo6000x4500);
VL_TRANSFORM_BENCH(BM_EnlargeCanvasTo4400x3300);
