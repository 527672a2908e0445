// SPDX-License-Identifier: GPL-3.0-or-later
// A thumbnail build of 200 photos in Display P3 with their profile embedded, side by side with
// the same photos without it (argument 0), and one thumbnail of each on one thread: the
// conversion to sRGB the profiled thumbnails get should cost little next to decoding. The photos
// are ImageMagick's conversion of an sRGB picture to Display P3, made once (ImageMagick is needed
// for that).
#include <lcms2.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "browser/PicDB.h"
#include "browser/PicDBThumbnails.h"
#include "imaging/XBitmap.h"

namespace {

namespace fs = std::filesystem;

constexpr int kPhotos = 200;

void WriteProfile(cmsHPROFILE profile, const fs::path& path) {
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(profile, nullptr, &size);
  std::vector<char> bytes(size);
  cmsSaveProfileToMem(profile, bytes.data(), &size);
  cmsCloseProfile(profile);
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(size));
}

void WriteProfiles(const fs::path& dir) {
  WriteProfile(cmsCreate_sRGBProfile(), dir / "srgb.icc");
  const cmsCIExyY white = {0.3127, 0.3290, 1.0};
  const cmsCIExyYTRIPLE p3 = {{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}};
  const cmsFloat64Number srgbCurve[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
  cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 4, srgbCurve);
  cmsToneCurve* curves[3] = {curve, curve, curve};
  WriteProfile(cmsCreateRGBProfile(&white, &p3, curves), dir / "p3.icc");
  cmsFreeToneCurve(curve);
}

/// A smooth, grainy 3000 x 2000 sRGB picture, about as large as a photo once coded.
void WriteSource(const fs::path& path) {
  vl::TXBitmap photo(3000, 2000);
  std::uint32_t seed = 12345;
  for (int y = 0; y < photo.Height(); ++y)
    for (int x = 0; x < photo.Width(); ++x) {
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
  photo.SaveToFile(path.string());
}

/// The directory of 200 copies of the photo, with its profile or without; empty when
/// ImageMagick could not make it.
std::string P3Directory(bool profiled) {
  const fs::path root = fs::temp_directory_path() / "vl-thumb-colour-bench";
  const fs::path dir = root / (profiled ? "profiled" : "plain");
  if (fs::exists(dir / "done")) return dir.string() + "/";
  fs::create_directories(dir);
  if (!fs::exists(root / "source.png")) {
    WriteProfiles(root);
    WriteSource(root / "source.png");
  }
  const fs::path first = dir / "photo0000.jpg";
  const std::string command = "convert '" + (root / "source.png").string() + "' -profile '" +
                              (root / "srgb.icc").string() + "' -profile '" +
                              (root / "p3.icc").string() + "'" + (profiled ? "" : " +profile icc") +
                              " -quality 90 '" + first.string() + "'";
  if (std::system(command.c_str()) != 0) return {};
  for (int i = 1; i < kPhotos; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "photo%04d.jpg", i);
    fs::copy_file(first, dir / name, fs::copy_options::overwrite_existing);
  }
  std::ofstream(dir / "done").put('\n');
  return dir.string() + "/";
}

void BM_FullBuild200P3Photos3000x2000(benchmark::State& state) {
  const std::string dir = P3Directory(state.range(0) != 0);
  if (dir.empty()) {
    state.SkipWithError("ImageMagick could not make the photos");
    return;
  }
  for (auto _ : state) {
    fs::remove(dir + vl::kPicBrowserFileName);
    vl::TPictureDB db(110, 130, 8, vl::clWhite, vl::clBlack, vl::clWhite);
    db.SetExtensions("jpg");
    db.SetDirectory(dir);
    benchmark::DoNotOptimize(db.EntryCount());
    state.PauseTiming();
    db.ClearAll(vl::TClearMode::DeleteCache);
    state.ResumeTiming();
  }
  state.counters["ms_per_picture"] = benchmark::Counter(
      kPhotos, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert,
      benchmark::Counter::kIs1000);
}
BENCHMARK(BM_FullBuild200P3Photos3000x2000)
    ->ArgName("profiled")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One thumbnail on one thread, its processor time: steadier than the build's wall time on a
// busy machine, and the same work per picture.
void BM_OneThumbnailP3Photo3000x2000(benchmark::State& state) {
  const std::string dir = P3Directory(state.range(0) != 0);
  if (dir.empty()) {
    state.SkipWithError("ImageMagick could not make the photos");
    return;
  }
  const vl::TPicDBThumbnails thumbnails(110, 130);
  vl::TThumbnail made;
  for (auto _ : state) {
    if (!thumbnails.MakeThumbnail(dir + "photo0000.jpg", made)) state.SkipWithError("no thumbnail");
    benchmark::DoNotOptimize(made.Jpeg.data());
  }
}
BENCHMARK(BM_OneThumbnailP3Photo3000x2000)
    ->ArgName("profiled")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
