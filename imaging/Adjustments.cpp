// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/Adjustments.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "imaging/AdjustmentKernels.h"
#include "imaging/Parallel.h"

namespace vl {
namespace {

// ---------------------------------------------------------------------------------------------
// Running work in bands
//
// Workers never raise events: the calling thread runs one band at a time through ParallelFor
// and reports the band's items after it has joined, so a progress handler never sees the
// picture while another thread writes it, and the events are one Begin, exactly Count steps
// and one End whatever the thread count. On the calling thread alone every chunk is a band.
//
// ParallelFor starts its workers on every call, 0.1 to 0.3 ms per worker on the virtual
// machines this was measured on, so the parallel loops use few bands, and the point operations,
// which run at memory speed on one core, go parallel only on pictures large enough to repay it.

enum class TWorkers { CallingThread, All };

void RunInBands(int count, int chunk, TWorkers workers, int bands,
                const std::function<void(int, int)>& body, const TProgressSink& progress) {
  if (count <= 0) return;
  chunk = std::max(chunk, 1);
  const auto endOf = [count](int begin, int size) {
    return static_cast<int>(std::min<long long>(count, 1LL * begin + size));
  };
  if (workers == TWorkers::CallingThread || ParallelThreadCount() <= 1) {
    for (int begin = 0; begin < count;) {
      const int end = endOf(begin, chunk);
      body(begin, end);
      if (progress) progress(end - begin);
      begin = end;
    }
    return;
  }
  const int chunks = (count + chunk - 1) / chunk;
  bands = std::clamp(bands, 1, chunks);
  const int bandSize = (chunks + bands - 1) / bands * chunk;
  for (int begin = 0; begin < count;) {
    const int end = endOf(begin, bandSize);
    ParallelFor(begin, end, chunk, body);
    if (progress) progress(end - begin);
    begin = end;
  }
}

// Point operations: chunks of about 1 MB; all workers from 48 MB (16 megapixels) on.
constexpr std::size_t kPointChunkBytes = 1u << 20;
constexpr std::size_t kPointParallelBytes = 48u << 20;

int PointChunkRows(const TXBitmap& picture) {
  const std::size_t rowBytes = std::max<std::size_t>(picture.Stride(), 1);
  return static_cast<int>(std::clamp<std::size_t>(kPointChunkBytes / rowBytes, 1, 1 << 20));
}

// A mask that does not cover the picture fails before any pixel changes.
void CheckMask(const TXBitmap& picture, const TBool2DArray* mask) {
  if (mask && !picture.Empty() && !mask->Covers(picture.Width(), picture.Height()))
    throw EBool2DArrayError("GetItem - Invalid Index");
}

// With a mask, each row is worked whole (the vector loops stay as they are) and the masked
// pixels are put back from a copy of the row taken before.
void ForEachRowBytes(TXBitmap& picture, const TProgressSink& progress, const TBool2DArray* mask,
                     const std::function<void(std::uint8_t* row, std::size_t bytes)>& rowWork) {
  CheckMask(picture, mask);
  const int width = picture.Width();
  const std::size_t bytes = static_cast<std::size_t>(width) * 3;
  const TWorkers workers =
      picture.ByteSize() >= kPointParallelBytes ? TWorkers::All : TWorkers::CallingThread;
  RunInBands(
      picture.Height(), PointChunkRows(picture), workers, 1,
      [&](int first, int last) {
        if (bytes == 0) return;
        std::vector<std::uint8_t> saved(mask ? bytes : 0);
        for (int y = first; y < last; ++y) {
          std::uint8_t* row = picture.ScanLine(y);
          if (mask) std::memcpy(saved.data(), row, bytes);
          rowWork(row, bytes);
          if (!mask) continue;
          const bool* keep = mask->Row(y);
          for (int x = 0; x < width; ++x)
            if (keep[x])
              std::memcpy(row + 3 * static_cast<std::size_t>(x), saved.data() + 3 * x, 3);
        }
      },
      progress);
}

// ---------------------------------------------------------------------------------------------
// Blur

constexpr int kBlurBands = 2;  // parallel bands (progress reports) per pass

// When every product and partial sum of a blur is exact in double precision, the sum does not
// depend on the order of its terms nor on fused multiply-adds, and the symmetric kernel can add
// the two inputs of a weight first: one fused multiply-add per pair of taps, with the bytes of
// the ordered sum. Each weight w is a float, so a multiple of 2^(ilogb(w) - 23); with Q the
// smallest such exponent every product, pair and sum is a multiple of 2^Q, and all multiples
// of 2^Q below 2^(53 + Q) are doubles. No sum, and no product of a weight with a pair of
// inputs (at most 255 per input), exceeds 255 times the weights' total.
bool SumsAreExact(const std::vector<double>& taps) {
  const int n = static_cast<int>(taps.size());
  int minExponent = 0;
  double total = 0;
  for (int t = 0; t < n; ++t) {
    if (taps[t] != taps[n - 1 - t]) return false;  // the pairing needs a symmetric kernel
    if (taps[t] < 0) return false;
    if (taps[t] > 0) minExponent = std::min(minExponent, std::ilogb(taps[t]));
    total += taps[t];
  }
  const int q = minExponent - 23;
  return 256.0 * total < std::ldexp(1.0, 53 + q);
}

// Adds per-channel levels (memory order blue, green, red), each clamped to -255 ... 255 first,
// which gives the same bytes as the unclamped level.
void AddChannelLevels(TXBitmap& picture, std::int64_t blue, std::int64_t green, std::int64_t red,
                      const TProgressSink& progress, const TBool2DArray* mask) {
  const auto addClamp = AdjustmentKernelsInForce().AddClamp;
  const std::int64_t levels[3] = {std::clamp<std::int64_t>(blue, -255, 255),
                                  std::clamp<std::int64_t>(green, -255, 255),
                                  std::clamp<std::int64_t>(red, -255, 255)};
  std::uint8_t add[kPatternBytes];
  std::uint8_t sub[kPatternBytes];
  for (std::size_t j = 0; j < kPatternBytes; ++j) {
    const std::int64_t level = levels[j % 3];
    add[j] = static_cast<std::uint8_t>(level > 0 ? level : 0);
    sub[j] = static_cast<std::uint8_t>(level < 0 ? -level : 0);
  }
  ForEachRowBytes(picture, progress, mask,
                  [&](std::uint8_t* row, std::size_t bytes) { addClamp(row, bytes, add, sub); });
}

// The kernel as the passes use it: weights of k = -r ... r in the order the sums add them, and
// the fused kernel when it gives the same bytes on this processor.
struct TBlurTaps {
  std::vector<double> Ordered;
  int R = 0;
  TAdjustmentKernels Kernels;  // Exact and ExactRows4 left null unless the sums are exact
  std::vector<double> Padded;  // Ordered with three zeros on each side, for ExactRows4

  void Convolve(const double* const* src, std::uint8_t* out, int valid) const {
    if (Kernels.Exact)
      Kernels.Exact(src, Ordered.data(), R, out, valid);
    else
      Kernels.Lanes(src, Ordered.data(), 2 * R + 1, out, valid);
  }
  // Rows y (inputs src[1 ...]) and y + 1 (inputs src[0 ...]).
  void ConvolvePair(const double* const* src, std::uint8_t* outA, std::uint8_t* outB,
                    int valid) const {
    if (Kernels.Exact) {
      Kernels.Exact(src + 1, Ordered.data(), R, outA, valid);
      Kernels.Exact(src, Ordered.data(), R, outB, valid);
    } else {
      Kernels.LanePair(src, Ordered.data(), 2 * R + 1, outA, outB, valid);
    }
  }
};

void BlurRows(TXBitmap& picture, const TBlurTaps& taps, const TProgressSink& progress) {
  const int r = taps.R;
  const int w = picture.Width();
  const std::size_t bytes = static_cast<std::size_t>(w) * 3;
  const int count = 2 * r + 1;
  RunInBands(
      picture.Height(), 8, TWorkers::All, kBlurBands,
      [&](int first, int last) {
        if (w == 0) return;
        // The row with r edge pixels repeated on each side, then zeros for the last block.
        std::vector<double> line(bytes + 6 * static_cast<std::size_t>(r) + kLanes, 0.0);
        std::vector<const double*> src(count);
        for (int y = first; y < last; ++y) {
          std::uint8_t* row = picture.ScanLine(y);
          taps.Kernels.Widen(row, line.data() + 3 * r, static_cast<int>(bytes));
          for (int i = 0; i < r; ++i)
            for (int c = 0; c < 3; ++c) {
              line[3 * i + c] = row[c];
              line[3 * (w + r + i) + c] = row[bytes - 3 + c];
            }
          // Byte j of pixel a reads pixel a - k, k = -r ... r, at line[j + 3 * (2r - t)].
          for (std::size_t j = 0; j < bytes; j += kLanes) {
            for (int t = 0; t < count; ++t)
              src[t] = line.data() + j + 3 * (2 * r - t);
            taps.Convolve(src.data(), row + j,
                          static_cast<int>(std::min<std::size_t>(kLanes, bytes - j)));
          }
        }
      },
      progress);
}

// Columns are filtered kLanes bytes at a time down the whole picture. Every byte of a column
// only sees the same byte position in other rows, so a strip of bytes is a set of independent
// columns; a ring of the strip's last 2r + 1 input rows keeps the inputs that the strip has
// already overwritten.
void BlurColumns(TXBitmap& picture, const TBlurTaps& taps, const TProgressSink& progress) {
  const int r = taps.R;
  const int w = picture.Width();
  const int h = picture.Height();
  const int bytes = w * 3;
  const int strips = (bytes + kLanes - 1) / kLanes;
  const int count = 2 * r + 1;
  int columnsReported = 0;
  // Progress counts columns; strips are reported as the columns they have finished.
  int stripsDone = 0;
  const TProgressSink stripProgress = [&](int finished) {
    stripsDone += finished;
    const int columns = stripsDone == strips ? w : std::min(w, stripsDone * kLanes / 3);
    if (progress && columns > columnsReported) progress(columns - columnsReported);
    columnsReported = columns;
  };
  // Output rows go in groups (four with the fused kernel, else pairs) that share their loaded
  // input rows; a group of g rows needs 2r + g input rows at a time.
  const int group = taps.Kernels.ExactRows4 ? 4 : 2;
  const int ringRows = count + group - 1;
  std::vector<int> slotOf(static_cast<std::size_t>(std::max(h, 0)));
  for (int y = 0; y < h; ++y)
    slotOf[y] = y % ringRows;
  if (h > 0) {
    RunInBands(
        strips, 2, TWorkers::All, kBlurBands,
        [&](int first, int last) {
          std::vector<double> ring(static_cast<std::size_t>(ringRows) * kLanes, 0.0);
          // src[i] is input row y + group - 1 + r - i, so row y + j reads input t at
          // src[group - 1 - j + t].
          std::vector<const double*> src(count + group - 1);
          auto ringRow = [&](int row) {
            return ring.data() +
                   static_cast<std::size_t>(slotOf[std::clamp(row, 0, h - 1)]) * kLanes;
          };
          for (int s = first; s < last; ++s) {
            const int x0 = s * kLanes;
            const int valid = std::min(kLanes, bytes - x0);
            int loaded = 0;
            for (int y = 0; y < h; y += group) {
              const int rows = std::min(group, h - y);
              for (const int need = std::min(h - 1, y + rows - 1 + r); loaded <= need; ++loaded)
                taps.Kernels.Widen(picture.ScanLine(loaded) + x0,
                                   ring.data() + static_cast<std::size_t>(slotOf[loaded]) * kLanes,
                                   valid);
              for (int i = 0; i < count + group - 1; ++i)
                src[i] = ringRow(y + group - 1 + r - i);
              if (rows == 4 && group == 4) {
                std::uint8_t* out[4];
                for (int j = 0; j < 4; ++j)
                  out[j] = picture.ScanLine(y + j) + x0;
                taps.Kernels.ExactRows4(src.data(), taps.Padded.data(), r, out, valid);
              } else if (rows == 2 && group == 2) {
                taps.ConvolvePair(src.data(), picture.ScanLine(y) + x0,
                                  picture.ScanLine(y + 1) + x0, valid);
              } else {
                for (int j = 0; j < rows; ++j)
                  taps.Convolve(src.data() + group - 1 - j, picture.ScanLine(y + j) + x0, valid);
              }
            }
          }
        },
        stripProgress);
  }
  // A picture without rows still has its columns to report.
  if (progress && w > columnsReported) progress(w - columnsReported);
}

// The blur with a mask, as plain loops: each output byte is the sum, in the order k = -r ... r,
// of weight k times the byte of pixel a - k (clamped to the line), a masked neighbour counting
// as the centre pixel a; a masked pixel keeps its value. The products and sums are the same
// double operations as the unmasked passes make, so an all-false mask gives the same bytes.
struct TMaskedLine {
  std::vector<std::uint8_t> In;  // the line's pixels before filtering, 3 bytes each
  std::vector<std::uint8_t> Masked;
};

void FilterMaskedLine(TMaskedLine& line, int n, const std::vector<double>& taps, int r,
                      std::uint8_t* out, std::size_t outStep) {
  for (int a = 0; a < n; ++a, out += outStep) {
    if (line.Masked[a]) continue;  // the output is the unchanged input already in place
    double sum[3] = {0, 0, 0};
    for (int t = 0; t <= 2 * r; ++t) {
      int e = std::clamp(a - (t - r), 0, n - 1);
      if (line.Masked[e]) e = a;
      const std::uint8_t* p = line.In.data() + 3 * static_cast<std::size_t>(e);
      for (int c = 0; c < 3; ++c)
        sum[c] = sum[c] + taps[t] * p[c];
    }
    for (int c = 0; c < 3; ++c) {
      const int v = static_cast<int>(sum[c]);
      out[c] = static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
    }
  }
}

void BlurMasked(TXBitmap& picture, const std::vector<double>& taps, int r, const TBool2DArray& mask,
                const TProgressSink& progress) {
  const int w = picture.Width();
  const int h = picture.Height();
  RunInBands(
      h, 8, TWorkers::All, kBlurBands,
      [&](int first, int last) {
        if (w == 0) return;
        TMaskedLine line;
        for (int y = first; y < last; ++y) {
          std::uint8_t* row = picture.ScanLine(y);
          line.In.assign(row, row + 3 * static_cast<std::size_t>(w));
          line.Masked.assign(mask.Row(y), mask.Row(y) + w);
          FilterMaskedLine(line, w, taps, r, row, 3);
        }
      },
      progress);
  RunInBands(
      w, 8, TWorkers::All, kBlurBands,
      [&](int first, int last) {
        if (h == 0) return;
        TMaskedLine line;
        line.In.resize(3 * static_cast<std::size_t>(h));
        line.Masked.resize(static_cast<std::size_t>(h));
        for (int x = first; x < last; ++x) {
          for (int y = 0; y < h; ++y) {
            std::memcpy(line.In.data() + 3 * static_cast<std::size_t>(y),
                        picture.ScanLine(y) + 3 * static_cast<std::size_t>(x), 3);
            line.Masked[y] = mask.Row(y)[x];
          }
          FilterMaskedLine(line, h, taps, r, picture.ScanLine(0) + 3 * static_cast<std::size_t>(x),
                           picture.Stride());
        }
      },
      progress);
}

}  // namespace

// ---------------------------------------------------------------------------------------------

std::int64_t LevelOfPercent(int percent) {
  // Integer division truncates toward zero, as the level wants.
  return (510 * static_cast<std::int64_t>(percent) + 100) / 200;
}

void ApplyBrighten(TXBitmap& picture, int percent, const TProgressSink& progress,
                   const TBool2DArray* mask) {
  const std::int64_t level = LevelOfPercent(percent);
  AddChannelLevels(picture, level, level, level, progress, mask);
}

std::array<std::uint8_t, 256> MakeGammaTable(double gamma) {
  std::array<std::uint8_t, 256> table{};
  if (!(gamma > 0)) return table;
  for (int i = 1; i < 256; ++i) {
    const long double v = 255.0L * std::exp(std::log(static_cast<long double>(i) / 255.0L) / gamma);
    // v lies in [0, 255] because the logarithm is never positive; nearbyint rounds ties to even.
    table[i] = static_cast<std::uint8_t>(std::nearbyint(v));
  }
  return table;
}

void ApplyGammaCorrect(TXBitmap& picture, double gamma, const TProgressSink& progress,
                       const TBool2DArray* mask) {
  const std::array<std::uint8_t, 256> table = MakeGammaTable(gamma);
  const auto lookup = AdjustmentKernelsInForce().Lookup;
  ForEachRowBytes(picture, progress, mask,
                  [&](std::uint8_t* row, std::size_t bytes) { lookup(row, bytes, table.data()); });
}

void ApplyAdjustRGB(TXBitmap& picture, int red, int green, int blue, const TProgressSink& progress,
                    const TBool2DArray* mask) {
  AddChannelLevels(picture, LevelOfPercent(blue), LevelOfPercent(green), LevelOfPercent(red),
                   progress, mask);
}

void ApplyGreyScale(TXBitmap& picture, const TProgressSink& progress, const TBool2DArray* mask) {
  const auto grey = AdjustmentKernelsInForce().Grey;
  ForEachRowBytes(picture, progress, mask,
                  [grey](std::uint8_t* row, std::size_t bytes) { grey(row, bytes / 3); });
}

void ApplyNegative(TXBitmap& picture, const TProgressSink& progress, const TBool2DArray* mask) {
  const auto negate = AdjustmentKernelsInForce().Negate;
  ForEachRowBytes(picture, progress, mask,
                  [negate](std::uint8_t* row, std::size_t bytes) { negate(row, bytes); });
}

TBlurKernel MakeBlurKernel(double radius) {
  constexpr int n = TBlurKernel::kMaxTaps;
  TBlurKernel kernel;
  if (!(radius > 0)) {
    // No blur: the centre tap alone.
    kernel.Radius = 1;
    kernel.Weights[n] = 1.0f;
    return kernel;
  }
  // Intermediate values are long double and rounded to the stated type where they are stored,
  // so every weight is the same float on any compiler.
  auto normalise = [&kernel](int r) {
    double sum = 0;
    for (int k = -r; k <= r; ++k)
      sum = static_cast<double>(static_cast<long double>(sum) + kernel.Weights[k + n]);
    for (int k = -r; k <= r; ++k)
      kernel.Weights[k + n] =
          static_cast<float>(static_cast<long double>(kernel.Weights[k + n]) / sum);
  };
  for (int k = -n; k <= n; ++k) {
    const double t = static_cast<double>(static_cast<long double>(k) / radius);
    const long double tl = t;
    kernel.Weights[k + n] = static_cast<float>(std::exp(-tl * tl / 2));
  }
  normalise(n);
  // Drop taps from the outside in while the dropped weight stays below half a grey level.
  int r = n;
  double tail = 0;
  while (tail < 0.00196078431372549L && r > 1) {
    tail = static_cast<double>(static_cast<long double>(tail) + 2.0L * kernel.Weights[r + n]);
    --r;
  }
  for (int k = -n; k <= n; ++k)
    if (k < -r || k > r) kernel.Weights[k + n] = 0.0f;
  normalise(r);
  kernel.Radius = r;
  return kernel;
}

void ApplyBlur(TXBitmap& picture, double radius, const TProgressSink& progress,
               const TBool2DArray* mask) {
  if (!(radius > 0)) return;
  CheckMask(picture, mask);
  const TBlurKernel kernel = MakeBlurKernel(radius);
  const int r = kernel.Radius;
  TBlurTaps taps;
  taps.R = r;
  for (int k = -r; k <= r; ++k)
    taps.Ordered.push_back(kernel.Weight(k));
  if (mask) {
    BlurMasked(picture, taps.Ordered, r, *mask, progress);
    return;
  }
  taps.Kernels = AdjustmentKernelsInForce();
  if (!SumsAreExact(taps.Ordered)) {
    taps.Kernels.Exact = nullptr;
    taps.Kernels.ExactRows4 = nullptr;
  } else {
    taps.Padded.assign(3, 0.0);
    taps.Padded.insert(taps.Padded.end(), taps.Ordered.begin(), taps.Ordered.end());
    taps.Padded.insert(taps.Padded.end(), 3, 0.0);
  }
  BlurRows(picture, taps, progress);
  BlurColumns(picture, taps, progress);
}

// ---------------------------------------------------------------------------------------------
// TEffectsBitmap entries: the events around the plain functions. OnProgressEnd follows every
// OnProgressBegin, also when the work fails, so a progress display is never left open.

namespace {

template <class Work, class End>
void WithProgressEnd(Work&& work, End&& end) {
  try {
    work();
  } catch (...) {
    end();
    throw;
  }
  end();
}

}  // namespace

void TEffectsBitmap::Brighten(int percent) {
  if (percent == 0) return;
  ProgressBegin(Height());
  WithProgressEnd(
      [&] {
        ApplyBrighten(*this, percent, [this](int n) {
          for (int i = 0; i < n; ++i)
            ProgressStep();
        });
      },
      [this] { ProgressEnd(); });
}

void TEffectsBitmap::GammaCorrect(double gamma) {
  if (gamma == 1.0) return;
  ProgressBegin(Height());
  WithProgressEnd(
      [&] {
        ApplyGammaCorrect(*this, gamma, [this](int n) {
          for (int i = 0; i < n; ++i)
            ProgressStep();
        });
      },
      [this] { ProgressEnd(); });
}

void TEffectsBitmap::AdjustRGB(int red, int green, int blue) {
  ProgressBegin(Height());
  WithProgressEnd(
      [&] {
        ApplyAdjustRGB(*this, red, green, blue, [this](int n) {
          for (int i = 0; i < n; ++i)
            ProgressStep();
        });
      },
      [this] { ProgressEnd(); });
}

void TEffectsBitmap::GreyScale() {
  ProgressBegin(Height());
  WithProgressEnd(
      [&] {
        ApplyGreyScale(*this, [this](int n) {
          for (int i = 0; i < n; ++i)
            ProgressStep();
        });
      },
      [this] { ProgressEnd(); });
}

void TEffectsBitmap::Negative() {
  ProgressBegin(Height());
  WithProgressEnd(
      [&] {
        ApplyNegative(*this, [this](int n) {
          for (int i = 0; i < n; ++i)
            ProgressStep();
        });
      },
      [this] { ProgressEnd(); });
}

void TEffectsBitmap::Blur(double radius) {
  if (!(radius > 0)) return;
  ProgressBegin(Width() + Height());
  WithProgressEnd(
      [&] {
        ApplyBlur(*this, radius, [this](int n) {
          for (int i = 0; i < n; ++i)
            ProgressStep();
        });
      },
      [this] { ProgressEnd(); });
}

}  // namespace vl
