// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// The colour work behind GIF saving: a palette of at most 256 colours for a 24-bit picture
/// and the picture mapped onto it.
///
/// A picture with at most 256 distinct colours keeps exactly those colours and every pixel
/// maps to its own colour. Otherwise the palette comes from Wu's variance-minimising cut of
/// the colour cube (box means kept at 8 bits per channel), and the picture is mapped with
/// serpentine Floyd-Steinberg error diffusion.

#include <cstdint>
#include <optional>
#include <vector>

#include "imaging/XBitmap.h"

namespace vl {

struct TIndexedPicture {
  int Width = 0;
  int Height = 0;
  std::vector<TPixelTriple> Palette;  ///< 1 to 256 entries
  std::vector<std::uint8_t> Indexes;  ///< Width * Height, row 0 first
  int TransparentIndex = -1;          ///< entry equal to the transparent colour, or -1
};

/// What IndexOwnColours does when a picture has 256 colours and its transparent colour is not
/// one of them.
enum class TTransparentRoom {
  ReplaceLeastUsed,  ///< the least-used colour gives way; its pixels take their nearest colour
  Refuse,            ///< no index picture
};

/// The picture on its own colours, every pixel mapped to its exact colour, when it has at most
/// 256; none when it has more. A transparent colour not among them gets an entry of its own.
std::optional<TIndexedPicture> IndexOwnColours(const TXBitmap& picture,
                                               std::optional<TColor> transparentColour,
                                               TTransparentRoom room);

/// Builds the palette and the index picture. With a transparent colour, the palette holds an
/// entry of exactly that colour (added, or put in place of the least-used colour when the
/// palette is full); pixels of exactly that colour map to it and no other pixel does.
TIndexedPicture QuantizePicture(const TXBitmap& picture,
                                std::optional<TColor> transparentColour = std::nullopt);

}  // namespace vl
