// SPDX-License-Identifier: GPL-3.0-or-later
// A slide show of ten photos at a one-second interval from the browser, with the real timer:
// the time from the command to the end of the show, and how far past the ten seconds it ran
// (each picture stays its whole second once it is on the screen, so what a step takes to read
// and show the next photo comes on top). Photos of 2 MP and of 24 MP.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QThread>

#include <benchmark/benchmark.h>

#include "app/VLMain.h"
#include "bench/BenchPictures.h"
#include "bench/GuiBenchMain.h"
#include "browser/VLBrwsrChildWn.h"
#include "controls/SettingsKeys.h"
#include "controls/SettingsStore.h"

namespace {

namespace fs = std::filesystem;

constexpr int kPhotos = 10;
constexpr int kIntervalSeconds = 1;

void BM_SlideShowOfTenPhotosAtOneSecond(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0)), height = width * 2 / 3;
  const fs::path root = fs::temp_directory_path() / "vl-slideshow-bench";
  fs::remove_all(root);
  fs::create_directories(root / "photos");
  vlbench::PhotoLikePicture(width, height).SaveToFile((root / "photos" / "photo00.jpg").string());
  for (int i = 1; i < kPhotos; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "photo%02d.jpg", i);
    fs::copy_file(root / "photos" / "photo00.jpg", root / "photos" / name);
  }
  {
    auto frame =
        std::make_unique<vl::TVermiluxMain>(QString::fromStdString((root / "vl.xml").string()));
    if (auto settings = vl::OpenSettings(frame->Settings());
        settings && settings->OpenKey(vl::kKeyBrowser, vl::TOpenKeyMode::MayCreate))
      settings->WriteInteger(vl::kValSlideShowInterval, kIntervalSeconds);
    frame->resize(1600, 1000);
    frame->show();
    frame->OpenBrowser(QString::fromStdString((root / "photos").string()), false);
    vl::TVLBrowserChildWn* browser = frame->ActiveBrowserWindow();
    while (browser->Building() || browser->CurrentDirectory().isEmpty())
      QApplication::processEvents();
    double overMs = 0;
    for (auto _ : state) {
      const auto start = std::chrono::steady_clock::now();
      frame->Action(vl::TCommandId::ActBrwsrSlideShow)->trigger();
      while (frame->FullScreenView()) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
      }
      const std::chrono::duration<double, std::milli> took =
          std::chrono::steady_clock::now() - start;
      overMs = took.count() - kPhotos * kIntervalSeconds * 1000.0;
      state.SetIterationTime(took.count() / 1000);
    }
    state.counters["over_10s_ms"] = overMs;
  }
  fs::remove_all(root);
}
BENCHMARK(BM_SlideShowOfTenPhotosAtOneSecond)
    ->Arg(1800)
    ->Arg(6000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  return vlbench::RunGuiBenchmarks(argc, argv);
}
