// SPDX-License-Identifier: GPL-3.0-or-later
// The rotations and transpositions: half and quarter turns and reflections in a diagonal by
// moving pixels, any other angle by mapping each target pixel to one source pixel.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <numbers>
#include <utility>
#include <vector>

#include "imaging/RowReverse.h"
#include "imaging/TransformWork.h"
#include "imaging/Transforms.h"

namespace vl {
namespace {

// ---- Half turn ----------------------------------------------------------------------------

void HalfTurn(const TXBitmap& source, TXBitmap& target, const TTransformProgress& progress) {
  const int w = source.Width();
  const int h = source.Height();
  const int pairs = h / 2;
  const int chunk = CheapChunk(pairs, 2 * source.Stride());
  const TRowReverser reverser;
  if (&source == &target) {
    RunInWaves(pairs, chunk, pairs, kCheapWaves, progress, [&](int b, int e) {
      for (int r = b; r < e; ++r)
        reverser.SwapRowsReversed(target.ScanLine(r), target.ScanLine(h - 1 - r), w);
    });
    if (h % 2 == 1) reverser.MirrorInPlace(target.ScanLine(pairs), w);
    return;
  }
  TXBitmap result(w, h);
  RunInWaves(pairs, chunk, pairs, kCheapWaves, progress, [&](int b, int e) {
    for (int r = b; r < e; ++r) {
      reverser.MirrorInto(result.ScanLine(r), source.ScanLine(h - 1 - r), w);
      reverser.MirrorInto(result.ScanLine(h - 1 - r), source.ScanLine(r), w);
    }
  });
  if (h % 2 == 1) reverser.MirrorInto(result.ScanLine(pairs), source.ScanLine(pairs), w);
  ReplacePixels(target, std::move(result));
}

// ---- Quarter turns and reflections in a diagonal ------------------------------------------

// Source pixel (x, y) goes to row x (or W - 1 - x) of the result, at column y (or H - 1 - y).
// One step per source row. Bands of source rows are cut into tiles of columns so that both the
// rows read and the rows written stay in the cache.
void Transpose(const TXBitmap& source, TXBitmap& target, TTransposition move,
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
  const bool lastRowFirst =
      move == TTransposition::CounterClockwise || move == TTransposition::AntiDiagonal;
  const bool lastColumnFirst =
      move == TTransposition::Clockwise || move == TTransposition::AntiDiagonal;
  RunInWaves(h, kBandRows, h, kCheapWaves, progress, [=](int y0, int y1) {
    for (int x0 = 0; x0 < w; x0 += kTileColumns) {
      const int x1 = std::min(w, x0 + kTileColumns);
      for (int x = x0; x < x1; ++x) {
        const std::uint8_t* s = sbits + sstride * y0 + 3 * static_cast<std::size_t>(x);
        std::uint8_t* d = dbits + dstride * static_cast<std::size_t>(lastRowFirst ? w - 1 - x : x);
        if (lastColumnFirst) {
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

}  // namespace

// ---- Transpose and rotate -----------------------------------------------------------------

void TransposePicture(const TXBitmap& source, TXBitmap& target, TTransposition move,
                      const TTransformProgress& progress) {
  RaiseBegin(progress, source.Height());
  Transpose(source, target, move, progress);
  RaiseEnd(progress);
}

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
        Transpose(source, target,
                  quarter == 90 ? TTransposition::Clockwise : TTransposition::CounterClockwise,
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

}  // namespace vl
