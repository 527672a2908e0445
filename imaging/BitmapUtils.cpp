// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/BitmapUtils.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "imaging/Parallel.h"

namespace vl {
namespace {

// Per-channel match tables: a byte v matches when table[v] is set. Three look-ups replace
// three subtractions, absolute values and comparisons per pixel.
struct TToleranceTables {
  std::array<std::uint8_t, 256> Blue{}, Green{}, Red{};

  TToleranceTables(TPixelTriple centre, int tolerance) {
    for (int v = 0; v < 256; ++v) {
      Blue[v] = std::abs(v - centre.Blue) <= tolerance;
      Green[v] = std::abs(v - centre.Green) <= tolerance;
      Red[v] = std::abs(v - centre.Red) <= tolerance;
    }
  }
  bool Match(const std::uint8_t* p) const { return Blue[p[0]] & Green[p[1]] & Red[p[2]]; }
};

void PutTriple(std::uint8_t* p, TPixelTriple t) {
  p[0] = t.Blue;
  p[1] = t.Green;
  p[2] = t.Red;
}

// Marks which colour values below limit occur among the pixels given by forEachRow and
// returns the first value that does not. The first unused value is at most the number of
// pixels, so limit = pixels + 1 (capped at the 2^24 colours) always suffices.
template <class ForEachRow>
std::optional<TColor> FirstUnusedValue(std::int64_t pixels, ForEachRow forEachRow) {
  const std::int64_t limit = std::min<std::int64_t>(pixels + 1, std::int64_t{1} << 24);
  std::vector<std::uint64_t> used(static_cast<std::size_t>((limit + 63) / 64), 0);
  forEachRow([&](const std::uint8_t* p, const bool* skip, int count) {
    for (int i = 0; i < count; ++i, p += 3) {
      if (skip && skip[i]) continue;
      const std::int64_t value = p[2] | p[1] << 8 | p[0] << 16;  // red + green*256 + blue*65536
      if (value < limit)
        used[static_cast<std::size_t>(value >> 6)] |= std::uint64_t{1} << (value & 63);
    }
  });
  for (std::int64_t v = 0; v < limit; ++v)
    if (!(used[static_cast<std::size_t>(v >> 6)] >> (v & 63) & 1)) return static_cast<TColor>(v);
  return std::nullopt;  // all 2^24 colours present
}

// Row chunk so that each ParallelFor chunk handles roughly this many source pixels.
constexpr std::int64_t kPixelsPerChunk = 1 << 18;

int RowChunk(std::int64_t pixelsPerRow) {
  return static_cast<int>(std::clamp<std::int64_t>(
      kPixelsPerChunk / std::max<std::int64_t>(pixelsPerRow, 1), 1, 1 << 20));
}

// totals[i] += bytes[i]. A function of its own with restrict pointers and a local count, so
// the compiler knows nothing aliases and vectorises the loop.
void AddBytes(std::uint32_t* __restrict totals, const std::uint8_t* __restrict bytes, int count) {
  for (int i = 0; i < count; ++i)
    totals[i] += bytes[i];
}

struct TAxisBins {
  std::vector<int> First, Last;
};

// The averaging core shared by both resize forms, for a non-empty source. Each target row depends
// only on its own row bin, and all sums are integers, so splitting the rows over threads gives the
// same bytes as one thread.
void AverageBlocks(const TXBitmap& source, TXBitmap& target, const TBool2DArray* inMask,
                   TPixelTriple background, TBool2DArray* outMask) {
  const int newWidth = target.Width();
  const int newHeight = target.Height();
  if (newWidth == 0 || newHeight == 0 || source.Empty()) return;
  TAxisBins cols, rows;
  AreaAverageBins(source.Width(), newWidth, cols.First, cols.Last);
  AreaAverageBins(source.Height(), newHeight, rows.First, rows.Last);

  // Per target row: first add the bin's source rows byte by byte into per-column totals (a
  // loop the compiler vectorises), then add those totals over each column bin.
  const int sourceWidth = source.Width();
  const auto body = [&](int rowBegin, int rowEnd) {
    // A column total holds at most 65535 rows * 255, so 32 bits suffice.
    std::vector<std::uint32_t> columnTotals(static_cast<std::size_t>(sourceWidth) * 3);
    std::vector<std::uint32_t> columnCounts(inMask ? sourceWidth : 0);
    for (int ty = rowBegin; ty < rowEnd; ++ty) {
      std::fill(columnTotals.begin(), columnTotals.end(), 0);
      std::fill(columnCounts.begin(), columnCounts.end(), 0);
      std::uint32_t* totals = columnTotals.data();
      for (int sy = rows.First[ty]; sy <= rows.Last[ty]; ++sy) {
        const std::uint8_t* line = source.ScanLine(sy);
        if (inMask) {
          const bool* skip = inMask->Row(sy);
          std::uint32_t* counts = columnCounts.data();
          for (int x = 0; x < sourceWidth; ++x) {
            const std::uint32_t keep = !skip[x];
            totals[x * 3] += line[x * 3] * keep;
            totals[x * 3 + 1] += line[x * 3 + 1] * keep;
            totals[x * 3 + 2] += line[x * 3 + 2] * keep;
            counts[x] += keep;
          }
        } else {
          AddBytes(totals, line, sourceWidth * 3);
        }
      }
      std::uint8_t* out = target.ScanLine(ty);
      bool* outRow = outMask ? outMask->Row(ty) : nullptr;
      const std::uint64_t rowsInBin =
          static_cast<std::uint64_t>(rows.Last[ty] - rows.First[ty] + 1);
      for (int tx = 0; tx < newWidth; ++tx, out += 3) {
        std::uint64_t b = 0, g = 0, r = 0, n = 0;
        for (int sx = cols.First[tx]; sx <= cols.Last[tx]; ++sx) {
          b += totals[sx * 3];
          g += totals[sx * 3 + 1];
          r += totals[sx * 3 + 2];
          if (inMask) n += columnCounts[sx];
        }
        if (!inMask) n = rowsInBin * static_cast<std::uint64_t>(cols.Last[tx] - cols.First[tx] + 1);
        if (n == 0) {
          PutTriple(out, background);
          if (outRow) outRow[tx] = true;
          continue;
        }
        out[0] = static_cast<std::uint8_t>(b / n);
        out[1] = static_cast<std::uint8_t>(g / n);
        out[2] = static_cast<std::uint8_t>(r / n);
      }
    }
  };
  const std::int64_t sourcePixelsPerTargetRow =
      static_cast<std::int64_t>(source.Width()) * source.Height() / newHeight;
  if (static_cast<std::int64_t>(source.Width()) * source.Height() < 4 * kPixelsPerChunk)
    body(0, newHeight);  // too small to pay for starting threads
  else
    ParallelFor(0, newHeight, RowChunk(sourcePixelsPerTargetRow), body);
}

void FillAll(TXBitmap& picture, TPixelTriple t) {
  for (int y = 0; y < picture.Height(); ++y) {
    std::uint8_t* p = picture.ScanLine(y);
    for (int x = 0; x < picture.Width(); ++x, p += 3)
      PutTriple(p, t);
  }
}

void CheckNewSize(int newWidth, int newHeight) {
  if (newWidth < 0 || newHeight < 0) throw EXBitmapError("Invalid picture size.");
}

// Sizes target for the result. Fresh storage, so nothing of its old content shows through.
void PrepareTarget(TXBitmap& target, int newWidth, int newHeight) {
  if (target.Width() != newWidth || target.Height() != newHeight) {
    target.SetSize(0, 0);
    target.SetSize(newWidth, newHeight);
  }
}

}  // namespace

TPixelTriple ColourToTriple(TColor colour) {
  return TripleOf(colour);
}

bool TriplesEqual(TPixelTriple a, TPixelTriple b) {
  return a == b;
}

bool ColoursWithinTolerance(int tolerance, TPixelTriple a, TPixelTriple b) {
  return std::abs(a.Red - b.Red) <= tolerance && std::abs(a.Green - b.Green) <= tolerance &&
         std::abs(a.Blue - b.Blue) <= tolerance;
}

bool IsBitmapEmpty(const TXBitmap* bitmap) {
  return !bitmap || bitmap->Empty();
}

void CopyBitmapInto(const TXBitmap& source, TXBitmap& target) {
  if (&source != &target) target.Assign(source);
}

void RgbaRowOnWhite(const std::uint8_t* rgba, std::uint8_t* bgr, int width) {
  for (int x = 0; x < width; ++x, rgba += 4, bgr += 3) {
    const unsigned alpha = rgba[3];
    bgr[0] = ChannelOnWhite(rgba[2], alpha);
    bgr[1] = ChannelOnWhite(rgba[1], alpha);
    bgr[2] = ChannelOnWhite(rgba[0], alpha);
  }
}

void PremultipliedRgbaRowOnWhite(const std::uint8_t* rgba, std::uint8_t* bgr, int width) {
  for (int x = 0; x < width; ++x, rgba += 4, bgr += 3) {
    const unsigned white = 255u - rgba[3];
    bgr[0] = static_cast<std::uint8_t>(std::min(255u, rgba[2] + white));
    bgr[1] = static_cast<std::uint8_t>(std::min(255u, rgba[1] + white));
    bgr[2] = static_cast<std::uint8_t>(std::min(255u, rgba[0] + white));
  }
}

bool FindUnusedColour(const TXBitmap& picture, const TBool2DArray* mask, TColor& colour) {
  try {
    const int width = picture.Width(), height = picture.Height();
    // Scanning the whole picture reads every mask item, so a mask that does not cover a
    // non-empty picture always ends the search with a failure.
    if (mask && !picture.Empty() && !mask->Covers(width, height)) return false;
    const auto found =
        FirstUnusedValue(static_cast<std::int64_t>(width) * height, [&](const auto& scanRow) {
          if (picture.Empty()) return;
          for (int y = 0; y < height; ++y)
            scanRow(picture.ScanLine(y), mask ? mask->Row(y) : nullptr, width);
        });
    if (!found) return false;
    colour = *found;
    return true;
  } catch (...) {
    return false;
  }
}

bool FindUnusedColourInRect(const TXBitmap& picture, TRect rect, TColor& colour) {
  try {
    if (rect.Left > rect.Right) std::swap(rect.Left, rect.Right);
    if (rect.Top > rect.Bottom) std::swap(rect.Top, rect.Bottom);
    // The clamped rectangle is inclusive on all four sides.
    const int left = std::max(0, rect.Left), right = std::min(picture.Width() - 1, rect.Right);
    const int top = std::max(0, rect.Top), bottom = std::min(picture.Height() - 1, rect.Bottom);
    if (right <= left || bottom <= top) return false;
    const int columns = right - left + 1;
    const auto found = FirstUnusedValue(
        static_cast<std::int64_t>(columns) * (bottom - top + 1), [&](const auto& scanRow) {
          for (int y = top; y <= bottom; ++y)
            scanRow(picture.ScanLine(y) + static_cast<std::size_t>(left) * 3, nullptr, columns);
        });
    if (!found) return false;
    colour = *found;
    return true;
  } catch (...) {
    return false;
  }
}

void DrawMaskedBitmap(const TXBitmap* source, TXBitmap* target, int x, int y,
                      const TBool2DArray* mask) {
  if (!source || !target) throw std::runtime_error("DrawMaskedBitmap Error - Invalid bitmap/s");
  // Drawing a picture into itself at an offset would read pixels it has already written.
  std::optional<TXBitmap> sourceCopy;
  if (source == target) source = &sourceCopy.emplace(*source);

  const std::int64_t colFirst = std::max<std::int64_t>(0, -std::int64_t{x});
  const std::int64_t colLast =
      std::min<std::int64_t>(source->Width(), std::int64_t{target->Width()} - x) - 1;
  const std::int64_t rowFirst = std::max<std::int64_t>(0, -std::int64_t{y});
  const std::int64_t rowLast =
      std::min<std::int64_t>(source->Height(), std::int64_t{target->Height()} - y) - 1;
  if (colLast < colFirst || rowLast < rowFirst) return;
  if (mask && (colLast >= mask->Width() || rowLast >= mask->Height()))
    throw EBool2DArrayError("GetItem - Invalid Index");

  const std::size_t runBytes = static_cast<std::size_t>(colLast - colFirst + 1) * 3;
  for (std::int64_t sy = rowFirst; sy <= rowLast; ++sy) {
    const std::uint8_t* from =
        source->ScanLine(static_cast<int>(sy)) + static_cast<std::size_t>(colFirst) * 3;
    std::uint8_t* to =
        target->ScanLine(static_cast<int>(y + sy)) + static_cast<std::size_t>(x + colFirst) * 3;
    if (!mask) {
      std::memcpy(to, from, runBytes);
      continue;
    }
    const bool* transparent = mask->Row(static_cast<int>(sy));
    for (std::int64_t sx = colFirst; sx <= colLast; ++sx, from += 3, to += 3) {
      if (transparent[sx]) continue;
      to[0] = from[0];
      to[1] = from[1];
      to[2] = from[2];
    }
  }
}

void FillMasked(TXBitmap* picture, const TBool2DArray* mask, TColor colour) {
  if (!picture || !mask || picture->Empty()) return;
  if (!mask->Covers(picture->Width(), picture->Height()))
    throw EBool2DArrayError("GetItem - Invalid Index");
  const TPixelTriple t = TripleOf(colour);
  for (int y = 0; y < picture->Height(); ++y) {
    std::uint8_t* p = picture->ScanLine(y);
    const bool* marked = mask->Row(y);
    for (int x = 0; x < picture->Width(); ++x, p += 3)
      if (marked[x]) PutTriple(p, t);
  }
}

void ReplaceColourInBitmap(TXBitmap& picture, TColor fromColour, TColor toColour, int tolerance) {
  const TToleranceTables match(TripleOf(fromColour), tolerance);
  const TPixelTriple to = TripleOf(toColour);
  const int width = picture.Width();
  ParallelFor(0, picture.Height(), RowChunk(width), [&](int rowBegin, int rowEnd) {
    for (int y = rowBegin; y < rowEnd; ++y) {
      std::uint8_t* p = picture.ScanLine(y);
      for (int x = 0; x < width; ++x, p += 3)
        if (match.Match(p)) PutTriple(p, to);
    }
  });
}

void AreaAverageBins(int oldSize, int newSize, std::vector<int>& first, std::vector<int>& last) {
  first.assign(static_cast<std::size_t>(newSize), 0);
  last.assign(static_cast<std::size_t>(newSize), 0);
  if (newSize <= 0 || oldSize <= 0) return;
  if (newSize > oldSize) {
    // Growing has no blocks to average; the nearest source index keeps every bin inside the
    // source and non-empty.
    for (int i = 0; i < newSize; ++i)
      first[i] = last[i] = static_cast<int>(static_cast<std::int64_t>(i) * oldSize / newSize);
    return;
  }
  // The quotient is formed in extended precision and stored as a double; the products are
  // extended again, as the bins have always been computed.
  const double ratio = static_cast<double>(static_cast<long double>(oldSize) / newSize);
  int start = 0;
  for (int i = 0; i < newSize; ++i) {
    std::int64_t end =
        static_cast<std::int64_t>(static_cast<long double>(ratio) * (i + 1)) - 1;  // trunc
    if (end < start) end = start;
    first[i] = start;
    last[i] = static_cast<int>(end);
    start = static_cast<int>(end) + 1;
  }
  last[newSize - 1] = oldSize - 1;
}

void AreaAverageResize(const TXBitmap& source, TXBitmap& target, int newWidth, int newHeight) {
  if (newWidth == source.Width() && newHeight == source.Height()) {
    CopyBitmapInto(source, target);
    return;
  }
  CheckNewSize(newWidth, newHeight);
  if (&source == &target) {
    TXBitmap result;
    AreaAverageResize(source, result, newWidth, newHeight);
    target.Assign(result);
    return;
  }
  PrepareTarget(target, newWidth, newHeight);
  AverageBlocks(source, target, nullptr, TPixelTriple{}, nullptr);
}

int ReducedExtent(int extent, int n) {
  return (extent + n - 1) / n;
}

namespace {

// Target rows rowBegin .. rowEnd - 1, columns left .. right - 1 of a 1:n block reduction.
void ReduceBlockRows(const TXBitmap& source, int n, TXBitmap& target, int left, int right,
                     int rowBegin, int rowEnd) {
  const int sourceLeft = left * n;
  const int sourceRight = std::min(right * n, source.Width());
  const int span = sourceRight - sourceLeft;
  std::vector<std::uint32_t> totals(static_cast<std::size_t>(span) * 3);
  for (int ty = rowBegin; ty < rowEnd; ++ty) {
    std::fill(totals.begin(), totals.end(), 0);
    const int firstRow = ty * n;
    const int lastRow = std::min(firstRow + n, source.Height());
    for (int sy = firstRow; sy < lastRow; ++sy)
      AddBytes(totals.data(), source.ScanLine(sy) + static_cast<std::size_t>(sourceLeft) * 3,
               span * 3);
    const auto blockRows = static_cast<std::uint32_t>(lastRow - firstRow);
    std::uint8_t* out = target.ScanLine(ty) + static_cast<std::size_t>(left) * 3;
    for (int tx = left; tx < right; ++tx, out += 3) {
      const int first = tx * n - sourceLeft;
      const int last = std::min(first + n, span);
      std::uint32_t b = 0, g = 0, r = 0;
      for (int sx = first; sx < last; ++sx) {
        b += totals[static_cast<std::size_t>(sx) * 3];
        g += totals[static_cast<std::size_t>(sx) * 3 + 1];
        r += totals[static_cast<std::size_t>(sx) * 3 + 2];
      }
      const std::uint32_t count = blockRows * static_cast<std::uint32_t>(last - first);
      out[0] = static_cast<std::uint8_t>(b / count);
      out[1] = static_cast<std::uint8_t>(g / count);
      out[2] = static_cast<std::uint8_t>(r / count);
    }
  }
}

}  // namespace

void AreaAverageReduceRect(const TXBitmap& source, int n, TXBitmap& target,
                           const TRect& targetRect) {
  const int left = std::max(targetRect.Left, 0);
  const int top = std::max(targetRect.Top, 0);
  const int right = std::min(targetRect.Right, target.Width());
  const int bottom = std::min(targetRect.Bottom, target.Height());
  if (left >= right || top >= bottom || n < 1) return;
  const std::int64_t pixelsPerRow = static_cast<std::int64_t>(right - left) * n * n;
  if (pixelsPerRow * (bottom - top) < 4 * kPixelsPerChunk) {
    ReduceBlockRows(source, n, target, left, right, top, bottom);
    return;
  }
  ParallelFor(top, bottom, RowChunk(pixelsPerRow), [&](int rowBegin, int rowEnd) {
    ReduceBlockRows(source, n, target, left, right, rowBegin, rowEnd);
  });
}

void AreaAverageReduceBy(const TXBitmap& source, int n, TXBitmap& target) {
  if (n < 1) throw EXBitmapError("Invalid reduction");
  target.SetSize(ReducedExtent(source.Width(), n), ReducedExtent(source.Height(), n));
  AreaAverageReduceRect(source, n, target, {0, 0, target.Width(), target.Height()});
}

void AreaAverageResizeMasked(const TXBitmap& source, TXBitmap& target, int newWidth, int newHeight,
                             const TBool2DArray* inMask, TColor background, TBool2DArray* outMask) {
  if (newWidth == source.Width() && newHeight == source.Height()) {
    CopyBitmapInto(source, target);
    if (outMask) outMask->Assign(inMask);
    return;
  }
  CheckNewSize(newWidth, newHeight);
  if (inMask && !source.Empty() && !inMask->Covers(source.Width(), source.Height()))
    throw EBool2DArrayError("GetItem - Invalid Index");
  // Resetting outMask must not wipe the mask still being read, nor target the source.
  std::optional<TBool2DArray> inCopy;
  if (inMask && inMask == outMask) inMask = &inCopy.emplace(*inMask);
  if (&source == &target) {
    TXBitmap result;
    AreaAverageResizeMasked(source, result, newWidth, newHeight, inMask, background, outMask);
    target.Assign(result);
    return;
  }
  if (outMask) {
    outMask->SetSize(newWidth, newHeight);
    outMask->Reset();
  }
  PrepareTarget(target, newWidth, newHeight);
  if (source.Empty()) {
    // No source pixel at all: every target pixel received none.
    FillAll(target, TripleOf(background));
    if (outMask) outMask->Fill(true);
    return;
  }
  // Without inMask every source pixel counts and no block is empty.
  AverageBlocks(source, target, inMask, TripleOf(background), outMask);
}

void ShrinkInPlace(TXBitmap& picture, int newWidth, int newHeight) {
  if (newWidth == picture.Width() && newHeight == picture.Height()) return;
  TXBitmap reduced;
  AreaAverageResize(picture, reduced, newWidth, newHeight);
  CopyBitmapInto(reduced, picture);
}

TAreaAverageRows::TAreaAverageRows(int newWidth, int newHeight) {
  CheckNewSize(newWidth, newHeight);
  target_.SetSize(newWidth, newHeight);
}

void TAreaAverageRows::Begin(int width, int height) {
  if (width < target_.Width() || height < target_.Height())
    throw EXBitmapError("A row reduction cannot enlarge the picture.");
  width_ = width;
  AreaAverageBins(width, target_.Width(), colFirst_, colLast_);
  AreaAverageBins(height, target_.Height(), rowFirst_, rowLast_);
  targetRowOf_.assign(static_cast<std::size_t>(height), 0);
  for (int ty = 0; ty < target_.Height(); ++ty)
    for (int sy = rowFirst_[ty]; sy <= rowLast_[ty]; ++sy)
      targetRowOf_[sy] = ty;
  open_.clear();
}

std::uint64_t TAreaAverageRows::WorkingBytes(int width, int height) {
  // The open row's totals, the source row the reader decodes into (up to four bytes per
  // pixel) with room for the reader's own row buffers, and the target row of each source row.
  return static_cast<std::uint64_t>(std::max(width, 0)) * (3 * 4 + 3 * 4) +
         static_cast<std::uint64_t>(std::max(height, 0)) * sizeof(int) + (1 << 20);
}

void TAreaAverageRows::Row(int y, const std::uint8_t* bgr) {
  if (y < 0 || static_cast<std::size_t>(y) >= targetRowOf_.size()) return;
  const int ty = targetRowOf_[y];
  TOpenRow& open = open_[ty];
  if (open.Totals.empty()) open.Totals.assign(static_cast<std::size_t>(width_) * 3, 0);
  AddBytes(open.Totals.data(), bgr, width_ * 3);
  if (++open.RowsSeen < rowLast_[ty] - rowFirst_[ty] + 1) return;
  EmitRow(ty, open.Totals);
  open_.erase(ty);
}

// The same sums and divisions as AverageBlocks without a mask.
void TAreaAverageRows::EmitRow(int ty, const std::vector<std::uint32_t>& totals) {
  std::uint8_t* out = target_.ScanLine(ty);
  const auto rowsInBin = static_cast<std::uint64_t>(rowLast_[ty] - rowFirst_[ty] + 1);
  for (int tx = 0; tx < target_.Width(); ++tx, out += 3) {
    std::uint64_t b = 0, g = 0, r = 0;
    for (int sx = colFirst_[tx]; sx <= colLast_[tx]; ++sx) {
      b += totals[static_cast<std::size_t>(sx) * 3];
      g += totals[static_cast<std::size_t>(sx) * 3 + 1];
      r += totals[static_cast<std::size_t>(sx) * 3 + 2];
    }
    const std::uint64_t n =
        rowsInBin * static_cast<std::uint64_t>(colLast_[tx] - colFirst_[tx] + 1);
    out[0] = static_cast<std::uint8_t>(b / n);
    out[1] = static_cast<std::uint8_t>(g / n);
    out[2] = static_cast<std::uint8_t>(r / n);
  }
}

}  // namespace vl
