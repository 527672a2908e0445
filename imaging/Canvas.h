// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// The canvas: pens, brushes and the 2-D drawing primitives of the editor, rasterised exactly
/// on a 24-bit TXBitmap. Every primitive is clipped to the picture (and to an optional clip
/// rectangle), so any coordinates are safe.
///
/// Coordinates name pixels. Lines and outlines run through pixel positions; rectangles,
/// ellipse boxes and polygon fills use pixel edges, so a box (L, T, R, B) covers the columns
/// L .. R - 1 and the rows T .. B - 1:
///
///        L       R
///      T +-------+     Rectangle(L, T, R, B) with a 1-pixel pen: the outline runs through
///        |#######|     the pixels (L, T) .. (R - 1, B - 1); the column R and the row B stay
///        |#.....#|     untouched. Polygon((0,0), (w,0), (w,h), (0,h)) with no pen fills
///        |#######|     exactly w x h pixels: a pixel is inside when its centre is.
///      B +-------+

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "imaging/Types.h"
#include "imaging/XBitmap.h"

namespace vl {

enum class TPenStyle {
  Solid,
  Dash,        ///< 18 pixels on, 6 off (1-pixel pens only; wider pens draw solid)
  Dot,         ///< 3 on, 3 off
  DashDot,     ///< 9 on, 6 off, 3 on, 6 off
  DashDotDot,  ///< 9 on, 3 off, 3 on, 3 off, 3 on, 3 off
  Clear,       ///< no outline at all
  InsideFrame  ///< solid; rectangles and ellipses keep the whole pen inside their box
};

/// How pen and brush pixels combine with the picture in lines and shapes.
enum class TPenMode {
  Copy,  ///< the pixel takes the pen or brush colour
  Not,   ///< every byte v becomes 255 - v; drawing twice restores the picture
  Xor    ///< every byte is xor-ed with the colour's byte; drawing twice restores the picture
};

enum class TBrushStyle { Solid, Clear, Pattern };

/// Surface: fill the 4-connected area of pixels equal to the colour.
/// Border: fill the 4-connected area of pixels different from the colour.
enum class TFillStyle { Surface, Border };

/// The classic two-pixel 3-D edges and their one-ring parts.
enum class TEdgeKind {
  Raised,       ///< raised outer ring, raised inner ring
  Sunken,       ///< sunken outer ring, sunken inner ring
  Bump,         ///< raised outer ring, sunken inner ring
  Etched,       ///< sunken outer ring, raised inner ring
  RaisedOuter,  ///< one ring: light top and left, dark shadow bottom and right
  SunkenOuter,  ///< one ring: shadow top and left, highlight bottom and right
  RaisedInner,  ///< one ring: highlight top and left, shadow bottom and right
  SunkenInner   ///< one ring: dark shadow top and left, light bottom and right
};

/// The four colours of a 3-D edge (the system's 3-D light, button highlight, button shadow
/// and 3-D dark shadow); the GUI layer passes its own palette's.
struct TEdgeColours {
  TColor Light = RGBColor(223, 223, 223);
  TColor Highlight = RGBColor(255, 255, 255);
  TColor Shadow = RGBColor(128, 128, 128);
  TColor DarkShadow = RGBColor(0, 0, 0);
};
constexpr TEdgeColours kClassicEdgeColours{};

/// Colours are used by their red, green and blue bytes; the top byte is ignored (system
/// colours are resolved by the caller).
struct TPen {
  TColor Color = clBlack;
  int Width = 1;  ///< values below 1 draw as 1
  TPenStyle Style = TPenStyle::Solid;
  TPenMode Mode = TPenMode::Copy;
};

struct TBrush {
  TColor Color = clWhite;
  TBrushStyle Style = TBrushStyle::Solid;
  /// The tile of a Pattern brush, repeated across the picture so that picture pixel (x, y)
  /// takes tile pixel ((x - Origin.X) mod w, (y - Origin.Y) mod h). An empty tile paints
  /// nothing.
  TXBitmap Pattern;
  TPoint Origin;

  /// Copies the tile and makes this a Pattern brush.
  void SetPattern(const TXBitmap& tile) {
    Pattern = tile;
    Style = TBrushStyle::Pattern;
  }
};

class TCanvas {
 public:
  /// Draws on target, which must outlive the canvas; its size may change between calls.
  explicit TCanvas(TXBitmap& target) : target_(target) {}
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;

  TXBitmap& Target() { return target_; }

  TPen Pen;
  TBrush Brush;

  /// The current position: set by MoveTo and LineTo.
  TPoint PenPos() const { return penPos_; }

  /// Restricts all drawing to r (intersected with the picture) until ResetClipRect.
  void SetClipRect(const TRect& r);
  void ResetClipRect();
  /// The rectangle drawing is clipped to: the picture bounds, cut to the clip rectangle.
  TRect ClipRect() const;

  /// The pixel's colour, or -1 outside ClipRect().
  TColor Pixel(int x, int y) const;
  /// Sets one pixel inside ClipRect() (always a copy, whatever the pen mode).
  void SetPixel(int x, int y, TColor colour);

  /// Starts a new line at (x, y) and restarts the pen style pattern.
  void MoveTo(int x, int y);
  /// A line from PenPos() to (x, y). A 1-pixel pen draws the Bresenham line from the start
  /// pixel up to but not including (x, y) (a tie between two pixels goes to the upper or the
  /// left one), continuing the style pattern of the previous LineTo. A wider pen is solid with
  /// round ends: the union of discs of its width centred on every pixel of the line, both end
  /// points included. A zero-length line draws nothing.
  void LineTo(int x, int y);
  /// Lines through the points; PenPos() is left alone. A 1-pixel pen leaves out the last point.
  void Polyline(std::span<const TPoint> points);
  /// Fills the closed polygon with the brush by the even-odd rule (a pixel is inside when its
  /// centre is; the right and bottom boundaries are left out), then draws the outline through
  /// all points, closed back to the first, with the pen.
  void Polygon(std::span<const TPoint> points);
  /// The box is normalised (coordinates swapped so that left <= right, top <= bottom); an
  /// empty box draws nothing. Pen outline through the box's edge pixels (wider pens centred
  /// on them, square corners; InsideFrame keeps the pen inside the box); the brush fills what
  /// the outline encloses.
  void Rectangle(int left, int top, int right, int bottom);
  void Rectangle(const TRect& r) { Rectangle(r.Left, r.Top, r.Right, r.Bottom); }
  /// The ellipse inscribed in the normalised box: the pixels whose centres lie inside or on
  /// it. A 1-pixel pen draws its boundary pixels (those with a 4-neighbour outside), a wider
  /// pen a ring of its width centred on the box edge (inside it with InsideFrame); the brush
  /// fills what the ring encloses. Pen styles other than Clear draw solid here.
  void Ellipse(int left, int top, int right, int bottom);
  void Ellipse(const TRect& r) { Ellipse(r.Left, r.Top, r.Right, r.Bottom); }

  /// Fills r with the brush (always a copy, whatever the pen mode). A rectangle with
  /// right <= left or bottom <= top fills nothing.
  void FillRect(const TRect& r);
  /// A one-pixel frame along the inside of r drawn with the brush (always a copy).
  void FrameRect(const TRect& r);
  /// Draws the 3-D edge along the inside of r. In each ring the top row and left column take
  /// the top-left colour, the right column and bottom row (with the top-right and
  /// bottom-left corners) the bottom-right colour; the second ring lies one pixel further in.
  void DrawEdge(const TRect& r, TEdgeKind kind, const TEdgeColours& colours = kClassicEdgeColours);

  /// Fills, with the brush, the 4-connected area around (x, y) (inside ClipRect()) chosen by
  /// style and colour. Nothing happens when the seed pixel does not belong to such an area.
  /// Runs with an explicit stack, so any area size is safe.
  void FloodFill(int x, int y, TColor colour, TFillStyle style);

  /// Copies source with its top-left corner at (x, y).
  void Draw(int x, int y, const TXBitmap& source);
  /// Copies the part sourceRect of source (cut to the source's bounds) to (x, y).
  void Draw(int x, int y, const TXBitmap& source, const TRect& sourceRect);
  /// Like Draw, but source pixels of the colour transparent are not drawn.
  void DrawTransparent(int x, int y, const TXBitmap& source, TColor transparent);
  /// Stretches source into dest by pixel replication: dest pixel (L + i, T + j) takes source
  /// pixel (i * 2 + 1) * sw / (dw * 2), (j * 2 + 1) * sh / (dh * 2) (integer division), the
  /// source pixel under its centre; an integer zoom Z gives exact Z x Z blocks.
  void StretchDraw(const TRect& dest, const TXBitmap& source);
  /// Stretches the part sourceRect of source into dest; dest pixels whose source pixel lies
  /// outside the source stay unchanged.
  void StretchDraw(const TRect& dest, const TXBitmap& source, const TRect& sourceRect);

 private:
  void DrawThinLine(TPoint from, TPoint to);
  void ClosedOrOpenPath(std::span<const TPoint> points, bool closed);

  TXBitmap& target_;
  TPoint penPos_;
  std::int64_t styleCounter_ = 0;  ///< pixels of the current line so far, for the style pattern
  bool clipped_ = false;
  TRect clip_;
  int discWidth_ = 0;  ///< the wide pen's disc, one span per row, kept for the next stroke
  std::vector<std::pair<int, int>> disc_;
};

/// Switches the canvas to rubber-band drawing: an inverting pen of the style and width, and
/// a hollow brush. Drawing a shape twice in this state leaves the picture as it was.
void BeginRubberBand(TCanvas& canvas, TPenStyle style, int width);
/// Back to normal drawing: copy mode, a solid pen and a solid brush (the width stays).
void EndRubberBand(TCanvas& canvas);

}  // namespace vl
