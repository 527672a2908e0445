// SPDX-License-Identifier: GPL-3.0-or-later
// The panes on a big picture: a 4000 x 3000 picture at zoom 4 in a 1920 x 1080 view. A scroll
// step of the view and the Viewer's update that follows; a drag step in the Viewer (the view
// centred on a new point, both repainted and drawn); the Clipboard Viewer rebuilding its ten
// tabs after a clipboard change. Each step includes drawing the result through the paint
// events into an image, as the toolkit does for the real windows.
#include <cstdlib>
#include <memory>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include "bench/BenchPictures.h"
#include "bench/GuiBenchMain.h"
#include "clipboard/VLClipbrd.h"
#include "clipboard/VLClipbrdViewer.h"
#include "controls/XGraphicCtrls.h"
#include "view/PictureScrollBx.h"
#include "view/ViewerFrm.h"

namespace {

constexpr int kClientWidth = 1920;
constexpr int kClientHeight = 1080;

struct BenchPanes {
  BenchPanes() : view(std::make_unique<vl::TPictureScrollBox>()) {
    const vl::TXBitmap picture = vlbench::PhotoLikePicture(4000, 3000);
    view->SetBitmap(&picture);
    view->resize(kClientWidth + 60, kClientHeight + 60);
    view->show();
    QApplication::processEvents();
    for (int i = 0; i < 3; ++i) {
      view->resize(view->width() + kClientWidth - view->ClientWidth(),
                   view->height() + kClientHeight - view->ClientHeight());
      QApplication::processEvents();
    }
    view->ZoomTo(4, 2000, 1500);
    viewer = std::make_unique<vl::TViewerForm>(nullptr, QString(), nullptr, vl::TSettingsOpener());
    viewer->show();
    QApplication::processEvents();
    viewer->SetPicture(&view->Bitmap());
    viewer->SetViewRect(view->VisiblePicRect());
  }
  void PresentViewer() {
    QWidget* surface = viewer->ViewSurface();
    if (viewerImage.size() != surface->size())
      viewerImage = QImage(surface->size(), QImage::Format_ARGB32_Premultiplied);
    surface->render(&viewerImage);
  }
  std::unique_ptr<vl::TPictureScrollBox> view;
  std::unique_ptr<vl::TViewerForm> viewer;
  QImage viewerImage;
};

std::unique_ptr<BenchPanes> benchPanes;

BenchPanes& Panes() {
  if (!benchPanes) benchPanes = std::make_unique<BenchPanes>();
  return *benchPanes;
}

// The Viewer's update after one scroll-bar line step of the view (the view's own repaint is not
// timed here).
void BM_ViewerUpdateAfterScroll(benchmark::State& state) {
  BenchPanes& p = Panes();
  int direction = 1;
  for (auto _ : state) {
    state.PauseTiming();
    p.view->HorzScrollBar().ScrollBy(direction * p.view->HorzScrollBar().Increment());
    direction = -direction;
    state.ResumeTiming();
    p.viewer->SetViewRect(p.view->VisiblePicRect());
    p.PresentViewer();
    benchmark::DoNotOptimize(p.viewerImage.constBits());
  }
}
BENCHMARK(BM_ViewerUpdateAfterScroll)->Unit(benchmark::kMicrosecond);

// One scroll-bar line step of the view, back and forth, and the Viewer following it.
void BM_ViewerScrollStep(benchmark::State& state) {
  BenchPanes& p = Panes();
  int direction = 1;
  for (auto _ : state) {
    p.view->HorzScrollBar().ScrollBy(direction * p.view->HorzScrollBar().Increment());
    direction = -direction;
    p.viewer->SetViewRect(p.view->VisiblePicRect());
    p.PresentViewer();
    benchmark::DoNotOptimize(p.viewerImage.constBits());
  }
}
BENCHMARK(BM_ViewerScrollStep)->Unit(benchmark::kMillisecond);

// A drag step in the Viewer: the document's view centred on the new point and repainted in
// full, the Viewer following, both drawn.
void BM_ViewerDragStep(benchmark::State& state) {
  BenchPanes& p = Panes();
  QImage viewImage(kClientWidth, kClientHeight, QImage::Format_ARGB32_Premultiplied);
  int step = 0;
  for (auto _ : state) {
    const int x = 1900 + (step % 20) * 5;
    const int y = 1450 + (step % 20) * 3;
    ++step;
    p.view->CentreOn(x, y);
    p.viewer->SetViewRect(p.view->VisiblePicRect());
    p.view->PaintSurface()->render(&viewImage);
    p.PresentViewer();
    benchmark::DoNotOptimize(viewImage.constBits());
  }
}
BENCHMARK(BM_ViewerDragStep)->Unit(benchmark::kMillisecond);

// Ten 640 x 480 items on the clipboard; one rebuild of every tab and the selected item drawn.
void BM_CbViewerRebuildTenTabs(benchmark::State& state) {
  vl::TVLClipboard clipboard;
  for (int i = 0; i < 10; ++i) {
    const vl::TXBitmap item = vlbench::PhotoLikePicture(640, 480);
    clipboard.CopyPicture(&item);
  }
  vl::TCbViewerForm counted(nullptr, QString(), nullptr, vl::TSettingsOpener(), &clipboard);
  counted.show();
  QApplication::processEvents();
  for (auto _ : state) {
    counted.RefreshItems();
    benchmark::DoNotOptimize(counted.ItemImage().Bits());
  }
  state.counters["tabs"] = counted.TabItemAt(9) ? 10 : 0;
  clipboard.Clear();
}
BENCHMARK(BM_CbViewerRebuildTenTabs)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return vlbench::RunGuiBenchmarks(argc, argv, [] { benchPanes.reset(); });
}
