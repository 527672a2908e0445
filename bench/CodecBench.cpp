// SPDX-License-Identifier: GPL-3.0-or-later
// Loading and saving a 12-megapixel picture in each file format, through the files
// (LoadFromFile / SaveToFile, so the safe replacement with its fsync is included) and in
// memory (the codec alone).
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "imaging/BmpCodec.h"
#include "imaging/GifCodec.h"
#include "imaging/JpegCodec.h"
#include "imaging/XBitmap.h"
#include "tests/support/ExifJpeg.h"

using namespace vl;

namespace {

// A photo-like picture: smooth gradients with a little noise, so JPEG and the GIF palette
// work as hard as on a real photo.
const TXBitmap& Photo(int width, int height) {
  // Keeps one picture, that of the size last asked for, so repeated runs of a benchmark do not
  // make it again. A call with another size deletes it, so a returned reference is good only until
  // then.
  static TXBitmap* cached = nullptr;
  if (cached && cached->Width() == width && cached->Height() == height) return *cached;
  delete cached;
  cached = new TXBitmap(width, height);
  // A fixed start value gives the same noise, and so the same picture, in every run.
  std::uint32_t seed = 1;
  for (int y = 0; y < height; ++y) {
    std::uint8_t* p = cached->ScanLine(y);
    for (int x = 0; x < width; ++x, p += 3) {
      seed = seed * 1664525u + 1013904223u;
      // The top three bits give 0 to 7, so the noise lies between -4 and 3.
      const int n = static_cast<int>(seed >> 29) - 4;
      // Clamps instead of letting the byte wrap: at x = 0 with noise -4 the value becomes 0, not
      // 252.
      auto c = [](int v) { return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
      p[0] = c(x * 255 / width + n);
      p[1] = c(y * 255 / height + n);
      // Stays within 124 to 194, so the clamp never acts on this channel.
      p[2] = c(128 + ((x / 7 + y / 5) % 64) + n);
    }
  }
  return *cached;
}

// The process id keeps two runs at the same time from writing to one file. The extension includes
// its dot and is what tells the formats apart, as the callers pass no other sign of the format.
std::string TempName(const char* ext) {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir ? dir : "/tmp") + "/vl-codec-bench-" + std::to_string(getpid()) + ext;
}

std::string InMemory(const std::function<void(std::FILE*)>& write) {
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* f = open_memstream(&buffer, &size);
  write(f);
  // The stream must be closed before the copy, because buffer and size are only settled by a flush
  // or close. The string is built with the size, since picture files contain zero bytes, and the
  // buffer is ours to free.
  std::fclose(f);
  std::string out(buffer, size);
  std::free(buffer);
  return out;
}

TBytes AsBytes(const std::string& s) {
  // The decoding benchmarks keep the string in a local for the whole loop, so the bytes outlive
  // each read.
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

void SaveFile(benchmark::State& state, const char* ext, int w, int h) {
  // Fetched before the loop, so making the picture is not timed. The first pass creates the file
  // and later ones replace it.
  const TXBitmap& photo = Photo(w, h);
  const std::string name = TempName(ext);
  for (auto _ : state)
    photo.SaveToFile(name);
  std::remove(name.c_str());
}

void LoadFile(benchmark::State& state, const char* ext, int w, int h) {
  const std::string name = TempName(ext);
  // Written outside the timing. As the file is fresh, the loads usually read it from the system's
  // file cache, not from the disk.
  Photo(w, h).SaveToFile(name);
  // One bitmap takes all the loads, so from the second pass on it already holds a picture of the
  // same size.
  TXBitmap b;
  for (auto _ : state) {
    b.LoadFromFile(name);
    benchmark::DoNotOptimize(b.Bits());
  }
  std::remove(name.c_str());
}

}  // namespace

static void BM_BmpSaveFile12MP(benchmark::State& s) {
  SaveFile(s, ".bmp", 4000, 3000);
}
static void BM_BmpLoadFile12MP(benchmark::State& s) {
  LoadFile(s, ".bmp", 4000, 3000);
}
static void BM_JpegSaveFile12MP(benchmark::State& s) {
  SaveFile(s, ".jpg", 4000, 3000);
}
static void BM_JpegLoadFile12MP(benchmark::State& s) {
  LoadFile(s, ".jpg", 4000, 3000);
}
static void BM_GifSaveFile12MP(benchmark::State& s) {
  SaveFile(s, ".gif", 4000, 3000);
}
static void BM_GifLoadFile12MP(benchmark::State& s) {
  LoadFile(s, ".gif", 4000, 3000);
}
static void BM_GifSaveFile1080p(benchmark::State& s) {
  // About 2.1 million pixels instead of 12 million.
  SaveFile(s, ".gif", 1920, 1080);
}
static void BM_PngSaveFile12MP(benchmark::State& s) {
  SaveFile(s, ".png", 4000, 3000);
}
static void BM_PngLoadFile12MP(benchmark::State& s) {
  LoadFile(s, ".png", 4000, 3000);
}
BENCHMARK(BM_BmpSaveFile12MP)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BmpLoadFile12MP)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegSaveFile12MP)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegLoadFile12MP)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GifSaveFile12MP)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GifLoadFile12MP)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GifSaveFile1080p)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngSaveFile12MP)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngLoadFile12MP)->Unit(benchmark::kMillisecond);

static void BM_BmpDecodeMemory12MP(benchmark::State& state) {
  // Encoded once before the loop, so only the decoding is timed.
  const std::string file = InMemory([](std::FILE* f) { WriteBmp(Photo(4000, 3000), f); });
  TXBitmap b;
  for (auto _ : state)
    ReadBmp(AsBytes(file), b);
}
static void BM_JpegDecodeMemory12MP(benchmark::State& state) {
  const std::string file = InMemory([](std::FILE* f) { WriteJpeg(Photo(4000, 3000), f); });
  TXBitmap b;
  for (auto _ : state)
    ReadJpeg(AsBytes(file), b);
}
// Tagged to be turned clockwise: the decode and one transposition of the whole picture.
static void BM_JpegDecodeMemoryTurned12MP(benchmark::State& state) {
  // The tag is added to the finished JPEG, so the compressed picture data is the same as in the
  // plain decode and the two timings can be compared. Orientation 6 turns the 4000 x 3000 picture
  // into one of 3000 x 4000.
  const std::string file =
      vltest::WithApp1(InMemory([](std::FILE* f) { WriteJpeg(Photo(4000, 3000), f); }),
                       vltest::ExifOrientationBlock(6));
  TXBitmap b;
  for (auto _ : state)
    ReadJpeg(AsBytes(file), b);
}
static void BM_JpegEncodeMemory12MP(benchmark::State& state) {
  // The timing includes the growth of the memory stream and the copy into a string, both done by
  // InMemory in each pass.
  const TXBitmap& photo = Photo(4000, 3000);
  for (auto _ : state)
    benchmark::DoNotOptimize(InMemory([&](std::FILE* f) { WriteJpeg(photo, f); }));
}
static void BM_GifEncodeMemory1080p(benchmark::State& state) {
  const TXBitmap& photo = Photo(1920, 1080);
  for (auto _ : state)
    benchmark::DoNotOptimize(InMemory([&](std::FILE* f) { WriteGif(photo, nullptr, f); }));
}
BENCHMARK(BM_BmpDecodeMemory12MP)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegDecodeMemory12MP)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegDecodeMemoryTurned12MP)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegEncodeMemory12MP)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GifEncodeMemory1080p)->Unit(benchmark::kMillisecond);
