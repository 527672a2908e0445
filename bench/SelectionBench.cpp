// SPDX-License-Identifier: GPL-3.0-or-later
// Making selections on large pictures: the magic wand over a whole 12-megapixel picture of one
// colour, and a freehand outline around a 2000 x 2000 region of a photo-like picture.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>

#include "bench/BenchPictures.h"
#include "imaging/PicSelection.h"
#include "imaging/XBitmap.h"

using namespace vl;

namespace {

constexpr int kWidth = 4000, kHeight = 3000;

const TEffectsBitmap& PhotoPicture() {
  static const TEffectsBitmap picture = vlbench::PhotoLikePicture(kWidth, kHeight);
  return picture;
}

// A mouse path around a 2000 x 2000 region at (1000, 500): a wobbly circle of 4000 points.
TFreehandPoints FreehandPath() {
  TFreehandPoints points;
  constexpr double kPi = 3.14159265358979323846;
  for (int i = 0; i < 4000; ++i) {
    const double a = 2 * kPi * i / 4000;
    const double r = 960 + 40 * std::sin(a * 23);
    points.Add({2000 + static_cast<int>(std::lround(r * std::cos(a))),
                1500 + static_cast<int>(std::lround(r * std::sin(a)))});
  }
  return points;
}

}  // namespace

// The whole picture is one region. The back colour is the picture's own, so the picture stays
// the same from one run to the next.
static void BM_MagicWand12MPOneColour(benchmark::State& state) {
  TEffectsBitmap parent(kWidth, kHeight);
  parent.FillAll(RGBColor(90, 140, 200));
  for (auto _ : state) {
    TMagicWandPictureSelection s(&parent, {kWidth / 2, kHeight / 2}, 0, RGBColor(90, 140, 200));
    benchmark::DoNotOptimize(s.Bitmap().Bits());
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_MagicWand12MPOneColour)->Unit(benchmark::kMillisecond);

// Region search, colour search, lifting and cutting of a 2000 x 2000 freehand region; the cut
// is put back outside the timing.
static void BM_Freehand2000Photo(benchmark::State& state) {
  TEffectsBitmap parent = PhotoPicture();
  const TFreehandPoints path = FreehandPath();
  for (auto _ : state) {
    TFreehandPoints points;
    points.Assign(&path);
    TFreehandPictureSelection s(&parent, &points, clWhite, -1);
    benchmark::DoNotOptimize(s.Bitmap().Bits());
    state.PauseTiming();
    std::memcpy(parent.Bits(), PhotoPicture().Bits(), parent.ByteSize());
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * 2000 * 2000);
}
BENCHMARK(BM_Freehand2000Photo)->Unit(benchmark::kMillisecond);

// The same region as a rectangle, for comparison: no polygon and no colour search.
static void BM_Rect2000Photo(benchmark::State& state) {
  TEffectsBitmap parent = PhotoPicture();
  for (auto _ : state) {
    TRectPictureSelection s(&parent, {1000, 500, 3000, 2500}, clWhite, -1);
    benchmark::DoNotOptimize(s.Bitmap().Bits());
    state.PauseTiming();
    std::memcpy(parent.Bits(), PhotoPicture().Bits(), parent.ByteSize());
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * 2000 * 2000);
}
BENCHMARK(BM_Rect2000Photo)->Unit(benchmark::kMillisecond);
