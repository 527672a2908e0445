#include "imaging/Transforms.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <numbers>
#include <string>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VL_HAVE_X86 1
#endif

#include "imaging/HugePages.h"
#include "imaging/Parallel.h"

namespace vl {
namespace {

// Rounds of parallel work per operation. Progress steps are raised between rounds, so more
// rounds give a smoother progress bar at the cost of starting the workers again each time.
constexpr int kCheapWaves = 1;
constexpr int kHeavyWaves = 4;

void RaiseBegin(const TTransformProgress& p, int count) {
  if (p.Begin) p.Begin(count);
}
void RaiseStep(const TTransformProgress& p) {
  if (p.Step) p.Step();
}
void RaiseEnd(const TTransformProgress& p) {
  if (p.End) p.End();
}

std::string MessageOf(const std::exception& e) {
  if (dynamic_cast<const std::bad_alloc*>(&e)) return "Out of memory.";
  return e.what();
}

// Rows per parallel chunk: about 128 KiB of pixels, so small pictures stay on one thread and
// large ones spread over every core. Only the speed depends on it, never the result.
int RowsPerChunk(std::size_t rowBytes) {
  const std::size_t rows = (std::size_t{128} << 10) / std::max<std::size_t>(rowBytes, 1);
  return static_cast<int>(std::clamp<std::size_t>(rows, 1, 1024));
}

// Chunks for the operations that only move bytes: memory, not arithmetic, limits them, and
// more than a few threads only add the cost of starting them.
int CheapChunk(int count, std::size_t rowBytes) {
  constexpr int kCheapThreads = 6;
  return std::max(RowsPerChunk(rowBytes), (count + kCheapThreads - 1) / kCheapThreads);
}

// Runs body(begin, end) over the items [0, count) in fixed chunks on all cores, in at most
// `waves` rounds. After each round the calling thread raises its share of `steps` progress
// steps (in proportion to the items done), so callbacks run on the caller while no worker
// touches a picture, and exactly `steps` steps are raised in all.
void RunInWaves(int count, int chunk, int steps, int waves, const TTransformProgress& progress,
                const std::function<void(int, int)>& body) {
  int raised = 0;
  if (count > 0) {
    const long long threads = ParallelThreadCount();
    const long long perWave = (static_cast<long long>(count) + waves - 1) / waves;
    const long long wave = std::max(threads * chunk, (perWave + chunk - 1) / chunk * chunk);
    for (long long b = 0; b < count; b += wave) {
      const int e = static_cast<int>(std::min<long long>(count, b + wave));
      ParallelFor(static_cast<int>(b), e, chunk, body);
      const int due = static_cast<int>(static_cast<long long>(e) * steps / count);
      for (; raised < due; ++raised)
        RaiseStep(progress);
    }
  }
  for (; raised < steps; ++raised)
    RaiseStep(progress);
}

// Puts the pixels and size of `result` into `target`. Like every effect it leaves the
// target's load options (a GIF's transparency) alone.
void ReplacePixels(TXBitmap& target, TXBitmap&& result) {
  std::unique_ptr<TGraphicLoadOptions> options;
  if (target.LoadOptions()) options = target.LoadOptions()->Clone();
  target = std::move(result);
  target.SetLoadOptions(std::move(options));
}

// The identity transform of the two-picture form.
void CopyUnlessSame(const TXBitmap& source, TXBitmap& target) {
  if (&source != &target) target.Assign(source);
}

// memcpy that accepts the null rows of an empty picture.
inline void CopyBytes(void* d, const void* s, std::size_t n) {
  if (n > 0) std::memcpy(d, s, n);
}

inline void CopyPixel(std::uint8_t* d, const std::uint8_t* s) {
  std::memcpy(d, s, 3);
}

inline void SwapPixel(std::uint8_t* a, std::uint8_t* b) {
  std::uint8_t t[3];
  std::memcpy(t, a, 3);
  std::memcpy(a, b, 3);
  std::memcpy(b, t, 3);
}

// ---- Reversing the pixels of a row --------------------------------------------------------
//
// A row is reversed in place from both ends toward the middle: each pass exchanges reversed
// chunks of pixels from the two ends of the part still to do, [l, e), and leaves the middle to
// the next, narrower pass; the last few pixels are exchanged one by one.

void ReversePixelsOneByOne(std::uint8_t* l, std::uint8_t* e) {
  for (e -= 3; l < e; l += 3, e -= 3)
    SwapPixel(l, e);
}

#ifdef VL_HAVE_X86

// Byte shuffles that reverse the pixels of a chunk: output byte i takes byte index[i].
template <int kPixels, int kFrom, int kSize>
constexpr std::array<std::uint8_t, kSize> ReversingIndex(std::uint8_t rest) {
  std::array<std::uint8_t, kSize> index{};
  for (int i = 0; i < kSize; ++i)
    index[i] = i < 3 * kPixels
                   ? static_cast<std::uint8_t>(kFrom + 3 * (kPixels - 1 - i / 3) + i % 3)
                   : rest;
  return index;
}

// Chunks of 21 pixels (63 bytes) in one permute of a 64-byte register; the masked loads and
// stores touch exactly the chunk's bytes.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void ReversePixelChunksVbmi(
    std::uint8_t*& l, std::uint8_t*& e) {
  constexpr std::ptrdiff_t kChunk = 63;
  static constexpr auto kIndex = ReversingIndex<21, 0, 64>(63);
  const __m512i index = _mm512_loadu_si512(kIndex.data());
  const __mmask64 chunk = (std::uint64_t{1} << kChunk) - 1;
  while (e - l >= 2 * kChunk) {
    e -= kChunk;
    const __m512i a = _mm512_maskz_loadu_epi8(chunk, l);
    const __m512i b = _mm512_maskz_loadu_epi8(chunk, e);
    _mm512_mask_storeu_epi8(l, chunk, _mm512_maskz_permutexvar_epi8(chunk, index, b));
    _mm512_mask_storeu_epi8(e, chunk, _mm512_maskz_permutexvar_epi8(chunk, index, a));
    l += kChunk;
  }
}

// Chunks of 5 pixels (15 bytes) in 16-byte registers. The left chunk is loaded with the byte
// after it and the right one with the byte before it; each store writes that byte back as it
// was, so the two stores never reach into the part still to do. The next chunks are loaded
// before the stores that end on their first bytes: loaded after them, they would wait for
// those stores to reach the cache.
__attribute__((target("ssse3"))) void ReversePixelChunksSsse3(std::uint8_t*& l, std::uint8_t*& e) {
  constexpr std::ptrdiff_t kChunk = 15;
  constexpr std::uint8_t kZero = 0x80;  // pshufb writes 0 for an index with the top bit set
  static constexpr auto kToLeft = ReversingIndex<5, 1, 16>(kZero);
  static constexpr auto kToRight = [] {
    std::array<std::uint8_t, 16> index{kZero};
    const auto reversed = ReversingIndex<5, 0, 15>(kZero);
    std::copy(reversed.begin(), reversed.end(), index.begin() + 1);
    return index;
  }();
  const __m128i toLeft = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kToLeft.data()));
  const __m128i toRight = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kToRight.data()));
  const __m128i lastByte = _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1);
  const __m128i firstByte = _mm_setr_epi8(-1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  const auto load = [](const std::uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  };
  const auto store = [](std::uint8_t* p, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
  };
  // The byte after the left chunk must lie before the byte before the right one, or be it.
  const auto roomForTwo = [&] { return e - l >= 2 * kChunk + 1; };
  if (!roomForTwo()) return;
  e -= kChunk;
  __m128i a = load(l);
  __m128i b = load(e - 1);
  for (;;) {
    const __m128i left = _mm_or_si128(_mm_shuffle_epi8(b, toLeft), _mm_and_si128(a, lastByte));
    const __m128i right = _mm_or_si128(_mm_shuffle_epi8(a, toRight), _mm_and_si128(b, firstByte));
    std::uint8_t* const leftAt = l;
    std::uint8_t* const rightAt = e - 1;
    l += kChunk;
    const bool more = roomForTwo();
    if (more) {
      a = load(l);
      b = load(e - kChunk - 1);
    }
    store(leftAt, left);
    store(rightAt, right);
    if (!more) return;
    e -= kChunk;
  }
}

bool HasVbmi() {
  static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                          __builtin_cpu_supports("avx512vbmi");
  return has;
}

bool HasSsse3() {
  static const bool has = __builtin_cpu_supports("ssse3");
  return has;
}

#endif

void MirrorRowInPlace(std::uint8_t* row, int width) {
  if (width < 2) return;
  std::uint8_t* l = row;
  std::uint8_t* e = row + 3 * static_cast<std::ptrdiff_t>(width);
#ifdef VL_HAVE_X86
  if (HasVbmi()) ReversePixelChunksVbmi(l, e);
  if (HasSsse3()) ReversePixelChunksSsse3(l, e);
#endif
  ReversePixelsOneByOne(l, e);
}

// The copy is reversed while it is still in the cache.
void MirrorRowInto(std::uint8_t* dst, const std::uint8_t* src, int width) {
  CopyBytes(dst, src, 3 * static_cast<std::size_t>(std::max(width, 0)));
  MirrorRowInPlace(dst, width);
}

// Half turn of one row pair: pixel (c, a) and pixel (width - 1 - c, b) exchange; the same as
// reversing both rows and exchanging them, which is how it is done, each row in the cache.
void SwapRowsReversed(std::uint8_t* a, std::uint8_t* b, int width) {
  if (width < 1) return;
  MirrorRowInPlace(a, width);
  MirrorRowInPlace(b, width);
  std::swap_ranges(a, a + 3 * static_cast<std::ptrdiff_t>(width), b);
}

// ---- Half turn ----------------------------------------------------------------------------

void HalfTurn(const TXBitmap& source, TXBitmap& target, const TTransformProgress& progress) {
  const int w = source.Width();
  const int h = source.Height();
  const int pairs = h / 2;
  const int chunk = CheapChunk(pairs, 2 * source.Stride());
  if (&source == &target) {
    RunInWaves(pairs, chunk, pairs, kCheapWaves, progress, [&](int b, int e) {
      for (int r = b; r < e; ++r)
        SwapRowsReversed(target.ScanLine(r), target.ScanLine(h - 1 - r), w);
    });
    if (h % 2 == 1) MirrorRowInPlace(target.ScanLine(pairs), w);
    return;
  }
  TXBitmap result(w, h);
  RunInWaves(pairs, chunk, pairs, kCheapWaves, progress, [&](int b, int e) {
    for (int r = b; r < e; ++r) {
      MirrorRowInto(result.ScanLine(r), source.ScanLine(h - 1 - r), w);
      MirrorRowInto(result.ScanLine(h - 1 - r), source.ScanLine(r), w);
    }
  });
  if (h % 2 == 1) MirrorRowInto(result.ScanLine(pairs), source.ScanLine(pairs), w);
  ReplacePixels(target, std::move(result));
}

// ---- Quarter turns ------------------------------------------------------------------------

enum class TQuarterTurn { Clockwise, CounterClockwise };

// 90 degrees clockwise: new pixel (H - 1 - y, x) = source (x, y); counter-clockwise: new pixel
// (y, W - 1 - x) = source (x, y). One step per source row. Bands of source rows are cut into
// tiles of columns so that both the rows read and the rows written stay in the cache.
void QuarterTurn(const TXBitmap& source, TXBitmap& target, TQuarterTurn turn,
                 const TTransformProgress& progress) {
  const int w = source.Width();
  const int h = source.Height();
  TXBitmap result(h, w);
  // Bands of 128 source rows write 384 bytes of each new row, so that threads working on
  // neighbouring bands rarely share a cache line; tiles of 32 columns keep both the 128 rows
  // read and the 32 rows written in the first-level cache.
  constexpr int kBandRows = 128;
  constexpr int kTileColumns = 32;
  // Raw pointers: the byte stores could otherwise alias the pictures' fields, which the
  // compiler would then reload for every pixel.
  const std::uint8_t* sbits = source.Bits();
  const std::size_t sstride = source.Stride();
  std::uint8_t* dbits = result.Bits();
  const std::size_t dstride = result.Stride();
  const bool cw = turn == TQuarterTurn::Clockwise;
  RunInWaves(h, kBandRows, h, kCheapWaves, progress, [=](int y0, int y1) {
    for (int x0 = 0; x0 < w; x0 += kTileColumns) {
      const int x1 = std::min(w, x0 + kTileColumns);
      for (int x = x0; x < x1; ++x) {
        const std::uint8_t* s = sbits + sstride * y0 + 3 * static_cast<std::size_t>(x);
        std::uint8_t* d = dbits + dstride * static_cast<std::size_t>(cw ? x : w - 1 - x);
        if (cw) {
          std::uint8_t* p = d + 3 * static_cast<std::size_t>(h - 1 - y0);
          for (int y = y0; y < y1; ++y, s += sstride, p -= 3)
            CopyPixel(p, s);
        } else {
          std::uint8_t* p = d + 3 * static_cast<std::size_t>(y0);
          for (int y = y0; y < y1; ++y, s += sstride, p += 3)
            CopyPixel(p, s);
        }
      }
    }
  });
  ReplacePixels(target, std::move(result));
}

// ---- Fine turn ----------------------------------------------------------------------------

// trunc(*a + *b), the sum rounded to extended precision. Out of line, so that the extended
// values are loaded only when they are needed.
[[gnu::noinline]] long long TruncOfExtendedSum(const long double* a, const long double* b) {
  return static_cast<long long>(*a + *b);
}

// trunc(*a + *b) for extended-precision a and b, given their double copies ad and bd. The
// double sum is within 1e-9 of the extended one for every coordinate a picture can have, so
// only a sum that close to a non-zero integer needs the extended sum itself.
inline long long TruncOfSum(double ad, double bd, const long double* a, const long double* b) {
  constexpr double kMargin = 1e-6;
  const double d = ad + bd;
  const long long t = static_cast<long long>(d);
  const double frac = std::fabs(d - static_cast<double>(t));
  if ((frac < kMargin && t != 0) || frac > 1.0 - kMargin) [[unlikely]]
    return TruncOfExtendedSum(a, b);
  return t;
}

// Every destination pixel is one source pixel or the background, found by integer mapping of
// doubled coordinates (odd values are pixel centres) through the rotation.
void FineTurn(const TXBitmap& source, TXBitmap& result, double s, double c, TColor background,
              const TTransformProgress& progress) {
  const int w = source.Width();
  const int h = source.Height();
  const int nw = result.Width();
  const int nh = result.Height();
  const int hw = w / 2;
  const int hh = h / 2;
  const int ox = (nw - w) / 2;
  const int oy = (nh - h) / 2;
  const long double ls = s;
  const long double lc = c;

  // u = trunc(xs * c - ys * s) and v = trunc(xs * s + ys * c) in extended precision: the
  // products xs * c, xs * s per column and -(ys * s), ys * c per row, each rounded to extended
  // precision as the per-pixel expression rounds them, and their double copies.
  std::vector<long double> colC(nw), colS(nw), rowNegS(nh), rowC(nh);
  std::vector<double> colCd(nw), colSd(nw), rowNegSd(nh), rowCd(nh);
  for (int x = 0; x < nw; ++x) {
    const long double xs = 2.0L * (static_cast<long double>(x) - ox - hw) + 1;
    colC[x] = xs * lc;
    colS[x] = xs * ls;
    colCd[x] = static_cast<double>(colC[x]);
    colSd[x] = static_cast<double>(colS[x]);
  }
  for (int y = 0; y < nh; ++y) {
    const long double ys = 2.0L * (static_cast<long double>(y) - oy - hh) + 1;
    rowNegS[y] = -(ys * ls);
    rowC[y] = ys * lc;
    rowNegSd[y] = static_cast<double>(rowNegS[y]);
    rowCd[y] = static_cast<double>(rowC[y]);
  }

  struct TFineTurnRows {
    const std::uint8_t* SourceBits;
    std::size_t SourceStride;
    std::uint8_t* TargetBits;
    std::size_t TargetStride;
    const long double *ColC, *ColS, *RowNegS, *RowC;
    const double *ColCd, *ColSd, *RowNegSd, *RowCd;
    int W, H, NewWidth, HalfW, HalfH;
    std::uint8_t Background[3];
  };
  const TPixelTriple bg = TripleOf(background);
  const TFineTurnRows job{source.Bits(),
                          source.Stride(),
                          result.Bits(),
                          result.Stride(),
                          colC.data(),
                          colS.data(),
                          rowNegS.data(),
                          rowC.data(),
                          colCd.data(),
                          colSd.data(),
                          rowNegSd.data(),
                          rowCd.data(),
                          w,
                          h,
                          nw,
                          hw,
                          hh,
                          {bg.Blue, bg.Green, bg.Red}};
  RunInWaves(nh, RowsPerChunk(result.Stride()), nh, kHeavyWaves, progress, [&job](int y0, int y1) {
    // Locals, not the shared record: the byte stores below might alias it.
    const TFineTurnRows j = job;
    for (int y = y0; y < y1; ++y) {
      std::uint8_t* d = j.TargetBits + j.TargetStride * static_cast<std::size_t>(y);
      const double nsd = j.RowNegSd[y];
      const double ycd = j.RowCd[y];
      for (int x = 0; x < j.NewWidth; ++x, d += 3) {
        const long long u = TruncOfSum(j.ColCd[x], nsd, j.ColC + x, j.RowNegS + y);
        const long long v = TruncOfSum(j.ColSd[x], ycd, j.ColS + x, j.RowC + y);
        const long long sx = (u - 1) / 2 + j.HalfW;
        const long long sy = (v - 1) / 2 + j.HalfH;
        if (sx >= 0 && sx < j.W && sy >= 0 && sy < j.H)
          CopyPixel(d, j.SourceBits + j.SourceStride * static_cast<std::size_t>(sy) + 3 * sx);
        else
          CopyPixel(d, j.Background);
      }
    }
  });
}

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
  ~TWorkRows() {
    std::free(bits_);
  }
  TWorkRows(const TWorkRows&) = delete;
  TWorkRows& operator=(const TWorkRows&) = delete;

  std::size_t Stride() const {
    return stride_;
  }
  std::uint8_t* ScanLine(int y) {
    return bits_ + stride_ * static_cast<std::size_t>(y);
  }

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

// ---- Flip and mirror ----------------------------------------------------------------------

void FlipPicture(const TXBitmap& source, TXBitmap& target, const TTransformProgress& progress) {
  const int h = source.Height();
  const int pairs = h / 2;
  const std::size_t rowBytes = static_cast<std::size_t>(source.Width()) * 3;
  const int chunk = CheapChunk(pairs, 2 * source.Stride());
  if (&source == &target) {
    RaiseBegin(progress, pairs);
    RunInWaves(pairs, chunk, pairs, kCheapWaves, progress, [&](int b, int e) {
      for (int r = b; r < e; ++r)
        std::swap_ranges(target.ScanLine(r), target.ScanLine(r) + rowBytes,
                         target.ScanLine(h - 1 - r));
    });
  } else {
    TXBitmap result(source.Width(), h);
    RaiseBegin(progress, pairs);
    RunInWaves(pairs, chunk, pairs, kCheapWaves, progress, [&](int b, int e) {
      for (int r = b; r < e; ++r) {
        CopyBytes(result.ScanLine(r), source.ScanLine(h - 1 - r), rowBytes);
        CopyBytes(result.ScanLine(h - 1 - r), source.ScanLine(r), rowBytes);
      }
    });
    if (h % 2 == 1) CopyBytes(result.ScanLine(pairs), source.ScanLine(pairs), rowBytes);
    ReplacePixels(target, std::move(result));
  }
  RaiseEnd(progress);
}

void MirrorPicture(const TXBitmap& source, TXBitmap& target, const TTransformProgress& progress) {
  const int w = source.Width();
  const int h = source.Height();
  const int chunk = CheapChunk(h, source.Stride());
  if (&source == &target) {
    RaiseBegin(progress, h);
    RunInWaves(h, chunk, h, kCheapWaves, progress, [&](int b, int e) {
      for (int y = b; y < e; ++y)
        MirrorRowInPlace(target.ScanLine(y), w);
    });
  } else {
    TXBitmap result(w, h);
    RaiseBegin(progress, h);
    RunInWaves(h, chunk, h, kCheapWaves, progress, [&](int b, int e) {
      for (int y = b; y < e; ++y)
        MirrorRowInto(result.ScanLine(y), source.ScanLine(y), w);
    });
    ReplacePixels(target, std::move(result));
  }
  RaiseEnd(progress);
}

// ---- Rotate -------------------------------------------------------------------------------

void RotatePicture(const TXBitmap& source, TXBitmap& target, int angle, TColor background,
                   const TTransformProgress& progress) {
  if (angle <= 0) return CopyUnlessSame(source, target);
  // Callers pass 0 ... 359; a full turn more is the same rotation.
  angle %= 360;
  if (angle == 0) return CopyUnlessSame(source, target);
  const int quarter = 90 * (angle / 90);
  const int fine = angle - quarter;
  const int w0 = source.Width();
  const int h0 = source.Height();

  // A bare half turn is not wrapped: it allocates nothing when in place and cannot fail but
  // through its progress handlers.
  if (quarter == 180 && fine == 0) {
    RaiseBegin(progress, h0 / 2);
    HalfTurn(source, target, progress);
    RaiseEnd(progress);
    return;
  }

  try {
    const bool sideways = quarter == 90 || quarter == 270;
    const int w = sideways ? h0 : w0;  // size after the quarter turn
    const int h = sideways ? w0 : h0;
    double s = 0.0;
    double c = 1.0;
    int newHeight = h;
    // The final picture is made before anything else, so that a result too large to hold
    // fails with the picture untouched and no progress raised.
    TXBitmap fineResult;
    if (fine > 0) {
      const long double radians =
          -static_cast<long double>(fine) * std::numbers::pi_v<long double> / 180.0L;
      s = static_cast<double>(std::sin(radians));
      c = static_cast<double>(std::cos(radians));
      const long long newWidth = std::llabs(std::llrint(static_cast<long double>(h) * s)) +
                                 std::llabs(std::llrint(static_cast<long double>(w) * c));
      const long long nh = std::llabs(std::llrint(static_cast<long double>(w) * s)) +
                           std::llabs(std::llrint(static_cast<long double>(h) * c));
      fineResult = TXBitmap(static_cast<int>(newWidth), static_cast<int>(nh));
      newHeight = static_cast<int>(nh);
    }

    int count = newHeight;
    if (quarter == 180)
      count = h0 / 2 + newHeight;
    else if (sideways)
      count = fine > 0 ? h0 + newHeight : h0;

    const TXBitmap* turned = &source;
    if (quarter > 0) {
      RaiseBegin(progress, count);
      if (quarter == 180)
        HalfTurn(source, target, progress);
      else
        QuarterTurn(source, target,
                    quarter == 90 ? TQuarterTurn::Clockwise : TQuarterTurn::CounterClockwise,
                    progress);
      turned = &target;
    }
    if (fine > 0) {
      if (quarter == 0) RaiseBegin(progress, count);
      FineTurn(*turned, fineResult, s, c, background, progress);
      ReplacePixels(target, std::move(fineResult));
    }
    RaiseEnd(progress);
  } catch (const std::exception& e) {
    throw EXBitmapError("Rotate Error. " + MessageOf(e));
  }
}

// ---- Resize -------------------------------------------------------------------------------

void ResizePicture(const TXBitmap& source, TXBitmap& target, int newWidth, int newHeight,
                   const TTransformProgress& progress) {
  // An empty source has no pixel to repeat; leave it as it is.
  if (newWidth <= 0 || newHeight <= 0 || source.Empty()) return CopyUnlessSame(source, target);
  try {
    const int w = source.Width();
    const int h = source.Height();
    const double xr = static_cast<double>(static_cast<long double>(newWidth) / w);
    const double yr = static_cast<double>(static_cast<long double>(newHeight) / h);
    // trunc(x / xr) never reaches w (the error of xr is far below 1 / newWidth); the clamp
    // only keeps the table safe whatever the rounding.
    std::vector<std::size_t> columnOffset(newWidth);
    for (int x = 0; x < newWidth; ++x) {
      const long long sx = static_cast<long long>(static_cast<long double>(x) / xr);
      columnOffset[x] = 3 * static_cast<std::size_t>(std::clamp<long long>(sx, 0, w - 1));
    }
    std::vector<int> sourceRow(newHeight);
    for (int y = 0; y < newHeight; ++y) {
      const long long sy = static_cast<long long>(static_cast<long double>(y) / yr);
      sourceRow[y] = static_cast<int>(std::clamp<long long>(sy, 0, h - 1));
    }

    TXBitmap result(newWidth, newHeight);
    RaiseBegin(progress, newHeight);
    const std::size_t rowBytes = static_cast<std::size_t>(newWidth) * 3;
    RunInWaves(newHeight, CheapChunk(newHeight, result.Stride()), newHeight, kCheapWaves, progress,
               [&](int y0, int y1) {
                 for (int y = y0; y < y1; ++y) {
                   std::uint8_t* d = result.ScanLine(y);
                   // Rows that repeat a source row repeat the row made just before.
                   if (y > y0 && sourceRow[y] == sourceRow[y - 1]) {
                     CopyBytes(d, result.ScanLine(y - 1), rowBytes);
                     continue;
                   }
                   // A local table pointer: the byte stores might alias the vector.
                   const std::uint8_t* s = source.ScanLine(sourceRow[y]);
                   const std::size_t* offsets = columnOffset.data();
                   std::uint8_t* const end = d + rowBytes;
                   for (; d < end; d += 3, ++offsets)
                     CopyPixel(d, s + *offsets);
                 }
               });
    ReplacePixels(target, std::move(result));
    RaiseEnd(progress);
  } catch (const std::exception& e) {
    throw EXBitmapError("Resizing Error. " + MessageOf(e));
  }
}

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

// ---- Enlarge canvas -----------------------------------------------------------------------

void EnlargePictureCanvas(const TXBitmap& source, TXBitmap& target, int newWidth, int newHeight,
                          TColor colour, TCanvasPlacement placement,
                          const TTransformProgress& progress) {
  const int w = source.Width();
  const int h = source.Height();
  if (newWidth == w && newHeight == h) return CopyUnlessSame(source, target);
  RaiseBegin(progress, 2);
  try {
    TXBitmap result(newWidth, newHeight);
    const bool centred = placement == TCanvasPlacement::Centred;
    const int left = centred ? (newWidth - w) / 2 : 0;
    const int top = centred ? (newHeight - h) / 2 : 0;
    // The part of the picture on the canvas (a smaller canvas clips it).
    const int x0 = std::max(0, -left);
    const int x1 = std::min(w, newWidth - left);
    const int y0 = std::max(0, -top);
    const int y1 = std::min(h, newHeight - top);

    const TPixelTriple t = TripleOf(colour);
    std::vector<std::uint8_t> fill(3 * static_cast<std::size_t>(std::max(newWidth, 0)));
    for (std::size_t i = 0; i < fill.size(); i += 3) {
      fill[i] = t.Blue;
      fill[i + 1] = t.Green;
      fill[i + 2] = t.Red;
    }
    const std::size_t rowBytes = fill.size();
    // Canvas colour and picture in one pass over each row.
    RunInWaves(newHeight, CheapChunk(newHeight, result.Stride()), 0, kCheapWaves, progress,
               [&](int b, int e) {
                 for (int y = b; y < e; ++y) {
                   std::uint8_t* d = result.ScanLine(y);
                   const int sy = y - top;
                   if (sy < y0 || sy >= y1 || x0 >= x1) {
                     CopyBytes(d, fill.data(), rowBytes);
                     continue;
                   }
                   const std::size_t l = 3 * static_cast<std::size_t>(x0 + left);
                   const std::size_t r = 3 * static_cast<std::size_t>(x1 + left);
                   CopyBytes(d, fill.data(), l);
                   CopyBytes(d + l, source.ScanLine(sy) + 3 * static_cast<std::size_t>(x0), r - l);
                   CopyBytes(d + r, fill.data(), rowBytes - r);
                 }
               });
    RaiseStep(progress);
    ReplacePixels(target, std::move(result));
    RaiseStep(progress);
  } catch (...) {
    RaiseEnd(progress);
    throw;
  }
  RaiseEnd(progress);
}

// ---- The picture's own operations ---------------------------------------------------------

namespace {

TTransformProgress ProgressOf(TEffectsBitmap* picture) {
  TTransformProgress p;
  p.Begin = [picture](int count) {
    if (picture->OnProgressBegin) picture->OnProgressBegin(picture, count);
  };
  p.Step = [picture] {
    if (picture->OnProgressStep) picture->OnProgressStep(picture);
  };
  p.End = [picture] {
    if (picture->OnProgressEnd) picture->OnProgressEnd(picture);
  };
  return p;
}

}  // namespace

void TEffectsBitmap::Flip() {
  FlipPicture(*this, *this, ProgressOf(this));
}

void TEffectsBitmap::Mirror() {
  MirrorPicture(*this, *this, ProgressOf(this));
}

void TEffectsBitmap::Rotate(int angle, TColor background) {
  RotatePicture(*this, *this, angle, background, ProgressOf(this));
}

void TEffectsBitmap::Resize(int newWidth, int newHeight) {
  ResizePicture(*this, *this, newWidth, newHeight, ProgressOf(this));
}

void TEffectsBitmap::Resample(int newWidth, int newHeight) {
  ResamplePicture(*this, *this, newWidth, newHeight, ProgressOf(this));
}

void TEffectsBitmap::EnlargeCanvas(int newWidth, int newHeight, TColor colour,
                                   TCanvasPlacement placement) {
  EnlargePictureCanvas(*this, *this, newWidth, newHeight, colour, placement, ProgressOf(this));
}

}  // namespace vl
