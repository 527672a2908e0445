// SPDX-License-Identifier: GPL-3.0-or-later
// Moving 200 selected photos between two open browser windows through "Move here" on the tree
// of one of them, against the 200 renames alone; and how many pictures were read meanwhile (none:
// the thumbnails travel with the files).
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include <QApplication>
#include <QDropEvent>
#include <QMdiArea>
#include <QMenu>
#include <QMimeData>
#include <QTreeWidgetItem>

#include <benchmark/benchmark.h>

#include "app/VLMain.h"
#include "bench/GuiBenchMain.h"
#include "browser/DirTreeView.h"
#include "browser/VLBrwsrChildWn.h"
#include "imaging/XBitmap.h"

namespace {

namespace fs = std::filesystem;

constexpr int kPhotos = 200;

/// A frame with two browser windows, on "a" (200 photos of 1024 x 768) and on the empty "b".
struct TwoWindows {
  // The path is the same on each run, so the constructor clears it first: copy_file throws when
  // its target already exists, as it would after an interrupted run.
  fs::path Root = fs::temp_directory_path() / "vl-fileadmin-bench";
  std::unique_ptr<vl::TVermiluxMain> Frame;
  // Borrowed from Frame and not deleted here; the index matches Directory(), so 0 starts on "a"
  // and 1 on "b".
  vl::TVLBrowserChildWn* Windows[2] = {};

  TwoWindows() {
    fs::remove_all(Root);
    fs::create_directories(Root / "a");
    fs::create_directories(Root / "b");
    vl::TXBitmap photo(1024, 768);
    for (int y = 0; y < 768; ++y)
      for (int x = 0; x < 1024; ++x) {
        // Three bytes per pixel. The divisors keep the gradients within a byte: 1023 / 4 = 255,
        // 767 / 3 = 255 and (1023 + 767) / 7 = 255.
        std::uint8_t* p = photo.ScanLine(y) + 3 * x;
        p[0] = static_cast<std::uint8_t>(x / 4);
        p[1] = static_cast<std::uint8_t>(y / 3);
        p[2] = static_cast<std::uint8_t>((x + y) / 7);
      }
    photo.SaveToFile((Root / "a" / "photo000.jpg").string());
    // Only photo000 is encoded; the others are byte copies, so the loop starts at 1.
    for (int i = 1; i < kPhotos; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "photo%03d.jpg", i);
      fs::copy_file(Root / "a" / "photo000.jpg", Root / "a" / name);
    }
    Frame = std::make_unique<vl::TVermiluxMain>(QString::fromStdString((Root / "vl.xml").string()));
    Frame->resize(1600, 1000);
    Frame->show();
    for (int i = 0; i < 2; ++i) {
      Frame->OpenBrowser(Directory(i), false);
      Windows[i] = Frame->ActiveBrowserWindow();
      // Events are pumped until the window has finished building and shows the right directory,
      // which keeps that work out of the timed loop.
      while (Windows[i]->Building() || Windows[i]->CurrentDirectory() != Directory(i))
        QApplication::processEvents();
    }
  }
  ~TwoWindows() {
    // The frame goes before its directory is deleted, so no window is still open on the files.
    Frame.reset();
    fs::remove_all(Root);
  }
  QString Directory(int i) const {
    return QString::fromStdString((Root / (i == 0 ? "a" : "b")).string() + "/");
  }
  /// Selects every photo of window `from`, drops them on the other's node in its tree and
  /// chooses "Move here".
  void MoveAllHere(int from) {
    // `from` must be 0 or 1, since 1 - from picks the other window.
    vl::TVLBrowserChildWn* window = Windows[from];
    window->SelectAllPictures();
    vl::TDirTreeView* tree = window->DirTreeView();
    QTreeWidgetItem* node = tree->FindNode(Directory(1 - from).toStdString());
    // visualItemRect gives viewport coordinates, so the node is scrolled into view first and the
    // events go to the viewport.
    tree->scrollToItem(node);
    const QPoint at = tree->visualItemRect(node).center();
    QMimeData data;
    // The payload is the source window's address in decimal digits, which means something only
    // inside this process.
    data.setData(vl::kThumbnailsMimeType, QByteArray::number(reinterpret_cast<quintptr>(window)));
    QDragEnterEvent enter(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tree->viewport(), &enter);
    QDropEvent drop(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tree->viewport(), &drop);
    QMenu* menu = window->FileOptionsMenu();
    // Triggering the action from code does not dismiss the menu, hence the close() after it.
    menu->findChild<QAction*>("MoveImage")->trigger();
    menu->close();
  }
};

void BM_MoveHere200PhotosBetweenTwoWindows(benchmark::State& state) {
  TwoWindows two;
  // Taken after the windows are built, so only reads during the moves are counted.
  const std::uint64_t readBefore = vl::TPicDBThumbnails::PicturesRead();
  int from = 0;
  for (auto _ : state) {
    two.MoveAllHere(from);
    if (two.Windows[from]->PictureCount() != 0 || two.Windows[1 - from]->PictureCount() != kPhotos)
      state.SkipWithError("the windows did not follow");
    // The next iteration moves the photos back, so nothing has to be restored between iterations.
    from = 1 - from;
  }
  state.counters["pictures_read"] =
      static_cast<double>(vl::TPicDBThumbnails::PicturesRead() - readBefore);
  // Rate plus invert gives seconds per photo: 10 iterations in 1 s are 2000 photos, so 0.0005 s,
  // printed as 500u.
  state.counters["per_picture_us"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kPhotos,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
}
BENCHMARK(BM_MoveHere200PhotosBetweenTwoWindows)->Unit(benchmark::kMillisecond)->UseRealTime();

// The renames alone, for comparison.
void BM_Rename200PhotosBetweenTwoDirectories(benchmark::State& state) {
  const fs::path root = fs::temp_directory_path() / "vl-fileadmin-bench-rename";
  fs::remove_all(root);
  fs::create_directories(root / "a");
  fs::create_directories(root / "b");
  // Empty files will do, because a rename within one file system moves the directory entry and not
  // the contents.
  for (int i = 0; i < kPhotos; ++i)
    std::fclose(std::fopen((root / "a" / ("photo" + std::to_string(i) + ".jpg")).c_str(), "w"));
  int from = 0;
  for (auto _ : state) {
    const fs::path src = root / (from == 0 ? "a" : "b"), dst = root / (from == 0 ? "b" : "a");
    for (int i = 0; i < kPhotos; ++i) {
      // Building the name and both paths is part of the measured time.
      const std::string name = "photo" + std::to_string(i) + ".jpg";
      std::rename((src / name).c_str(), (dst / name).c_str());
    }
    from = 1 - from;
  }
  fs::remove_all(root);
}
BENCHMARK(BM_Rename200PhotosBetweenTwoDirectories)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // No release function is needed: TwoWindows is local to its benchmark and is destroyed while the
  // application still exists.
  return vlbench::RunGuiBenchmarks(argc, argv);
}
