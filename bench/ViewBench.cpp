// The picture view's repaints on a maximised window (a 1920 x 1080 paint surface): a full
// repaint at zoom 1 and 15 and reduced at 1:2 and 1:4 (arguments -2, -4: drawn from the reduced
// copy, which the first repaint made), the first repaint after the pixels changed at 1:4 (the
// copy made again on the workers), and the partial repaint a pen stroke makes after each mouse
// move.
// "Compose" is the view's own work (copy, painting events, magnification, grid, pattern into
// its screen image); "Present" adds drawing the result through the paint event into an image
// of the window's format, as the toolkit does for the real window.
#include <cstdlib>
#include <memory>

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
  QImage target(kClientWidth, kClientHeight, QImage::Format_ARGB32_Premultiplied);
  const QRegion all(0, 0, kClientWidth, kClientHeight);
  for (auto _ : state) {
    view.RepaintPicture();
    Present(target, all);
    benchmark::DoNotOptimize(target.constBits());
  }
}
BENCHMARK(BM_FullRepaintPresent)->Arg(1)->Arg(15)->Arg(-2)->Arg(-4)->Unit(benchmark::kMillisecond);

// A 16-pixel pen moved by a few pixels: the stroke's rectangle plus a margin of 1.
void BM_PartialRepaintPresent(benchmark::State& state) {
  auto& view = *View().view;
  const int zoom = static_cast<int>(state.range(0));
  view.ZoomTo(zoom, 2000, 1500);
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
BENCHMARK(BM_PartialRepaintPresent)->Arg(1)->Arg(15)->Arg(-4)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return vlbench::RunGuiBenchmarks(argc, argv, [] { benchView.reset(); });
}
