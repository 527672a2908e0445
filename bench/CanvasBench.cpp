// SPDX-License-Identifier: GPL-3.0-or-later
// Canvas primitives on a 12-megapixel picture (4000 x 3000).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "imaging/Canvas.h"
#include "imaging/XBitmap.h"

using namespace vl;

namespace {

// Times drawing calls on one static 4000 x 3000 picture, which is made on first use and shared by
// most of the benchmarks. Each sets up its own TCanvas, pen and brush before the loop, but the
// pixels stay as the previous benchmark left them. One whose cost depends on the content must
// therefore prepare the picture itself, as the flood fill does.
constexpr int kW = 4000, kH = 3000;

TEffectsBitmap& Picture() {
  static TEffectsBitmap b(kW, kH);
  return b;
}

}  // namespace

static void BM_CanvasFillRect12MP(benchmark::State& state) {
  TCanvas c(Picture());
  c.Brush.Color = RGBColor(1, 2, 3);
  for (auto _ : state) {
    c.FillRect({0, 0, kW, kH});
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CanvasFillRect12MP)->Unit(benchmark::kMillisecond);

static void BM_CanvasPatternFill12MP(benchmark::State& state) {
  TCanvas c(Picture());
  TXBitmap tile(8, 8);
  // One white pixel in an 8 x 8 tile, which fits 500 times across the picture and 375 times down.
  tile.SetPixel(3, 0, clWhite);
  c.Brush.SetPattern(tile);
  for (auto _ : state) {
    c.FillRect({0, 0, kW, kH});
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CanvasPatternFill12MP)->Unit(benchmark::kMillisecond);

static void BM_CanvasFilledEllipse12MP(benchmark::State& state) {
  TCanvas c(Picture());
  c.Pen.Width = 20;
  for (auto _ : state) {
    c.Ellipse(0, 0, kW, kH);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CanvasFilledEllipse12MP)->Unit(benchmark::kMillisecond);

static void BM_CanvasRubberBandRectangle(benchmark::State& state) {
  TCanvas c(Picture());
  BeginRubberBand(c, TPenStyle::Solid, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    c.Rectangle(10, 10, kW - 10, kH - 10);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CanvasRubberBandRectangle)->Arg(1)->Arg(50)->Unit(benchmark::kMicrosecond);

static void BM_CanvasWideLine(benchmark::State& state) {
  TCanvas c(Picture());
  c.Pen.Width = static_cast<int>(state.range(0));
  for (auto _ : state) {
    // Set again in each pass, so the line starts at the corner wherever the previous LineTo left
    // the current position.
    c.MoveTo(0, 0);
    c.LineTo(kW - 1, kH - 1);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CanvasWideLine)->Arg(1)->Arg(10)->Arg(500)->Unit(benchmark::kMillisecond);

static void BM_CanvasFreehandPolygon(benchmark::State& state) {
  TCanvas c(Picture());
  c.Pen.Style = TPenStyle::Clear;
  std::vector<TPoint> pts;
  for (int i = 0; i < 2000; ++i) {
    // The radius swings between 1300 and 1500 in 37 waves round the centre (2000, 1500), so y
    // stays within 0 to 3000. For i = 0 the radius is 1400 and the point is (3400, 1500).
    const double a = i * 2 * M_PI / 2000, r = 1400 + 100 * std::sin(a * 37);
    pts.push_back(
        {2000 + static_cast<int>(r * std::cos(a)), 1500 + static_cast<int>(r * std::sin(a))});
  }
  for (auto _ : state) {
    c.Polygon(pts);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CanvasFreehandPolygon)->Unit(benchmark::kMillisecond);

static void BM_CanvasFloodFill12MP(benchmark::State& state) {
  TCanvas c(Picture());
  // Earlier benchmarks leave drawings behind; one even colour makes the fill cover the whole
  // picture.
  Picture().FillAll(clBlack);
  int k = 0;
  for (auto _ : state) {
    const TColor from = Picture().Pixel(0, 0);
    // The first component runs through 1 to 200 and differs from the previous pass, so the new
    // colour is never the one being replaced: k = 1 gives 2, k = 199 gives 200, k = 200 gives 1.
    c.Brush.Color = RGBColor(static_cast<std::uint8_t>(++k % 200 + 1), 7, 9);
    c.FloodFill(0, 0, from, TFillStyle::Surface);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CanvasFloodFill12MP)->Unit(benchmark::kMillisecond);

static void BM_CanvasStretchZoom4(benchmark::State& state) {
  TXBitmap src(1000, 750);
  TCanvas c(Picture());
  for (auto _ : state) {
    c.StretchDraw({0, 0, kW, kH}, src);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CanvasStretchZoom4)->Unit(benchmark::kMillisecond);

static void BM_CanvasZoomGrid(benchmark::State& state) {
  // The zoom grid at zoom 10 over a 1600 x 1200 view image.
  TXBitmap view(1600, 1200);
  TCanvas c(view);
  for (auto _ : state) {
    // Begin and end are inside the loop, so their cost is timed together with the 160 vertical and
    // 120 horizontal lines.
    BeginRubberBand(c, TPenStyle::Solid, 1);
    for (int x = 0; x < 1600; x += 10) {
      c.MoveTo(x, 0);
      c.LineTo(x, 1200);
    }
    for (int y = 0; y < 1200; y += 10) {
      c.MoveTo(0, y);
      c.LineTo(1600, y);
    }
    EndRubberBand(c);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CanvasZoomGrid)->Unit(benchmark::kMicrosecond);
