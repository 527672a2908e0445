// SPDX-License-Identifier: GPL-3.0-or-later
// The adjustment dialogs on a 4000 x 3000 picture: opening one (reduced copy made, first
// preview drawn) and one step of a track bar or the dial (preview recomputed and drawn).
#include <cstdlib>
#include <functional>
#include <memory>

#include <QApplication>
#include <QImage>

#include <benchmark/benchmark.h>

#include "bench/BenchPictures.h"
#include "bench/GuiBenchMain.h"
#include "controls/XGraphicCtrls.h"
#include "controls/XTrackBar.h"
#include "dialogs/AdjRGBDlg.h"
#include "dialogs/RotateDlg.h"
#include "dialogs/TrackBarAdjDlg.h"
#include "imaging/PicSelection.h"

namespace {

// Times two things for each of five adjustment dialogs: building one up to its first drawn
// preview, and moving its control one step with the redraw that follows. Open builds the dialog
// for a kind, Stepper returns the matching control movement as a closure, and Show renders the
// preview area into an off-screen image. The dialogs work on static documents whose preview calls
// do nothing, so a timing holds the dialog's own work and no change to the full picture.
constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

class BenchDocument : public vl::TAdjustTarget {
 public:
  BenchDocument() : picture(vlbench::PhotoLikePicture(kWidth, kHeight)) {}
  const vl::TXBitmap& Picture() const override { return picture; }
  const vl::TPictureSelection* Selection() const override { return selection.get(); }
  void PreviewRotate(int, vl::TColor) override {}
  void PreviewBrighten(int) override {}
  void PreviewGammaCorrect(double) override {}
  void PreviewBlur(double) override {}
  void PreviewAdjustRGB(int, int, int) override {}

  vl::TEffectsBitmap picture;
  // Declared after picture because the selection is given that picture's address: members are
  // destroyed in reverse order, so the selection goes first. Null means nothing is selected.
  std::unique_ptr<vl::TPictureSelection> selection;
};

// Each document is built on first use and kept until exit, so its picture is not made again for
// every run. A masked call also builds the plain one, since the static is initialised before the
// test.
BenchDocument& Document(bool masked) {
  static BenchDocument plain;
  static std::unique_ptr<BenchDocument> withSelection;
  if (!masked) return plain;
  if (!withSelection) {
    withSelection = std::make_unique<BenchDocument>();
    vl::TPicPointArray outline;
    // A large triangle inside the picture, closed by repeating its first point.
    for (vl::TPoint p : {vl::TPoint{10, 10}, {3990, 200}, {2000, 2990}, {10, 10}})
      outline.Add(p);
    withSelection->selection = std::make_unique<vl::TFreehandPictureSelection>(
        &withSelection->picture, &outline, vl::clWhite, -1);
  }
  return *withSelection;
}

// The values index kNames and are passed as benchmark arguments, so both lists must keep the same
// order and the values must stay consecutive for DenseRange.
enum TKind { kBright, kGamma, kBlur, kRGB, kRotate };
const char* const kNames[] = {"brightness", "gamma", "blur", "rgb", "rotate"};

std::unique_ptr<vl::TBaseAdjDialog> Open(TKind kind, BenchDocument& document) {
  switch (kind) {
    case kBright:
      return std::make_unique<vl::TTrackBarAdjDialog>(nullptr, &document, vl::kBrightnessRow);
    case kGamma:
      return std::make_unique<vl::TTrackBarAdjDialog>(nullptr, &document, vl::kGammaRow);
    case kBlur:
      return std::make_unique<vl::TTrackBarAdjDialog>(nullptr, &document, vl::kBlurRadiusRow);
    case kRGB:
      return std::make_unique<vl::TAdjRGBDialog>(nullptr, &document);
    default:
      return std::make_unique<vl::TRotateDialog>(nullptr, vl::clWhite, &document);
  }
}

/// Draws the preview area as a repaint of the screen would.
void Show(vl::TBaseAdjDialog& dialog, QImage& target) {
  dialog.AdjImage()->render(&target);
  benchmark::DoNotOptimize(target.constBits());
}

void BM_OpenDialog(benchmark::State& state) {
  const auto kind = static_cast<TKind>(state.range(0));
  BenchDocument& document = Document(state.range(1) != 0);
  QImage target(240, 240, QImage::Format_ARGB32_Premultiplied);
  // The dialog is destroyed at the end of each pass, so its destruction is timed too; the document
  // and the target image are made beforehand and are not.
  for (auto _ : state) {
    auto dialog = Open(kind, document);
    Show(*dialog, target);
  }
  state.SetLabel(std::string(kNames[kind]) + (state.range(1) ? " on a masked selection" : ""));
}
BENCHMARK(BM_OpenDialog)
    ->ArgsProduct({{kBright, kGamma, kBlur, kRGB, kRotate}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

/// One step: the control moved by the user's drag to the next position.
std::function<void(int)> Stepper(TKind kind, vl::TBaseAdjDialog& dialog, int base) {
  switch (kind) {
    case kRGB: {
      auto& rgb = static_cast<vl::TAdjRGBDialog&>(dialog);
      // Alternates between 51 and 50, so two calls in a row never set the same value. The closure
      // holds a reference, so the dialog must outlive it.
      return [&rgb](int i) { rgb.RedTrackBar()->setValue(50 + i % 2); };
    }
    case kRotate: {
      auto& rotate = static_cast<vl::TRotateDialog&>(dialog);
      // Runs through 30 to 89 degrees and then starts again at 30.
      return [&rotate](int i) { rotate.SetAngle(30 + i % 60); };
    }
    default: {
      auto& one = static_cast<vl::TTrackBarAdjDialog&>(dialog);
      // Steps down from base and back, as 2000, 1999, 2000, so the value never rises above base.
      return [&one, base](int i) { one.MainTrackBar()->setValue(base - i % 2); };
    }
  }
}

void BM_TrackBarStep(benchmark::State& state) {
  const auto kind = static_cast<TKind>(state.range(0));
  auto dialog = Open(kind, Document(false));
  // Brightness near its top, gamma 2.5, the blur at its largest radius, 20.
  const int base = kind == kBright ? 90 : kind == kGamma ? 250 : 2000;
  const auto step = Stepper(kind, *dialog, base);
  dialog->show();
  QImage target(240, 240, QImage::Format_ARGB32_Premultiplied);
  int i = 0;
  for (auto _ : state) {
    step(++i);
    Show(*dialog, target);
  }
  state.SetLabel(kNames[kind]);
}
BENCHMARK(BM_TrackBarStep)->DenseRange(kBright, kRotate)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return vlbench::RunGuiBenchmarks(argc, argv);
}
