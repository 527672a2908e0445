// The picture window's editing operations on a 4000 x 3000 picture, as a command runs them:
// the undo record, the pixel work, the repaint of a 1600 x 1000 view and the notification.
// Each operation is followed by its undo outside the timing (or timed on its own), so every
// iteration starts from the same picture with a history of at most one action.
#include <cstdlib>
#include <memory>

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <benchmark/benchmark.h>

#include "bench/BenchPictures.h"
#include "documents/VLPicChildWn.h"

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
  TimeOperation(state, [](vl::TVLPicChildWin& w) { w.NegativePic(); });
}
BENCHMARK(BM_Negative)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BrightenFinal(benchmark::State& state) {
  TimeOperation(state, [](vl::TVLPicChildWin& w) { w.BrightenPic(20, vl::TAdjustCall::Final); });
}
BENCHMARK(BM_BrightenFinal)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UndoBrighten(benchmark::State& state) {
  TimeUndo(state, [](vl::TVLPicChildWin& w) { w.BrightenPic(20, vl::TAdjustCall::Final); });
}
BENCHMARK(BM_UndoBrighten)->Unit(benchmark::kMillisecond)->UseRealTime();

// A dialog's live preview: each step puts back the saved picture and applies the new value.
void BM_BrightenPreviewStep(benchmark::State& state) {
  vl::TVLPicChildWin& window = Window();
  int amount = 1;
  for (auto _ : state)
    window.BrightenPic(amount++ % 50 + 1, vl::TAdjustCall::Preview);
  window.CancelPreview();
}
BENCHMARK(BM_BrightenPreviewStep)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Resample(benchmark::State& state) {
  TimeOperation(state, [](vl::TVLPicChildWin& w) { w.ResamplePic(1600, 1200); });
}
BENCHMARK(BM_Resample)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UndoResample(benchmark::State& state) {
  TimeUndo(state, [](vl::TVLPicChildWin& w) { w.ResamplePic(1600, 1200); });
}
BENCHMARK(BM_UndoResample)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SelectAll(benchmark::State& state) {
  vl::TVLPicChildWin& window = Window();
  for (auto _ : state) {
    window.SelectAll();
    state.PauseTiming();
    window.UndoLast();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SelectAll)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchWindow.reset();
  benchmark::Shutdown();
  return 0;
}
