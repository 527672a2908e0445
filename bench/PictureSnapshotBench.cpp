// Undo copies of a 4000 x 3000 picture: tiled snapshots that share unchanged tiles against
// plain full copies. Each step paints a 40 x 40 square, the size of a pen dab. The argument is
// the thread count (0: all threads, 1: the calling thread only).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/BenchPictures.h"
#include "imaging/Parallel.h"
#include "imaging/PictureSnapshot.h"
#include "imaging/XBitmap.h"

using namespace vl;

namespace {

constexpr int kWidth = 4000, kHeight = 3000, kDab = 40;

TXBitmap PhotoPicture() {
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

}  // namespace

// Five steps as the undo history keeps them: the bytes held by all five snapshots together,
// and what the steps after the first added.
static void BM_FiveDabStepsMemory(benchmark::State& state) {
  TThreads threads(state);
  TXBitmap picture = PhotoPicture();
  std::size_t held = 0, added = 0;
  int dab = 0;
  for (auto _ : state) {
    std::vector<TPictureSnapshot> snaps;
    snaps.reserve(5);
    for (int step = 0; step < 5; ++step) {
      PaintDab(picture, ++dab);
      snaps.push_back(TPictureSnapshot::Take(picture, step ? &snaps.back() : nullptr));
    }
    const TPictureSnapshot* all[] = {&snaps[0], &snaps[1], &snaps[2], &snaps[3], &snaps[4]};
    held = TPictureSnapshot::HeldBytes(all);
    added = TPictureSnapshot::DistinctBytes(all) - snaps[0].OwnBytes() - snaps[0].SharedBytes();
  }
  state.counters["held_MB"] = static_cast<double>(held) / 1e6;
  state.counters["steps2to5_KB"] = static_cast<double>(added) / 1e3;
  state.counters["one_full_copy_MB"] = static_cast<double>(picture.ByteSize()) / 1e6;
  state.counters["five_full_copies_MB"] = 5.0 * static_cast<double>(picture.ByteSize()) / 1e6;
}
BENCHMARK(BM_FiveDabStepsMemory)->Arg(0)->Unit(benchmark::kMillisecond);

// What an undo step costs to make today: a new bitmap copy of the whole picture.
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

// A snapshot after a pen dab: every tile compared, the few changed ones copied.
static void BM_TakeSnapshotAfterDab(benchmark::State& state) {
  TThreads threads(state);
  TXBitmap picture = PhotoPicture();
  TPictureSnapshot previous = TPictureSnapshot::Take(picture, nullptr);
  int step = 0;
  std::size_t own = 0;
  for (auto _ : state) {
    state.PauseTiming();
    PaintDab(picture, ++step);
    state.ResumeTiming();
    TPictureSnapshot snap = TPictureSnapshot::Take(picture, &previous);
    state.PauseTiming();
    own = snap.OwnBytes();  // before the older one goes and this one owns every tile
    previous = std::move(snap);
    state.ResumeTiming();
  }
  state.counters["own_KB"] = static_cast<double>(own) / 1e3;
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

// Undo with a snapshot that shares most of its tiles with a later one.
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
