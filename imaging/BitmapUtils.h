// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// Small routines that combine pictures and masks, the fills' position stack, and the
/// area-average reduction used for previews and thumbnails.

#include <cstdint>
#include <map>
#include <stdexcept>
#include <vector>

#include "imaging/ArrayObjects.h"
#include "imaging/PictureCodecs.h"
#include "imaging/Types.h"
#include "imaging/XBitmap.h"

namespace vl {

class EPixelPosListException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// A last-in first-out stack of pixel positions, each packed as X * 65536 + Y (X in the high
/// 16 bits, Y in the low 16 bits), so positions lie in 0 .. 65535 on each axis.
class TPixelPosList {
 public:
  /// Appends (x, y); fails with "Invalid Position" outside 0 .. 65535, which the packing
  /// cannot hold.
  void Add(int x, int y) {
    if (static_cast<unsigned>(x) > 0xFFFFu || static_cast<unsigned>(y) > 0xFFFFu)
      throw EPixelPosListException("Invalid Position");
    items_.push_back(static_cast<std::uint32_t>(x) << 16 | static_cast<std::uint32_t>(y));
  }
  int Count() const { return static_cast<int>(items_.size()); }
  bool Empty() const { return items_.empty(); }
  /// Fail with "Invalid Index" outside 0 .. Count - 1.
  int X(int index) const { return static_cast<int>(At(index) >> 16); }
  int Y(int index) const { return static_cast<int>(At(index) & 0xFFFFu); }
  /// Fail with "Can not get last item - the list is empty" on an empty list.
  int LastX() const { return static_cast<int>(Last() >> 16); }
  int LastY() const { return static_cast<int>(Last() & 0xFFFFu); }
  void DeleteLast() {
    Last();
    items_.pop_back();
  }
  void Clear() { items_.clear(); }

 private:
  std::uint32_t At(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= items_.size())
      throw EPixelPosListException("Invalid Index");
    return items_[static_cast<std::size_t>(index)];
  }
  std::uint32_t Last() const {
    if (items_.empty()) throw EPixelPosListException("Can not get last item - the list is empty");
    return items_.back();
  }

  std::vector<std::uint32_t> items_;
};

/// The pixel triple of a colour (the fourth byte is ignored).
TPixelTriple ColourToTriple(TColor colour);
/// All three bytes equal.
bool TriplesEqual(TPixelTriple a, TPixelTriple b);
/// True when red, green and blue each differ by at most tolerance; a negative tolerance never
/// matches.
bool ColoursWithinTolerance(int tolerance, TPixelTriple a, TPixelTriple b);
/// True for no bitmap or a bitmap without pixels.
bool IsBitmapEmpty(const TXBitmap* bitmap);
/// Target takes the size and the pixels of source (its load options stay its own).
void CopyBitmapInto(const TXBitmap& source, TXBitmap& target);

/// One channel of a colour with straight (not premultiplied) alpha laid on white, as it would
/// look on a page: (c * a + 255 * (255 - a) + 127) div 255.
constexpr std::uint8_t ChannelOnWhite(unsigned channel, unsigned alpha) {
  return static_cast<std::uint8_t>((channel * alpha + 255 * (255 - alpha) + 127) / 255);
}
/// A row of `width` pixels of bytes red, green, blue, alpha (straight alpha) laid on white into
/// blue-green-red triples. Pictures have no alpha: foreign images with it are shown this way.
void RgbaRowOnWhite(const std::uint8_t* rgba, std::uint8_t* bgr, int width);
/// The same for premultiplied alpha: c + 255 - a (at most 255), which is what RgbaRowOnWhite
/// gives for the straight colour.
void PremultipliedRgbaRowOnWhite(const std::uint8_t* rgba, std::uint8_t* bgr, int width);

/// The first colour value 0, 1, 2, ... that no pixel of the picture has, skipping pixels whose
/// mask item is true. False when the mask is smaller than a non-empty picture, when every
/// colour is used, or on any other failure; it never throws.
bool FindUnusedColour(const TXBitmap& picture, const TBool2DArray* mask, TColor& colour);
/// The same over the rectangle's pixels, its four sides inclusive once normalised and clamped
/// to the picture; false when the clamped rectangle is one pixel wide or high, or empty.
bool FindUnusedColourInRect(const TXBitmap& picture, TRect rect, TColor& colour);

/// Draws source into target with its top-left at (x, y), leaving out source pixels whose mask
/// item (source coordinates) is true. No source or target: std::runtime_error
/// "DrawMaskedBitmap Error - Invalid bitmap/s". A mask that does not cover the drawn part of
/// source fails with "GetItem - Invalid Index" before any pixel changes.
void DrawMaskedBitmap(const TXBitmap* source, TXBitmap* target, int x, int y,
                      const TBool2DArray* mask);
/// Sets every pixel whose mask item is true to colour; nothing without picture or mask. A
/// mask smaller than the picture fails with "GetItem - Invalid Index" before any pixel
/// changes.
void FillMasked(TXBitmap* picture, const TBool2DArray* mask, TColor colour);
/// Every pixel within tolerance of fromColour becomes toColour. No progress events.
void ReplaceColourInBitmap(TXBitmap& picture, TColor fromColour, TColor toColour, int tolerance);

/// Target becomes a newWidth x newHeight reduction of source: each target pixel is the
/// truncated mean of its block of source pixels. Same size copies. An axis that would grow
/// takes the nearest source pixel instead of a block. Source and target may be the same
/// picture. A negative size fails with EXBitmapError and leaves target unchanged.
void AreaAverageResize(const TXBitmap& source, TXBitmap& target, int newWidth, int newHeight);
/// The same, counting only source pixels whose inMask item is false (every pixel without
/// inMask). Target pixels that receive none become background and, when outMask is given,
/// are marked true in it (outMask is sized to the target, the rest false). Same size copies
/// and assigns inMask to outMask. An inMask smaller than source fails with "GetItem - Invalid
/// Index" before anything changes.
void AreaAverageResizeMasked(const TXBitmap& source, TXBitmap& target, int newWidth, int newHeight,
                             const TBool2DArray* inMask, TColor background, TBool2DArray* outMask);
/// The area-average bins of one axis, old size oldSize (>= 1) to newSize (>= 1): bin i
/// covers source indices first[i] .. last[i]. When reducing, ratio = oldSize / newSize and
/// bin i ends at trunc(ratio * (i + 1)) - 1 (never before it starts), the last bin at
/// oldSize - 1. When growing, bin i is the single index i * oldSize div newSize.
void AreaAverageBins(int oldSize, int newSize, std::vector<int>& first, std::vector<int>& last);
/// The size of a reduction by n blocks: ceil(width / n) x ceil(height / n).
int ReducedExtent(int extent, int n);
/// Target becomes the 1:n reduction of source (n >= 1): target pixel (x, y) is the truncated
/// mean of the source block x * n .. x * n + n - 1 by y * n .. y * n + n - 1, cut at the right
/// and bottom edges (so the last blocks may be smaller). Rows are spread over the workers.
void AreaAverageReduceBy(const TXBitmap& source, int n, TXBitmap& target);
/// Recomputes the part targetRect (target pixels, cut to target) of a target that
/// AreaAverageReduceBy(source, n, target) made, after source pixels changed.
void AreaAverageReduceRect(const TXBitmap& source, int n, TXBitmap& target,
                           const TRect& targetRect);
/// Reduces the picture itself with AreaAverageResize; nothing when the size is unchanged.
void ShrinkInPlace(TXBitmap& picture, int newWidth, int newHeight);

/// AreaAverageResize to newWidth x newHeight done on the rows as a reader gives them, so that
/// the full-size picture is never held: only the column totals of the target rows whose source
/// rows have not all come yet (one for rows that come in order). The result has the same bytes
/// as AreaAverageResize of the whole picture. Neither side may grow: Begin throws EXBitmapError
/// for a picture smaller than the target on an axis.
class TAreaAverageRows final : public TPictureRowSink {
 public:
  TAreaAverageRows(int newWidth, int newHeight);
  void Begin(int width, int height) override;
  void Row(int y, const std::uint8_t* bgr) override;
  /// The reduced picture; complete once every row has come.
  TXBitmap& Result() { return target_; }
  /// Bytes the reduction of a width x height source holds while its rows come in order.
  static std::uint64_t WorkingBytes(int width, int height);

 private:
  void EmitRow(int targetRow, const std::vector<std::uint32_t>& totals);

  struct TOpenRow {
    std::vector<std::uint32_t> Totals;
    int RowsSeen = 0;
  };
  int width_ = 0;
  TXBitmap target_;
  std::vector<int> colFirst_, colLast_, rowFirst_, rowLast_;
  std::vector<int> targetRowOf_;  // source row -> target row
  std::map<int, TOpenRow> open_;
};

}  // namespace vl
