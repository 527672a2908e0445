// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/GifPalette.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>

#include "imaging/Parallel.h"

namespace vl {
namespace {

// Turns a 24-bit picture into palette indexes for at most 256 colours. QuantizePicture first tries
// IndexOwnColours, which keeps the picture's colours as they are and gives up at the 257th. Only
// then does it build a palette: BuildMoments makes a cumulative histogram, WuPalette splits the
// colour cube into boxes by repeated calls of Cut, and DiffuseOnto maps the pixels with dithering
// through TNearest. A transparent colour takes one of the 256 entries, is left out of the
// histogram and is kept away from the nearest-colour search.
constexpr int kMaxColours = 256;
// Marks an empty table slot and also stands for "no transparent colour". Keys use 24 bits, so no
// pixel can equal it.
constexpr std::uint32_t kNoKey = 0xFFFFFFFF;

// Blue goes in the low byte, then green, then red: the bytes 1, 2, 3 give 0x030201. KeyOfTriple
// must pack in the same order, since its keys are compared with these.
std::uint32_t KeyOf(const std::uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16);
}
TPixelTriple TripleOfKey(std::uint32_t k) {
  return {static_cast<std::uint8_t>(k), static_cast<std::uint8_t>(k >> 8),
          static_cast<std::uint8_t>(k >> 16)};
}
std::uint32_t KeyOfTriple(TPixelTriple t) {
  return t.Blue | (t.Green << 8) | (t.Red << 16);
}

// A small open-addressing table from colour to palette index, enough for 257 colours.
class TColourTable {
 public:
  TColourTable() { keys_.fill(kNoKey); }
  /// Index of the colour, adding it when there is room; -1 when the table is full.
  int Find(std::uint32_t key, bool add) {
    // The top 10 bits of the product choose the slot and collisions step to the next one. At most
    // 257 of the 1024 slots are ever filled, so the search meets an empty slot and ends.
    std::uint32_t slot = (key * 2654435761u) >> (32 - kBits);
    while (keys_[slot] != kNoKey) {
      if (keys_[slot] == key) return values_[slot];
      slot = (slot + 1) & (kSlots - 1);
    }
    // The test lets a 257th colour in with index 256, which IndexOwnColours takes as its sign that
    // there are too many.
    if (!add || count_ > kMaxColours) return -1;
    keys_[slot] = key;
    values_[slot] = count_;
    return count_++;
  }
  int Count() const { return count_; }

 private:
  static constexpr int kBits = 10, kSlots = 1 << kBits;
  std::array<std::uint32_t, kSlots> keys_;
  std::array<int, kSlots> values_{};
  int count_ = 0;
};

// Nearest palette entry by squared RGB distance, exact. The colour cube is cut into 32^3
// cells of 8 x 8 x 8; the first query in a cell lists the entries that can be nearest to
// any colour in it (those whose nearest point of the cell is no farther than the best
// entry's farthest point), and every query searches only that list. Ties go to the lowest
// palette index, so the answer never depends on the order of queries.
class TNearest {
 public:
  // Leaves out the entry at `exclude`, but the others keep their real palette index, so results
  // can be used on the full palette. A negative `exclude` leaves nothing out.
  TNearest(const std::vector<TPixelTriple>& palette, int exclude) {
    for (int i = 0; i < static_cast<int>(palette.size()); ++i)
      if (i != exclude) entries_.push_back({palette[i].Red, palette[i].Green, palette[i].Blue, i});
    // Find reads the first candidate without a check, so the list must not be empty, even when the
    // palette's sole entry is the excluded one.
    if (entries_.empty()) entries_.push_back({0, 0, 0, 0});
    cellStart_.assign(kCellCount, -1);
    cellCount_.assign(kCellCount, 0);
  }
  // Channels must lie in 0 to 255, as they select the cell directly: 200, 100, 50 gives 25, 12, 6
  // and so cell 25 * 1024 + 12 * 32 + 6 = 25990.
  int Find(int r, int g, int b) {
    const int cell = ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
    if (cellStart_[cell] < 0) BuildCell(cell);
    // The pointer is taken after BuildCell, whose push_back may move the candidates in memory.
    const TEntry* e = candidates_.data() + cellStart_[cell];
    const TEntry* end = e + cellCount_[cell];
    int best = INT_MAX, bestIndex = e->Index;
    for (; e != end; ++e) {
      const int d = (e->R - r) * (e->R - r) + (e->G - g) * (e->G - g) + (e->B - b) * (e->B - b);
      // The strict comparison, over candidates in palette order, is what gives ties to the lowest
      // index.
      if (d < best) best = d, bestIndex = e->Index;
    }
    return bestIndex;
  }

 private:
  struct TEntry {
    int R, G, B, Index;
  };
  static constexpr int kCellCount = 32 * 32 * 32;

  // For v = 20 and lo = 8 this gives 5, while Far gives 12.
  static int Near(int v, int lo) {  // distance from v to [lo, lo + 7]
    return v < lo ? lo - v : v > lo + 7 ? v - lo - 7 : 0;
  }
  static int Far(int v, int lo) {  // distance from v to the farther end of [lo, lo + 7]
    return std::max(std::abs(v - lo), std::abs(v - lo - 7));
  }
  void BuildCell(int cell) {
    const int r0 = (cell >> 10) << 3, g0 = ((cell >> 5) & 31) << 3, b0 = (cell & 31) << 3;
    int bound = INT_MAX;
    // First pass: the smallest farthest distance. Some entry is within `bound` of every colour in
    // the cell, so an entry whose nearest distance is greater can never win there.
    for (const TEntry& e : entries_) {
      const int fr = Far(e.R, r0), fg = Far(e.G, g0), fb = Far(e.B, b0);
      bound = std::min(bound, fr * fr + fg * fg + fb * fb);
    }
    cellStart_[cell] = static_cast<int>(candidates_.size());
    for (const TEntry& e : entries_) {
      const int nr = Near(e.R, r0), ng = Near(e.G, g0), nb = Near(e.B, b0);
      // Equality is kept so that a tied entry with a lower index is not lost. The entry that set
      // the bound passes too, so each cell gets at least one candidate.
      if (nr * nr + ng * ng + nb * nb <= bound) candidates_.push_back(e);
    }
    cellCount_[cell] = static_cast<int>(candidates_.size()) - cellStart_[cell];
  }

  std::vector<TEntry> entries_;  // in palette order
  std::vector<TEntry> candidates_;
  std::vector<int> cellStart_, cellCount_;
};

// ---- Wu's colour quantiser over a 32 x 32 x 32 histogram of cumulative moments ----

constexpr int kSide = 33;
constexpr int kCells = kSide * kSide * kSide;
constexpr int Cell(int r, int g, int b) {
  return (r * kSide + g) * kSide + b;
}

struct TMoments {
  std::vector<std::int64_t> W, R, G, B, Q;  // count, channel sums, sum of squares
  TMoments() : W(kCells), R(kCells), G(kCells), B(kCells), Q(kCells) {}
};

// Because the lower bound is exclusive, two boxes that share a cut value neither overlap nor leave
// a gap.
struct TBox {
  int R0, R1, G0, G1, B0, B1;  // exclusive lower, inclusive upper bounds
  int Volume;
};

// Sum of a moment over a box, from the cumulative table's eight corners by inclusion and
// exclusion, whatever the size of the box.
std::int64_t Vol(const TBox& c, const std::vector<std::int64_t>& m) {
  return m[Cell(c.R1, c.G1, c.B1)] - m[Cell(c.R1, c.G1, c.B0)] - m[Cell(c.R1, c.G0, c.B1)] +
         m[Cell(c.R1, c.G0, c.B0)] - m[Cell(c.R0, c.G1, c.B1)] + m[Cell(c.R0, c.G1, c.B0)] +
         m[Cell(c.R0, c.G0, c.B1)] - m[Cell(c.R0, c.G0, c.B0)];
}

enum TAxis { kRed, kGreen, kBlue };

// The four corner terms of Vol at the box's lower face on `axis`, which do not depend on the cut.
// Bottom plus Top at `pos` equals Vol of the part from the lower bound up to and including `pos`,
// so Maximize computes Bottom once and only Top for each position.
std::int64_t Bottom(const TBox& c, TAxis axis, const std::vector<std::int64_t>& m) {
  switch (axis) {
    case kRed:
      return -m[Cell(c.R0, c.G1, c.B1)] + m[Cell(c.R0, c.G1, c.B0)] + m[Cell(c.R0, c.G0, c.B1)] -
             m[Cell(c.R0, c.G0, c.B0)];
    case kGreen:
      return -m[Cell(c.R1, c.G0, c.B1)] + m[Cell(c.R1, c.G0, c.B0)] + m[Cell(c.R0, c.G0, c.B1)] -
             m[Cell(c.R0, c.G0, c.B0)];
    default:
      return -m[Cell(c.R1, c.G1, c.B0)] + m[Cell(c.R1, c.G0, c.B0)] + m[Cell(c.R0, c.G1, c.B0)] -
             m[Cell(c.R0, c.G0, c.B0)];
  }
}

std::int64_t Top(const TBox& c, TAxis axis, int pos, const std::vector<std::int64_t>& m) {
  switch (axis) {
    case kRed:
      return m[Cell(pos, c.G1, c.B1)] - m[Cell(pos, c.G1, c.B0)] - m[Cell(pos, c.G0, c.B1)] +
             m[Cell(pos, c.G0, c.B0)];
    case kGreen:
      return m[Cell(c.R1, pos, c.B1)] - m[Cell(c.R1, pos, c.B0)] - m[Cell(c.R0, pos, c.B1)] +
             m[Cell(c.R0, pos, c.B0)];
    default:
      return m[Cell(c.R1, c.G1, pos)] - m[Cell(c.R1, c.G0, pos)] - m[Cell(c.R0, c.G1, pos)] +
             m[Cell(c.R0, c.G0, pos)];
  }
}

// Total squared distance of the box's pixels from their mean, not divided by the count, so crowded
// boxes weigh more. Two pixels that differ only in red, 10 and 20, give 500 - 30 * 30 / 2 = 50.
double Variance(const TBox& c, const TMoments& m) {
  const double r = static_cast<double>(Vol(c, m.R)), g = static_cast<double>(Vol(c, m.G)),
               b = static_cast<double>(Vol(c, m.B));
  const double w = static_cast<double>(Vol(c, m.W));
  if (w <= 0) return 0;
  return static_cast<double>(Vol(c, m.Q)) - (r * r + g * g + b * b) / w;
}

// Tries the cuts from `first` up to but not including `last`. The sum of squares of the whole box
// is fixed, so the largest score, |sum|^2 / count added over both halves, means the least variance
// left. `cut` stays -1 when no position has pixels on both sides.
double Maximize(const TBox& c, TAxis axis, int first, int last, int& cut, const TMoments& m,
                double wr, double wg, double wb, double ww) {
  const double br = static_cast<double>(Bottom(c, axis, m.R)),
               bg = static_cast<double>(Bottom(c, axis, m.G)),
               bb = static_cast<double>(Bottom(c, axis, m.B)),
               bw = static_cast<double>(Bottom(c, axis, m.W));
  double best = 0;
  cut = -1;
  for (int i = first; i < last; ++i) {
    double hr = br + static_cast<double>(Top(c, axis, i, m.R));
    double hg = bg + static_cast<double>(Top(c, axis, i, m.G));
    double hb = bb + static_cast<double>(Top(c, axis, i, m.B));
    double hw = bw + static_cast<double>(Top(c, axis, i, m.W));
    // An empty half would divide by zero and split nothing; the same goes for the upper half
    // below.
    if (hw == 0) continue;
    double score = (hr * hr + hg * hg + hb * hb) / hw;
    hr = wr - hr, hg = wg - hg, hb = wb - hb, hw = ww - hw;
    if (hw == 0) continue;
    score += (hr * hr + hg * hg + hb * hb) / hw;
    if (score > best) best = score, cut = i;
  }
  return best;
}

// Splits `a` at the best cut over the three axes: `a` keeps the lower part and `b` gets the upper.
// When it returns false, neither box has been changed.
bool Cut(TBox& a, TBox& b, const TMoments& m) {
  const double wr = static_cast<double>(Vol(a, m.R)), wg = static_cast<double>(Vol(a, m.G)),
               wb = static_cast<double>(Vol(a, m.B)), ww = static_cast<double>(Vol(a, m.W));
  int cutR, cutG, cutB;
  const double maxR = Maximize(a, kRed, a.R0 + 1, a.R1, cutR, m, wr, wg, wb, ww);
  const double maxG = Maximize(a, kGreen, a.G0 + 1, a.G1, cutG, m, wr, wg, wb, ww);
  const double maxB = Maximize(a, kBlue, a.B0 + 1, a.B1, cutB, m, wr, wg, wb, ww);
  TAxis axis;
  if (maxR >= maxG && maxR >= maxB) {
    axis = kRed;
    // Only red needs this test. If no axis can be cut, all three scores are 0 and the tie lands
    // here; green or blue is reached only with a score above 0, hence with a valid cut.
    if (cutR < 0) return false;
  } else if (maxG >= maxR && maxG >= maxB) {
    axis = kGreen;
  } else {
    axis = kBlue;
  }
  // The upper bounds are copied before the switch overwrites one of them in `a`.
  b.R1 = a.R1, b.G1 = a.G1, b.B1 = a.B1;
  switch (axis) {
    case kRed:
      b.R0 = a.R1 = cutR, b.G0 = a.G0, b.B0 = a.B0;
      break;
    case kGreen:
      b.G0 = a.G1 = cutG, b.R0 = a.R0, b.B0 = a.B0;
      break;
    case kBlue:
      b.B0 = a.B1 = cutB, b.R0 = a.R0, b.G0 = a.G0;
      break;
  }
  a.Volume = (a.R1 - a.R0) * (a.G1 - a.G0) * (a.B1 - a.B0);
  b.Volume = (b.R1 - b.R0) * (b.G1 - b.G0) * (b.B1 - b.B0);
  return true;
}

// Histogram of the picture (pixels of the excluded colour left out), then cumulative
// moments. Chunks fill tables of their own that are added in chunk order; the sums are
// integers, so the result does not depend on the number of threads.
TMoments BuildMoments(const TXBitmap& picture, std::uint32_t excludeKey) {
  constexpr int kRowsPerChunk = 256;
  const int chunks = (picture.Height() + kRowsPerChunk - 1) / kRowsPerChunk;
  // At least one table, so that parts[0] exists for a picture without rows. Each holds five arrays
  // of 35937 64-bit values, about 1.4 MB, which is why chunks are as large as 256 rows.
  std::vector<TMoments> parts(static_cast<std::size_t>(std::max(chunks, 1)));
  ParallelFor(0, picture.Height(), kRowsPerChunk, [&](int y0, int y1) {
    // Ranges must start on multiples of kRowsPerChunk: two ranges with the same quotient would
    // write to one table at once.
    TMoments& m = parts[y0 / kRowsPerChunk];
    for (int y = y0; y < y1; ++y) {
      const std::uint8_t* p = picture.ScanLine(y);
      for (int x = 0; x < picture.Width(); ++x, p += 3) {
        if (KeyOf(p) == excludeKey) continue;
        const int b = p[0], g = p[1], r = p[2];
        // The + 1 moves the levels 0 to 31 to 1 to 32 and leaves plane 0 empty.
        const int cell = Cell((r >> 3) + 1, (g >> 3) + 1, (b >> 3) + 1);
        m.W[cell] += 1;
        m.R[cell] += r;
        m.G[cell] += g;
        m.B[cell] += b;
        m.Q[cell] += r * r + g * g + b * b;
      }
    }
  });
  TMoments m = std::move(parts[0]);
  for (std::size_t i = 1; i < parts.size(); ++i)
    for (int c = 0; c < kCells; ++c) {
      m.W[c] += parts[i].W[c];
      m.R[c] += parts[i].R[c];
      m.G[c] += parts[i].G[c];
      m.B[c] += parts[i].B[c];
      m.Q[c] += parts[i].Q[c];
    }
  // Makes the tables cumulative in place: `line` sums along blue, `area` adds the green rows so
  // far, and the finished plane r - 1 supplies the rest. The loops must run upwards, since each
  // cell is read as a plain count before it is overwritten.
  for (std::vector<std::int64_t>* t : {&m.W, &m.R, &m.G, &m.B, &m.Q}) {
    std::vector<std::int64_t>& v = *t;
    for (int r = 1; r < kSide; ++r) {
      std::int64_t area[kSide] = {};
      for (int g = 1; g < kSide; ++g) {
        std::int64_t line = 0;
        for (int b = 1; b < kSide; ++b) {
          const int c = Cell(r, g, b);
          line += v[c];
          area[b] += line;
          v[c] = v[Cell(r - 1, g, b)] + area[b];
        }
      }
    }
  }
  return m;
}

// Starts with one box over the whole cube and keeps cutting the box of greatest variance. The
// result may have fewer than `colours` entries, but has at least one; `colours` must be 1 or more.
std::vector<TPixelTriple> WuPalette(const TXBitmap& picture, int colours,
                                    std::uint32_t excludeKey) {
  const TMoments m = BuildMoments(picture, excludeKey);
  std::vector<TBox> boxes(static_cast<std::size_t>(colours));
  std::vector<double> variance(static_cast<std::size_t>(colours), 0.0);
  boxes[0] = {0, kSide - 1, 0, kSide - 1, 0, kSide - 1, 0};
  int count = colours, next = 0;
  for (int i = 1; i < colours; ++i) {
    if (Cut(boxes[next], boxes[i], m)) {
      // A box of a single cell cannot be cut, so a variance of 0 keeps it from being chosen.
      variance[next] = boxes[next].Volume > 1 ? Variance(boxes[next], m) : 0;
      variance[i] = boxes[i].Volume > 1 ? Variance(boxes[i], m) : 0;
    } else {
      // A box that cannot be cut is retired, and stepping `i` back lets the next box use the same
      // slot. Each failure retires one box, so the loop still ends.
      variance[next] = 0;
      --i;
    }
    next = 0;
    double top = variance[0];
    for (int k = 1; k <= i; ++k)
      if (variance[k] > top) top = variance[k], next = k;
    if (top <= 0) {
      // Nothing is left to split. Boxes 0 to i are in use, also after a failed cut has stepped `i`
      // back.
      count = i + 1;
      break;
    }
  }
  std::vector<TPixelTriple> palette;
  for (int i = 0; i < count; ++i) {
    const std::int64_t w = Vol(boxes[i], m.W);
    if (w <= 0) continue;
    auto mean = [&](const std::vector<std::int64_t>& t) {
      // Adding half the count rounds to nearest: a sum of 31 over 2 pixels gives 32 / 2 = 16.
      return static_cast<std::uint8_t>((Vol(boxes[i], t) + w / 2) / w);
    };
    palette.push_back({mean(m.B), mean(m.G), mean(m.R)});
  }
  // Reached when every pixel was excluded or there were none; the search and the index step need
  // an entry.
  if (palette.empty()) palette.push_back({});
  return palette;
}

// Serpentine Floyd-Steinberg: errors are kept in sixteenths, 7 ahead, 3-5-1 on the next row.
void DiffuseOnto(const TXBitmap& picture, TIndexedPicture& result, std::uint32_t transparentKey) {
  const int w = picture.Width(), h = picture.Height();
  TNearest nearest(result.Palette, result.TransparentIndex);
  // One spare column on each side takes the errors pushed past the row's ends, so x - 1 and x + 1
  // need no bounds check.
  std::vector<int> cur(static_cast<std::size_t>(w + 2) * 3), next(cur.size());
  for (int y = 0; y < h; ++y) {
    const bool forward = (y & 1) == 0;
    const int dir = forward ? 1 : -1;
    std::fill(next.begin(), next.end(), 0);
    const std::uint8_t* row = picture.ScanLine(y);
    std::uint8_t* out = result.Indexes.data() + static_cast<std::size_t>(y) * w;
    for (int k = 0; k < w; ++k) {
      const int x = forward ? k : w - 1 - k;
      const std::uint8_t* p = row + x * 3;
      // Transparent pixels neither use the error that reached them nor pass any on.
      if (KeyOf(p) == transparentKey) {
        out[x] = static_cast<std::uint8_t>(result.TransparentIndex);
        continue;
      }
      int v[3];
      for (int c = 0; c < 3; ++c)
        v[c] = std::clamp(p[c] + ((cur[(x + 1) * 3 + c] + 8) >> 4), 0, 255);
      const int index = nearest.Find(v[2], v[1], v[0]);
      out[x] = static_cast<std::uint8_t>(index);
      const TPixelTriple& q = result.Palette[index];
      // The error is taken from the clamped value, so what the clamp cut off is not carried on.
      // The weights below add up to 16, and `dir` mirrors them on rows that run right to left.
      const int e[3] = {v[0] - q.Blue, v[1] - q.Green, v[2] - q.Red};
      for (int c = 0; c < 3; ++c) {
        cur[(x + 1 + dir) * 3 + c] += e[c] * 7;
        next[(x + 1 - dir) * 3 + c] += e[c] * 3;
        next[(x + 1) * 3 + c] += e[c] * 5;
        next[(x + 1 + dir) * 3 + c] += e[c];
      }
    }
    std::swap(cur, next);
  }
}

}  // namespace

std::optional<TIndexedPicture> IndexOwnColours(const TXBitmap& picture,
                                               std::optional<TColor> transparentColour,
                                               TTransparentRoom room) {
  TIndexedPicture result;
  result.Width = picture.Width();
  result.Height = picture.Height();
  const std::uint32_t transparentKey =
      transparentColour ? KeyOfTriple(TripleOf(*transparentColour)) : kNoKey;

  // A photo gives up after a few hundred pixels.
  TColourTable table;
  // Pixel count of each palette entry, by index; needed only to pick the entry that gives way to
  // the transparent colour.
  std::vector<std::int64_t> uses;
  for (int y = 0; y < picture.Height(); ++y) {
    const std::uint8_t* p = picture.ScanLine(y);
    std::uint32_t lastKey = kNoKey;
    int lastIndex = -1;
    for (int x = 0; x < picture.Width(); ++x, p += 3) {
      const std::uint32_t key = KeyOf(p);
      // Runs of one colour skip the table. `lastKey` starts as kNoKey, which differs from every
      // pixel, so the first one is looked up.
      if (key != lastKey) {
        lastKey = key;
        lastIndex = table.Find(key, true);
        if (lastIndex < 0 || lastIndex >= kMaxColours) return std::nullopt;
        // An index equal to the list's length means the colour is new, which keeps table, `uses`
        // and palette in step, in order of first appearance.
        if (lastIndex == static_cast<int>(uses.size())) {
          uses.push_back(0);
          result.Palette.push_back(TripleOfKey(key));
        }
      }
      ++uses[lastIndex];
    }
  }

  // Table index to final palette index: the identity, except for an entry replaced below.
  std::vector<int> remap(kMaxColours);
  for (int i = 0; i < kMaxColours; ++i)
    remap[i] = i;
  if (transparentColour) {
    const int found = table.Find(transparentKey, false);
    if (found >= 0) {
      result.TransparentIndex = found;
    } else if (result.Palette.size() < kMaxColours) {
      result.TransparentIndex = static_cast<int>(result.Palette.size());
      result.Palette.push_back(TripleOf(*transparentColour));
    } else if (room == TTransparentRoom::Refuse) {
      return std::nullopt;
    } else {
      // A full palette without the transparent colour: its least-used colour makes room,
      // and the pixels of that colour take their nearest remaining colour.
      const int least = static_cast<int>(std::min_element(uses.begin(), uses.end()) - uses.begin());
      // The old colour is saved before its entry is overwritten, since its pixels are matched by
      // it. The search excludes the replaced entry, so those pixels do not turn transparent.
      const TPixelTriple old = result.Palette[least];
      result.Palette[least] = TripleOf(*transparentColour);
      result.TransparentIndex = least;
      remap[least] = TNearest(result.Palette, least).Find(old.Red, old.Green, old.Blue);
    }
  }
  result.Indexes.resize(static_cast<std::size_t>(result.Width) * result.Height);
  for (int y = 0; y < picture.Height(); ++y) {
    const std::uint8_t* p = picture.ScanLine(y);
    std::uint8_t* out = result.Indexes.data() + static_cast<std::size_t>(y) * result.Width;
    std::uint32_t lastKey = kNoKey;
    int lastIndex = 0;
    for (int x = 0; x < picture.Width(); ++x, p += 3) {
      const std::uint32_t key = KeyOf(p);
      // The lookup cannot give -1 here: the first pass added every colour of the picture.
      if (key != lastKey) lastKey = key, lastIndex = remap[table.Find(key, false)];
      out[x] = static_cast<std::uint8_t>(lastIndex);
    }
  }
  if (result.Palette.empty()) result.Palette.push_back({});
  return result;
}

TIndexedPicture QuantizePicture(const TXBitmap& picture, std::optional<TColor> transparentColour) {
  // With ReplaceLeastUsed a full palette is no reason to refuse, so only a picture of more than
  // 256 colours goes on to quantising.
  if (std::optional<TIndexedPicture> own =
          IndexOwnColours(picture, transparentColour, TTransparentRoom::ReplaceLeastUsed))
    return std::move(*own);
  TIndexedPicture result;
  result.Width = picture.Width();
  result.Height = picture.Height();
  result.Indexes.resize(static_cast<std::size_t>(result.Width) * result.Height);
  const std::uint32_t transparentKey =
      transparentColour ? KeyOfTriple(TripleOf(*transparentColour)) : kNoKey;

  // One entry is held back for the transparent colour. It is appended last, at index 255 at most,
  // so every index fits in a byte.
  result.Palette =
      WuPalette(picture, transparentColour ? kMaxColours - 1 : kMaxColours, transparentKey);
  if (transparentColour) {
    result.TransparentIndex = static_cast<int>(result.Palette.size());
    result.Palette.push_back(TripleOf(*transparentColour));
  }
  // Runs last because it needs the final palette and the transparent index.
  DiffuseOnto(picture, result, transparentKey);
  return result;
}

}  // namespace vl
