// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/PicSelection.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <string>
#include <utility>

#include "imaging/Adjustments.h"
#include "imaging/BitmapUtils.h"
#include "imaging/Canvas.h"

namespace vl {
namespace {

// Lifts a piece of a picture out as a floating bitmap that can be moved, drawn, adjusted, rotated
// and finally written back to its parent. Where a piece has a mask, true means not selected, and
// the unselected pixels hold a transparent colour that the selected ones must not have, because
// the mask is rebuilt from pixel colours. The constructors fill the piece, trim it, build the mask
// and only then blank the source pixels, in that order. Effects work on the piece alone and then
// restore the colour rule. Commit draws the result into the parent, which is held by plain pointer
// and must outlive its use here.
constexpr const char* kCreateError = "There was an error creating selection. ";
constexpr const char* kNoTransparentColour = "Unable not find a suitable transparent colour";

void PutTriple(std::uint8_t* p, TPixelTriple t) {
  p[0] = t.Blue;
  p[1] = t.Green;
  p[2] = t.Red;
}

bool IsTriple(const std::uint8_t* p, TPixelTriple t) {
  return p[0] == t.Blue && p[1] == t.Green && p[2] == t.Red;
}

// Per-channel match tables for the region search: three look-ups per pixel.
struct TWithinTolerance {
  // Each table holds 1 for the channel values that match and 0 for the rest, so the search does no
  // arithmetic per pixel.
  std::array<std::uint8_t, 256> Blue{}, Green{}, Red{};
  TWithinTolerance(TPixelTriple centre, int tolerance) {
    for (int v = 0; v < 256; ++v) {
      // With a centre of 250 and a tolerance of 10, the entries 240 to 255 become 1; the range is
      // cut off at the ends of the table and does not wrap round.
      Blue[v] = std::abs(v - centre.Blue) <= tolerance;
      Green[v] = std::abs(v - centre.Green) <= tolerance;
      Red[v] = std::abs(v - centre.Red) <= tolerance;
    }
  }
  // The entries are only 0 or 1, so a bitwise and gives the joint answer without a branch for each
  // channel.
  bool operator()(const std::uint8_t* p) const { return Blue[p[0]] & Green[p[1]] & Red[p[2]]; }
};

// The magic wand's region: the 4-connected pixels within tolerance of the seed colour that
// hold the seed, marked false in region (true elsewhere). The region does not depend on the
// visiting order, so it is taken in row runs: a run is marked as soon as it is found, and the
// rows above and below it are scanned for further runs later. Each pixel is compared with the
// seed colour about once. A run remembers the run it was found from (on its parent row),
// which is marked already, so the parent row is scanned only beyond that run's ends.
// Returns the region's bounding box, half-open.
struct TRegionRun {
  int Left, Right, Y;
  int ParentY, ParentLeft, ParentRight;
};

// The start point must lie inside the picture, since the seed pixel is read without a check. The
// region is resized here to the whole picture, so its rows use picture coordinates while callers
// usually need only the part within the returned box.
TRect SearchRegion(const TXBitmap& picture, TPoint start, int tolerance, TBool2DArray& region) {
  const int width = picture.Width();
  const int height = picture.Height();
  region.SetSize(width, height);
  region.Fill(true);
  TRect box{start.X, start.Y, start.X + 1, start.Y + 1};
  const std::uint8_t* seedPixel = picture.ScanLine(start.Y) + 3 * static_cast<std::size_t>(start.X);
  const TPixelTriple seed{seedPixel[0], seedPixel[1], seedPixel[2]};
  if (tolerance < 0) {  // nothing matches, not even the seed colour: the seed alone
    region.Row(start.Y)[start.X] = false;
    return box;
  }
  const TWithinTolerance match(seed, tolerance);
  // The free flag is tested first: a pixel already taken is false there, so it is neither compared
  // again nor taken twice.
  const auto open = [&](const std::uint8_t* row, const bool* free, int x) {
    return free[x] && match(row + 3 * static_cast<std::size_t>(x));
  };
  std::vector<TRegionRun> stack;
  // Marks the run through the open pixel (x, y) and queues it.
  const auto take = [&](int x, int y, int parentY, int parentLeft, int parentRight) {
    const std::uint8_t* row = picture.ScanLine(y);
    bool* free = region.Row(y);
    int left = x, right = x;
    while (left > 0 && open(row, free, left - 1))
      --left;
    while (right < width - 1 && open(row, free, right + 1))
      ++right;
    // The run is marked before it is queued. Later scans then find these pixels closed, so no run
    // is queued twice and the loop below must come to an end.
    std::fill(free + left, free + right + 1, false);
    box.Left = std::min(box.Left, left);
    box.Right = std::max(box.Right, right + 1);
    box.Top = std::min(box.Top, y);
    box.Bottom = std::max(box.Bottom, y + 1);
    stack.push_back({left, right, y, parentY, parentLeft, parentRight});
    return right;
  };
  const auto scan = [&](int y, int from, int to, const TRegionRun& parent) {
    const std::uint8_t* row = picture.ScanLine(y);
    const bool* free = region.Row(y);
    // After a hit, x jumps to the run's right end, so the scan goes on behind it. The run may
    // reach beyond both ends of the scanned range, as it is widened to its full extent in its own
    // row.
    for (int x = from; x <= to; ++x)
      if (open(row, free, x)) x = take(x, y, parent.Y, parent.Left, parent.Right);
  };
  // The seed run has no parent. Its parent row of -1 equals no row inside the picture, so both
  // neighbouring rows are scanned over the full width of the run.
  take(start.X, start.Y, -1, 0, -1);
  while (!stack.empty()) {
    // Taken as a copy, because the scans below push onto the same stack and may move its storage.
    const TRegionRun r = stack.back();
    stack.pop_back();
    for (const int ny : {r.Y - 1, r.Y + 1}) {
      if (ny < 0 || ny >= height) continue;
      // A run over columns 2 to 9 found from a parent over 4 to 6 scans only 2 to 3 and 7 to 9 on
      // the parent row. If the parent covers the run completely, both ranges are empty.
      if (ny == r.ParentY) {
        scan(ny, r.Left, std::min(r.Right, r.ParentLeft - 1), r);
        scan(ny, std::max(r.Left, r.ParentRight + 1), r.Right, r);
      } else {
        scan(ny, r.Left, r.Right, r);
      }
    }
  }
  return box;
}

}  // namespace

// ---- TPicPointArray ------------------------------------------------------------------------

int TPicPointArray::Add(TPoint point) {
  // The limit is checked before the push, so a refused point leaves the array unchanged. On
  // success the result is the index of the new point.
  if (points_.size() >= static_cast<std::size_t>(kMaxPicPoints))
    throw EPicSelectionError("Add Error - Can not exceed maximum index");
  points_.push_back(point);
  return static_cast<int>(points_.size()) - 1;
}

TPoint TPicPointArray::Points(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= points_.size())
    throw EPicSelectionError("Get Point - Point index invalid");
  return points_[static_cast<std::size_t>(index)];
}

TPoint TPicPointArray::First() const {
  if (points_.empty()) throw EPicSelectionError("Can not get first point");
  return points_.front();
}

void TPicPointArray::CheckNotEmpty() const {
  if (points_.empty()) throw EPicSelectionError("Can not get last point");
}

TPoint TPicPointArray::Last() const {
  CheckNotEmpty();
  return points_.back();
}

void TPicPointArray::SetLast(TPoint point) {
  CheckNotEmpty();
  points_.back() = point;
}

void TPicPointArray::SetLastX(int x) {
  CheckNotEmpty();
  points_.back().X = x;
}

void TPicPointArray::SetLastY(int y) {
  CheckNotEmpty();
  points_.back().Y = y;
}

// A null source leaves the points as they are; it does not empty the array.
void TPicPointArray::Assign(const TPicPointArray* source) {
  if (source && source != this) points_ = source->points_;
}

// Turns a half-open rectangle into a closed path through its outermost pixels, with the first
// corner repeated at the end. The rectangle (0, 0, 10, 5) gives (0,0), (9,0), (9,4), (0,4), (0,0).
void TPicPointArray::SetFromRect(const TRect& rect) {
  points_ = {{rect.Left, rect.Top},
             {rect.Right - 1, rect.Top},
             {rect.Right - 1, rect.Bottom - 1},
             {rect.Left, rect.Bottom - 1},
             {rect.Left, rect.Top}};
}

void TPicPointArray::OffsetBy(int dx, int dy) {
  for (TPoint& p : points_) {
    p.X += dx;
    p.Y += dy;
  }
}

// Right and Bottom are the largest coordinates themselves, not one past them. A path made from the
// rectangle (0, 0, 10, 5) therefore comes back as (0, 0, 9, 4), and an empty array gives a default
// rectangle.
TRect TPicPointArray::BoundsRect() const {
  if (points_.empty()) return {};
  TRect r{points_[0].X, points_[0].Y, points_[0].X, points_[0].Y};
  for (const TPoint& p : points_) {
    r.Left = std::min(r.Left, p.X);
    r.Top = std::min(r.Top, p.Y);
    r.Right = std::max(r.Right, p.X);
    r.Bottom = std::max(r.Bottom, p.Y);
  }
  return r;
}

// The path needs at least one point that differs from the first in both X and Y, so a single point
// or a straight horizontal or vertical stroke is refused. The test for empty must come first,
// because the search starts at the second point.
bool TFreehandPoints::IsValid() const {
  const std::span<const TPoint> p = Data();
  if (p.empty()) return false;
  return std::any_of(p.begin() + 1, p.end(),
                     [&](const TPoint& q) { return q.X != p[0].X && q.Y != p[0].Y; });
}

// ---- TPictureSelection ---------------------------------------------------------------------

TPictureSelection::TPictureSelection(TEffectsBitmap* parentBitmap) : parent_(parentBitmap) {
  if (IsBitmapEmpty(parentBitmap))
    throw EPicSelectionError(std::string(kCreateError) + "Parent Bitmap is invalid");
}

TPictureSelection::~TPictureSelection() = default;

// Runs a descendant's construction steps and puts the common prefix before the text of whatever
// standard exception they raise. The steps themselves therefore throw short messages without the
// prefix; the base constructor runs earlier and adds it on its own.
void TPictureSelection::Construct(const std::function<void()>& build) {
  try {
    build();
  } catch (const std::exception& e) {
    throw EPicSelectionError(std::string(kCreateError) + e.what());
  }
}

void TPictureSelection::DoChange() {
  if (OnChange) OnChange(this);
}

// Empties the piece but keeps the mask object, so code that asks whether there is a mask still
// gets yes. The rectangle, the colours and the parent stay as they were. Resetting the timer stops
// the marching.
void TPictureSelection::Clear() {
  bitmap_.SetSize(0, 0);
  outline_.Clear();
  if (mask_) mask_->Clear();
  marchTimer_.reset();
  outlineZoom_ = -1;
  Dragging = false;
}

// The mask is copied in depth, while the parent is shared by both selections. The timer is not
// taken over, so a copy does not march until StartMarching is called on it, though it continues
// from the same phase.
void TPictureSelection::Assign(const TPictureSelection* source) {
  if (!source || source == this) return;
  shaped_ = source->shaped_;
  parent_ = source->parent_;
  CopyBitmapInto(source->bitmap_, bitmap_);
  selRect_ = source->selRect_;
  if (source->mask_)
    mask_ = std::make_unique<TBool2DArray>(*source->mask_);
  else
    mask_.reset();
  transparent_ = source->transparent_;
  transparentColour_ = source->transparentColour_;
  outline_.Assign(source->outline_);
  outlineZoom_ = source->outlineZoom_;
  marchPhase_ = source->marchPhase_;
  OnChange = source->OnChange;
}

void TPictureSelection::AssignGraphic(const TXBitmap* graphic, TPoint position,
                                      TColor transparent) {
  if (!graphic) return;
  Clear();
  shaped_ = false;
  CopyBitmapInto(*graphic, bitmap_);
  selRect_ = {position.X, position.Y, position.X + bitmap_.Width(), position.Y + bitmap_.Height()};
  transparentColour_ = transparent;
  // A negative colour stands for no transparency; such a piece gets no mask and counts as selected
  // throughout.
  transparent_ = transparent >= 0;
  if (transparent_) {
    EnsureMask();
    Trim();
    BuildMask();
  } else {
    mask_.reset();
  }
}

// An exception from the copy or the clipboard becomes a result of false. A piece without a mask is
// handed over with the colour -1, the same sign for no transparency that the constructors accept.
bool TPictureSelection::CopyToClipboard(ISelectionClipboard& clipboard) {
  try {
    if (mask_) {
      const TXBitmap copy(bitmap_);  // a plain picture, without the effects' state
      clipboard.CopyBitmap(copy, transparentColour_);
    } else {
      clipboard.CopyBitmap(bitmap_, -1);
    }
    return true;
  } catch (...) {
    return false;
  }
}

void TPictureSelection::EnsureMask() {
  if (!mask_) mask_ = std::make_unique<TBool2DArray>();
}

// Cuts off the outer rows and columns that hold only the transparent colour and moves the
// rectangle so that the remaining pixels keep their place over the parent. With content in columns
// 3 to 6 of 10, Left grows by 3 and the width becomes 4. The mask is not touched, so BuildMask has
// to follow.
void TPictureSelection::Trim() {
  const int width = bitmap_.Width();
  const int height = bitmap_.Height();
  if (bitmap_.Empty()) return;
  const TPixelTriple clear = TripleOf(transparentColour_);
  int minX = width, maxX = -1, minY = height, maxY = -1;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = bitmap_.ScanLine(y);
    int first = 0;
    while (first < width && IsTriple(row + 3 * static_cast<std::size_t>(first), clear))
      ++first;
    if (first == width) continue;
    int last = width - 1;
    // This needs no lower limit: the row is known to hold a pixel of another colour at first, and
    // the loop stops there at the latest.
    while (IsTriple(row + 3 * static_cast<std::size_t>(last), clear))
      --last;
    minX = std::min(minX, first);
    maxX = std::max(maxX, last);
    minY = std::min(minY, y);
    maxY = y;
  }
  const bool whole = minX == 0 && minY == 0 && maxX == width - 1 && maxY == height - 1;
  // A piece that is wholly transparent still has maxX at -1 and is left at its full size. The same
  // goes for content that is only one column wide or one row high.
  if (whole || !(minX < maxX) || !(minY < maxY)) return;
  const int newWidth = maxX - minX + 1;
  const int newHeight = maxY - minY + 1;
  TXBitmap cut(newWidth, newHeight);
  for (int y = 0; y < newHeight; ++y)
    std::memcpy(cut.ScanLine(y), bitmap_.ScanLine(minY + y) + 3 * static_cast<std::size_t>(minX),
                3 * static_cast<std::size_t>(newWidth));
  static_cast<TXBitmap&>(bitmap_) = std::move(cut);  // the pixels only; the events stay
  selRect_.Left += minX;
  selRect_.Top += minY;
  selRect_.Right = selRect_.Left + newWidth;
  selRect_.Bottom = selRect_.Top + newHeight;
}

// Derives the mask from colour alone: a pixel equal to the transparent colour is unselected,
// whatever it was before. It is therefore correct only while no selected pixel has that colour,
// which is why the effects choose a new one when colours may have changed. An empty piece is an
// error.
void TPictureSelection::BuildMask() {
  if (bitmap_.Empty()) throw EPicSelectionError("Error creating selection MaskArray");
  EnsureMask();
  const int width = bitmap_.Width();
  mask_->SetSize(width, bitmap_.Height());
  const TPixelTriple clear = TripleOf(transparentColour_);
  for (int y = 0; y < bitmap_.Height(); ++y) {
    const std::uint8_t* p = bitmap_.ScanLine(y);
    bool* m = mask_->Row(y);
    for (int x = 0; x < width; ++x, p += 3)
      m[x] = IsTriple(p, clear);
  }
}

// Overwrites the parent's pixels under the selected part with the back colour. The rectangle and
// the mask must already have their final size and place, so this comes after Trim and BuildMask;
// without a mask it does nothing.
void TPictureSelection::CutFromParent(TColor backColour) {
  if (!mask_ || !parent_) return;
  const TPixelTriple back = TripleOf(backColour);
  // Only the part over the parent; the selections that cut always lie inside it.
  const int x0 = std::max(0, -selRect_.Left);
  // The limits are in the piece's own coordinates. In a parent 100 high, a piece 10 high at Top -3
  // uses rows 3 to 9, and one at Top 95 uses rows 0 to 4.
  const int y0 = std::max(0, -selRect_.Top);
  const int x1 = std::min(bitmap_.Width(), parent_->Width() - selRect_.Left);
  const int y1 = std::min(bitmap_.Height(), parent_->Height() - selRect_.Top);
  for (int y = y0; y < y1; ++y) {
    const bool* m = mask_->Row(y);
    std::uint8_t* row = parent_->ScanLine(selRect_.Top + y);
    for (int x = x0; x < x1; ++x)
      if (!m[x]) PutTriple(row + 3 * static_cast<std::size_t>(selRect_.Left + x), back);
  }
}

void TPictureSelection::SetTransparentColour(TColor colour) {
  if (colour == transparentColour_) return;
  transparentColour_ = colour;
  // The unselected pixels are repainted together with the change of colour. Otherwise a later
  // BuildMask, after a flip for example, would look for the new colour and take the old background
  // for selected pixels.
  if (mask_) FillMasked(&bitmap_, mask_.get(), colour);
}

// Call this after the selected pixels have changed colour. If the search finds no colour it
// throws, and the change to the pixels is not undone.
void TPictureSelection::RefreshTransparentColour() {
  TColor colour = 0;
  if (!FindUnusedColour(bitmap_, mask_.get(), colour))
    throw EPicSelectionError(kNoTransparentColour);
  SetTransparentColour(colour);
}

// Takes a point in the parent's coordinates.
bool TPictureSelection::PointInSelection(int x, int y) const {
  if (!selRect_.Contains(x, y)) return false;
  if (!mask_) return true;
  const int mx = x - selRect_.Left;
  const int my = y - selRect_.Top;
  if (!mask_->InRange(mx, my)) return false;
  if (!mask_->Row(my)[mx]) return true;
  // The outline's zoom is -1 while no outline is current, so the tolerance below applies then too.
  // With only column 5 selected, a click on column 4 or 6 hits at zoom 2 and misses at zoom 3.
  if (outlineZoom_ > 2) return false;
  // A thin selection can still be grabbed at low zoom: a neighbour of a selected pixel counts.
  const std::array<TPoint, 4> near{{{mx - 1, my}, {mx + 1, my}, {mx, my - 1}, {mx, my + 1}}};
  return std::any_of(near.begin(), near.end(), [&](const TPoint& p) {
    return mask_->InRange(p.X, p.Y) && !mask_->Row(p.Y)[p.X];
  });
}

void TPictureSelection::MoveTo(int x, int y) {
  OffsetBy(x - selRect_.Left, y - selRect_.Top);
}

void TPictureSelection::OffsetBy(int dx, int dy) {
  selRect_.Left += dx;
  selRect_.Right += dx;
  selRect_.Top += dy;
  selRect_.Bottom += dy;
}

// Here rect is in the parent's coordinates. With the piece at Left 50 and rect starting at 60,
// drawing begins at column 10 of the piece and column 0 of the target. Unselected pixels are
// skipped, so what the target already shows remains visible there.
void TPictureSelection::DrawPart(const TRect& rect, TXBitmap& target) const {
  TRect part{std::max(selRect_.Left, rect.Left), std::max(selRect_.Top, rect.Top),
             std::min(selRect_.Right, rect.Right), std::min(selRect_.Bottom, rect.Bottom)};
  // The target shows rect from its pixel (0, 0); never draw beyond the target or the piece.
  part.Right = std::min(part.Right, rect.Left + target.Width());
  part.Bottom = std::min(part.Bottom, rect.Top + target.Height());
  part.Right = std::min(part.Right, selRect_.Left + bitmap_.Width());
  part.Bottom = std::min(part.Bottom, selRect_.Top + bitmap_.Height());
  if (part.IsEmpty()) return;
  const std::size_t bytes = 3 * static_cast<std::size_t>(part.Width());
  for (int y = part.Top; y < part.Bottom; ++y) {
    const int sx = part.Left - selRect_.Left, sy = y - selRect_.Top;
    const std::uint8_t* from = bitmap_.ScanLine(sy) + 3 * static_cast<std::size_t>(sx);
    std::uint8_t* to =
        target.ScanLine(y - rect.Top) + 3 * static_cast<std::size_t>(part.Left - rect.Left);
    if (!mask_) {
      std::memcpy(to, from, bytes);
      continue;
    }
    const bool* m = mask_->Row(sy) + sx;
    for (int i = 0; i < part.Width(); ++i)
      if (!m[i])
        std::memcpy(to + 3 * static_cast<std::size_t>(i), from + 3 * static_cast<std::size_t>(i),
                    3);
  }
}

void TPictureSelection::DrawInto(TXBitmap* target) const {
  if (!target || bitmap_.Empty()) return;
  if (selRect_.Left >= target->Width() || selRect_.Right < 0 || selRect_.Top >= target->Height() ||
      selRect_.Bottom < 0)
    return;
  DrawMaskedBitmap(&bitmap_, target, selRect_.Left, selRect_.Top, mask_.get());
}

// The piece itself stays as it is and can be moved and committed again; each call leaves its
// pixels in the parent.
void TPictureSelection::Commit() {
  DrawInto(parent_);
}

// ---- Effects -------------------------------------------------------------------------------

namespace {

// The effects' progress on the floating piece goes to the piece's own events.
TProgressSink ProgressOf(TEffectsBitmap& bitmap) {
  // Whether there is a handler is decided here, once for each effect. The returned function refers
  // to the bitmap, so it must not be kept longer than the bitmap lives, and a report of 3 steps
  // becomes 3 single events.
  if (!bitmap.OnProgressStep) return {};
  return [&bitmap](int steps) {
    for (int i = 0; i < steps; ++i)
      bitmap.OnProgressStep(&bitmap);
  };
}

// Begin and End around an effect on the piece, End also when it fails.
template <class Work>
void WithProgress(TEffectsBitmap& bitmap, int count, Work&& work) {
  if (bitmap.OnProgressBegin) bitmap.OnProgressBegin(&bitmap, count);
  try {
    work(ProgressOf(bitmap));
  } catch (...) {
    if (bitmap.OnProgressEnd) bitmap.OnProgressEnd(&bitmap);
    throw;
  }
  if (bitmap.OnProgressEnd) bitmap.OnProgressEnd(&bitmap);
}

}  // namespace

template <class Apply>
void TPictureSelection::AdjustThroughMask(Apply&& apply) {
  // The effect receives the mask so that it changes only selected pixels. The progress count is
  // the height of the piece.
  WithProgress(bitmap_, bitmap_.Height(),
               [&](const TProgressSink& progress) { apply(progress, mask_.get()); });
  // The selected pixels may now have the transparent colour; the others still have it.
  RefreshTransparentColour();
}

void TPictureSelection::GreyScale() {
  // Without a mask the whole piece is changed by the bitmap's own method, and there is no
  // transparent colour to look after.
  if (!mask_) return bitmap_.GreyScale();
  WithProgress(bitmap_, bitmap_.Height(), [&](const TProgressSink& progress) {
    ApplyGreyScale(bitmap_, progress, mask_.get());
  });
  SetTransparentColour(RGBColor(255, 0, 0));  // no grey pixel is pure red
}

void TPictureSelection::Negative() {
  bitmap_.Negative();
  // The non-selected pixels turned into the transparent colour's negative, which no selected
  // pixel can have.
  if (mask_)
    transparentColour_ =
        RGBColor(255 - RedOf(transparentColour_), 255 - GreenOf(transparentColour_),
                 255 - BlueOf(transparentColour_));
}

void TPictureSelection::Flip() {
  bitmap_.Flip();
  if (!mask_) return;
  // The flip moved the unselected pixels along with the others, so the mask can be read back from
  // their colour. The outline still has the old shape; setting its zoom to -1 marks it as out of
  // date.
  BuildMask();
  outlineZoom_ = -1;
}

void TPictureSelection::Mirror() {
  bitmap_.Mirror();
  if (!mask_) return;
  BuildMask();
  outlineZoom_ = -1;
}

void TPictureSelection::Brighten(int percent) {
  // A neutral value returns before anything else, so it raises no progress events and does not
  // cause a new transparent colour to be chosen.
  if (percent == 0) return;
  if (!mask_) return bitmap_.Brighten(percent);
  AdjustThroughMask([&](const TProgressSink& progress, const TBool2DArray* mask) {
    ApplyBrighten(bitmap_, percent, progress, mask);
  });
}

void TPictureSelection::GammaCorrect(double gamma) {
  if (gamma == 1.0) return;
  if (!mask_) return bitmap_.GammaCorrect(gamma);
  AdjustThroughMask([&](const TProgressSink& progress, const TBool2DArray* mask) {
    ApplyGammaCorrect(bitmap_, gamma, progress, mask);
  });
}

void TPictureSelection::Blur(double radius) {
  if (radius == 0) return;
  if (!mask_) return bitmap_.Blur(radius);
  // Written as a negation so that NaN, which fails both comparisons, stops here as well as a
  // negative radius.
  if (!(radius > 0)) return;  // as the picture's own blur: no events, no change
  // The steps of AdjustThroughMask are repeated here because the count announced is width plus
  // height, where that helper announces the height alone.
  WithProgress(bitmap_, bitmap_.Width() + bitmap_.Height(), [&](const TProgressSink& progress) {
    ApplyBlur(bitmap_, radius, progress, mask_.get());
  });
  RefreshTransparentColour();
}

void TPictureSelection::AdjustRGB(int red, int green, int blue) {
  if (red == 0 && green == 0 && blue == 0) return;
  if (!mask_) return bitmap_.AdjustRGB(red, green, blue);
  AdjustThroughMask([&](const TProgressSink& progress, const TBool2DArray* mask) {
    ApplyAdjustRGB(bitmap_, red, green, blue, progress, mask);
  });
}

void TPictureSelection::Rotate(int angle) {
  if (angle <= 0) return;
  TColor colour = transparentColour_;
  // Turning a rectangle uncovers corners that need a transparent colour. A piece with a mask
  // already has one; for the others a colour missing from the piece is searched into a local
  // variable, so a failure changes nothing.
  if (!mask_ && !FindUnusedColour(bitmap_, nullptr, colour))
    throw EPicSelectionError(kNoTransparentColour);
  // A failed rotation leaves the piece as it was, so the selection changes only after it.
  bitmap_.Rotate(angle, colour);
  if (!mask_) {
    shaped_ = true;
    EnsureMask();
    transparentColour_ = colour;
  }
  // The new size is laid out from the old top left corner. Trim may then move that corner inwards,
  // and it needs this rectangle to be correct first.
  selRect_.Right = selRect_.Left + bitmap_.Width();
  selRect_.Bottom = selRect_.Top + bitmap_.Height();
  Trim();
  BuildMask();
  outlineZoom_ = -1;
}

// ---- Marching --------------------------------------------------------------------------------

void TPictureSelection::StartMarching(TMarchStart start) {
  // The old timer goes before the new one is made, so repeated calls do not leave two running. The
  // callback holds a pointer to this object, so the timer must end no later than the selection.
  // Without a factory there is at most the one immediate step.
  marchTimer_.reset();
  if (start == TMarchStart::Immediately) MarchStep();
  if (MarchTimerFactory) marchTimer_ = MarchTimerFactory(kMarchIntervalMs, [this] { MarchStep(); });
}

void TPictureSelection::StopMarching() {
  marchTimer_.reset();
}

void TPictureSelection::MarchStep() {
  DoChange();
  // The phase advances after the change event, so the handler sees the current phase first. It
  // runs from 0 to 5 and starts over.
  marchPhase_ = (marchPhase_ + 1) % 6;
}

// ---- Descendants -----------------------------------------------------------------------------

TRectPictureSelection::TRectPictureSelection(TEffectsBitmap* parentBitmap, TRect rect,
                                             TColor backColour, TColor transparentColour)
    : TPictureSelection(parentBitmap) {
  Construct([&] {
    shaped_ = false;
    transparentColour_ = transparentColour;
    if (transparentColour >= 0) {
      transparent_ = true;
      EnsureMask();
    }
    // Corners may come in either order, and they are sorted before the clamping. In a picture 100
    // wide, 120 to 90 becomes 90 to 100, while 110 to 130 shrinks to 100 to 100 and is refused as
    // empty.
    if (rect.Left > rect.Right) std::swap(rect.Left, rect.Right);
    if (rect.Top > rect.Bottom) std::swap(rect.Top, rect.Bottom);
    rect.Left = std::clamp(rect.Left, 0, parent_->Width());
    rect.Right = std::clamp(rect.Right, 0, parent_->Width());
    rect.Top = std::clamp(rect.Top, 0, parent_->Height());
    rect.Bottom = std::clamp(rect.Bottom, 0, parent_->Height());
    if (rect.Left == rect.Right || rect.Top == rect.Bottom)
      throw EPicSelectionError("Invalid selection rectangle.");
    selRect_ = rect;
    bitmap_.SetSize(rect.Width(), rect.Height());
    for (int y = 0; y < rect.Height(); ++y)
      std::memcpy(bitmap_.ScanLine(y),
                  parent_->ScanLine(rect.Top + y) + 3 * static_cast<std::size_t>(rect.Left),
                  3 * static_cast<std::size_t>(rect.Width()));
    // The pixels are already copied, so the parent may now be overwritten. With a transparent
    // colour only the selected pixels are blanked there; without one the whole rectangle is.
    if (transparent_) {
      Trim();
      BuildMask();
      CutFromParent(backColour);
    } else {
      const TPixelTriple back = TripleOf(backColour);
      for (int y = rect.Top; y < rect.Bottom; ++y) {
        std::uint8_t* p = parent_->ScanLine(y) + 3 * static_cast<std::size_t>(rect.Left);
        for (int x = 0; x < rect.Width(); ++x, p += 3)
          PutTriple(p, back);
      }
    }
  });
}

TFreehandPictureSelection::TFreehandPictureSelection(TEffectsBitmap* parentBitmap,
                                                     TPicPointArray* points, TColor backColour,
                                                     TColor transparentColour)
    : TPictureSelection(parentBitmap) {
  Construct([&] {
    shaped_ = true;
    transparentColour_ = transparentColour;
    EnsureMask();
    transparent_ = transparentColour >= 0;
    if (!points || points->Count() == 0) throw EPicSelectionError("Invalid selection points.");
    TRect r = points->BoundsRect();  // maxima inclusive, taken as Right and Bottom
    r.Left = std::max(r.Left, 0);
    r.Top = std::max(r.Top, 0);
    r.Right = std::min(r.Right, parent_->Width());
    r.Bottom = std::min(r.Bottom, parent_->Height());
    selRect_ = r;
    if (!transparent_ && !FindUnusedColourInRect(*parent_, r, transparentColour_))
      throw EPicSelectionError("Unable to find transparent colour.");
    // The polygon is drawn in a marker colour that must differ from the background of the piece:
    // white when the transparent colour is 0, black otherwise.
    const TColor fill = transparentColour_ != 0 ? clBlack : clWhite;
    // A path wholly beside the picture leaves nothing: the mask step below reports it.
    bitmap_.SetSize(std::max(0, r.Width()), std::max(0, r.Height()));
    bitmap_.FillAll(transparentColour_);
    // This moves the caller's own points into the coordinates of the piece, and they stay moved
    // afterwards.
    points->OffsetBy(-r.Left, -r.Top);
    TCanvas canvas(bitmap_);
    canvas.Pen.Style = TPenStyle::Clear;
    canvas.Brush.Color = fill;
    canvas.Brush.Style = TBrushStyle::Solid;
    canvas.Polygon(points->Data());
    const TPixelTriple inside = TripleOf(fill);
    // The width is tested as well because the rectangle of an empty piece may lie beyond the
    // picture, where no parent row could be read.
    for (int y = 0; y < bitmap_.Height() && bitmap_.Width() > 0; ++y) {
      std::uint8_t* p = bitmap_.ScanLine(y);
      const std::uint8_t* from =
          parent_->ScanLine(r.Top + y) + 3 * static_cast<std::size_t>(r.Left);
      // Only marked pixels receive the parent's colour, so the rest keeps the transparent colour.
      // A copied pixel that happens to equal a transparent colour given by the caller will count
      // as unselected in BuildMask.
      for (int x = 0; x < bitmap_.Width(); ++x, p += 3, from += 3)
        if (IsTriple(p, inside)) std::memcpy(p, from, 3);
    }
    Trim();
    BuildMask();
    CutFromParent(backColour);
  });
}

TBitmapPictureSelection::TBitmapPictureSelection(TEffectsBitmap* parentBitmap,
                                                 const TXBitmap* graphic, TPoint position,
                                                 TColor transparentColour)
    : TPictureSelection(parentBitmap) {
  // The piece comes from a separate picture, so nothing is cut from the parent, and the position
  // is not limited to the parent's area.
  Construct([&] {
    if (!graphic) throw EPicSelectionError("Picture is invalid");
    shaped_ = false;
    transparentColour_ = transparentColour;
    if (transparentColour >= 0) {
      transparent_ = true;
      EnsureMask();
    }
    CopyBitmapInto(*graphic, bitmap_);
    selRect_ = {position.X, position.Y, position.X + bitmap_.Width(),
                position.Y + bitmap_.Height()};
    if (transparent_) {
      Trim();
      BuildMask();
    }
  });
}

TMagicWandPictureSelection::TMagicWandPictureSelection(TEffectsBitmap* parentBitmap,
                                                       TPoint startPoint, int tolerance,
                                                       TColor backColour)
    : TPictureSelection(parentBitmap) {
  Construct([&] {
    shaped_ = true;
    EnsureMask();
    // SearchRegion reads the seed pixel without a check of its own, so a point outside must be
    // refused before it is called.
    if (!parent_->BoundsRect().Contains(startPoint.X, startPoint.Y))
      throw EPicSelectionError("Invalid MagicWand start point.");
    TBool2DArray region;
    TRect box;
    try {
      box = SearchRegion(*parent_, startPoint, tolerance, region);
    } catch (...) {
      throw EPicSelectionError("MagicWand Error.");
    }
    if (!FindUnusedColourInRect(*parent_, box, transparentColour_)) {
      // The rectangle search takes its area as inclusive and clamps it to the picture, so a
      // region one column wide at the right edge (or one row high at the bottom) leaves it
      // nothing to search. Any colour absent from the region's own pixels will do.
      TXBitmap pixels(box.Width(), box.Height());
      TBool2DArray outside;
      outside.SetSize(box.Width(), box.Height());
      for (int y = 0; y < box.Height(); ++y) {
        std::memcpy(pixels.ScanLine(y),
                    parent_->ScanLine(box.Top + y) + 3 * static_cast<std::size_t>(box.Left),
                    3 * static_cast<std::size_t>(box.Width()));
        std::copy_n(region.Row(box.Top + y) + box.Left, box.Width(), outside.Row(y));
      }
      if (!FindUnusedColour(pixels, &outside, transparentColour_))
        throw EPicSelectionError(kNoTransparentColour);
    }
    selRect_ = box;
    bitmap_.SetSize(box.Width(), box.Height());
    mask_->SetSize(box.Width(), box.Height());
    const TPixelTriple clear = TripleOf(transparentColour_);
    const TPixelTriple back = TripleOf(backColour);
    const int w = box.Width();
    for (int y = 0; y < box.Height(); ++y) {
      const bool* outsideRow = region.Row(box.Top + y) + box.Left;
      // The mask is taken straight from the search and not rebuilt from colours. No trimming is
      // needed either, since the box already fits the region tightly.
      std::copy_n(outsideRow, w, mask_->Row(y));
      std::uint8_t* to = bitmap_.ScanLine(y);
      std::uint8_t* from = parent_->ScanLine(box.Top + y) + 3 * static_cast<std::size_t>(box.Left);
      // Runs of region pixels are copied whole.
      for (int x = 0; x < w;) {
        // A row of outside, outside, region, region, region is handled as two runs, columns 0 to 1
        // and 2 to 4.
        int end = x + 1;
        while (end < w && outsideRow[end] == outsideRow[x])
          ++end;
        std::uint8_t* t = to + 3 * static_cast<std::size_t>(x);
        std::uint8_t* f = from + 3 * static_cast<std::size_t>(x);
        const std::size_t bytes = 3 * static_cast<std::size_t>(end - x);
        if (outsideRow[x]) {
          for (std::size_t i = 0; i < bytes; i += 3)
            PutTriple(t + i, clear);
        } else {
          // The copy has to come before the blanking, as both use the same parent pixels.
          std::memcpy(t, f, bytes);
          for (std::size_t i = 0; i < bytes; i += 3)
            PutTriple(f + i, back);
        }
        x = end;
      }
    }
  });
}

// ---- TVLCompactSelection -------------------------------------------------------------------

TVLCompactSelection::TVLCompactSelection(const TPictureSelection* selection) {
  Assign(selection);
}

// Keeps a copy of the pixels, the top left corner and the colour, without the mask. A colour of -1
// records that there was none, and the constructor for a given picture reads a negative colour in
// the same way. A null selection is an error.
void TVLCompactSelection::Assign(const TPictureSelection* selection) {
  if (!selection) throw EPicSelectionError("Invalid Picture Selection");
  CopyBitmapInto(selection->Bitmap(), Bitmap);
  Left = selection->SelRect().Left;
  Top = selection->SelRect().Top;
  TransparentColour = selection->HasMask() ? selection->TransparentColour() : -1;
}

}  // namespace vl
