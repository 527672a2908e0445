// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/ColourFill.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "imaging/BitmapUtils.h"

namespace vl {
namespace {

// A pixel matches when each channel lies within tolerance of the centre's:
// |v - c| <= t  <=>  0 <= v - c + t <= 2t, one unsigned comparison per channel.
struct TMatch {
  int Blue, Green, Red;
  unsigned Span;

  TMatch(TPixelTriple centre, int tolerance) {
    const int t = std::clamp(tolerance, 0, 255);  // callers handle negative tolerances
    Blue = t - centre.Blue;
    Green = t - centre.Green;
    Red = t - centre.Red;
    Span = static_cast<unsigned>(2 * t);
  }
  bool operator()(const std::uint8_t* p) const {
    return (static_cast<unsigned>(p[0] + Blue) <= Span) &
           (static_cast<unsigned>(p[1] + Green) <= Span) &
           (static_cast<unsigned>(p[2] + Red) <= Span);
  }
};

void Put(std::uint8_t* p, TPixelTriple t) {
  p[0] = t.Blue;
  p[1] = t.Green;
  p[2] = t.Red;
}

// Span fill. The region is the 4-connected set of pixels within tolerance of the seed colour
// that holds the seed; it does not depend on the order pixels are visited, so filling whole
// row runs and pushing one seed per run of the rows above and below gives exactly the region a
// pixel-by-pixel walk gives, with far fewer stack entries and tests.
//
// A pixel may be filled when it has not been filled yet and its colour matches. Filled pixels
// carry the new colour; when that colour itself does not match the seed colour, "not filled
// yet" is the same as "matches", and the visited flags are not needed.
//
// Each seed remembers the run it was found from (its parent, on the row above or below); that
// run is filled already, so the parent row is only scanned beyond the parent's ends.
struct TSpanSeed {
  int X, Y;
  int ParentY, ParentLeft, ParentRight;
};

void SpanFill(TXBitmap& picture, int seedX, int seedY, TPixelTriple colour, const TMatch& match,
              bool filledPixelsStillMatch) {
  const int width = picture.Width();
  const int height = picture.Height();
  std::vector<std::uint8_t> visited;
  if (filledPixelsStillMatch) visited.assign(static_cast<std::size_t>(width) * height, 0);
  const auto visitedRow = [&](int y) {
    return visited.empty() ? nullptr : visited.data() + static_cast<std::size_t>(y) * width;
  };
  const auto fillable = [&](const std::uint8_t* row, const std::uint8_t* seen, int x) {
    return !(seen && seen[x]) && match(row + static_cast<std::size_t>(x) * 3);
  };

  std::vector<TSpanSeed> stack;
  stack.push_back({seedX, seedY, -1, 0, -1});
  // Pushes one seed per run of fillable pixels of row y within [from, to].
  const auto scan = [&](int y, int from, int to, int parentY, int parentLeft, int parentRight) {
    const std::uint8_t* row = picture.ScanLine(y);
    const std::uint8_t* seen = visitedRow(y);
    for (int i = from; i <= to; ++i) {
      if (!fillable(row, seen, i)) continue;
      stack.push_back({i, y, parentY, parentLeft, parentRight});
      while (i < to && fillable(row, seen, i + 1))
        ++i;
    }
  };
  while (!stack.empty()) {
    const TSpanSeed s = stack.back();
    stack.pop_back();
    std::uint8_t* row = picture.ScanLine(s.Y);
    std::uint8_t* seen = visitedRow(s.Y);
    if (!fillable(row, seen, s.X)) continue;
    int left = s.X, right = s.X;
    while (left > 0 && fillable(row, seen, left - 1))
      --left;
    while (right < width - 1 && fillable(row, seen, right + 1))
      ++right;
    for (int i = left; i <= right; ++i)
      Put(row + static_cast<std::size_t>(i) * 3, colour);
    if (seen) std::fill(seen + left, seen + right + 1, std::uint8_t{1});
    for (const int ny : {s.Y - 1, s.Y + 1}) {
      if (ny < 0 || ny >= height) continue;
      if (ny == s.ParentY) {
        scan(ny, left, std::min(right, s.ParentLeft - 1), s.Y, left, right);
        scan(ny, std::max(left, s.ParentRight + 1), right, s.Y, left, right);
      } else {
        scan(ny, left, right, s.Y, left, right);
      }
    }
  }
}

}  // namespace

void ReplaceColour(TXBitmap& picture, TColor fromColour, TColor toColour, int tolerance,
                   const std::function<void()>& afterRow) {
  const TMatch match(TripleOf(fromColour), tolerance);
  const TPixelTriple to = TripleOf(toColour);
  // A negative tolerance matches no pixel; the rows are still counted off for the progress.
  const int width = tolerance < 0 ? 0 : picture.Width();
  for (int y = 0; y < picture.Height(); ++y) {
    std::uint8_t* p = picture.ScanLine(y);
    for (int x = 0; x < width; ++x, p += 3)
      if (match(p)) Put(p, to);
    if (afterRow) afterRow();
  }
}

void FloodFill(TXBitmap& picture, int x, int y, TColor colour, int tolerance) {
  try {
    // The callers pass a point inside the picture; one outside would read past it.
    if (x < 0 || y < 0 || x >= picture.Width() || y >= picture.Height())
      throw EXBitmapError("GetItem - Invalid Index");
    std::uint8_t* seedPixel = picture.ScanLine(y) + static_cast<std::size_t>(x) * 3;
    const TPixelTriple seed{seedPixel[0], seedPixel[1], seedPixel[2]};
    const TPixelTriple fill = TripleOf(colour);
    if (tolerance <= 0 && fill == seed) return;
    if (tolerance < 0) {
      Put(seedPixel, fill);  // nothing, not even the seed itself, is within the tolerance
      return;
    }
    const TMatch match(seed, tolerance);
    SpanFill(picture, x, y, fill, match, ColoursWithinTolerance(tolerance, fill, seed));
  } catch (const std::exception& e) {
    throw EXBitmapError(std::string("FloodFill Error. ") + e.what());
  }
}

void TEffectsBitmap::ReplaceColourAll(TColor fromColour, TColor toColour, int tolerance) {
  ProgressBegin(Height());
  vl::ReplaceColour(*this, fromColour, toColour, tolerance, [this] { ProgressStep(); });
  ProgressEnd();
}

void TEffectsBitmap::FloodFill(int x, int y, TColor colour, int tolerance) {
  vl::FloodFill(*this, x, y, colour, tolerance);
}

}  // namespace vl
