// SPDX-License-Identifier: GPL-3.0-or-later
// Flip, mirror, nearest-pixel resize and canvas enlargement, and the picture's own transform
// methods. Rotate.cpp holds the rotations, Resample.cpp the resampler.
#include "imaging/Transforms.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <utility>
#include <vector>

#include "imaging/RowReverse.h"
#include "imaging/TransformWork.h"

namespace vl {

// ---- Flip and mirror ----------------------------------------------------------------------

void FlipPicture(const TXBitmap& source, TXBitmap& target, const TTransformProgress& progress) {
  const int h = source.Height();
  // Each index below pairs stands for rows r and h - 1 - r, so workers never share a row. Going
  // past the middle would exchange the pairs a second time and undo the flip.
  const int pairs = h / 2;
  const std::size_t rowBytes = static_cast<std::size_t>(source.Width()) * 3;
  // One item touches two rows, hence twice the stride.
  const int chunk = CheapChunk(pairs, 2 * source.Stride());
  if (&source == &target) {
    RaiseBegin(progress, pairs);
    RunInWaves(pairs, chunk, pairs, kCheapWaves, progress, [&](int b, int e) {
      for (int r = b; r < e; ++r)
        std::swap_ranges(target.ScanLine(r), target.ScanLine(r) + rowBytes,
                         target.ScanLine(h - 1 - r));
    });
  } else {
    // The rows go to a separate picture, so the target keeps its old pixels and size until
    // ReplacePixels.
    TXBitmap result(source.Width(), h);
    RaiseBegin(progress, pairs);
    RunInWaves(pairs, chunk, pairs, kCheapWaves, progress, [&](int b, int e) {
      for (int r = b; r < e; ++r) {
        CopyBytes(result.ScanLine(r), source.ScanLine(h - 1 - r), rowBytes);
        CopyBytes(result.ScanLine(h - 1 - r), source.ScanLine(r), rowBytes);
      }
    });
    // The middle row of an odd height belongs to no pair. With h = 5 the pairs are 0/4 and 1/3,
    // and row 2 is copied here; the in-place branch simply leaves it where it is.
    if (h % 2 == 1) CopyBytes(result.ScanLine(pairs), source.ScanLine(pairs), rowBytes);
    ReplacePixels(target, std::move(result));
  }
  RaiseEnd(progress);
}

// Rows are independent of each other, so any split among workers gives the same result. A failure
// passes unwrapped and without End.
void MirrorPicture(const TXBitmap& source, TXBitmap& target, const TTransformProgress& progress) {
  const int w = source.Width();
  const int h = source.Height();
  const int chunk = CheapChunk(h, source.Stride());
  // One reverser serves all workers, which only call it through the const object.
  const TRowReverser reverser;
  if (&source == &target) {
    RaiseBegin(progress, h);
    RunInWaves(h, chunk, h, kCheapWaves, progress, [&](int b, int e) {
      for (int y = b; y < e; ++y)
        reverser.MirrorInPlace(target.ScanLine(y), w);
    });
  } else {
    TXBitmap result(w, h);
    RaiseBegin(progress, h);
    RunInWaves(h, chunk, h, kCheapWaves, progress, [&](int b, int e) {
      for (int y = b; y < e; ++y)
        reverser.MirrorInto(result.ScanLine(y), source.ScanLine(y), w);
    });
    ReplacePixels(target, std::move(result));
  }
  RaiseEnd(progress);
}

// ---- Resize -------------------------------------------------------------------------------

void ResizePicture(const TXBitmap& source, TXBitmap& target, int newWidth, int newHeight,
                   const TTransformProgress& progress) {
  // An empty source has no pixel to repeat; leave it as it is.
  if (newWidth <= 0 || newHeight <= 0 || source.Empty()) return CopyUnlessSame(source, target);
  try {
    const int w = source.Width();
    const int h = source.Height();
    // The scales are target pixels per source pixel, so dividing a target coordinate by them gives
    // the source coordinate. For w = 4 and newWidth = 6, xr is 1.5 and the columns 0 to 5 read
    // source columns 0, 0, 1, 2, 2, 3.
    const double xr = static_cast<double>(static_cast<long double>(newWidth) / w);
    const double yr = static_cast<double>(static_cast<long double>(newHeight) / h);
    // trunc(x / xr) never reaches w (the error of xr is far below 1 / newWidth); the clamp
    // only keeps the table safe whatever the rounding.
    std::vector<std::size_t> columnOffset(newWidth);
    // The column table holds byte offsets, three per pixel, worked out once and then read by all
    // rows and workers.
    for (int x = 0; x < newWidth; ++x) {
      const long long sx = static_cast<long long>(static_cast<long double>(x) / xr);
      columnOffset[x] = 3 * static_cast<std::size_t>(std::clamp<long long>(sx, 0, w - 1));
    }
    std::vector<int> sourceRow(newHeight);
    for (int y = 0; y < newHeight; ++y) {
      const long long sy = static_cast<long long>(static_cast<long double>(y) / yr);
      sourceRow[y] = static_cast<int>(std::clamp<long long>(sy, 0, h - 1));
    }

    // Allocated before Begin, so a size that cannot be held fails without any callback having run.
    TXBitmap result(newWidth, newHeight);
    RaiseBegin(progress, newHeight);
    const std::size_t rowBytes = static_cast<std::size_t>(newWidth) * 3;
    RunInWaves(newHeight, CheapChunk(newHeight, result.Stride()), newHeight, kCheapWaves, progress,
               [&](int y0, int y1) {
                 // The shortcut for repeated rows needs y > y0: the row before a chunk's first one
                 // belongs to another chunk and may not be written yet.
                 for (int y = y0; y < y1; ++y) {
                   std::uint8_t* d = result.ScanLine(y);
                   // Rows that repeat a source row repeat the row made just before.
                   if (y > y0 && sourceRow[y] == sourceRow[y - 1]) {
                     CopyBytes(d, result.ScanLine(y - 1), rowBytes);
                     continue;
                   }
                   // A local table pointer: the byte stores might alias the vector.
                   const std::uint8_t* s = source.ScanLine(sourceRow[y]);
                   const std::size_t* offsets = columnOffset.data();
                   std::uint8_t* const end = d + rowBytes;
                   for (; d < end; d += 3, ++offsets)
                     CopyPixel(d, s + *offsets);
                 }
               });
    // Source and target may be the same picture, so the swap waits until the last source row has
    // been read.
    ReplacePixels(target, std::move(result));
    RaiseEnd(progress);
  } catch (const std::exception& e) {
    // Covers whatever derives from std::exception, also when a callback throws it. End is not
    // raised on this path.
    throw EXBitmapError("Resizing Error. " + MessageOf(e));
  }
}

// ---- Enlarge canvas -----------------------------------------------------------------------

void EnlargePictureCanvas(const TXBitmap& source, TXBitmap& target, int newWidth, int newHeight,
                          TColor colour, TCanvasPlacement placement,
                          const TTransformProgress& progress) {
  const int w = source.Width();
  const int h = source.Height();
  // An unchanged size returns before Begin, so no callback runs.
  if (newWidth == w && newHeight == h) return CopyUnlessSame(source, target);
  // Begin stands outside the try: if it throws itself, no End follows.
  RaiseBegin(progress, 2);
  try {
    TXBitmap result(newWidth, newHeight);
    const bool centred = placement == TCanvasPlacement::Centred;
    // The division truncates toward zero, so an odd leftover column goes to the right: 4 to 7
    // gives left = 1 and two free columns behind the picture. On a smaller canvas the offset is
    // negative: 8 to 5 gives left = -1, x0 = 1 and x1 = 6, so source columns 1 to 5 stay visible.
    const int left = centred ? (newWidth - w) / 2 : 0;
    const int top = centred ? (newHeight - h) / 2 : 0;
    // The part of the picture on the canvas (a smaller canvas clips it).
    const int x0 = std::max(0, -left);
    const int x1 = std::min(w, newWidth - left);
    const int y0 = std::max(0, -top);
    const int y1 = std::min(h, newHeight - top);

    const TPixelTriple t = TripleOf(colour);
    // One ready-made row of canvas colour, copied wherever the picture does not reach. The max
    // keeps a negative width from turning into a huge unsigned size.
    std::vector<std::uint8_t> fill(3 * static_cast<std::size_t>(std::max(newWidth, 0)));
    for (std::size_t i = 0; i < fill.size(); i += 3) {
      fill[i] = t.Blue;
      fill[i + 1] = t.Green;
      fill[i + 2] = t.Red;
    }
    const std::size_t rowBytes = fill.size();
    // Canvas colour and picture in one pass over each row.
    RunInWaves(newHeight, CheapChunk(newHeight, result.Stride()), 0, kCheapWaves, progress,
               [&](int b, int e) {
                 for (int y = b; y < e; ++y) {
                   std::uint8_t* d = result.ScanLine(y);
                   const int sy = y - top;
                   // Rows above or below the picture, or with no visible column, are canvas colour
                   // throughout.
                   if (sy < y0 || sy >= y1 || x0 >= x1) {
                     CopyBytes(d, fill.data(), rowBytes);
                     continue;
                   }
                   // Byte positions on the canvas where the picture starts and ends. For 4 to 7
                   // centred, l = 3 and r = 15 of 21 bytes: 3 bytes of colour, 12 of picture, 6 of
                   // colour.
                   const std::size_t l = 3 * static_cast<std::size_t>(x0 + left);
                   const std::size_t r = 3 * static_cast<std::size_t>(x1 + left);
                   CopyBytes(d, fill.data(), l);
                   CopyBytes(d + l, source.ScanLine(sy) + 3 * static_cast<std::size_t>(x0), r - l);
                   CopyBytes(d + r, fill.data(), rowBytes - r);
                 }
               });
    // RunInWaves was given 0 steps, so the two announced to Begin are raised by hand, around the
    // replacement.
    RaiseStep(progress);
    ReplacePixels(target, std::move(result));
    RaiseStep(progress);
  } catch (...) {
    // The End after the try block is not reached from here, so a failure raises it once as well
    // before the exception goes on.
    RaiseEnd(progress);
    throw;
  }
  RaiseEnd(progress);
}

// ---- The picture's own operations ---------------------------------------------------------

namespace {

// The callbacks hold the bare picture pointer and look up its handlers at each raise, so a handler
// may be unset or exchanged during the work. The picture must outlive the returned value.
TTransformProgress ProgressOf(TEffectsBitmap* picture) {
  TTransformProgress p;
  p.Begin = [picture](int count) {
    if (picture->OnProgressBegin) picture->OnProgressBegin(picture, count);
  };
  p.Step = [picture] {
    if (picture->OnProgressStep) picture->OnProgressStep(picture);
  };
  p.End = [picture] {
    if (picture->OnProgressEnd) picture->OnProgressEnd(picture);
  };
  return p;
}

}  // namespace

// Passing the picture as both source and target selects the in-place branch, which needs no second
// picture.
void TEffectsBitmap::Flip() {
  FlipPicture(*this, *this, ProgressOf(this));
}

void TEffectsBitmap::Mirror() {
  MirrorPicture(*this, *this, ProgressOf(this));
}

void TEffectsBitmap::Rotate(int angle, TColor background) {
  RotatePicture(*this, *this, angle, background, ProgressOf(this));
}

// Resizing cannot work in place; ResizePicture builds a new picture and moves it in at the end, so
// a failure before that leaves this one as it was.
void TEffectsBitmap::Resize(int newWidth, int newHeight) {
  ResizePicture(*this, *this, newWidth, newHeight, ProgressOf(this));
}

void TEffectsBitmap::Resample(int newWidth, int newHeight) {
  ResamplePicture(*this, *this, newWidth, newHeight, ProgressOf(this));
}

void TEffectsBitmap::EnlargeCanvas(int newWidth, int newHeight, TColor colour,
                                   TCanvasPlacement placement) {
  EnlargePictureCanvas(*this, *this, newWidth, newHeight, colour, placement, ProgressOf(this));
}

}  // namespace vl
