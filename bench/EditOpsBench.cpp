// SPDX-License-Identifier: GPL-3.0-or-later
// The picture window's editing operations on a 4000 x 3000 picture, as a command runs them:
// the undo record, the pixel work, the repaint of a 1600 x 1000 view and the notification.
// Each operation is followed by its undo outside the timing (or timed on its own), so every
// iteration starts from the same picture with a history of at most one action.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <benchmark/benchmark.h>

#include "bench/BenchPictures.h"
#include "bench/GuiBenchMain.h"
#include "documents/VLPicChildWn.h"
#include "editing/PictureDocument.h"
#include "editing/VLPicEditOps.h"
#include "view/PictureScrollBx.h"

namespace {

constexpr int kWidth = 4000, kHeight = 3000;

struct TBenchFrame : vl::TDocumentFrame {
  QSize FreeArea() const override { return {1600, 1000}; }
};

// One shown picture window, made on first use and destroyed before the application object.
struct TBenchWindow {
  TBenchWindow() {
    area.resize(1700, 1100);
    area.show();
    const vl::TEffectsBitmap picture = vlbench::PhotoLikePicture(kWidth, kHeight);
    window = new vl::TVLCopyPicChildWin(nullptr, &frame, &picture, "Bench");
    area.addSubWindow(window)->show();
    window->FitToPicture();
    QApplication::processEvents();
  }
  TBenchFrame frame;
  QMdiArea area;
  vl::TVLPicChildWin* window = nullptr;
};
std::unique_ptr<TBenchWindow> benchWindow;

vl::TVLPicChildWin& Window() {
  if (!benchWindow) benchWindow = std::make_unique<TBenchWindow>();
  return *benchWindow->window;
}

// The operation timed, its undo not.
template <class Op>
void TimeOperation(benchmark::State& state, Op op) {
  vl::TVLPicChildWin& window = Window();
  for (auto _ : state) {
    op(window);
    state.PauseTiming();
    window.UndoLast();
    state.ResumeTiming();
  }
}

// The undo timed, the operation not.
template <class Op>
void TimeUndo(benchmark::State& state, Op op) {
  vl::TVLPicChildWin& window = Window();
  for (auto _ : state) {
    state.PauseTiming();
    op(window);
    state.ResumeTiming();
    window.UndoLast();
  }
}

void BM_Negative(benchmark::State& state) {
  TimeOperation(state, [](vl::TVLPicChildWin& w) { w.EditOps().NegativePic(); });
}
BENCHMARK(BM_Negative)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BrightenFinal(benchmark::State& state) {
  TimeOperation(state,
                [](vl::TVLPicChildWin& w) { w.EditOps().BrightenPic(20, vl::TAdjustCall::Final); });
}
BENCHMARK(BM_BrightenFinal)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UndoBrighten(benchmark::State& state) {
  TimeUndo(state,
           [](vl::TVLPicChildWin& w) { w.EditOps().BrightenPic(20, vl::TAdjustCall::Final); });
}
BENCHMARK(BM_UndoBrighten)->Unit(benchmark::kMillisecond)->UseRealTime();

// A dialog's live preview: each step puts back the saved picture and applies the new value.
void BM_BrightenPreviewStep(benchmark::State& state) {
  vl::TVLPicChildWin& window = Window();
  int amount = 1;
  for (auto _ : state)
    window.EditOps().BrightenPic(amount++ % 50 + 1, vl::TAdjustCall::Preview);
  window.EditOps().CancelPreview();
}
BENCHMARK(BM_BrightenPreviewStep)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Resample(benchmark::State& state) {
  TimeOperation(state, [](vl::TVLPicChildWin& w) { w.EditOps().ResamplePic(1600, 1200); });
}
BENCHMARK(BM_Resample)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UndoResample(benchmark::State& state) {
  TimeUndo(state, [](vl::TVLPicChildWin& w) { w.EditOps().ResamplePic(1600, 1200); });
}
BENCHMARK(BM_UndoResample)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SelectAll(benchmark::State& state) {
  vl::TVLPicChildWin& window = Window();
  for (auto _ : state) {
    window.EditOps().SelectAll();
    state.PauseTiming();
    window.UndoLast();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SelectAll)->Unit(benchmark::kMillisecond)->UseRealTime();

// A pen-sized change as the drawing tools make it: a record of the picture, then a 40 x 40
// dab somewhere new. The history stays full, so each step also frees its oldest action. The
// counters give what the five records keep beyond the picture itself, and what the four after
// the oldest add to its full copy.
void BM_PenSizedStepThroughTheHistory(benchmark::State& state) {
  vl::TVLPicChildWin& window = Window();
  vl::TEffectsBitmap& picture = window.Bitmap();
  int step = 0;
  auto dabStep = [&] {
    auto& action = window.Document().NewAction<vl::TVLPicGenUndoAction>();
    action.StorePicture(picture, window.Document().UndoActions().NewestPictureCopy());
    const int left = 137 + (++step * 613) % (kWidth - 200);
    const int top = 91 + (step * 389) % (kHeight - 200);
    for (int y = top; y < top + 40; ++y) {
      std::uint8_t* p = picture.ScanLine(y) + left * 3;
      for (int i = 0; i < 40 * 3; ++i)
        p[i] = static_cast<std::uint8_t>(~p[i]);
    }
    window.PictureScrollBox()->RepaintPictureRect({left, top, left + 40, top + 40}, 0);
  };
  for (int i = 0; i < 5; ++i)
    dabStep();  // the first record of a picture is made before the timing
  for (auto _ : state)
    dabStep();
  std::vector<const vl::TPictureSnapshot*> copies;
  for (int i = 0; i < window.UndoCount(); ++i)
    if (auto* general =
            dynamic_cast<vl::TVLPicGenUndoAction*>(window.Document().UndoActions().Actions(i)))
      if (const vl::TPictureSnapshot* copy = general->PictureCopy()) copies.push_back(copy);
  const double held = static_cast<double>(vl::TPictureSnapshot::HeldBytes(copies));
  const double full = static_cast<double>(picture.ByteSize());
  state.counters["records"] = static_cast<double>(copies.size());
  state.counters["added_MB"] = held / 1e6;
  state.counters["later_records_MB"] = (held - full) / 1e6;
  state.counters["one_full_copy_MB"] = full / 1e6;
  while (window.UndoLast()) {
  }
}
BENCHMARK(BM_PenSizedStepThroughTheHistory)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_UndoPenSizedStep(benchmark::State& state) {
  vl::TVLPicChildWin& window = Window();
  vl::TEffectsBitmap& picture = window.Bitmap();
  for (auto _ : state) {
    state.PauseTiming();
    while (window.UndoCount() < 5) {
      auto& action = window.Document().NewAction<vl::TVLPicGenUndoAction>();
      action.StorePicture(picture, window.Document().UndoActions().NewestPictureCopy());
      picture.ScanLine(1000)[3000] ^= 0xFF;
    }
    state.ResumeTiming();
    window.UndoLast();
  }
  while (window.UndoLast()) {
  }
}
BENCHMARK(BM_UndoPenSizedStep)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return vlbench::RunGuiBenchmarks(argc, argv, [] { benchWindow.reset(); });
}
