// SPDX-License-Identifier: GPL-3.0-or-later
// The browser window: opening a directory of 2,000 photos with an up-to-date cache up to its
// first painted screen, a full repaint of a 1920 x 1080 grid of thumbnails, scrolling it by a
// row, making the thumbnails of 300 new photos (the longest the window stops answering
// meanwhile, and the time it takes in a small window and in a 1920 x 1080 one), and expanding
// a tree node of 5,000 sub-directories.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <QApplication>
#include <QTimer>

#include <benchmark/benchmark.h>

#include "bench/GuiBenchMain.h"

#include "browser/DirTreeView.h"
#include "browser/VLBrwsrChildWn.h"
#include "browser/XGridCtrls.h"
#include "imaging/XBitmap.h"

namespace {

namespace fs = std::filesystem;

constexpr int kClientWidth = 1920;
constexpr int kClientHeight = 1080;

/// Made once and kept between runs: 2,000 copies of a 1024 x 768 photo, and an empty directory.
std::string PhotoDirectory() {
  const fs::path dir = fs::temp_directory_path() / "vl-browser-bench-2000";
  // The "done" file is written after the last copy. A run cut short leaves none, and the next run
  // clears the directory and starts again.
  if (!fs::exists(dir / "done")) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    vl::TXBitmap photo(1024, 768);
    for (int y = 0; y < 768; ++y)
      for (int x = 0; x < 1024; ++x) {
        std::uint8_t* p = photo.ScanLine(y) + 3 * x;
        // The divisors keep each byte in range without wrapping: 1023 / 4, 767 / 3 and 1790 / 7
        // all give 255.
        p[0] = static_cast<std::uint8_t>(x / 4);
        p[1] = static_cast<std::uint8_t>(y / 3);
        p[2] = static_cast<std::uint8_t>((x + y) / 7);
      }
    photo.SaveToFile((dir / "photo0000.jpg").string());
    // Encoding one photo and copying the file is far cheaper than encoding 2,000.
    for (int i = 1; i < 2000; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "photo%04d.jpg", i);
      fs::copy_file(dir / "photo0000.jpg", dir / name);
    }
    std::FILE* f = std::fopen((dir / "done").c_str(), "w");
    if (f) std::fclose(f);
  }
  return dir.string() + "/";
}

// The place the window goes between passes, so that the next opening of a photo directory starts
// from elsewhere.
std::string EmptyDirectory() {
  const fs::path dir = fs::temp_directory_path() / "vl-browser-bench-empty";
  fs::create_directories(dir);
  return dir.string() + "/";
}

/// Lets the window's events run until the thumbnails of the directory it opens are made.
void WaitForBuild(vl::TVLBrowserChildWn& window) {
  while (window.Building())
    QApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

/// Opens the directory and waits until its thumbnails are made.
void OpenBuilt(vl::TVLBrowserChildWn& window, const std::string& directory) {
  window.OpenDirectory(directory);
  WaitForBuild(window);
}

/// A shown browser window without its tree whose grid shows width x height.
std::unique_ptr<vl::TVLBrowserChildWn> ShownBrowser(int width, int height) {
  auto window = std::make_unique<vl::TVLBrowserChildWn>(nullptr, QString(), false, false);
  window->DirTreeView()->SetRoots({{EmptyDirectory(), QStringLiteral("empty"), QIcon()}});
  window->resize(width, height);
  window->show();
  QApplication::processEvents();
  vl::TAdvSelectDrawGrid* grid = window->ThumbnailGrid();
  window->resize(window->width() + width - grid->width(),
                 window->height() + height - grid->height());
  QApplication::processEvents();
  return window;
}

/// The 1920 x 1080 browser the benchmarks share.
struct BenchBrowser {
  BenchBrowser() {
    window = ShownBrowser(kClientWidth, kClientHeight);
    OpenBuilt(*window, PhotoDirectory());  // builds the cache on the first run
    window->OpenDirectory(EmptyDirectory());
  }
  std::unique_ptr<vl::TVLBrowserChildWn> window;
};

// Kept outside `Browser` so that `main` can pass a function that destroys it: Qt widgets must be
// gone before the application object is.
std::unique_ptr<BenchBrowser> benchBrowser;

// Built on first use, so a run limited to the tree benchmark makes no photos. The benchmarks share
// this one window and find it as the last one left it; each must open the directory it needs.
BenchBrowser& Browser() {
  if (!benchBrowser) benchBrowser = std::make_unique<BenchBrowser>();
  return *benchBrowser;
}

void BM_OpenCachedDirectoryToFirstScreen2000(benchmark::State& state) {
  vl::TVLBrowserChildWn& window = *Browser().window;
  for (auto _ : state) {
    window.OpenDirectory(PhotoDirectory());
    // `repaint` draws at once, which puts the first screen inside the timed part; `update` would
    // leave it to a later turn of the event loop.
    window.ThumbnailGrid()->viewport()->repaint();
    state.PauseTiming();
    window.OpenDirectory(EmptyDirectory());
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OpenCachedDirectoryToFirstScreen2000)->Unit(benchmark::kMillisecond);

void BM_GridFullRepaint1920x1080(benchmark::State& state) {
  vl::TVLBrowserChildWn& window = *Browser().window;
  OpenBuilt(window, PhotoDirectory());
  QWidget* viewport = window.ThumbnailGrid()->viewport();
  for (auto _ : state)
    viewport->repaint();
  state.counters["cells"] = window.ThumbnailGrid()->ColCount() *
                            (viewport->height() / window.ThumbnailGrid()->DefaultRowHeight() + 1);
}
BENCHMARK(BM_GridFullRepaint1920x1080)->Unit(benchmark::kMillisecond);

void BM_GridScrollByARow(benchmark::State& state) {
  vl::TVLBrowserChildWn& window = *Browser().window;
  OpenBuilt(window, PhotoDirectory());
  vl::TAdvSelectDrawGrid* grid = window.ThumbnailGrid();
  grid->SetTopRow(0);
  QApplication::processEvents();
  int step = 1;
  for (auto _ : state) {
    grid->SetTopRow(grid->TopRow() + step);
    if (grid->TopRow() == 0 || grid->TopRow() >= 100) step = -step;
    // The view moves what it shows and paints only the row that came in.
    QApplication::processEvents();
  }
}
BENCHMARK(BM_GridScrollByARow)->Unit(benchmark::kMillisecond);

/// 300 copies of a 3000 x 2000 photo, made once; their cache is removed before each build.
std::string BigPhotoDirectory() {
  const fs::path dir = fs::temp_directory_path() / "vl-browser-bench-build-300";
  if (!fs::exists(dir / "done")) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    vl::TXBitmap photo(3000, 2000);
    for (int y = 0; y < 2000; ++y)
      for (int x = 0; x < 3000; ++x) {
        std::uint8_t* p = photo.ScanLine(y) + 3 * x;
        // Here too nothing wraps: the largest values are 249 + 6, 249 + 4 and 249. The remainders
        // add a fine pattern to the gradients.
        p[0] = static_cast<std::uint8_t>(x / 12 + y % 7);
        p[1] = static_cast<std::uint8_t>(y / 8 + x % 5);
        p[2] = static_cast<std::uint8_t>((x + y) / 20);
      }
    photo.SaveToFile((dir / "big000.jpg").string());
    for (int i = 1; i < 300; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "big%03d.jpg", i);
      fs::copy_file(dir / "big000.jpg", dir / name);
    }
    std::FILE* f = std::fopen((dir / "done").c_str(), "w");
    if (f) std::fclose(f);
  }
  return dir.string() + "/";
}

// The longest the event loop goes without running, seen by a 1 ms timer, while 300 new
// photos are made into thumbnails.
void BM_BuildLongestStall300Photos(benchmark::State& state) {
  vl::TVLBrowserChildWn& window = *Browser().window;
  const std::string dir = BigPhotoDirectory();
  double longest = 0;
  QTimer probe;
  probe.setInterval(1);
  auto last = std::chrono::steady_clock::now();
  QObject::connect(&probe, &QTimer::timeout, [&] {
    const auto now = std::chrono::steady_clock::now();
    longest = std::max(longest, std::chrono::duration<double, std::milli>(now - last).count());
    last = now;
  });
  for (auto _ : state) {
    state.PauseTiming();
    window.OpenDirectory(EmptyDirectory());
    fs::remove(dir + "picbrowser.pbf");
    state.ResumeTiming();
    last = std::chrono::steady_clock::now();
    probe.start();
    OpenBuilt(window, dir);
    probe.stop();
  }
  state.counters["longest_stall_ms"] = longest;
}
BENCHMARK(BM_BuildLongestStall300Photos)->Unit(benchmark::kMillisecond)->Iterations(3);

// Making the thumbnails of 300 new photos, shown as they come, in a small window (argument 0,
// the window's first size) and in one whose grid shows 1920 x 1080 (argument 1): the big grid
// should cost the build little more than the small one.
void BM_Build300PhotosSmallOrFullWindow(benchmark::State& state) {
  const bool full = state.range(0) != 0;
  std::unique_ptr<vl::TVLBrowserChildWn> small;
  if (!full) small = ShownBrowser(490, 330);
  vl::TVLBrowserChildWn& window = full ? *Browser().window : *small;
  const std::string dir = BigPhotoDirectory();
  for (auto _ : state) {
    state.PauseTiming();
    window.OpenDirectory(EmptyDirectory());
    fs::remove(dir + "picbrowser.pbf");
    state.ResumeTiming();
    OpenBuilt(window, dir);
  }
  state.counters["cells_in_view"] =
      window.ThumbnailGrid()->ColCount() *
      (window.ThumbnailGrid()->viewport()->height() / window.ThumbnailGrid()->DefaultRowHeight() +
       1);
}
BENCHMARK(BM_Build300PhotosSmallOrFullWindow)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_TreeExpand5000SubDirectories(benchmark::State& state) {
  const fs::path dir = fs::temp_directory_path() / "vl-browser-bench-tree-5000";
  // The directories are made in ascending order, so the last one serves as the mark of a finished
  // set. After an interrupted run the loop goes through all of them again, and those already there
  // do no harm.
  if (!fs::exists(dir / "d4999"))
    for (int i = 0; i < 5000; ++i)
      fs::create_directories(dir / ("d" + std::to_string(i)));
  vl::TDirTreeView tree;
  tree.SetRoots({{dir.string() + "/", QStringLiteral("big"), QIcon()}});
  tree.resize(300, 800);
  tree.show();
  QApplication::processEvents();
  for (auto _ : state) {
    state.PauseTiming();
    // Expanding a node a second time would find its children in place, so every pass starts from a
    // fresh tree, made outside the timing.
    tree.clear();
    tree.InitTree();
    state.ResumeTiming();
    tree.topLevelItem(0)->setExpanded(true);
    tree.viewport()->repaint();
  }
}
BENCHMARK(BM_TreeExpand5000SubDirectories)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Resetting the empty pointer is harmless when no benchmark has used the window.
  return vlbench::RunGuiBenchmarks(argc, argv, [] { benchBrowser.reset(); });
}
