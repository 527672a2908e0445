#include "imaging/Adjustments.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VL_HAVE_X86 1
#define VL_TARGET_AVX2 __attribute__((target("avx2")))
#define VL_TARGET_AVX512 __attribute__((target("arch=x86-64-v4")))
#endif
// The body of a hot loop, written once and always inlined into the builds of it for each
// instruction set (see "Kernel builds" below).
#define VL_KERNEL_BODY inline __attribute__((always_inline))

#include "imaging/Parallel.h"
#include "imaging/SimdLevel.h"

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
// Point operations on one row of bytes; the byte arithmetic is the same in every build.

// The pixel period (3 bytes) repeats every 192 bytes in whole vectors of 16, 32 and 64 bytes.
constexpr std::size_t kPatternBytes = 192;

// v := clamp(v + offset, 0, 255) with the offset of the byte's channel split into its positive
// part (add) and negative part (sub); min() keeps both steps within the byte lanes.
VL_KERNEL_BODY void AddClampBytes(std::uint8_t* p, std::size_t n, const std::uint8_t* add,
                                  const std::uint8_t* sub) {
  std::size_t i = 0;
  for (; i + kPatternBytes <= n; i += kPatternBytes) {
    std::uint8_t* q = p + i;
    for (std::size_t j = 0; j < kPatternBytes; ++j) {
      const std::uint8_t v = q[j];
      const std::uint8_t up =
          static_cast<std::uint8_t>(v + std::min<std::uint8_t>(add[j], 255 - v));
      q[j] = static_cast<std::uint8_t>(up - std::min<std::uint8_t>(sub[j], up));
    }
  }
  for (std::size_t j = 0; i + j < n; ++j) {
    const std::uint8_t v = p[i + j];
    const std::uint8_t up = static_cast<std::uint8_t>(v + std::min<std::uint8_t>(add[j], 255 - v));
    p[i + j] = static_cast<std::uint8_t>(up - std::min<std::uint8_t>(sub[j], up));
  }
}

VL_KERNEL_BODY void NegateBytes(std::uint8_t* p, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    p[i] = static_cast<std::uint8_t>(255 - p[i]);
}

VL_KERNEL_BODY void GreyPixels(std::uint8_t* p, std::size_t pixels) {
  for (std::size_t x = 0; x < pixels; ++x, p += 3) {
    const unsigned sum = 0u + p[0] + p[1] + p[2];
    const auto v = static_cast<std::uint8_t>(sum / 3);
    p[0] = v;
    p[1] = v;
    p[2] = v;
  }
}

void LookupBytesPortable(std::uint8_t* p, std::size_t n, const std::uint8_t* table) {
  for (std::size_t i = 0; i < n; ++i)
    p[i] = table[p[i]];
}

#ifdef VL_HAVE_X86
// A 256-entry byte table held in four 64-byte registers: two two-register permutes look up the
// low 7 bits in each half and the top bit of the index picks the half.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void LookupBytesVbmi(
    std::uint8_t* p, std::size_t n, const std::uint8_t* table) {
  const __m512i t0 = _mm512_loadu_si512(table);
  const __m512i t1 = _mm512_loadu_si512(table + 64);
  const __m512i t2 = _mm512_loadu_si512(table + 128);
  const __m512i t3 = _mm512_loadu_si512(table + 192);
  std::size_t i = 0;
  for (; i + 64 <= n; i += 64) {
    const __m512i v = _mm512_loadu_si512(p + i);
    const __m512i low = _mm512_permutex2var_epi8(t0, v, t1);
    const __m512i high = _mm512_permutex2var_epi8(t2, v, t3);
    _mm512_storeu_si512(p + i, _mm512_mask_blend_epi8(_mm512_movepi8_mask(v), low, high));
  }
  if (i < n) {
    const __mmask64 m = (1ULL << (n - i)) - 1;  // n - i < 64
    const __m512i v = _mm512_maskz_loadu_epi8(m, p + i);
    const __m512i low = _mm512_permutex2var_epi8(t0, v, t1);
    const __m512i high = _mm512_permutex2var_epi8(t2, v, t3);
    _mm512_mask_storeu_epi8(p + i, m, _mm512_mask_blend_epi8(_mm512_movepi8_mask(v), low, high));
  }
}
#endif

// ---------------------------------------------------------------------------------------------
// Blur

constexpr int kLanes = 64;     // output bytes per convolution call
constexpr int kBlurBands = 2;  // parallel bands (progress reports) per pass

using V8d = double __attribute__((vector_size(64)));

// Every output byte is trunc(sum over t of taps[t] * input[t]) clamped to 0 ... 255. Each lane
// adds its products in tap order in double precision, one multiply and one add each (the file
// is built without contraction into fused multiply-adds), so the bytes do not depend on the
// instruction set the kernels are built for.

// trunc(sum) clamped to 0 ... 255 for the first `valid` of kLanes sums.
void StoreTruncated(const double* sums, std::uint8_t* out, int valid) {
  std::uint8_t bytes[kLanes];
  for (int i = 0; i < kLanes; ++i) {
    const int v = static_cast<int>(sums[i]);
    bytes[i] = static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
  }
  std::memcpy(out, bytes, static_cast<std::size_t>(valid));
}

// One block of kLanes output bytes; input t of lane i is src[t][i].
VL_KERNEL_BODY void ConvolveLanes(const double* const* src, const double* taps, int count,
                                  std::uint8_t* out, int valid) {
  V8d acc[kLanes / 8] = {};
  for (int t = 0; t < count; ++t) {
    const double* s = src[t];
    const double w = taps[t];
    for (int v = 0; v < kLanes / 8; ++v) {
      V8d x;
      std::memcpy(&x, s + 8 * v, sizeof x);
      acc[v] = acc[v] + w * x;
    }
  }
  double sums[kLanes];
  std::memcpy(sums, acc, sizeof sums);
  StoreTruncated(sums, out, valid);
}

// Two blocks whose inputs are one line apart, as in neighbouring rows of a column: A's input t
// is src[t + 1] and B's is src[t], so each loaded line feeds both sums (half the loads).
VL_KERNEL_BODY void ConvolveLanePair(const double* const* src, const double* taps, int count,
                                     std::uint8_t* outA, std::uint8_t* outB, int valid) {
  V8d a[kLanes / 8] = {};
  V8d b[kLanes / 8] = {};
  for (int v = 0; v < kLanes / 8; ++v) {
    V8d x;
    std::memcpy(&x, src[0] + 8 * v, sizeof x);
    b[v] = b[v] + taps[0] * x;
  }
  for (int t = 1; t < count; ++t) {
    const double* s = src[t];
    const double wa = taps[t - 1];
    const double wb = taps[t];
    for (int v = 0; v < kLanes / 8; ++v) {
      V8d x;
      std::memcpy(&x, s + 8 * v, sizeof x);
      a[v] = a[v] + wa * x;
      b[v] = b[v] + wb * x;
    }
  }
  for (int v = 0; v < kLanes / 8; ++v) {
    V8d x;
    std::memcpy(&x, src[count] + 8 * v, sizeof x);
    a[v] = a[v] + taps[count - 1] * x;
  }
  double sums[kLanes];
  std::memcpy(sums, a, sizeof sums);
  StoreTruncated(sums, outA, valid);
  std::memcpy(sums, b, sizeof sums);
  StoreTruncated(sums, outB, valid);
}

VL_KERNEL_BODY void WidenBytes(const std::uint8_t* in, double* out, int n) {
  for (int i = 0; i < n; ++i)
    out[i] = in[i];
}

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

#ifdef VL_HAVE_X86
__attribute__((target("avx512f,fma"))) void ConvolveExactAvx512(const double* const* src,
                                                                const double* taps, int r,
                                                                std::uint8_t* out, int valid) {
  __m512d acc[kLanes / 8];
  const __m512d wr = _mm512_set1_pd(taps[r]);
  for (int v = 0; v < kLanes / 8; ++v)
    acc[v] = _mm512_mul_pd(wr, _mm512_loadu_pd(src[r] + 8 * v));
  for (int t = 0; t < r; ++t) {
    const double* s0 = src[t];
    const double* s1 = src[2 * r - t];
    const __m512d w = _mm512_set1_pd(taps[t]);
    for (int v = 0; v < kLanes / 8; ++v)
      acc[v] = _mm512_fmadd_pd(
          w, _mm512_add_pd(_mm512_loadu_pd(s0 + 8 * v), _mm512_loadu_pd(s1 + 8 * v)), acc[v]);
  }
  alignas(64) double sums[kLanes];
  for (int v = 0; v < kLanes / 8; ++v)
    _mm512_store_pd(sums + 8 * v, acc[v]);
  StoreTruncated(sums, out, valid);
}

// Four rows of a column strip at once, so each loaded input row feeds four sums: row y + j
// reads input t at src[3 - j + t]. taps4 holds the weights with three zeros on each side, and
// adding a zero product leaves an exact sum unchanged.
__attribute__((target("avx512f,fma"))) void ConvolveExactRows4Avx512(const double* const* src,
                                                                     const double* taps4, int r,
                                                                     std::uint8_t* const* out,
                                                                     int valid) {
  const int inputs = 2 * r + 4;
  alignas(64) double sums[4][kLanes];
  for (int half = 0; half < kLanes; half += 32) {
    __m512d acc[4][4];
    for (int j = 0; j < 4; ++j)
      for (int v = 0; v < 4; ++v)
        acc[j][v] = _mm512_setzero_pd();
    for (int i = 0; i < inputs; ++i) {
      const double* s = src[i] + half;
      const __m512d x0 = _mm512_loadu_pd(s);
      const __m512d x1 = _mm512_loadu_pd(s + 8);
      const __m512d x2 = _mm512_loadu_pd(s + 16);
      const __m512d x3 = _mm512_loadu_pd(s + 24);
      for (int j = 0; j < 4; ++j) {
        const __m512d w = _mm512_set1_pd(taps4[i + j]);
        acc[j][0] = _mm512_fmadd_pd(w, x0, acc[j][0]);
        acc[j][1] = _mm512_fmadd_pd(w, x1, acc[j][1]);
        acc[j][2] = _mm512_fmadd_pd(w, x2, acc[j][2]);
        acc[j][3] = _mm512_fmadd_pd(w, x3, acc[j][3]);
      }
    }
    for (int j = 0; j < 4; ++j)
      for (int v = 0; v < 4; ++v)
        _mm512_store_pd(sums[j] + half + 8 * v, acc[j][v]);
  }
  for (int j = 0; j < 4; ++j)
    StoreTruncated(sums[j], out[j], valid);
}

__attribute__((target("avx2,fma"))) void ConvolveExactAvx2(const double* const* src,
                                                           const double* taps, int r,
                                                           std::uint8_t* out, int valid) {
  // Two halves of 32 lanes keep the sums in the sixteen registers.
  alignas(32) double sums[kLanes];
  for (int half = 0; half < kLanes; half += 32) {
    __m256d acc[8];
    const __m256d wr = _mm256_set1_pd(taps[r]);
    for (int v = 0; v < 8; ++v)
      acc[v] = _mm256_mul_pd(wr, _mm256_loadu_pd(src[r] + half + 4 * v));
    for (int t = 0; t < r; ++t) {
      const double* s0 = src[t] + half;
      const double* s1 = src[2 * r - t] + half;
      const __m256d w = _mm256_set1_pd(taps[t]);
      for (int v = 0; v < 8; ++v)
        acc[v] = _mm256_fmadd_pd(
            w, _mm256_add_pd(_mm256_loadu_pd(s0 + 4 * v), _mm256_loadu_pd(s1 + 4 * v)), acc[v]);
    }
    for (int v = 0; v < 8; ++v)
      _mm256_store_pd(sums + half + 4 * v, acc[v]);
  }
  StoreTruncated(sums, out, valid);
}
#endif

// ---------------------------------------------------------------------------------------------
// Kernel builds
//
// Each kernel body above is compiled once per instruction set that suits it. An operation takes
// the kernels of the level in force once, before its loops, and calls them through pointers as
// often as it would call any other function: once per row or per block of kLanes bytes.

#define VL_BYTE_KERNELS(Suffix, Target)                                                      \
  Target void AddClampBytes##Suffix(std::uint8_t* p, std::size_t n, const std::uint8_t* add, \
                                    const std::uint8_t* sub) {                               \
    AddClampBytes(p, n, add, sub);                                                           \
  }                                                                                          \
  Target void NegateBytes##Suffix(std::uint8_t* p, std::size_t n) {                          \
    NegateBytes(p, n);                                                                       \
  }

#define VL_LANE_KERNELS(Suffix, Target)                                                         \
  Target void GreyPixels##Suffix(std::uint8_t* p, std::size_t pixels) {                         \
    GreyPixels(p, pixels);                                                                      \
  }                                                                                             \
  Target void WidenBytes##Suffix(const std::uint8_t* in, double* out, int n) {                  \
    WidenBytes(in, out, n);                                                                     \
  }                                                                                             \
  Target void ConvolveLanes##Suffix(const double* const* src, const double* taps, int count,    \
                                    std::uint8_t* out, int valid) {                             \
    ConvolveLanes(src, taps, count, out, valid);                                                \
  }                                                                                             \
  Target void ConvolveLanePair##Suffix(const double* const* src, const double* taps, int count, \
                                       std::uint8_t* outA, std::uint8_t* outB, int valid) {     \
    ConvolveLanePair(src, taps, count, outA, outB, valid);                                      \
  }

VL_BYTE_KERNELS(Scalar, )
VL_LANE_KERNELS(Scalar, )
#ifdef VL_HAVE_X86
VL_BYTE_KERNELS(Avx2, VL_TARGET_AVX2)
VL_LANE_KERNELS(Avx2, VL_TARGET_AVX2)
// The byte kernels gain nothing from 64-byte vectors: AVX2 serves them on AVX-512 processors.
VL_LANE_KERNELS(Avx512, VL_TARGET_AVX512)
#endif

using TExactConvolve = void (*)(const double* const*, const double*, int, std::uint8_t*, int);
using TExactRows4 = void (*)(const double* const*, const double*, int, std::uint8_t* const*, int);

struct TKernels {
  void (*AddClamp)(std::uint8_t*, std::size_t, const std::uint8_t*, const std::uint8_t*);
  void (*Negate)(std::uint8_t*, std::size_t);
  void (*Grey)(std::uint8_t*, std::size_t);
  void (*Lookup)(std::uint8_t*, std::size_t, const std::uint8_t*);
  void (*Widen)(const std::uint8_t*, double*, int);
  void (*Lanes)(const double* const*, const double*, int, std::uint8_t*, int);
  void (*LanePair)(const double* const*, const double*, int, std::uint8_t*, std::uint8_t*, int);
  TExactConvolve Exact;    // null: no fused kernel, the ordered sums serve
  TExactRows4 ExactRows4;  // set only with Exact
};

// For each kernel the widest build, at most `cap`, whose instructions this processor has.
TKernels KernelsUpTo(TSimdLevel cap) {
  TKernels k{AddClampBytesScalar,    NegateBytesScalar, GreyPixelsScalar,
             LookupBytesPortable,    WidenBytesScalar,  ConvolveLanesScalar,
             ConvolveLanePairScalar, nullptr,           nullptr};
#ifdef VL_HAVE_X86
  const bool avx2 = cap >= TSimdLevel::Avx2 && __builtin_cpu_supports("avx2");
  const bool avx512 = cap >= TSimdLevel::Avx512;
  const bool fma = __builtin_cpu_supports("fma");
  if (avx2) {
    k.AddClamp = AddClampBytesAvx2;
    k.Negate = NegateBytesAvx2;
    k.Grey = GreyPixelsAvx2;
    k.Widen = WidenBytesAvx2;
    k.Lanes = ConvolveLanesAvx2;
    k.LanePair = ConvolveLanePairAvx2;
  }
  if (avx512 && __builtin_cpu_supports("x86-64-v4")) {
    k.Grey = GreyPixelsAvx512;
    k.Widen = WidenBytesAvx512;
    k.Lanes = ConvolveLanesAvx512;
    k.LanePair = ConvolveLanePairAvx512;
  }
  if (avx512 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
      __builtin_cpu_supports("avx512vbmi"))
    k.Lookup = LookupBytesVbmi;
  if (avx512 && __builtin_cpu_supports("avx512f") && fma) {
    k.Exact = ConvolveExactAvx512;
    k.ExactRows4 = ConvolveExactRows4Avx512;
  } else if (avx2 && fma) {
    k.Exact = ConvolveExactAvx2;
  }
#endif
  return k;
}

const TKernels& KernelsInForce() {
  static const TKernels byLevel[] = {KernelsUpTo(TSimdLevel::Scalar), KernelsUpTo(TSimdLevel::Avx2),
                                     KernelsUpTo(TSimdLevel::Avx512)};
  return byLevel[static_cast<int>(SimdLevelCap())];
}

// Adds per-channel levels (memory order blue, green, red), each clamped to -255 ... 255 first,
// which gives the same bytes as the unclamped level.
void AddChannelLevels(TXBitmap& picture, std::int64_t blue, std::int64_t green, std::int64_t red,
                      const TProgressSink& progress, const TBool2DArray* mask) {
  const auto addClamp = KernelsInForce().AddClamp;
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
  TKernels Kernels;            // Exact and ExactRows4 left null unless the sums are exact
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
  const auto lookup = KernelsInForce().Lookup;
  ForEachRowBytes(picture, progress, mask,
                  [&](std::uint8_t* row, std::size_t bytes) { lookup(row, bytes, table.data()); });
}

void ApplyAdjustRGB(TXBitmap& picture, int red, int green, int blue, const TProgressSink& progress,
                    const TBool2DArray* mask) {
  AddChannelLevels(picture, LevelOfPercent(blue), LevelOfPercent(green), LevelOfPercent(red),
                   progress, mask);
}

void ApplyGreyScale(TXBitmap& picture, const TProgressSink& progress, const TBool2DArray* mask) {
  const auto grey = KernelsInForce().Grey;
  ForEachRowBytes(picture, progress, mask,
                  [grey](std::uint8_t* row, std::size_t bytes) { grey(row, bytes / 3); });
}

void ApplyNegative(TXBitmap& picture, const TProgressSink& progress, const TBool2DArray* mask) {
  const auto negate = KernelsInForce().Negate;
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
  taps.Kernels = KernelsInForce();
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
