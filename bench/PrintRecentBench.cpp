// SPDX-License-Identifier: GPL-3.0-or-later
// The recent-files menu and printing: popping up the menu with five entries whose thumbnails
// come from the thumbnail file, one step of dragging the print frame over a 4000 x 3000
// picture (frame moved and drawn), and printing that picture to a PDF file.
#include <stdlib.h>

#include <filesystem>
#include <string>

#include <QApplication>
#include <QMouseEvent>
#include <QPixmap>

#include <benchmark/benchmark.h>

#include "bench/BenchPictures.h"
#include "bench/GuiBenchMain.h"
#include "controls/RFPicPopupMenu.h"
#include "controls/XGraphicCtrls.h"
#include "dialogs/PrintPreviewDlg.h"

namespace {

const std::string& ScratchDir() {
  static const std::string dir = [] {
    char name[] = "/tmp/vl-bench-print-XXXXXX";
    return std::string(mkdtemp(name)) + "/";
  }();
  return dir;
}

const vl::TEffectsBitmap& BigPicture() {
  static const vl::TEffectsBitmap picture = vlbench::PhotoLikePicture(4000, 3000);
  return picture;
}

void BM_RecentMenuPopupFiveCached(benchmark::State& state) {
  const QString rfp = QString::fromStdString(ScratchDir() + "Vermilux.rfp");
  {
    vl::TRecentFilesPicPopupMenu maker;
    maker.FileNamePath = rfp;
    for (int i = 0; i < 5; ++i) {
      const std::string name = ScratchDir() + "recent" + std::to_string(i) + ".jpg";
      vlbench::PhotoLikePicture(1600, 1200).SaveToFile(name);
      maker.AddFile(QString::fromStdString(name));
    }
    while (maker.PendingJobs() > 0)
      QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    maker.SaveThumbnails();
  }
  vl::TRecentFilesPicPopupMenu menu;
  menu.DoubleBuffered = true;
  menu.FileNamePath = rfp;
  menu.LoadThumbnails();
  for (auto _ : state) {
    menu.popup(QPoint(10, 10));   // the update on popup, the measuring and the layout
    QPixmap shown = menu.grab();  // every entry drawn
    benchmark::DoNotOptimize(shown);
    menu.hide();
  }
  state.counters["entries"] = menu.Count();
  state.counters["jobs"] = menu.PendingJobs();  // none: the thumbnails came from the file
}
BENCHMARK(BM_RecentMenuPopupFiveCached)->Unit(benchmark::kMillisecond);

void SendMouse(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
  QMouseEvent event(type, QPointF(at), target->mapToGlobal(QPointF(at)),
                    type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                    Qt::NoModifier);
  QApplication::sendEvent(target, &event);
}

void BM_PrintFrameDragStep4000x3000(benchmark::State& state) {
  vl::TPrintPreviewDialog dialog(nullptr, {}, &BigPicture());
  dialog.show();
  vl::TXDrawSurface* surface = dialog.PreviewImage();
  const vl::TRect r = dialog.PagePreview().SelRect();
  const QPoint grab(r.Right - 3, r.Bottom - 3);
  SendMouse(surface, QEvent::MouseButtonPress, grab, Qt::LeftButton);
  int step = 0;
  for (auto _ : state) {
    step = (step + 1) % 40;
    SendMouse(surface, QEvent::MouseMove, grab - QPoint(step, step), Qt::LeftButton);
    surface->repaint();  // the frame drawn onto the preview at once
  }
  SendMouse(surface, QEvent::MouseButtonRelease, grab, Qt::NoButton);
}
BENCHMARK(BM_PrintFrameDragStep4000x3000)->Unit(benchmark::kMillisecond);

void BM_PrintToPdf4000x3000(benchmark::State& state) {
  vl::TPrintPreviewDialog dialog(nullptr, {}, &BigPicture());
  const QString pdf = QString::fromStdString(ScratchDir() + "out.pdf");
  dialog.RunPrintDialog = [&](QPrinter& printer) {
    printer.setOutputFileName(pdf);
    return true;
  };
  for (auto _ : state)
    if (!dialog.PrintPicture()) state.SkipWithError("printing failed");
  state.counters["pdf_MB"] =
      static_cast<double>(std::filesystem::file_size(pdf.toStdString())) / 1e6;
}
BENCHMARK(BM_PrintToPdf4000x3000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  return vlbench::RunGuiBenchmarks(argc, argv, [] { std::filesystem::remove_all(ScratchDir()); });
}
