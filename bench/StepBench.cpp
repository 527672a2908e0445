// SPDX-License-Identifier: GPL-3.0-or-later
// Stepping through 50 photos of 6000 x 4000 pixels (JPEG) with the Space key, in a picture
// window of a 1600 x 1000 frame and in full screen, with the read-ahead on (1) and off (0), and
// photos with a Display P3 profile shown colour-managed (p3 1): the time from the key press to
// the end of the paint that shows the new picture (median and worst of the 48 steps after the
// first, which leaves an opened picture), and the process's peak memory while stepping against
// the memory of one picture. The viewer looks at each picture until the next one has been read
// ahead (with the read-ahead off, not at all), as someone does who reads the pictures.
// Register order alternates the read-ahead on and off, so that a busy machine's drift hits both
// alike; the load average is reported with the numbers.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QTest>

#include <benchmark/benchmark.h>

#include "app/FullScreenView.h"
#include "app/ReadAhead.h"
#include "app/VLMain.h"
#include "app/VLMainCommands.h"
#include "bench/GuiBenchMain.h"
#include "controls/FileNameText.h"
#include "documents/VLPicChildWn.h"
#include "imaging/PictureMetadata.h"
#include "imaging/XBitmap.h"
#include "tests/support/IccProfiles.h"
#include "view/PictureScrollBx.h"

namespace {

namespace fs = std::filesystem;

constexpr int kPhotos = 50;
constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

/// A photo-like picture: smooth shading with fine noise, so that it compresses as photos do.
void WritePhoto(const std::string& path, const vl::TPictureMetadata& metadata) {
  vl::TXBitmap picture(kWidth, kHeight);
  std::uint32_t noise = 2463534242u;
  for (int y = 0; y < kHeight; ++y) {
    std::uint8_t* row = picture.ScanLine(y);
    for (int x = 0; x < kWidth; ++x) {
      noise ^= noise << 13;
      noise ^= noise >> 17;
      noise ^= noise << 5;
      const int grain = static_cast<int>(noise & 15);
      row[3 * x] = static_cast<std::uint8_t>((x / 24 + grain) & 255);
      row[3 * x + 1] = static_cast<std::uint8_t>((y / 16 + grain) & 255);
      row[3 * x + 2] = static_cast<std::uint8_t>(((x + y) / 40 + grain) & 255);
    }
  }
  vl::WritePictureFile(picture, path, metadata);
}

fs::path BenchDirectory(bool profiled) {
  return fs::temp_directory_path() / (profiled ? "vl-step-bench-p3" : "vl-step-bench");
}

/// 50 photos, made once; profiled ones carry a Display P3 profile, which the colour-managed
/// view converts the shown picture from.
const fs::path& PhotoDirectory(bool profiled = false) {
  static std::optional<fs::path> made[2];
  std::optional<fs::path>& dir = made[profiled ? 1 : 0];
  if (dir) return *dir;
  const fs::path d = BenchDirectory(profiled);
  fs::remove_all(d);
  fs::create_directories(d);
  vl::TPictureMetadata metadata;
  if (profiled) metadata.Icc = vltest::DisplayP3Profile();
  WritePhoto((d / "photo00.jpg").string(), metadata);
  for (int i = 1; i < kPhotos; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "photo%02d.jpg", i);
    fs::copy_file(d / "photo00.jpg", d / name);
  }
  dir = d;
  return *dir;
}

/// A line of /proc/self/status in megabytes ("VmHWM", "VmRSS").
double StatusMegabytes(const char* key) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(key, 0) == 0) return std::stod(line.substr(line.find(':') + 1)) / 1024;
  return 0;
}

void ResetPeakMemory() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

/// Times the paint of a widget: the end of the first paint after Arm.
class TPaintClock : public QObject {
 public:
  explicit TPaintClock(QWidget* widget) : widget_(widget) { widget->installEventFilter(this); }
  ~TPaintClock() override {
    if (widget_) widget_->removeEventFilter(this);
  }
  void Arm(const std::function<bool()>& shown) {
    shown_ = shown;
    painted_ = false;
    timer_.start();
  }
  bool Painted() const { return painted_; }
  double Milliseconds() const { return milliseconds_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != widget_ || event->type() != QEvent::Paint || painted_ || !shown_ || !shown_())
      return false;
    // The widget paints now, inside the filter, so the clock stops at the paint's end.
    widget_->removeEventFilter(this);
    static_cast<QObject*>(widget_.data())->event(event);
    widget_->installEventFilter(this);
    milliseconds_ = static_cast<double>(timer_.nsecsElapsed()) / 1e6;
    painted_ = true;
    return true;
  }

 private:
  QPointer<QWidget> widget_;
  std::function<bool()> shown_;
  QElapsedTimer timer_;
  bool painted_ = false;
  double milliseconds_ = 0;
};

bool WaitFor(const std::function<bool()>& done, int ms = 20000) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > ms) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

void BM_StepThroughPhotos(benchmark::State& state) {
  const bool readAhead = state.range(0) != 0;
  const bool fullScreen = state.range(1) != 0;
  const bool profiled = state.range(2) != 0;
  const fs::path& dir = PhotoDirectory(profiled);
  double loads[3] = {};
  getloadavg(loads, 3);
  for (auto _ : state) {
    vl::TVermiluxMain frame(QString::fromStdString((dir / "vl.xml").string()));
    frame.resize(1600, 1000);
    frame.show();
    WaitFor([] { return false; }, 200);
    // The frame without any picture: what the pictures add is measured from here.
    const double rssBefore = StatusMegabytes("VmRSS");
    if (!frame.OpenPicture(QString::fromStdString((dir / "photo00.jpg").string()))) {
      state.SkipWithError("the first photo did not open");
      return;
    }
    auto* window = qobject_cast<vl::TVLFilePicChildWin*>(frame.ActivePictureWindow());
    vl::TStepReadAhead& ahead = frame.StepReadAhead();
    ahead.SetEnabled(readAhead);
    QAction* managed = frame.Action(vl::TCommandId::ActColourManagedDisplay);
    if (managed->isChecked() != profiled) managed->trigger();
    QWidget* keys = window;
    QWidget* painted = window->PictureScrollBox()->PaintSurface();
    if (fullScreen) {
      frame.Action(vl::TCommandId::ActFullScreen)->trigger();
      keys = painted = frame.FullScreenView();
    }
    WaitFor([] { return false; }, 300);
    const QStringList order = frame.PictureOrder(QString::fromStdString(dir.string()) + "/");
    std::vector<double> times;
    double peak = 0;
    ResetPeakMemory();
    for (int i = 1; i < kPhotos; ++i) {
      if (readAhead && !WaitFor([&] {
            return ahead.Pictures().StateOf(vl::TextToFileName(order[i])) ==
                   vl::TPictureReadAhead::TState::Ready;
          }) &&
          i > 1) {
        state.SkipWithError("the next photo was not read ahead");
        return;
      }
      TPaintClock clock(painted);
      clock.Arm(
          [&] { return window->FileName() == order[i] && ahead.PendingTarget(*window).isEmpty(); });
      QTest::keyClick(keys, Qt::Key_Space);
      if (!WaitFor([&] { return clock.Painted(); })) {
        state.SkipWithError("the photo was not shown");
        return;
      }
      times.push_back(clock.Milliseconds());
      peak = std::max(peak, StatusMegabytes("VmHWM"));
    }
    // The first step leaves a picture that was opened, not stepped to: nothing was read ahead.
    state.counters["first_ms"] = times.front();
    times.erase(times.begin());
    state.counters["median_ms"] = Median(times);
    state.counters["worst_ms"] = *std::max_element(times.begin(), times.end());
    state.counters["steps"] = static_cast<double>(times.size());
    if (const char* log = std::getenv("VL_STEP_TIMES")) {
      std::ofstream out(log, std::ios::app);
      out << (readAhead ? "ahead" : "plain") << (fullScreen ? " full" : " window");
      for (double t : times)
        out << ' ' << t;
      out << '\n';
    }
    state.counters["peak_rss_mb"] = peak;
    state.counters["rss_before_mb"] = rssBefore;
    const double picture = kWidth * kHeight * 3 / 1048576.0;
    state.counters["picture_mb"] = picture;
    state.counters["peak_in_pictures"] = (peak - rssBefore) / picture;
    if (fullScreen) frame.FullScreenView()->close();
    window->SetModified(false);
  }
  state.counters["load_1min"] = loads[0];
}
BENCHMARK(BM_StepThroughPhotos)
    ->ArgNames({"read_ahead", "full_screen", "p3"})
    ->Args({1, 0, 0})
    ->Args({0, 0, 0})
    ->Args({1, 1, 0})
    ->Args({0, 1, 0})
    ->Args({1, 0, 0})
    ->Args({0, 0, 0})
    ->Args({1, 0, 1})
    ->Args({0, 0, 1})
    ->Args({1, 1, 1})
    ->Args({0, 1, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The first step after opening a photo: the photo is opened, looked at for a moment (the paint
// of the opened photo and 100 ms), then Space (or End, to a photo not read ahead); the time from
// the key to the end of the paint that shows the photo stepped to, median and worst of 8
// openings, read-ahead on and off alternately.
void BM_FirstStepAfterOpening(benchmark::State& state) {
  const bool readAhead = state.range(0) != 0;
  const bool toLast = state.range(1) != 0;
  const fs::path& dir = PhotoDirectory();
  double loads[3] = {};
  getloadavg(loads, 3);
  constexpr int kOpenings = 8;
  for (auto _ : state) {
    std::vector<double> times;
    for (int opening = 0; opening < kOpenings; ++opening) {
      vl::TVermiluxMain frame(QString::fromStdString((dir / "vl.xml").string()));
      frame.resize(1600, 1000);
      frame.show();
      vl::TStepReadAhead& ahead = frame.StepReadAhead();
      ahead.SetEnabled(readAhead);
      WaitFor([] { return false; }, 100);
      char name[32];
      std::snprintf(name, sizeof name, "photo%02d.jpg", opening * 5);
      if (!frame.OpenPicture(QString::fromStdString((dir / name).string()))) {
        state.SkipWithError("the photo did not open");
        return;
      }
      auto* window = qobject_cast<vl::TVLFilePicChildWin*>(frame.ActivePictureWindow());
      WaitFor([] { return false; }, 100);
      const QStringList order = frame.PictureOrder(QString::fromStdString(dir.string()) + "/");
      const QString next = toLast ? order.back() : order[order.indexOf(window->FileName()) + 1];
      TPaintClock clock(window->PictureScrollBox()->PaintSurface());
      clock.Arm(
          [&] { return window->FileName() == next && ahead.PendingTarget(*window).isEmpty(); });
      QTest::keyClick(window, toLast ? Qt::Key_End : Qt::Key_Space);
      if (!WaitFor([&] { return clock.Painted(); })) {
        state.SkipWithError("the photo was not shown");
        return;
      }
      times.push_back(clock.Milliseconds());
    }
    state.counters["median_ms"] = Median(times);
    state.counters["worst_ms"] = *std::max_element(times.begin(), times.end());
  }
  state.counters["load_1min"] = loads[0];
}
BENCHMARK(BM_FirstStepAfterOpening)
    ->ArgNames({"read_ahead", "to_last"})
    ->Args({1, 0})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 0})
    ->Args({1, 1})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({0, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Space held down: 49 steps at the key's repeat rate (25 a second), then the time from the last
// step to the end of the paint that shows its picture, and the most pictures the read-ahead held
// or decoded meanwhile. Off, every step reads its picture before the next key is taken.
void BM_HoldSpaceThroughPhotos(benchmark::State& state) {
  const bool readAhead = state.range(0) != 0;
  const fs::path& dir = PhotoDirectory();
  double loads[3] = {};
  getloadavg(loads, 3);
  constexpr int kRepeatMs = 40;
  for (auto _ : state) {
    vl::TVermiluxMain frame(QString::fromStdString((dir / "vl.xml").string()));
    frame.resize(1600, 1000);
    frame.show();
    if (!frame.OpenPicture(QString::fromStdString((dir / "photo00.jpg").string()))) {
      state.SkipWithError("the first photo did not open");
      return;
    }
    auto* window = qobject_cast<vl::TVLFilePicChildWin*>(frame.ActivePictureWindow());
    vl::TStepReadAhead& ahead = frame.StepReadAhead();
    ahead.SetEnabled(readAhead);
    WaitFor([] { return false; }, 300);
    const QStringList order = frame.PictureOrder(QString::fromStdString(dir.string()) + "/");
    int mostInUse = 0;
    QElapsedTimer held;
    held.start();
    for (int i = 1; i < kPhotos; ++i) {
      QTest::keyClick(window, Qt::Key_Space);
      mostInUse = std::max(mostInUse, ahead.Pictures().PicturesInUse());
      WaitFor([&] { return held.elapsed() >= i * kRepeatMs; }, 1000);
    }
    const auto heldMs = static_cast<double>(held.elapsed());
    TPaintClock clock(window->PictureScrollBox()->PaintSurface());
    clock.Arm([&] {
      return window->FileName() == order.back() && ahead.PendingTarget(*window).isEmpty();
    });
    if (window->FileName() == order.back()) window->PictureScrollBox()->PaintSurface()->update();
    if (!WaitFor([&] { return clock.Painted(); })) {
      state.SkipWithError("the last photo was not shown");
      return;
    }
    state.counters["held_ms"] = heldMs;
    state.counters["last_ms"] = clock.Milliseconds();
    state.counters["most_in_use"] = mostInUse;
  }
  state.counters["load_1min"] = loads[0];
}
BENCHMARK(BM_HoldSpaceThroughPhotos)
    ->ArgName("read_ahead")
    ->Arg(1)
    ->Arg(0)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  const int code = vlbench::RunGuiBenchmarks(argc, argv);
  fs::remove_all(BenchDirectory(false));
  fs::remove_all(BenchDirectory(true));
  return code;
}
