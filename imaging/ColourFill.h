// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// Replacing one colour by another over the whole picture, and the flood fill.

#include <functional>

#include "imaging/Types.h"
#include "imaging/XBitmap.h"

namespace vl {

/// Every pixel within tolerance of fromColour (each channel differs by at most tolerance)
/// becomes toColour; a negative tolerance matches nothing. afterRow, when set, is called after
/// each row, top to bottom.
void ReplaceColour(TXBitmap& picture, TColor fromColour, TColor toColour, int tolerance,
                   const std::function<void()>& afterRow = {});

/// Fills with colour the 4-connected region around (x, y) of pixels within tolerance of the
/// colour (x, y) had (compared with that seed colour, never with neighbours). Tolerance <= 0
/// with colour equal to the seed colour changes nothing; a negative tolerance fills the seed
/// pixel alone. A seed outside the picture, or any failure of the fill, raises EXBitmapError
/// "FloodFill Error. " followed by the failure's message.
void FloodFill(TXBitmap& picture, int x, int y, TColor colour, int tolerance);

}  // namespace vl
