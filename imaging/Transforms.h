// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// Geometric transforms of 24-bit pictures: flip, mirror, transpositions, rotation by whole
/// degrees, nearest-pixel resize, windowed-sinc resample and canvas enlargement.
///
/// Every routine reads `source` and writes `target`; both may be the same picture. The target
/// keeps its own load options (only pixels and size change). Progress goes to the callbacks of
/// a TTransformProgress, always on the calling thread, also when the pixel work runs on all
/// cores; the pictures are never touched by a worker while a callback runs.

#include <cstdint>
#include <functional>
#include <vector>

#include "imaging/Types.h"
#include "imaging/XBitmap.h"

namespace vl {

/// Progress callbacks of one transform: Begin once with the number of steps, Step exactly that
/// many times, End once when the work succeeded. Unset callbacks are skipped.
struct TTransformProgress {
  std::function<void(int count)> Begin;
  std::function<void()> Step;
  std::function<void()> End;
};

using TCanvasPlacement = TEffectsBitmap::TCanvasPlacement;

/// Turns the picture upside down. Count = Height div 2, one step per exchanged row pair.
void FlipPicture(const TXBitmap& source, TXBitmap& target, const TTransformProgress& progress = {});

/// Mirrors the picture left to right. Count = Height, one step per row.
void MirrorPicture(const TXBitmap& source, TXBitmap& target,
                   const TTransformProgress& progress = {});

/// The moves that exchange rows and columns: source pixel (x, y) of a W x H picture goes to
/// (H - 1 - y, x) in a quarter turn clockwise, to (y, W - 1 - x) counter-clockwise, to (y, x) in
/// the reflection in the main diagonal and to (H - 1 - y, W - 1 - x) in the other diagonal.
enum class TTransposition { Clockwise, CounterClockwise, MainDiagonal, AntiDiagonal };

/// One of those moves; the size swaps. Count = Height, one step per source row. Failures (a
/// result too large to hold) pass unwrapped, with the target untouched.
void TransposePicture(const TXBitmap& source, TXBitmap& target, TTransposition move,
                      const TTransformProgress& progress = {});

/// Rotates clockwise by whole degrees, growing the picture to hold the whole result; uncovered
/// pixels get `background`. Angles of 0 or less do nothing; 360 and more are taken modulo 360.
/// Failures (except in a bare half turn) become EXBitmapError "Rotate Error. ...".
void RotatePicture(const TXBitmap& source, TXBitmap& target, int angle, TColor background,
                   const TTransformProgress& progress = {});

/// Nearest-pixel size change; nothing unless both sizes are above 0 and the source is not
/// empty. Count = newHeight. Failures become EXBitmapError "Resizing Error. ...".
void ResizePicture(const TXBitmap& source, TXBitmap& target, int newWidth, int newHeight,
                   const TTransformProgress& progress = {});

/// Windowed-sinc (Lanczos, a = 5) size change in single precision, horizontal pass first.
/// Count = 2 x newWidth + newHeight + source height. Failures become EXBitmapError
/// "Resampling Error. ...".
void ResamplePicture(const TXBitmap& source, TXBitmap& target, int newWidth, int newHeight,
                     const TTransformProgress& progress = {});

/// A new canvas of `colour` with the picture at the top-left corner or centred (a smaller
/// canvas clips the picture). Count = 2. End is raised also on failure, which passes unwrapped.
void EnlargePictureCanvas(const TXBitmap& source, TXBitmap& target, int newWidth, int newHeight,
                          TColor colour, TCanvasPlacement placement,
                          const TTransformProgress& progress = {});

// ---- The resampler's filter, exposed for tests ----------------------------------------------

/// One source pixel that contributes to a destination pixel, with its single-precision weight.
struct TContributor {
  std::int32_t Pixel = 0;
  float Weight = 0;
};
using TContributorList = std::vector<TContributor>;

/// The contributors of one destination pixel, in increasing order of the filter tap.
struct TCList {
  TContributorList Items;
  int Count() const { return static_cast<int>(Items.size()); }
};

/// One contributor list per destination pixel of a pass.
using TCListList = std::vector<TCList>;

/// The Lanczos kernel with a = 5, every operation in single precision.
float LanczosKernel(float x);

/// The resampler's scale for one axis: newSize when the source is 1 pixel, newSize / oldSize
/// when the target is 1 pixel, else (newSize - 1) / (oldSize - 1).
float ResampleScale(int oldSize, int newSize);

/// Contributor lists for resampling one axis from oldSize to newSize pixels (empty lists when
/// oldSize is below 1).
/// Source indices are mirrored at the edges as often as needed, so they always lie in
/// 0 ... oldSize - 1.
TCListList ResampleContributors(int oldSize, int newSize);

}  // namespace vl
