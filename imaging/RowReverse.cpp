#include "imaging/RowReverse.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VL_HAVE_X86 1
#endif

#include "imaging/TransformWork.h"

namespace vl {
namespace {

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

}  // namespace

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

}  // namespace vl
