// SPDX-License-Identifier: GPL-3.0-or-later
// The drawing tools on a 4000 x 3000 picture at zoom 1 in a 1920 x 1080 view, driven through
// the window as the mouse drives them: event in, pixels changed, view repainted.
#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

#include <QApplication>
#include <QEventLoop>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>

#include <benchmark/benchmark.h>

#include "bench/BenchPictures.h"
#include "bench/GuiBenchMain.h"
#include "documents/VLPicChildWn.h"
#include "editing/PictureDocument.h"
#include "editing/ToolState.h"
#include "editing/VLPenTools.h"
#include "editing/VLPicTools.h"
#include "editing/VLUndo.h"
#include "imaging/PictureSnapshot.h"
#include "imaging/XBitmap.h"
#include "view/PictureScrollBx.h"

namespace {

// Drives the drawing tools of a shown document window and measures single steps such as a press, a
// move, a fill or a spray tick. A benchmark first puts the global tool state back to its defaults,
// then sets what it needs and calls the document's tool dispatch or a spray can directly. The
// benchmarks share one window, built on first use, except the 24-megapixel one, which builds its
// own. The pen, ellipse and fill runs on the shared window undo their changes through Forget, so
// that later benchmarks do not start with their records.
constexpr int kWidth = 4000, kHeight = 3000;

struct TBenchFrame : vl::TDocumentFrame {
  QSize FreeArea() const override { return {1920, 1080}; }
};

struct TBenchWindow {
  explicit TBenchWindow(int width = kWidth, int height = kHeight) {
    // Leaves 40 and 50 pixels beyond the 1920 x 1080 of FreeArea.
    area.resize(1960, 1130);
    area.show();
    const vl::TEffectsBitmap picture = vlbench::PhotoLikePicture(width, height);
    window = new vl::TVLCopyPicChildWin(nullptr, &frame, &picture, "Bench");
    area.addSubWindow(window)->showMaximized();
    // Handles the pending show and resize events now, so that they do not fall into the first
    // timed step.
    QApplication::processEvents();
  }
  // Declared before the area because members go in reverse order: the area deletes the window it
  // holds while the frame that window points to still exists.
  TBenchFrame frame;
  QMdiArea area;
  vl::TVLPicChildWin* window = nullptr;
};
std::unique_ptr<TBenchWindow> benchWindow;

vl::TVLPicChildWin& Window() {
  // Widgets need the application object, so the window cannot be a plain static object built
  // before main.
  if (!benchWindow) benchWindow = std::make_unique<TBenchWindow>();
  return *benchWindow->window;
}

vl::TPicToolDispatch& Tools() {
  return Window().Document().Tools();
}

void Forget(vl::TVLPicChildWin& window) {
  // UndoLast does the work in the condition; the loop ends when it returns false.
  while (window.UndoLast()) {
  }
}

void BM_PenMove20AtWidth50(benchmark::State& state) {
  vl::ToolState() = vl::TToolState{};
  vl::ToolState().SetPen(50, vl::TPenShape::Round);
  // One press outside the loop starts the stroke, so only the moves are timed.
  Tools().MouseDown(vl::TStrokeButton::Left, vl::TPressKind::Single, 100, 500);
  int x = 100;
  for (auto _ : state) {
    // x runs 120, 140 and so on to 1800, then jumps back to 100: one move in 86 draws a segment
    // 1700 pixels long instead of 20.
    x = x >= 1800 ? 100 : x + 20;
    Tools().MouseMove(x, 500);
  }
  Tools().MouseUp(vl::TStrokeButton::Left, x, 500);
  Forget(Window());
}
BENCHMARK(BM_PenMove20AtWidth50)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The history keeps its five newest records, as in use: each press adds the tiles it changes.
void BM_PenPressWithUndoRecord(benchmark::State& state) {
  vl::ToolState() = vl::TToolState{};
  vl::ToolState().SetPen(50, vl::TPenShape::Round);
  int x = 100;
  for (auto _ : state) {
    // Steps of 7 go from 100 to 1801 in 243 presses before starting again at 100.
    x = x >= 1800 ? 100 : x + 7;
    Tools().MouseDown(vl::TStrokeButton::Left, vl::TPressKind::Single, x, 400);
    // The release has to happen before the next press but is not part of the measured time.
    state.PauseTiming();
    Tools().MouseUp(vl::TStrokeButton::Left, x, 400);
    state.ResumeTiming();
  }
  Forget(Window());
}
BENCHMARK(BM_PenPressWithUndoRecord)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The first stroke on a 24-megapixel picture with an empty history: the press with its undo
// record is timed; after the stroke (a diagonal of 1000 x 800 view pixels in 100 moves at pen
// width 20) the counters give what the history holds, beside one full copy of the picture.
void BM_FirstStrokeOn24MP(benchmark::State& state) {
  static std::unique_ptr<TBenchWindow> big;
  if (!big) big = std::make_unique<TBenchWindow>(6000, 4000);
  vl::TVLPicChildWin& window = *big->window;
  vl::ToolState() = vl::TToolState{};
  vl::ToolState().SetPen(20, vl::TPenShape::Round);
  using TClock = std::chrono::steady_clock;
  double held = 0;
  for (auto _ : state) {
    // Without this the records of earlier iterations would remain, and neither the press nor the
    // held bytes would be those of a first stroke.
    window.Document().UndoActions().Clear();
    const auto t0 = TClock::now();
    window.Document().Tools().MouseDown(vl::TStrokeButton::Left, vl::TPressKind::Single, 100, 100);
    state.SetIterationTime(std::chrono::duration<double>(TClock::now() - t0).count());
    for (int i = 1; i <= 100; ++i)
      window.Document().Tools().MouseMove(100 + 10 * i, 100 + 8 * i);
    window.Document().Tools().MouseUp(vl::TStrokeButton::Left, 1100, 900);
    // Gathers the picture copies of the whole history, passing over actions of other kinds and
    // those without a copy, and hands them to HeldBytes as one set.
    std::vector<const vl::TPictureSnapshot*> copies;
    for (int i = 0; i < window.UndoCount(); ++i)
      if (auto* general =
              dynamic_cast<vl::TVLPicGenUndoAction*>(window.Document().UndoActions().Actions(i)))
        if (const vl::TPictureSnapshot* copy = general->PictureCopy()) copies.push_back(copy);
    // Overwritten in each iteration, so the counters describe the last stroke.
    held = static_cast<double>(vl::TPictureSnapshot::HeldBytes(copies));
  }
  const double full = static_cast<double>(window.Bitmap().ByteSize());
  state.counters["history_MB"] = held / 1e6;
  state.counters["one_full_copy_MB"] = full / 1e6;
  state.counters["history_per_full_copy"] = held / full;
  window.Document().UndoActions().Clear();
  // The callback in main resets only the shared window, so this one has to go here, while the
  // application object still exists.
  big.reset();
}
BENCHMARK(BM_FirstStrokeOn24MP)->Iterations(100)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_EllipseRubberBandStep1000x800(benchmark::State& state) {
  vl::ToolState() = vl::TToolState{};
  vl::ToolState().CurrentTool = vl::tiShapes;
  vl::ToolState().ShapeKind = vl::TShapeKind::Ellipse;
  Tools().MouseDown(vl::TStrokeButton::Left, vl::TPressKind::Single, 100, 100);
  int step = 0;
  for (auto _ : state) {
    // Switches between 1 and 0, so the corner alternates between x = 1101 and 1100 and no move
    // repeats the position before it.
    step ^= 1;
    Tools().MouseMove(1100 + step, 900);
  }
  Tools().MouseUp(vl::TStrokeButton::Left, 1100, 900);
  Forget(Window());
}
BENCHMARK(BM_EllipseRubberBandStep1000x800)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_FillWholePicture(benchmark::State& state) {
  vl::ToolState() = vl::TToolState{};
  vl::ToolState().CurrentTool = vl::tiFill;
  // 255 is the largest difference two 8-bit channel values can have.
  vl::ToolState().FillTolerance = 255;
  int colour = 0;
  for (auto _ : state) {
    vl::ToolState().ForegroundColour = vl::RGBColor(static_cast<uint8_t>(colour), 0, 0);
    // Runs from 0 to 255 and round again, so two fills in a row never use the same colour.
    colour = (colour + 1) % 256;
    Tools().MouseDown(vl::TStrokeButton::Left, vl::TPressKind::Single, 10, 10);
    state.PauseTiming();
    // Undone outside the timing, so that each fill starts from the same picture and the history
    // does not grow.
    Forget(Window());
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FillWholePicture)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SprayTick(benchmark::State& state) {
  vl::ToolState() = vl::TToolState{};
  vl::TEffectsBitmap& picture = Window().Bitmap();
  // The can is built directly and not by a mouse press, so the footprint and width are put on the
  // picture here.
  picture.SetPenShape(&vl::ToolState().SprayFootprint);
  picture.PenWidth = vl::ToolState().SprayWidth;
  // Its timer never fires here: the event loop does not run.
  vl::TToolSite site(Window().Document());
  vl::TSprayCan can(site, 800, 500, 10, 60, 0);
  for (auto _ : state)
    can.Tick();
}
BENCHMARK(BM_SprayTick)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The spray can's timer at 10 ms over one second of the event loop: the rate it keeps.
void BM_SprayCanRate(benchmark::State& state) {
  vl::ToolState() = vl::TToolState{};
  vl::TVLPicChildWin& window = Window();
  int ticks = 0;
  // Adds 1 for a notification that carries the pixel flag and 0 for others.
  window.OnChange = [&ticks](vl::TVLPicChildWin*, unsigned flags) {
    ticks += (flags & vl::pcPixels) != 0;
  };
  for (auto _ : state) {
    vl::TToolSite site(window.Document());
    vl::TSprayCan can(site, 800, 500, 10, 60, 0);
    QEventLoop loop;
    // Ends the loop below after one second; the can's timer fires only while that loop runs.
    QTimer::singleShot(1000, &loop, &QEventLoop::quit);
    loop.exec();
  }
  // The handler refers to the local ticks and must not outlive this function, as the window does.
  window.OnChange = nullptr;
  // An iteration lasts one second, so ticks per iteration is ticks per second.
  state.counters["ticks_per_s"] = ticks / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SprayCanRate)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // Destroys the shared window before the application object goes; left to static destruction it
  // would go after main has returned.
  return vlbench::RunGuiBenchmarks(argc, argv, [] { benchWindow.reset(); });
}
