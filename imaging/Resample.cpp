// SPDX-License-Identifier: GPL-3.0-or-later
// The windowed-sinc resampler: contributor lists per axis, then a horizontal pass into a work
// picture and a vertical pass into the result.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "imaging/HugePages.h"
#include "imaging/TransformWork.h"
#include "imaging/Transforms.h"

namespace vl {
namespace {

// The resampler's work picture, NewWidth x H: only ever fully written before it is read, so
// it needs no clearing, and large ones are in huge pages.
class TWorkRows {
 public:
  TWorkRows(int width, int height)
      : stride_(TXBitmap::StrideFor(width)), bytes_(stride_ * static_cast<std::size_t>(height)) {
    // The limits of a picture, with the picture's own messages.
    if (width < 0 || height < 0) throw EXBitmapError("Invalid picture size.");
    if (width > kMaxPictureSide || height > kMaxPictureSide ||
        static_cast<std::int64_t>(width) * height > kMaxPicturePixels)
      throw EXBitmapError("Picture of " + std::to_string(width) + " x " + std::to_string(height) +
                          " pixels is too large.");
    if (bytes_ == 0) return;
    bits_ = static_cast<std::uint8_t*>(AllocateHugePageBytes(bytes_));
    if (!bits_) throw std::bad_alloc();
  }
  ~TWorkRows() { std::free(bits_); }
  TWorkRows(const TWorkRows&) = delete;
  TWorkRows& operator=(const TWorkRows&) = delete;

  std::size_t Stride() const { return stride_; }
  std::uint8_t* ScanLine(int y) { return bits_ + stride_ * static_cast<std::size_t>(y); }

 private:
  std::size_t stride_;
  std::size_t bytes_;
  std::uint8_t* bits_ = nullptr;
};

// ---- Resampler ----------------------------------------------------------------------------

constexpr float kPiSingle = std::numbers::pi_v<float>;

float Sinc(float x) {
  if (x == 0.0f) return 1.0f;
  const float px = kPiSingle * x;
  const float sine = static_cast<float>(std::sin(static_cast<double>(px)));
  return sine / px;
}

// Reflects a filter tap into the picture: -j before the first pixel, 2n - 1 - j after the
// last. A filter wider than the picture (a source of a few pixels, or a strong reduction)
// reaches past the reflection too, so reflect again until the index lies inside.
int MirrorIndex(long long j, int n) {
  for (;;) {
    if (j < 0)
      j = -j;
    else if (j >= n)
      j = 2LL * n - 1 - j;
    else
      return static_cast<int>(j);
  }
}

void BuildContributors(TCList& list, int i, int oldSize, float scale) {
  const float centre = static_cast<float>(i) / scale;
  TContributorList& items = list.Items;
  items.clear();
  if (scale >= 1.0f) {
    items.reserve(11);
    const long long lo = static_cast<long long>(std::floor(centre - 5.0f));
    const long long hi = static_cast<long long>(std::ceil(centre + 5.0f));
    for (long long j = lo; j <= hi; ++j) {
      const float weight = LanczosKernel(centre - static_cast<float>(j));
      if (weight != 0.0f) items.push_back({MirrorIndex(j, oldSize), weight});
    }
  } else {
    const float support = 5.0f / scale;
    const float f = 1.0f / scale;
    items.reserve(static_cast<std::size_t>(2.0f * support + 1.0f));
    const long long lo = static_cast<long long>(std::floor(centre - support));
    const long long hi = static_cast<long long>(std::ceil(centre + support));
    for (long long j = lo; j <= hi; ++j) {
      const float weight = LanczosKernel((centre - static_cast<float>(j)) / f) / f;
      if (weight != 0.0f) items.push_back({MirrorIndex(j, oldSize), weight});
    }
  }
}

TCListList Contributors(int oldSize, int newSize, const TTransformProgress& progress) {
  TCListList lists(std::max(newSize, 0));
  const float scale = ResampleScale(oldSize, newSize);
  RunInWaves(newSize, 64, std::max(newSize, 0), 1, progress, [&](int b, int e) {
    for (int i = b; i < e; ++i)
      BuildContributors(lists[i], i, oldSize, scale);
  });
  return lists;
}

// A sum becomes a byte: above 255 gives 255, below 0 gives 0, else round to nearest with
// ties to even. Clamping first keeps the value small enough for the rounding constant
// (1.5 x 2^23: adding and subtracting it rounds any |v| < 2^22 in the current, nearest mode).
constexpr float kRoundingConstant = 12582912.0f;

inline std::uint8_t SumToByte(float v) {
  v = v > 255.0f ? 255.0f : v;
  v = v < 0.0f ? 0.0f : v;
  return static_cast<std::uint8_t>(static_cast<int>((v + kRoundingConstant) - kRoundingConstant));
}

// The horizontal taps in blocks of four destination pixels. Within a block every pixel has
// the same number of taps: shorter lists are padded at their end with weight 0 at offset 0,
// and adding the product 0 leaves a sum as it was, so four sums can advance side by side.
// Tap row k of block b holds, for each of the four pixels, a byte offset into the source
// row and a weight.
struct TColumnTaps {
  int Blocks = 0;
  std::vector<std::size_t> Start;  // Blocks + 1 entries
  std::vector<std::int32_t> Offset;
  std::vector<float> Weight;
};

TColumnTaps BlockColumnTaps(const TCListList& lists) {
  TColumnTaps taps;
  const int n = static_cast<int>(lists.size());
  taps.Blocks = (n + 3) / 4;
  taps.Start.push_back(0);
  for (int b = 0; b < taps.Blocks; ++b) {
    int rows = 0;
    for (int j = 0; j < 4 && 4 * b + j < n; ++j)
      rows = std::max(rows, lists[4 * b + j].Count());
    for (int k = 0; k < rows; ++k)
      for (int j = 0; j < 4; ++j) {
        const int i = 4 * b + j;
        const bool real = i < n && k < lists[i].Count();
        taps.Offset.push_back(real ? 3 * lists[i].Items[k].Pixel : 0);
        taps.Weight.push_back(real ? lists[i].Items[k].Weight : 0.0f);
      }
    taps.Start.push_back(taps.Start.back() + rows);
  }
  return taps;
}

// The vertical taps: for destination row i, [Start[i], Start[i + 1]) of Row and Weight.
struct TRowTaps {
  std::vector<std::size_t> Start;
  std::vector<int> Row;
  std::vector<float> Weight;
};

TRowTaps FlatRowTaps(const TCListList& lists) {
  TRowTaps taps;
  taps.Start.push_back(0);
  for (const TCList& list : lists) {
    for (const TContributor& item : list.Items) {
      taps.Row.push_back(item.Pixel);
      taps.Weight.push_back(item.Weight);
    }
    taps.Start.push_back(taps.Row.size());
  }
  return taps;
}

// Both passes compute, for every channel value, sum := sum + weight x value over its taps in
// list order, each product and sum rounded to single precision, then SumToByte. The vector
// forms below perform exactly these operations lane by lane.

#if defined(__SSE2__)

// The three channels of a pixel (and the byte after it) as floats.
inline __m128 LoadPixel(const std::uint8_t* p) {
  std::int32_t v;
  std::memcpy(&v, p, 4);
  const __m128i zero = _mm_setzero_si128();
  const __m128i x = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(v), zero), zero);
  return _mm_cvtepi32_ps(x);
}

inline __m128i SumsToInts(__m128 v) {
  const __m128 magic = _mm_set1_ps(kRoundingConstant);
  v = _mm_max_ps(_mm_min_ps(v, _mm_set1_ps(255.0f)), _mm_setzero_ps());
  return _mm_cvttps_epi32(_mm_sub_ps(_mm_add_ps(v, magic), magic));
}

inline __m128i PackSums(__m128 a0, __m128 a1, __m128 a2, __m128 a3) {
  return _mm_packus_epi16(_mm_packs_epi32(SumsToInts(a0), SumsToInts(a1)),
                          _mm_packs_epi32(SumsToInts(a2), SumsToInts(a3)));
}

// Rows of the horizontal pass, a few at a time: the taps of a block of four destination
// pixels are loaded from memory once for all the rows (the whole tap table of a wide target
// is larger than the cache). Every source row must allow reading one byte after its last
// pixel.
void HorizontalPass(const std::uint8_t* const* sources, std::uint8_t* const* targets, int rows,
                    int nw, const TColumnTaps& taps) {
  const std::int32_t* offset = taps.Offset.data();
  const float* weight = taps.Weight.data();
  for (int b = 0; b < taps.Blocks; ++b) {
    const int pixels = std::min(4, nw - 4 * b);
    const std::size_t first = taps.Start[b];
    const std::size_t last = taps.Start[b + 1];
    for (int r = 0; r < rows; ++r) {
      const std::uint8_t* s = sources[r];
      __m128 a0 = _mm_setzero_ps();
      __m128 a1 = _mm_setzero_ps();
      __m128 a2 = _mm_setzero_ps();
      __m128 a3 = _mm_setzero_ps();
      for (std::size_t k = first; k < last; ++k) {
        const std::int32_t* o = offset + 4 * k;
        const __m128 w = _mm_loadu_ps(weight + 4 * k);
        a0 = _mm_add_ps(a0, _mm_mul_ps(_mm_shuffle_ps(w, w, 0x00), LoadPixel(s + o[0])));
        a1 = _mm_add_ps(a1, _mm_mul_ps(_mm_shuffle_ps(w, w, 0x55), LoadPixel(s + o[1])));
        a2 = _mm_add_ps(a2, _mm_mul_ps(_mm_shuffle_ps(w, w, 0xAA), LoadPixel(s + o[2])));
        a3 = _mm_add_ps(a3, _mm_mul_ps(_mm_shuffle_ps(w, w, 0xFF), LoadPixel(s + o[3])));
      }
      alignas(16) std::uint8_t out[16];
      _mm_store_si128(reinterpret_cast<__m128i*>(out), PackSums(a0, a1, a2, a3));
      std::uint8_t* d = targets[r] + 12 * static_cast<std::size_t>(b);
      for (int j = 0; j < pixels; ++j)
        CopyPixel(d + 3 * j, out + 4 * j);
    }
  }
}

// One destination row from its work rows, 16 channel values at a time.
void VerticalPass(const std::uint8_t* const* rows, const float* weights, std::size_t taps,
                  std::uint8_t* d, int values) {
  const __m128i zero = _mm_setzero_si128();
  int v = 0;
  for (; v + 16 <= values; v += 16) {
    __m128 a0 = _mm_setzero_ps();
    __m128 a1 = _mm_setzero_ps();
    __m128 a2 = _mm_setzero_ps();
    __m128 a3 = _mm_setzero_ps();
    for (std::size_t k = 0; k < taps; ++k) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k] + v));
      const __m128i lo = _mm_unpacklo_epi8(x, zero);
      const __m128i hi = _mm_unpackhi_epi8(x, zero);
      const __m128 w = _mm_set1_ps(weights[k]);
      a0 = _mm_add_ps(a0, _mm_mul_ps(w, _mm_cvtepi32_ps(_mm_unpacklo_epi16(lo, zero))));
      a1 = _mm_add_ps(a1, _mm_mul_ps(w, _mm_cvtepi32_ps(_mm_unpackhi_epi16(lo, zero))));
      a2 = _mm_add_ps(a2, _mm_mul_ps(w, _mm_cvtepi32_ps(_mm_unpacklo_epi16(hi, zero))));
      a3 = _mm_add_ps(a3, _mm_mul_ps(w, _mm_cvtepi32_ps(_mm_unpackhi_epi16(hi, zero))));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + v), PackSums(a0, a1, a2, a3));
  }
  for (; v < values; ++v) {
    float sum = 0.0f;
    for (std::size_t k = 0; k < taps; ++k)
      sum = sum + weights[k] * static_cast<float>(rows[k][v]);
    d[v] = SumToByte(sum);
  }
}

#else  // plain C++

void HorizontalPass(const std::uint8_t* const* sources, std::uint8_t* const* targets, int rows,
                    int nw, const TColumnTaps& taps) {
  for (int r = 0; r < rows; ++r)
    for (int b = 0; b < taps.Blocks; ++b) {
      const int pixels = std::min(4, nw - 4 * b);
      for (int j = 0; j < pixels; ++j) {
        float sb = 0.0f;
        float sg = 0.0f;
        float sr = 0.0f;
        for (std::size_t k = taps.Start[b], end = taps.Start[b + 1]; k < end; ++k) {
          const std::uint8_t* p = sources[r] + taps.Offset[4 * k + j];
          const float w = taps.Weight[4 * k + j];
          sb = sb + w * static_cast<float>(p[0]);
          sg = sg + w * static_cast<float>(p[1]);
          sr = sr + w * static_cast<float>(p[2]);
        }
        std::uint8_t* q = targets[r] + 3 * static_cast<std::size_t>(4 * b + j);
        q[0] = SumToByte(sb);
        q[1] = SumToByte(sg);
        q[2] = SumToByte(sr);
      }
    }
}

void VerticalPass(const std::uint8_t* const* rows, const float* weights, std::size_t taps,
                  std::uint8_t* d, int values) {
  for (int v = 0; v < values; ++v) {
    float sum = 0.0f;
    for (std::size_t k = 0; k < taps; ++k)
      sum = sum + weights[k] * static_cast<float>(rows[k][v]);
    d[v] = SumToByte(sum);
  }
}

#endif

}  // namespace

// ---- Resample -----------------------------------------------------------------------------

float LanczosKernel(float x) {
  x = std::fabs(x);
  if (x >= 5.0f) return 0.0f;
  return Sinc(x) * Sinc(x / 5.0f);
}

float ResampleScale(int oldSize, int newSize) {
  if (oldSize == 1) return static_cast<float>(newSize);
  // (newSize - 1) / (oldSize - 1) is 0 for a single target pixel and every centre would be
  // 0 / 0; scale as a 1-pixel source does, by the ratio of the sizes.
  if (newSize == 1) return 1.0f / static_cast<float>(oldSize);
  return static_cast<float>(newSize - 1) / static_cast<float>(oldSize - 1);
}

TCListList ResampleContributors(int oldSize, int newSize) {
  if (oldSize < 1) return TCListList(std::max(newSize, 0));  // nothing to contribute
  return Contributors(oldSize, newSize, {});
}

void ResamplePicture(const TXBitmap& source, TXBitmap& target, int newWidth, int newHeight,
                     const TTransformProgress& progress) {
  const int w = source.Width();
  const int h = source.Height();
  if ((newWidth == w && newHeight == h) || w == 0 || h == 0) return CopyUnlessSame(source, target);
  try {
    // Both pictures are made first: sizes that cannot be held fail before any progress.
    TWorkRows work(newWidth, h);
    TXBitmap result(newWidth, newHeight);
    RaiseBegin(progress, 2 * newWidth + newHeight + h);

    const TColumnTaps columns = BlockColumnTaps(Contributors(w, newWidth, progress));
    // The pixel loads read one byte past a pixel: within the row's padding or the next row,
    // except after the last row of a picture without padding, which is read from a copy.
    const std::size_t rowBytes = 3 * static_cast<std::size_t>(w);
    std::vector<std::uint8_t> lastRow;
    if (source.Stride() == rowBytes) {
      lastRow.assign(source.ScanLine(h - 1), source.ScanLine(h - 1) + rowBytes);
      lastRow.push_back(0);
    }
    constexpr int kRowGroup = 8;
    const int chunk = (RowsPerChunk(work.Stride()) + kRowGroup - 1) / kRowGroup * kRowGroup;
    RunInWaves(newWidth > 0 ? h : 0, chunk, h, kHeavyWaves, progress, [&](int y0, int y1) {
      for (int g = y0; g < y1; g += kRowGroup) {
        const int rows = std::min(kRowGroup, y1 - g);
        const std::uint8_t* sources[kRowGroup];
        std::uint8_t* targets[kRowGroup];
        for (int r = 0; r < rows; ++r) {
          const int y = g + r;
          sources[r] = y == h - 1 && !lastRow.empty() ? lastRow.data() : source.ScanLine(y);
          targets[r] = work.ScanLine(y);
        }
        HorizontalPass(sources, targets, rows, newWidth, columns);
      }
    });

    const TRowTaps rows = FlatRowTaps(Contributors(h, newHeight, progress));
    // One step per destination column, raised in proportion to the rows made.
    RunInWaves(newWidth > 0 ? newHeight : 0, RowsPerChunk(result.Stride()), newWidth, kHeavyWaves,
               progress, [&](int y0, int y1) {
                 std::vector<const std::uint8_t*> pointers;
                 for (int y = y0; y < y1; ++y) {
                   pointers.clear();
                   for (std::size_t k = rows.Start[y]; k < rows.Start[y + 1]; ++k)
                     pointers.push_back(work.ScanLine(rows.Row[k]));
                   VerticalPass(pointers.data(), rows.Weight.data() + rows.Start[y],
                                pointers.size(), result.ScanLine(y), 3 * newWidth);
                 }
               });

    ReplacePixels(target, std::move(result));
    RaiseEnd(progress);
  } catch (const std::exception& e) {
    throw EXBitmapError("Resampling Error. " + MessageOf(e));
  }
}

}  // namespace vl
