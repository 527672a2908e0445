// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// The outline of a floating selection: polylines traced from its mask, and the moving
/// black-and-white dashes drawn along them.
///
/// At zoom 1 the outline runs through the boundary pixels themselves. At zoom Z > 1 each
/// picture pixel is a Z x Z block of view pixels and the outline runs along the inner side of
/// the blocks' outer edges, keeping the selected area on the right of the travel:
///
///   zoom 4, one selected pixel:   (0,0) ----> (3,0)
///                                   ^            |
///                                   |            v
///                                 (0,3) <---- (3,3)     polyline (0,3) (0,0) (3,0) (3,3) (0,3)

#include "imaging/ArrayObjects.h"
#include "imaging/PicSelection.h"
#include "imaging/XBitmap.h"

namespace vl {

/// Edge flag bits of a selected pixel: the side borders a non-selected pixel or the mask edge.
enum TEdgeFlag : std::uint8_t { efLeft = 1, efTop = 2, efRight = 4, efBottom = 8 };

/// One flag byte per mask item: the sum of the edge bits of a selected pixel (mask item
/// false), 0 for a non-selected one.
void BuildEdgeFlags(const TBool2DArray& mask, TByte2DArray& flags);

/// Replaces outline's polylines (Offset becomes (0, 0)) by the boundary traced from mask at
/// zoom (1: chains of boundary pixels; above 1: pixel edges in view pixels), relative to the
/// mask's top-left.
void TraceOutline(const TBool2DArray& mask, int zoom, TPicSelectionPoints& outline);

/// Draws the polylines into target in runs of three black and three white pixels, shifted by
/// phase (0 ... 5); pixels outside target are counted but not drawn.
void DrawOutlineDashes(const TPicSelectionPoints& outline, int phase, TXBitmap& target);

}  // namespace vl
