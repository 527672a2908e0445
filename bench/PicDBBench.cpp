// SPDX-License-Identifier: GPL-3.0-or-later
// The thumbnail database: a full build of photos on all cores (untagged, and with an Exif block
// naming the camera and the date taken), reading those tags alone, reopening an unchanged
// directory (validation only), and reopening after one file was touched.
#include <sys/time.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "browser/PicDB.h"
#include "imaging/PictureMetadata.h"
#include "imaging/SafeFile.h"
#include "imaging/XBitmap.h"
#include "tests/support/ExifJpeg.h"

namespace {

namespace fs = std::filesystem;

/// A directory of `count` copies of one smooth photo of width x height, made once: JPEG
/// files, or those of another extension.
std::string PhotoDirectory(int count, int width, int height, const std::string& extension = "jpg") {
  const std::string kind = extension == "jpg" ? "" : "-" + extension;
  const fs::path dir = fs::temp_directory_path() / ("vl-picdb-bench2-" + std::to_string(count) +
                                                    "-" + std::to_string(width) + kind);
  if (!fs::exists(dir / "done")) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    // Smooth shapes with grain, so that the file is about as large as a photo's (1-2 MB).
    vl::TXBitmap photo(width, height);
    std::uint32_t seed = 12345;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        std::uint8_t* p = photo.ScanLine(y) + 3 * x;
        seed = seed * 1664525u + 1013904223u;
        const int grain = static_cast<int>(seed >> 27) - 16;
        const auto clamp = [](double v) {
          return static_cast<std::uint8_t>(std::fmin(255, std::fmax(0, v)));
        };
        p[0] = clamp(128 + 100 * std::sin(x / 97.0) + grain);
        p[1] = clamp(128 + 100 * std::cos(y / 53.0) + grain);
        p[2] = clamp((x * 7 + y * 3) / 40 + grain);
      }
    const std::string first = "photo0000." + extension;
    photo.SaveToFile((dir / first).string());
    for (int i = 1; i < count; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "photo%04d.%s", i, extension.c_str());
      fs::copy_file(dir / first, dir / name);
    }
    std::FILE* f = std::fopen((dir / "done").c_str(), "w");
    if (f) std::fclose(f);
  }
  return dir.string() + "/";
}

/// The photo directory again with an Exif block in each JPEG (behind its JFIF header), each
/// photo taken a minute after the one before.
std::string TaggedPhotoDirectory(int count, int width, int height) {
  const std::string plain = PhotoDirectory(count, width, height);
  const fs::path dir =
      fs::temp_directory_path() /
      ("vl-picdb-bench2-tagged-" + std::to_string(count) + "-" + std::to_string(width));
  if (fs::exists(dir / "done")) return dir.string() + "/";
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::string jpeg;
  {
    std::FILE* in = std::fopen((plain + "photo0000.jpg").c_str(), "rb");
    if (!in) return dir.string() + "/";
    char buffer[1 << 16];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;)
      jpeg.append(buffer, n);
    std::fclose(in);
  }
  for (int i = 0; i < count; ++i) {
    char name[32], date[32];
    std::snprintf(name, sizeof name, "photo%04d.jpg", i);
    std::snprintf(date, sizeof date, "2024:05:06 %02d:%02d:00", 7 + i / 60, i % 60);
    const std::string tagged =
        vltest::WithApp1(jpeg, vltest::ExifCaptureBlock("Canon", "Canon EOS R5", date));
    std::FILE* out = std::fopen((dir / name).c_str(), "wb");
    if (!out) continue;
    std::fwrite(tagged.data(), 1, tagged.size(), out);
    std::fclose(out);
  }
  std::FILE* f = std::fopen((dir / "done").c_str(), "w");
  if (f) std::fclose(f);
  return dir.string() + "/";
}

std::unique_ptr<vl::TPictureDB> NewDB() {
  auto db = std::make_unique<vl::TPictureDB>(110, 130, 8, vl::clWhite, vl::clBlack, vl::clWhite);
  db->SetExtensions("bmp,jpg,jpeg,gif,png");
  return db;
}

void BM_FullBuild200Photos3000x2000(benchmark::State& state) {
  const std::string dir = PhotoDirectory(200, 3000, 2000);
  for (auto _ : state) {
    // A database file left from an earlier run would offer finished thumbnails, so it has to go
    // before the directory is opened.
    fs::remove(dir + vl::kPicBrowserFileName);
    auto db = NewDB();
    db->SetDirectory(dir);
    benchmark::DoNotOptimize(db->EntryCount());
    state.PauseTiming();
    db->ClearAll(vl::TClearMode::DeleteCache);
    state.ResumeTiming();
  }
  // The inverted rate is the measured time divided by 200 times the iterations. A pass of 2 s
  // gives 0.01 s per picture, which the console prints as 10m.
  state.counters["ms_per_picture"] = benchmark::Counter(
      200, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert,
      benchmark::Counter::kIs1000);
}
BENCHMARK(BM_FullBuild200Photos3000x2000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same with each photo's date taken and camera read with its thumbnail.
void BM_FullBuild200TaggedPhotos3000x2000(benchmark::State& state) {
  const std::string dir = TaggedPhotoDirectory(200, 3000, 2000);
  for (auto _ : state) {
    fs::remove(dir + vl::kPicBrowserFileName);
    auto db = NewDB();
    db->SetDirectory(dir);
    if (db->EntryCount() != 200 || !db->GetEntry(199)->Capture.DateTaken)
      state.SkipWithError("the date taken was not read");
    state.PauseTiming();
    db->ClearAll(vl::TClearMode::DeleteCache);
    state.ResumeTiming();
  }
  state.counters["ms_per_picture"] = benchmark::Counter(
      200, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert,
      benchmark::Counter::kIs1000);
}
BENCHMARK(BM_FullBuild200TaggedPhotos3000x2000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The tags alone, one thread: from the bytes the build holds (as it reads them), and from the
// files (as an old cache file's entries are brought up to date).
void BM_CaptureInfo200TaggedPhotos(benchmark::State& state, bool fromFiles) {
  const std::string dir = TaggedPhotoDirectory(200, 3000, 2000);
  std::vector<std::vector<std::uint8_t>> files;
  for (int i = 0; i < 200 && !fromFiles; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "photo%04d.jpg", i);
    std::vector<std::uint8_t> bytes;
    vl::ReadInputFile(dir + name, bytes, 1 << 26);
    files.push_back(std::move(bytes));
  }
  for (auto _ : state) {
    int dated = 0;
    for (int i = 0; i < 200; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "photo%04d.jpg", i);
      const vl::TCaptureInfo info =
          fromFiles ? vl::ReadCaptureInfo(dir + name)
                    : vl::ReadCaptureInfo(vl::TBytes(files[static_cast<std::size_t>(i)]));
      dated += info.DateTaken.has_value();
    }
    if (dated != 200) state.SkipWithError("a date taken was not read");
  }
  state.counters["per_picture"] = benchmark::Counter(
      200, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert,
      benchmark::Counter::kIs1000);
}
BENCHMARK_CAPTURE(BM_CaptureInfo200TaggedPhotos, in_memory, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_CaptureInfo200TaggedPhotos, from_files, true)->Unit(benchmark::kMicrosecond);

// Pictures read row by row and reduced as they come: PNG and bitmap photos.
void BM_FullBuild40RowPhotos3000x2000(benchmark::State& state, const char* extension) {
  const std::string dir = PhotoDirectory(40, 3000, 2000, extension);
  for (auto _ : state) {
    fs::remove(dir + vl::kPicBrowserFileName);
    auto db = NewDB();
    db->SetDirectory(dir);
    benchmark::DoNotOptimize(db->EntryCount());
    state.PauseTiming();
    db->ClearAll(vl::TClearMode::DeleteCache);
    state.ResumeTiming();
  }
  state.counters["ms_per_picture"] = benchmark::Counter(
      40, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert,
      benchmark::Counter::kIs1000);
}
BENCHMARK_CAPTURE(BM_FullBuild40RowPhotos3000x2000, png, "png")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_FullBuild40RowPhotos3000x2000, bmp, "bmp")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_ReopenUnchanged1000(benchmark::State& state) {
  const std::string dir = PhotoDirectory(1000, 64, 48);
  {
    // An untimed opening brings the directory up to date. The block destroys this database before
    // the loop starts.
    auto db = NewDB();
    db->SetDirectory(dir);
  }
  for (auto _ : state) {
    auto db = NewDB();
    db->SetDirectory(dir);  // read and validate
    if (db->Modified()) state.SkipWithError("the unchanged directory was changed");
    benchmark::DoNotOptimize(db->EntryCount());
  }
}
BENCHMARK(BM_ReopenUnchanged1000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReopenOneTouched1000(benchmark::State& state) {
  const std::string dir = PhotoDirectory(1000, 64, 48);
  const std::string touched = dir + "photo0500.jpg";
  int builds = 0;
  time_t when = 1600000000;
  for (auto _ : state) {
    // Ten seconds more in each pass give the file a new time stamp while its bytes stay the same.
    when += 10;
    const timeval times[2] = {{when, 0}, {when, 0}};
    ::utimes(touched.c_str(), times);
    auto db = NewDB();
    db->OnBuildStart = [&](vl::TCustomPictureDB*, int) { ++builds; };
    db->SetDirectory(dir);
    benchmark::DoNotOptimize(db->EntryCount());
  }
  // Builds are counted over all passes and judged once here: a new time stamp alone must not start
  // one.
  if (builds) state.SkipWithError("a build started for a touched file");
}
BENCHMARK(BM_ReopenOneTouched1000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
