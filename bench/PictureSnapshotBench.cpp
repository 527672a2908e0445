// SPDX-License-Identifier: GPL-3.0-or-later
// Undo copies of a 4000 x 3000 picture: snapshots (tiles shared with the previous snapshot
// where unchanged) against plain full copies. Each step paints a 40 x 40 square, the size of a
// pen dab. The argument is the thread count (0: all threads, 1: the calling thread only).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/BenchPictures.h"
#include "imaging/Parallel.h"
#include "imaging/PictureSnapshot.h"
#include "imaging/XBitmap.h"

using namespace vl;

namespace {

constexpr int kWidth = 4000, kHeight = 3000, kDab = 40;

TEffectsBitmap PhotoPicture() {
  return vlbench::PhotoLikePicture(kWidth, kHeight);
}

// A pen dab somewhere new each step (straddling tile edges as often as not). The bytes are
// inverted, so every dab changes the picture even where an earlier one was painted.
void PaintDab(TXBitmap& picture, int step) {
  const int left = 137 + (step * 613) % (kWidth - 200);
  const int top = 91 + (step * 389) % (kHeight - 200);
  for (int y = top; y < top + kDab; ++y) {
    std::uint8_t* p = picture.ScanLine(y) + left * 3;
    for (int i = 0; i < kDab * 3; ++i)
      p[i] = static_cast<std::uint8_t>(~p[i]);
  }
}

class TThreads {
 public:
  explicit TThreads(const benchmark::State& state) {
    SetParallelThreadCount(static_cast<int>(state.range(0)));
  }
  ~TThreads() { SetParallelThreadCount(0); }
};

// Five dab steps as the undo history keeps them, newest last.
std::vector<std::unique_ptr<TPictureSnapshot>> FiveDabSteps(TXBitmap& picture, int& dab) {
  std::vector<std::unique_ptr<TPictureSnapshot>> snaps;
  for (int step = 0; step < 5; ++step) {
    PaintDab(picture, ++dab);
    snaps.push_back(std::make_unique<TPictureSnapshot>(
        TPictureSnapshot::Take(picture, step ? snaps.back().get() : nullptr)));
  }
  return snaps;
}

}  // namespace

// Five steps as the undo history keeps them. added_MB is the memory the history adds beyond
// the live picture (the tile blocks the snapshots hold); later_steps_MB what the four steps
// after the first add beyond its full copy.
static void BM_FiveDabStepsMemory(benchmark::State& state) {
  TThreads threads(state);
  TXBitmap picture = PhotoPicture();
  std::size_t held = 0;
  int dab = 0;
  for (auto _ : state) {
    std::vector<std::unique_ptr<TPictureSnapshot>> snaps = FiveDabSteps(picture, dab);
    std::vector<const TPictureSnapshot*> all;
    for (const auto& s : snaps)
      all.push_back(s.get());
    held = TPictureSnapshot::HeldBytes(all);
  }
  state.counters["added_MB"] = static_cast<double>(held) / 1e6;
  state.counters["later_steps_MB"] =
      (static_cast<double>(held) - static_cast<double>(picture.ByteSize())) / 1e6;
  state.counters["one_full_copy_MB"] = static_cast<double>(picture.ByteSize()) / 1e6;
}
BENCHMARK(BM_FiveDabStepsMemory)->Arg(0)->Unit(benchmark::kMillisecond);

// A long run of pen-sized steps through a history of five, the oldest freed as each new one
// comes (the argument is the number of steps). The blocks of tiles replaced since stay
// allocated until half their tiles are gone, so what the history holds beyond one full copy
// (later_MB, at the end; peak_later_MB, the most at any step) grows with the run before it
// falls back. The time is per step: the take and the free of the oldest.
static void BM_PenSizedStepsMemory(benchmark::State& state) {
  const int steps = static_cast<int>(state.range(0));
  double later = 0, peakLater = 0;
  for (auto _ : state) {
    TXBitmap picture = PhotoPicture();
    std::vector<std::unique_ptr<TPictureSnapshot>> history;  // oldest first
    const double full = static_cast<double>(picture.ByteSize());
    peakLater = 0;
    std::chrono::duration<double> took{0};
    for (int step = 0; step < steps; ++step) {
      const auto start = std::chrono::steady_clock::now();
      history.push_back(std::make_unique<TPictureSnapshot>(
          TPictureSnapshot::Take(picture, history.empty() ? nullptr : history.back().get())));
      if (history.size() > 5) history.erase(history.begin());
      took += std::chrono::steady_clock::now() - start;
      PaintDab(picture, step);
      std::vector<const TPictureSnapshot*> all;
      for (const auto& s : history)
        all.push_back(s.get());
      later = static_cast<double>(TPictureSnapshot::HeldBytes(all)) - full;
      peakLater = std::max(peakLater, later);
    }
    state.SetIterationTime(took.count() / steps);
  }
  state.counters["later_MB"] = later / 1e6;
  state.counters["peak_later_MB"] = peakLater / 1e6;
}
BENCHMARK(BM_PenSizedStepsMemory)
    ->Arg(60)
    ->Arg(1000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// What an undo step costs to make with a new bitmap copy of the whole picture.
static void BM_TakeFullCopy(benchmark::State& state) {
  TThreads threads(state);
  TXBitmap picture = PhotoPicture();
  for (auto _ : state) {
    TXBitmap copy(picture);
    benchmark::DoNotOptimize(copy.Bits());
  }
}
BENCHMARK(BM_TakeFullCopy)->Arg(1)->Unit(benchmark::kMillisecond);

// A copy into a buffer that already exists: the floor for any copy of the pixels.
static void BM_TakeMemcpyIntoExisting(benchmark::State& state) {
  TThreads threads(state);
  TXBitmap picture = PhotoPicture();
  TXBitmap copy(kWidth, kHeight);
  for (auto _ : state) {
    std::memcpy(copy.Bits(), picture.Bits(), picture.ByteSize());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_TakeMemcpyIntoExisting)->Arg(1)->Unit(benchmark::kMillisecond);

// The first snapshot of a picture: every tile copied.
static void BM_TakeSnapshotFirst(benchmark::State& state) {
  TThreads threads(state);
  TXBitmap picture = PhotoPicture();
  for (auto _ : state) {
    TPictureSnapshot snap = TPictureSnapshot::Take(picture, nullptr);
    benchmark::DoNotOptimize(snap.TileCount());
  }
}
BENCHMARK(BM_TakeSnapshotFirst)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// A snapshot after a pen dab: every tile compared and the few changed ones copied.
static void BM_TakeSnapshotAfterDab(benchmark::State& state) {
  TThreads threads(state);
  TXBitmap picture = PhotoPicture();
  auto previous = std::make_unique<TPictureSnapshot>(TPictureSnapshot::Take(picture, nullptr));
  int step = 0;
  std::size_t own = 0;
  for (auto _ : state) {
    state.PauseTiming();
    PaintDab(picture, ++step);
    state.ResumeTiming();
    auto snap = std::make_unique<TPictureSnapshot>(TPictureSnapshot::Take(picture, previous.get()));
    state.PauseTiming();
    own = snap->OwnBytes();
    previous = std::move(snap);
    state.ResumeTiming();
  }
  state.counters["step_KB"] = static_cast<double>(own) / 1e3;
}
BENCHMARK(BM_TakeSnapshotAfterDab)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// Undo with a full copy: Assign into the picture of the same size is one memcpy.
static void BM_RestoreFullCopy(benchmark::State& state) {
  TThreads threads(state);
  TXBitmap picture = PhotoPicture();
  const TXBitmap copy = picture;
  for (auto _ : state) {
    picture.Assign(copy);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_RestoreFullCopy)->Arg(1)->Unit(benchmark::kMillisecond);

// Undo as the history does it, five times: restore the newest snapshot, then free it (which
// makes the next older one the newest). The time is per undo step.
static void BM_UndoFiveDabSteps(benchmark::State& state) {
  TThreads threads(state);
  TXBitmap picture = PhotoPicture();
  int dab = 0;
  for (auto _ : state) {
    std::vector<std::unique_ptr<TPictureSnapshot>> snaps = FiveDabSteps(picture, dab);
    PaintDab(picture, ++dab);  // the change the first undo takes back
    const auto start = std::chrono::steady_clock::now();
    while (!snaps.empty()) {
      snaps.back()->Restore(picture);
      snaps.pop_back();
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(took.count() / 5);
  }
}
BENCHMARK(BM_UndoFiveDabSteps)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond);

// Undo with a snapshot that shares most of its bytes with a later one, restored while the
// later one lives.
static void BM_RestoreSnapshot(benchmark::State& state) {
  TThreads threads(state);
  TXBitmap picture = PhotoPicture();
  const TPictureSnapshot older = TPictureSnapshot::Take(picture, nullptr);
  PaintDab(picture, 1);
  const TPictureSnapshot newer = TPictureSnapshot::Take(picture, &older);
  for (auto _ : state) {
    older.Restore(picture);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_RestoreSnapshot)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// Undo of a size change: the picture needs a new buffer, with either kind of copy.
static void BM_RestoreFullCopyNewSize(benchmark::State& state) {
  TThreads threads(state);
  const TXBitmap copy = PhotoPicture();
  for (auto _ : state) {
    TXBitmap picture(10, 10);
    picture.Assign(copy);
    benchmark::DoNotOptimize(picture.Bits());
  }
}
BENCHMARK(BM_RestoreFullCopyNewSize)->Arg(1)->Unit(benchmark::kMillisecond);

static void BM_RestoreSnapshotNewSize(benchmark::State& state) {
  TThreads threads(state);
  TXBitmap source = PhotoPicture();
  const TPictureSnapshot snap = TPictureSnapshot::Take(source, nullptr);
  for (auto _ : state) {
    TXBitmap picture(10, 10);
    snap.Restore(picture);
    benchmark::DoNotOptimize(picture.Bits());
  }
}
BENCHMARK(BM_RestoreSnapshotNewSize)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// A full-picture effect (Brighten) right after a snapshot. The time is the pass alone.
static void BM_FullPassAfterTake(benchmark::State& state) {
  TThreads threads(state);
  TEffectsBitmap picture = PhotoPicture();
  std::unique_ptr<TPictureSnapshot> snap;
  for (auto _ : state) {
    state.PauseTiming();
    snap.reset();
    snap = std::make_unique<TPictureSnapshot>(TPictureSnapshot::Take(picture, nullptr));
    state.ResumeTiming();
    picture.Brighten(5);
  }
}
BENCHMARK(BM_FullPassAfterTake)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Take and pass together, in a history of pen-sized steps: what the user waits for when an
// effect follows a few strokes.
static void BM_TakeThenFullPass(benchmark::State& state) {
  TThreads threads(state);
  TEffectsBitmap picture = PhotoPicture();
  int dab = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::unique_ptr<TPictureSnapshot>> snaps = FiveDabSteps(picture, dab);
    PaintDab(picture, ++dab);
    state.ResumeTiming();
    snaps.push_back(
        std::make_unique<TPictureSnapshot>(TPictureSnapshot::Take(picture, snaps.back().get())));
    picture.Brighten(5);
    state.PauseTiming();
    snaps.clear();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_TakeThenFullPass)->Arg(0)->Unit(benchmark::kMillisecond);

// The snapshot after such a pass: every byte changed, so no tile is shared.
static void BM_TakeAfterFullPass(benchmark::State& state) {
  TThreads threads(state);
  TEffectsBitmap picture = PhotoPicture();
  std::unique_ptr<TPictureSnapshot> first, second;
  for (auto _ : state) {
    state.PauseTiming();
    second.reset();
    first.reset();
    first = std::make_unique<TPictureSnapshot>(TPictureSnapshot::Take(picture, nullptr));
    picture.Brighten(5);
    state.ResumeTiming();
    second = std::make_unique<TPictureSnapshot>(TPictureSnapshot::Take(picture, first.get()));
  }
}
BENCHMARK(BM_TakeAfterFullPass)->Arg(0)->Unit(benchmark::kMillisecond);
