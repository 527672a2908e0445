#include "imaging/ColourFill.h"

#include <array>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "imaging/BitmapUtils.h"

namespace vl {
namespace {

// Per-channel match tables: a pixel matches when all three of its bytes do.
struct TMatch {
  std::array<std::uint8_t, 256> Blue{}, Green{}, Red{};

  TMatch(TPixelTriple centre, int tolerance) {
    for (int v = 0; v < 256; ++v) {
      Blue[v] = std::abs(v - centre.Blue) <= tolerance;
      Green[v] = std::abs(v - centre.Green) <= tolerance;
      Red[v] = std::abs(v - centre.Red) <= tolerance;
    }
  }
  bool operator()(const std::uint8_t* p) const { return Blue[p[0]] & Green[p[1]] & Red[p[2]]; }
};

void Put(std::uint8_t* p, TPixelTriple t) {
  p[0] = t.Blue;
  p[1] = t.Green;
  p[2] = t.Red;
}

// Span fill. The region is the 4-connected set of pixels within tolerance of the seed colour
// that holds the seed; it does not depend on the order pixels are visited, so filling whole
// row runs and pushing one seed per run of the rows above and below (a TPixelPosList as the
// stack) gives exactly the region a pixel-by-pixel walk gives, with far fewer stack entries.
//
// A pixel may be filled when it has not been filled yet and its colour matches. Filled pixels
// carry the new colour; when that colour itself does not match the seed colour, "not filled
// yet" is the same as "matches", and the visited flags are not needed.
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

  TPixelPosList stack;
  stack.Add(seedX, seedY);
  while (!stack.Empty()) {
    const int x = stack.LastX();
    const int y = stack.LastY();
    stack.DeleteLast();
    std::uint8_t* row = picture.ScanLine(y);
    std::uint8_t* seen = visitedRow(y);
    if (!fillable(row, seen, x)) continue;
    int left = x, right = x;
    while (left > 0 && fillable(row, seen, left - 1))
      --left;
    while (right < width - 1 && fillable(row, seen, right + 1))
      ++right;
    for (int i = left; i <= right; ++i) {
      Put(row + static_cast<std::size_t>(i) * 3, colour);
      if (seen) seen[i] = 1;
    }
    for (const int ny : {y - 1, y + 1}) {
      if (ny < 0 || ny >= height) continue;
      const std::uint8_t* nrow = picture.ScanLine(ny);
      const std::uint8_t* nseen = visitedRow(ny);
      for (int i = left; i <= right; ++i) {
        if (!fillable(nrow, nseen, i)) continue;
        stack.Add(i, ny);
        while (i < right && fillable(nrow, nseen, i + 1))
          ++i;  // one seed per run
      }
    }
  }
}

}  // namespace

void ReplaceColour(TXBitmap& picture, TColor fromColour, TColor toColour, int tolerance,
                   const std::function<void()>& afterRow) {
  const TMatch match(TripleOf(fromColour), tolerance);
  const TPixelTriple to = TripleOf(toColour);
  const int width = picture.Width();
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
