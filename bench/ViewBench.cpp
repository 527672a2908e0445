// SPDX-License-Identifier: GPL-3.0-or-later
// The picture view's repaints on a maximised window (a 1920 x 1080 paint surface): a full
// repaint at zoom 1 and 15 and reduced at 1:2 and 1:4 (arguments -2, -4: drawn from the reduced
// copy, which the first repaint made), the first repaint after the pixels changed at 1:4 (the
// copy made again on the workers), and the partial repaint a pen stroke makes after each mouse
// move.
// "Compose" is the view's own work (copy, painting events, magnification, grid, pattern into
// its screen image); "Present" adds drawing the result through the paint event into an image
// of the window's format, as the toolkit does for the real window. The second argument 1 shows
// the picture through a colour profile's transform to sRGB.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include <lcms2.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include "bench/GuiBenchMain.h"

#include "view/PictureScrollBx.h"

namespace {

constexpr int kClientWidth = 1920;
constexpr int kClientHeight = 1080;

vl::TXBitmap MakePicture(int width, int height) {
  vl::TXBitmap b(width, height);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = b.ScanLine(y);
    for (int x = 0; x < width; ++x) {
      row[x * 3] = static_cast<std::uint8_t>(x);
      row[x * 3 + 1] = static_cast<std::uint8_t>(y);
      row[x * 3 + 2] = static_cast<std::uint8_t>(x ^ y);
    }
  }
  return b;
}

/// A shown view whose paint surface is exactly 1920 x 1080, holding a 12-megapixel picture.
struct BenchView {
  BenchView() : view(std::make_unique<vl::TPictureScrollBox>()) {
    const vl::TXBitmap picture = MakePicture(4000, 3000);
    view->SetBitmap(&picture);
    view->OnBeforeZoomPaint = [](vl::TPictureScrollBox*, vl::TXBitmap&, const vl::TRect&) {};
    view->OnPainting = [](vl::TPictureScrollBox*, vl::TXBitmap&, const vl::TRect&) {};
    view->resize(kClientWidth + 60, kClientHeight + 60);
    view->show();
    QApplication::processEvents();
    // Grow or shrink by what the frame and the scroll bars take.
    for (int i = 0; i < 3; ++i) {
      view->resize(view->width() + kClientWidth - view->ClientWidth(),
                   view->height() + kClientHeight - view->ClientHeight());
      QApplication::processEvents();
    }
  }
  std::unique_ptr<vl::TPictureScrollBox> view;
};

/// The transform of a wide-gamut RGB profile (gamma 2.2, the common wide photo primaries).
std::shared_ptr<const vl::TSrgbTransform> WideGamutTransform() {
  static const std::shared_ptr<const vl::TSrgbTransform> transform = [] {
    const cmsCIExyY white = {0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(gamma);
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::vector<std::uint8_t> bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return vl::SrgbTransformFor(vl::TBytes(bytes));
  }();
  return transform;
}

void ShowProfiled(vl::TPictureScrollBox& view, const benchmark::State& state) {
  view.SetDisplayTransform(state.range(1) != 0 ? WideGamutTransform() : nullptr);
}

// Created on first use and destroyed before the application object (see main).
std::unique_ptr<BenchView> benchView;

BenchView& View() {
  if (!benchView) benchView = std::make_unique<BenchView>();
  return *benchView;
}

void Present(QImage& target, const QRegion& region) {
  View().view->PaintSurface()->render(&target, region.boundingRect().topLeft(), region,
                                      QWidget::RenderFlags());
}

void BM_FullRepaintCompose(benchmark::State& state) {
  auto& view = *View().view;
  view.ZoomTo(static_cast<int>(state.range(0)), 2000, 1500);
  for (auto _ : state) {
    view.RepaintPicture();
    benchmark::DoNotOptimize(view.ScreenImage().Bits());
  }
  state.counters["client_w"] = view.ClientWidth();
  state.counters["client_h"] = view.ClientHeight();
}
BENCHMARK(BM_FullRepaintCompose)->Arg(1)->Arg(15)->Arg(-2)->Arg(-4)->Unit(benchmark::kMillisecond);

void BM_ReducedRepaintAfterChange(benchmark::State& state) {
  auto& view = *View().view;
  view.ZoomTo(-4, 2000, 1500);
  for (auto _ : state) {
    view.PicturePixelsChanged();
    view.RepaintPicture();
    benchmark::DoNotOptimize(view.ScreenImage().Bits());
  }
}
BENCHMARK(BM_ReducedRepaintAfterChange)->Unit(benchmark::kMillisecond);

void BM_FullRepaintPresent(benchmark::State& state) {
  auto& view = *View().view;
  view.ZoomTo(static_cast<int>(state.range(0)), 2000, 1500);
  ShowProfiled(view, state);
  QImage target(kClientWidth, kClientHeight, QImage::Format_ARGB32_Premultiplied);
  const QRegion all(0, 0, kClientWidth, kClientHeight);
  for (auto _ : state) {
    view.RepaintPicture();
    Present(target, all);
    benchmark::DoNotOptimize(target.constBits());
  }
}
BENCHMARK(BM_FullRepaintPresent)
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({15, 0})
    ->Args({15, 1})
    ->Args({-2, 0})
    ->Args({-2, 1})
    ->Args({-4, 0})
    ->Args({-4, 1})
    ->Unit(benchmark::kMillisecond);

// A 16-pixel pen moved by a few pixels: the stroke's rectangle plus a margin of 1.
void BM_PartialRepaintPresent(benchmark::State& state) {
  auto& view = *View().view;
  const int zoom = static_cast<int>(state.range(0));
  view.ZoomTo(zoom, 2000, 1500);
  ShowProfiled(view, state);
  const vl::TRect visible = view.VisiblePicRect();
  const vl::TRect pen{visible.Left + 20, visible.Top + 20, visible.Left + 40, visible.Top + 36};
  const vl::TRect onView =
      view.Mapping().PictureRectToView({pen.Left - 2, pen.Top - 2, pen.Right + 2, pen.Bottom + 2});
  QImage target(kClientWidth, kClientHeight, QImage::Format_ARGB32_Premultiplied);
  const QRegion region(onView.Left, onView.Top, onView.Width(), onView.Height());
  for (auto _ : state) {
    view.RepaintPictureRect(pen, 1);
    Present(target, region);
    benchmark::DoNotOptimize(target.constBits());
  }
}
BENCHMARK(BM_PartialRepaintPresent)
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({15, 0})
    ->Args({15, 1})
    ->Args({-4, 0})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return vlbench::RunGuiBenchmarks(argc, argv, [] { benchView.reset(); });
}
