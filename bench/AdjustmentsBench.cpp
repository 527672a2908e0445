// SPDX-License-Identifier: GPL-3.0-or-later
// Colour adjustments and the blur on a 12-megapixel picture, on all threads (argument 0) and on
// one thread (argument 1), beside a memcpy of the same bytes as the hardware yardstick.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "imaging/Adjustments.h"
#include "imaging/Parallel.h"
#include "imaging/XBitmap.h"
#include "tests/support/TestPictures.h"

using namespace vl;

namespace {

// Times in-place picture operations through RunOp, which makes the picture, sets the thread count
// from the benchmark's argument, repeats the operation and reports bytes per second. The memcpy
// benchmark has its own loop and takes no argument. Each pass works on the result of the one
// before, so some operations alternate between opposite changes.
constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

TEffectsBitmap MakePicture(int width = kWidth, int height = kHeight) {
  return vltest::RandomPicture(width, height, 12345);
}

template <class Op>
void RunOp(benchmark::State& state, Op op, int width = kWidth, int height = kHeight) {
  TEffectsBitmap picture = MakePicture(width, height);
  // Set after the picture is made, and put back to 0 after the loop so that one run's count does
  // not carry over to the next benchmark.
  SetParallelThreadCount(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    op(picture);
    // Makes the compiler treat the written pixels as read, so the work cannot be dropped.
    benchmark::ClobberMemory();
  }
  SetParallelThreadCount(0);
  // Widened before multiplying: at about 36 MB a pass, 60 passes already exceed a 32-bit int.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(picture.ByteSize()));
}

void BM_Memcpy12MP(benchmark::State& state) {
  TEffectsBitmap from = MakePicture();
  TEffectsBitmap to(kWidth, kHeight);
  for (auto _ : state) {
    std::memcpy(to.Bits(), from.Bits(), from.ByteSize());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(from.ByteSize()));
}

void BM_Negative(benchmark::State& state) {
  RunOp(state, [](TEffectsBitmap& p) { p.Negative(); });
}
void BM_Brighten(benchmark::State& state) {
  // Alternate up and down so the bytes keep changing.
  bool up = true;
  RunOp(state, [&](TEffectsBitmap& p) {
    p.Brighten(up ? 20 : -20);
    up = !up;
  });
}
void BM_GreyScale(benchmark::State& state) {
  RunOp(state, [](TEffectsBitmap& p) { p.GreyScale(); });
}
void BM_GammaCorrect(benchmark::State& state) {
  RunOp(state, [](TEffectsBitmap& p) { p.GammaCorrect(2.0); });
}
void BM_AdjustRGB(benchmark::State& state) {
  bool up = true;
  RunOp(state, [&](TEffectsBitmap& p) {
    // The second call negates all three amounts of the first, so the shifts do not keep pushing
    // the channels in one direction.
    if (up)
      p.AdjustRGB(30, -10, 5);
    else
      p.AdjustRGB(-30, 10, -5);
    up = !up;
  });
}
// 20 megapixels: above the size from which the point operations use all workers.
void BM_Negative20MP(benchmark::State& state) {
  RunOp(
      state, [](TEffectsBitmap& p) { p.Negative(); }, 5000, 4000);
}
void BM_BlurRadius10(benchmark::State& state) {
  RunOp(state, [](TEffectsBitmap& p) { p.Blur(10.0); });
}

}  // namespace

BENCHMARK(BM_Memcpy12MP)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Negative)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Brighten)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GreyScale)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GammaCorrect)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AdjustRGB)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
// Measured by wall clock, because the CPU time of the calling thread leaves out what the workers
// do.
BENCHMARK(BM_Negative20MP)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BlurRadius10)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
