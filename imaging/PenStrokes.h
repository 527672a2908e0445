// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// The stroke engine of the freehand tools: a square footprint of the pen width, optionally
/// shaped by a pen mask, stamped along a segment directly into the picture's pixels.
///
/// Stepping: with Step = trunc(width / 10 + 0.5) + 1, the points x = X1, X1 + Step, ... (or
/// y for mostly vertical segments) up to the far end, starting from the end with the smaller
/// coordinate; the other coordinate is rounded half to even. The footprint of (x, y) covers
/// columns x - width div 2 .. x + width - width div 2 - 1, and rows likewise:
///
///     width 4 at (10, 10):  columns 8 9 10 11, rows 8 .. 11
///
/// The TEffectsBitmap operations (PenLine, ReplaceLine, SmudgeLine, SprayLine, SetPenShape)
/// are declared with the class; the plain functions below do the work.

#include "imaging/ArrayObjects.h"
#include "imaging/Types.h"
#include "imaging/XBitmap.h"

namespace vl {

/// The pen state a stroke uses.
struct TStrokePen {
  int Width = 1;                        ///< footprint size; below 1 nothing is stamped
  const TPenMaskArray* Mask = nullptr;  ///< used only when at least Width x Width
  TPixelTriple Colour;
};

/// Fills mask from a shape bitmap: an item is true (left alone) where the shape is exactly
/// white.
void BuildPenMask(const TXBitmap& shape, TPenMaskArray& mask);

/// Each footprint pixel becomes pen.Colour.
void StrokePen(TXBitmap& picture, const TStrokePen& pen, int x1, int y1, int x2, int y2);
/// Each footprint pixel within tolerance of pen.Colour becomes replacement.
void StrokeReplace(TXBitmap& picture, const TStrokePen& pen, TPixelTriple replacement,
                   int tolerance, int x1, int y1, int x2, int y2);
/// Each footprint pixel moves toward the mean of its 3 x 3 block by strength percent
/// (clamped to 0 .. 100), in place, rows top to bottom and columns left to right.
void StrokeSmudge(TXBitmap& picture, const TStrokePen& pen, int strength, int x1, int y1, int x2,
                  int y2);
/// Whether a tinting stroke moves the channels toward white or toward black.
enum class TTintDirection { Brighten, Darken };
/// Each channel of each footprint pixel moves toward 255 (Brighten) or 0 (Darken) by strength
/// percent (clamped to 0 .. 100) of the distance, truncated, once per stamp.
void StrokeTint(TXBitmap& picture, const TStrokePen& pen, TTintDirection direction, int strength,
                int x1, int y1, int x2, int y2);
/// Each footprint pixel is painted with a chance of 1 in (100 - opacity), each channel of
/// pen.Colour less Random(diffusion) (drawn red, blue, green), floored at 0.
void StrokeSpray(TXBitmap& picture, const TStrokePen& pen, int opacity, int diffusion, int x1,
                 int y1, int x2, int y2);

}  // namespace vl
