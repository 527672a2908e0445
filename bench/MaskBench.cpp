// SPDX-License-Identifier: GPL-3.0-or-later
// Fills, area-average reduction and pen strokes on 12-megapixel pictures.
#include <benchmark/benchmark.h>

#include "imaging/BitmapUtils.h"
#include "imaging/ColourFill.h"
#include "imaging/Parallel.h"
#include "imaging/PenStrokes.h"
#include "imaging/XBitmap.h"
#include "tests/support/TestPictures.h"

using namespace vl;

namespace {

constexpr int kWidth = 4000, kHeight = 3000;

const TXBitmap& NoisePicture() {
  static const TXBitmap picture = vltest::RandomPicture(kWidth, kHeight, 1);
  return picture;
}

// Thread count from the benchmark argument: 0 = all cores.
void UseThreads(const benchmark::State& state) {
  SetParallelThreadCount(static_cast<int>(state.range(0)));
}

}  // namespace

// Whole 12 MP picture of one colour, alternately filled black and white (exact match).
static void BM_FloodFill12MPExact(benchmark::State& state) {
  TEffectsBitmap b(kWidth, kHeight);
  TColor colour = clWhite;
  for (auto _ : state) {
    b.FloodFill(kWidth / 2, kHeight / 2, colour, 0);
    colour = colour == clWhite ? clBlack : clWhite;
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_FloodFill12MPExact)->Unit(benchmark::kMillisecond);

// With a tolerance that the fill colour itself falls inside, so visited flags are needed.
static void BM_FloodFill12MPTolerance(benchmark::State& state) {
  TEffectsBitmap b(kWidth, kHeight);
  std::uint8_t v = 0;
  for (auto _ : state) {
    v = static_cast<std::uint8_t>(v ^ 1);
    b.FloodFill(kWidth / 2, kHeight / 2, RGBColor(v, v, v), 10);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_FloodFill12MPTolerance)->Unit(benchmark::kMillisecond);

// 12 MP to a 160 x 120 thumbnail; argument = threads (1, or 0 for all).
static void BM_AreaAverageResize12MPToThumb(benchmark::State& state) {
  UseThreads(state);
  const TXBitmap& source = NoisePicture();
  TXBitmap target;
  for (auto _ : state) {
    AreaAverageResize(source, target, 160, 120);
    benchmark::DoNotOptimize(target.Bits());
  }
  SetParallelThreadCount(0);
}
BENCHMARK(BM_AreaAverageResize12MPToThumb)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// 12 MP to a 1600 x 1200 preview: many small blocks.
static void BM_AreaAverageResize12MPToPreview(benchmark::State& state) {
  UseThreads(state);
  const TXBitmap& source = NoisePicture();
  TXBitmap target;
  for (auto _ : state) {
    AreaAverageResize(source, target, 1600, 1200);
    benchmark::DoNotOptimize(target.Bits());
  }
  SetParallelThreadCount(0);
}
BENCHMARK(BM_AreaAverageResize12MPToPreview)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// Shrinking in place includes copying the 12 MP picture each round (the source is consumed).
static void BM_ShrinkInPlace12MPToThumb(benchmark::State& state) {
  UseThreads(state);
  TXBitmap b;
  for (auto _ : state) {
    state.PauseTiming();
    b.Assign(NoisePicture());
    state.ResumeTiming();
    ShrinkInPlace(b, 160, 120);
    benchmark::DoNotOptimize(b.Bits());
  }
  SetParallelThreadCount(0);
}
BENCHMARK(BM_ShrinkInPlace12MPToThumb)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// A diagonal stroke across the picture; argument = pen width.
static void BM_PenLine(benchmark::State& state) {
  TEffectsBitmap b(kWidth, kHeight);
  b.PenWidth = static_cast<int>(state.range(0));
  b.SetPenColour(RGBColor(200, 10, 10));
  for (auto _ : state) {
    b.PenLine(0, 0, kWidth - 1, kHeight - 1);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PenLine)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMicrosecond);

// The same stroke through a round footprint mask.
static void BM_PenLineMasked50(benchmark::State& state) {
  TEffectsBitmap b(kWidth, kHeight);
  TXBitmap shape(50, 50);
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 50; ++x)
      shape.SetPixel(x, y, (x - 25) * (x - 25) + (y - 25) * (y - 25) <= 625 ? clBlack : clWhite);
  b.SetPenShape(&shape);
  b.PenWidth = 50;
  b.SetPenColour(RGBColor(200, 10, 10));
  for (auto _ : state) {
    b.PenLine(0, 0, kWidth - 1, kHeight - 1);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PenLineMasked50)->Unit(benchmark::kMicrosecond);
