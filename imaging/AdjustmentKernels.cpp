// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/AdjustmentKernels.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VL_HAVE_X86 1
#define VL_TARGET_AVX2 __attribute__((target("avx2")))
#define VL_TARGET_AVX512 __attribute__((target("arch=x86-64-v4")))
#endif
// The body of a hot loop, written once and always inlined into the builds of it for each
// instruction set (see "Kernel builds" below).
#define VL_KERNEL_BODY inline __attribute__((always_inline))

#include "imaging/SimdLevel.h"

namespace vl {
namespace {

// ---------------------------------------------------------------------------------------------
// Point operations on one row of bytes; the byte arithmetic is the same in every build.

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
// The byte kernels have no AVX-512 build: their AVX2 build serves AVX-512 processors too.
VL_LANE_KERNELS(Avx512, VL_TARGET_AVX512)
#endif

// For each kernel the widest build, at most `cap`, whose instructions this processor has.
TAdjustmentKernels KernelsUpTo(TSimdLevel cap) {
  TAdjustmentKernels k{AddClampBytesScalar,    NegateBytesScalar, GreyPixelsScalar,
                       LookupBytesPortable,    WidenBytesScalar,  ConvolveLanesScalar,
                       ConvolveLanePairScalar, nullptr,           nullptr};
#ifndef VL_HAVE_X86
  (void)cap;  // only the baseline build exists
#else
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
  if (avx512 && CpuRunsX86_64V4()) {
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

}  // namespace

const TAdjustmentKernels& AdjustmentKernelsInForce() {
  static const TAdjustmentKernels byLevel[] = {KernelsUpTo(TSimdLevel::Scalar),
                                               KernelsUpTo(TSimdLevel::Avx2),
                                               KernelsUpTo(TSimdLevel::Avx512)};
  return byLevel[static_cast<int>(SimdLevelCap())];
}

}  // namespace vl
