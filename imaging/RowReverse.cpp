// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/RowReverse.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VL_HAVE_X86 1
#define VL_TARGET_AVX2 __attribute__((target("avx2")))
#define VL_TARGET_VBMI __attribute__((target("avx512f,avx512bw,avx512vbmi")))
#endif

#include "imaging/TransformWork.h"

namespace vl {
namespace {

// A row is reversed in place from both ends toward the middle: each kernel exchanges reversed
// blocks of pixels from the two ends of the part still to do, [l, e), and leaves the middle to
// the next, narrower kernel; the last few pixels are exchanged one by one. Each block is loaded
// whole, from both ends, before either is stored.

inline void SwapPixel(std::uint8_t* a, std::uint8_t* b) {
  std::uint8_t t[3];
  std::memcpy(t, a, 3);
  std::memcpy(a, b, 3);
  std::memcpy(b, t, 3);
}

void ReversePixelsOneByOne(std::uint8_t* l, std::uint8_t* e) {
  for (e -= 3; l < e; l += 3, e -= 3)
    SwapPixel(l, e);
}

#ifdef VL_HAVE_X86

// Byte i of a block of `bytes` bytes with its pixels reversed is this byte of the block.
constexpr int ReversedFrom(int i, int bytes) {
  return bytes - 3 - 3 * (i / 3) + i % 3;
}

// The block bytes that piece `piece` (of `size` bytes) of the reversed block comes from.
struct TSourceSpan {
  int First;
  int Last;
};
constexpr TSourceSpan SourceOfPiece(int piece, int size, int bytes) {
  TSourceSpan span{bytes, -1};
  for (int i = piece * size; i < (piece + 1) * size; ++i) {
    span.First = std::min(span.First, ReversedFrom(i, bytes));
    span.Last = std::max(span.Last, ReversedFrom(i, bytes));
  }
  return span;
}

// ---- AVX2: blocks of 32 pixels, 96 bytes in three 32-byte registers ------------------------
//
// A 16-byte piece of the reversed block comes from 18 bytes of the block (its first and last
// pixels are cut), more than one byte shuffle reaches: two 16-byte windows, each shuffled with
// zeros for the bytes the other one gives. A register holds two pieces, one in each lane.

constexpr int kAvx2Block = 96;
constexpr int kAvx2Pieces = kAvx2Block / 16;

struct TShufflePiece {
  int FirstWindow;
  int SecondWindow;
  std::array<std::uint8_t, 16> FromFirst;
  std::array<std::uint8_t, 16> FromSecond;
};

constexpr std::array<TShufflePiece, kAvx2Pieces> ShufflePieces() {
  constexpr std::uint8_t kZero = 0x80;  // pshufb writes 0 for an index with the top bit set
  std::array<TShufflePiece, kAvx2Pieces> pieces{};
  for (int k = 0; k < kAvx2Pieces; ++k) {
    const TSourceSpan span = SourceOfPiece(k, 16, kAvx2Block);
    TShufflePiece& p = pieces[k];
    p.FirstWindow = std::min(span.First, kAvx2Block - 16);
    p.SecondWindow = std::max(span.Last - 15, 0);
    for (int j = 0; j < 16; ++j) {
      const int from = ReversedFrom(16 * k + j, kAvx2Block);
      const bool inFirst = from - p.FirstWindow < 16;
      p.FromFirst[j] = inFirst ? static_cast<std::uint8_t>(from - p.FirstWindow) : kZero;
      p.FromSecond[j] = inFirst ? kZero : static_cast<std::uint8_t>(from - p.SecondWindow);
    }
  }
  return pieces;
}

constexpr bool WindowsHoldTheirPieces(const std::array<TShufflePiece, kAvx2Pieces>& pieces) {
  for (int k = 0; k < kAvx2Pieces; ++k) {
    const TSourceSpan span = SourceOfPiece(k, 16, kAvx2Block);
    const TShufflePiece& p = pieces[k];
    if (p.FirstWindow > span.First || p.SecondWindow + 15 < span.Last) return false;
    if (p.SecondWindow > p.FirstWindow + 16) return false;
  }
  return true;
}

constexpr auto kShufflePieces = ShufflePieces();
static_assert(WindowsHoldTheirPieces(kShufflePieces));

VL_TARGET_AVX2 inline __m256i LoadLanes(const std::uint8_t* low, const std::uint8_t* high) {
  const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(low));
  const __m128i h = _mm_loadu_si128(reinterpret_cast<const __m128i*>(high));
  return _mm256_inserti128_si256(_mm256_castsi128_si256(l), h, 1);
}

// Register r of the reversed block at `block`: pieces 2r and 2r + 1.
VL_TARGET_AVX2 inline __m256i ReversedRegisterAvx2(const std::uint8_t* block, int r,
                                                   __m256i fromFirst, __m256i fromSecond) {
  const TShufflePiece& low = kShufflePieces[2 * r];
  const TShufflePiece& high = kShufflePieces[2 * r + 1];
  const __m256i first = LoadLanes(block + low.FirstWindow, block + high.FirstWindow);
  const __m256i second = LoadLanes(block + low.SecondWindow, block + high.SecondWindow);
  return _mm256_or_si256(_mm256_shuffle_epi8(first, fromFirst),
                         _mm256_shuffle_epi8(second, fromSecond));
}

VL_TARGET_AVX2 void ReverseBlocksAvx2(std::uint8_t*& l, std::uint8_t*& e) {
  constexpr int kRegisters = kAvx2Pieces / 2;
  __m256i fromFirst[kRegisters];
  __m256i fromSecond[kRegisters];
  for (int r = 0; r < kRegisters; ++r) {
    fromFirst[r] = LoadLanes(kShufflePieces[2 * r].FromFirst.data(),
                             kShufflePieces[2 * r + 1].FromFirst.data());
    fromSecond[r] = LoadLanes(kShufflePieces[2 * r].FromSecond.data(),
                              kShufflePieces[2 * r + 1].FromSecond.data());
  }
  while (e - l >= 2 * kAvx2Block) {
    e -= kAvx2Block;
    __m256i left[kRegisters];
    __m256i right[kRegisters];
    for (int r = 0; r < kRegisters; ++r) {
      left[r] = ReversedRegisterAvx2(l, r, fromFirst[r], fromSecond[r]);
      right[r] = ReversedRegisterAvx2(e, r, fromFirst[r], fromSecond[r]);
    }
    for (int r = 0; r < kRegisters; ++r) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(l + 32 * r), right[r]);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(e + 32 * r), left[r]);
    }
    l += kAvx2Block;
  }
}

// ---- AVX-512 byte permutes: blocks of 64 pixels, 192 bytes in three 64-byte registers -------
//
// A register of the reversed block comes from 66 bytes of the block: one two-register permute
// of a 128-byte window.

constexpr int kVbmiBlock = 192;
constexpr int kVbmiRegisters = kVbmiBlock / 64;

struct TPermuteRegister {
  int Window;
  std::array<std::uint8_t, 64> Index;
};

constexpr std::array<TPermuteRegister, kVbmiRegisters> PermuteRegisters() {
  std::array<TPermuteRegister, kVbmiRegisters> registers{};
  for (int r = 0; r < kVbmiRegisters; ++r) {
    TPermuteRegister& p = registers[r];
    p.Window = std::min(SourceOfPiece(r, 64, kVbmiBlock).First, kVbmiBlock - 128);
    for (int j = 0; j < 64; ++j)
      p.Index[j] = static_cast<std::uint8_t>(ReversedFrom(64 * r + j, kVbmiBlock) - p.Window);
  }
  return registers;
}

constexpr bool WindowsHoldTheirRegisters(
    const std::array<TPermuteRegister, kVbmiRegisters>& registers) {
  for (int r = 0; r < kVbmiRegisters; ++r) {
    const TSourceSpan span = SourceOfPiece(r, 64, kVbmiBlock);
    if (registers[r].Window > span.First || registers[r].Window + 127 < span.Last) return false;
  }
  return true;
}

constexpr auto kPermuteRegisters = PermuteRegisters();
static_assert(WindowsHoldTheirRegisters(kPermuteRegisters));

VL_TARGET_VBMI inline __m512i ReversedRegisterVbmi(const std::uint8_t* block, int r,
                                                   __m512i index) {
  const std::uint8_t* window = block + kPermuteRegisters[r].Window;
  return _mm512_permutex2var_epi8(_mm512_loadu_si512(window), index,
                                  _mm512_loadu_si512(window + 64));
}

VL_TARGET_VBMI void ReverseBlocksVbmi(std::uint8_t*& l, std::uint8_t*& e) {
  __m512i index[kVbmiRegisters];
  for (int r = 0; r < kVbmiRegisters; ++r)
    index[r] = _mm512_loadu_si512(kPermuteRegisters[r].Index.data());
  while (e - l >= 2 * kVbmiBlock) {
    e -= kVbmiBlock;
    __m512i left[kVbmiRegisters];
    __m512i right[kVbmiRegisters];
    for (int r = 0; r < kVbmiRegisters; ++r) {
      left[r] = ReversedRegisterVbmi(l, r, index[r]);
      right[r] = ReversedRegisterVbmi(e, r, index[r]);
    }
    for (int r = 0; r < kVbmiRegisters; ++r) {
      _mm512_storeu_si512(l + 64 * r, right[r]);
      _mm512_storeu_si512(e + 64 * r, left[r]);
    }
    l += kVbmiBlock;
  }
}

bool CpuRunsVbmi() {
  static const bool runs = CpuRunsX86_64V4() && __builtin_cpu_supports("avx512vbmi");
  return runs;
}

#endif

}  // namespace

TRowReverser::TRowReverser(TSimdLevel cap) {
#ifdef VL_HAVE_X86
  if (cap >= TSimdLevel::Avx2 && CpuRunsSimdLevel(TSimdLevel::Avx2)) narrow_ = ReverseBlocksAvx2;
  if (cap >= TSimdLevel::Avx512 && CpuRunsVbmi()) wide_ = ReverseBlocksVbmi;
#else
  (void)cap;  // only the pixel-by-pixel build exists
#endif
}

void TRowReverser::MirrorInPlace(std::uint8_t* row, int width) const {
  if (width < 2) return;
  std::uint8_t* l = row;
  std::uint8_t* e = row + 3 * static_cast<std::ptrdiff_t>(width);
  if (wide_) wide_(l, e);
  if (narrow_) narrow_(l, e);
  ReversePixelsOneByOne(l, e);
}

// The copy is reversed while it is still in the cache.
void TRowReverser::MirrorInto(std::uint8_t* dst, const std::uint8_t* src, int width) const {
  CopyBytes(dst, src, 3 * static_cast<std::size_t>(std::max(width, 0)));
  MirrorInPlace(dst, width);
}

void TRowReverser::SwapRowsReversed(std::uint8_t* a, std::uint8_t* b, int width) const {
  if (width < 1) return;
  MirrorInPlace(a, width);
  MirrorInPlace(b, width);
  std::swap_ranges(a, a + 3 * static_cast<std::ptrdiff_t>(width), b);
}

}  // namespace vl
