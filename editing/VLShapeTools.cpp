// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <cstdlib>

#include "editing/PictureDocument.h"
#include "editing/VLPicTools.h"
#include "imaging/Canvas.h"
#include "imaging/XBitmap.h"

namespace vl {
namespace {

// Shapes: drawn as a rubber band into the picture itself by inversion (drawing twice restores
// the pixels), then drawn once for good at the release over the same pixels.
class TShapesTool final : public TPicTool {
 public:
  explicit TShapesTool(TToolSite& site) : TPicTool(site), canvas_(site.Picture()) {}

  // The kind, style, width and colour are copied once and stay fixed until the release. Erasing
  // the band means drawing the same shape again, so a change of kind or width in the middle of a
  // stroke would leave inverted pixels in the picture.
  TStrokeAfterPress Press(const TToolPoint& point) override {
    const TToolState& state = TToolSite::State();
    kind_ = state.ShapeKind;
    style_ = state.ShapeStyle;
    border_ = state.ShapeBorderWidth;
    colour_ = TToolSite::ButtonColour(point.Button);
    // Left and Top stay at the press point for the whole stroke; only Right and Bottom follow the
    // pointer. Right may therefore be less than Left, and Bottom less than Top.
    shape_ = {point.Picture.X, point.Picture.Y, point.Picture.X, point.Picture.Y};
    BeginRubberBand(canvas_, TPenStyle::Solid, border_);
    return TStrokeAfterPress::GoesOn;
  }

  void Move(const TToolPoint& point) override {
    // Both the old band and the new one alter pixels, so the area announced below spans the two,
    // and it is announced before the first of the two draws.
    const TRect before = shape_;
    const TPoint corner = Corner(point.Picture);
    TRect next = shape_;
    next.Right = corner.X;
    next.Bottom = corner.Y;
    // The border reaches less than its width beyond the shape's corners.
    Site().WillChange(Grown(Union(before, next), border_));
    DrawShape(shape_);  // erases the band drawn last
    shape_ = next;
    DrawShape(shape_);
    if (AutoScroll(point, corner)) return;
    Site().View().RepaintPictureRect(Union(before, shape_), border_ / 2);
    Site().Notify(pcPixels);
  }

  // The release point is not used: the shape drawn is the one the last Move left in shape_, so it
  // lands on the pixels the band had inverted and replaces them without an erasing draw.
  void Release(const TToolPoint&) override {
    // The union of the shape with itself only puts its edges in order. With a border of 3, {50,
    // 40, 20, 10} becomes {20, 10, 50, 40} and then, grown, {17, 7, 54, 44}.
    Site().WillChange(Grown(Union(shape_, shape_), border_));
    EndRubberBand(canvas_);
    canvas_.Pen.Color = colour_;
    canvas_.Pen.Width = border_;
    canvas_.Brush.Color = colour_;
    canvas_.Brush.Style = style_ == TShapeStyle::Filled ? TBrushStyle::Solid : TBrushStyle::Clear;
    DrawShape(shape_);
    // canvas_ lives as long as the tool, so the Clear brush of an outlined shape is not left in
    // it.
    canvas_.Brush.Style = TBrushStyle::Solid;
    Site().View().RepaintPictureRect(shape_, border_ / 2);
    Site().Notify(pcScroll);
  }

  bool CancelOnPress() override {
    Site().WillChange(Grown(Union(shape_, shape_), border_));
    // This draw must come before EndRubberBand: only while the canvas still inverts does a second
    // draw take the band away.
    DrawShape(shape_);
    EndRubberBand(canvas_);
    Site().View().RepaintPictureRect(shape_, border_ / 2);
    return true;
  }

 private:
  // Takes the smallest and largest of all four edges on each axis, so either rectangle may have
  // its corners in any order.
  static TRect Union(const TRect& a, const TRect& b) {
    return {
        std::min({a.Left, a.Right, b.Left, b.Right}), std::min({a.Top, a.Bottom, b.Top, b.Bottom}),
        std::max({a.Left, a.Right, b.Left, b.Right}), std::max({a.Top, a.Bottom, b.Top, b.Bottom})};
  }

  // Expects ordered edges; with Right less than Left the margin would shrink the rectangle instead
  // of growing it.
  static TRect Grown(const TRect& r, int margin) {
    return {r.Left - margin, r.Top - margin, r.Right + margin + 1, r.Bottom + margin + 1};
  }

  bool Squared() const { return kind_ == TShapeKind::Square || kind_ == TShapeKind::Circle; }

  // The far corner: the pointer, or for Square and Circle the corner of the largest square
  // from the start toward it.
  TPoint Corner(TPoint p) const {
    if (!Squared()) return p;
    // From a start of (100, 100) with the pointer at (130, 80), g is min(30, 20) = 20 and the
    // corner is (120, 80). A pointer level with the start on either axis gives g = 0, a shape
    // without extent.
    const int g = std::min(std::abs(p.X - shape_.Left), std::abs(p.Y - shape_.Top));
    return {shape_.Left < p.X ? shape_.Left + g : shape_.Left - g,
            shape_.Top < p.Y ? shape_.Top + g : shape_.Top - g};
  }

  // Serves the band, its erasure and the final shape alike; the canvas's pen and brush decide
  // which of them it is. The outline must depend on nothing but kind_ and r, or the erasing draw
  // would miss pixels.
  void DrawShape(const TRect& r) {
    switch (kind_) {
      case TShapeKind::Line:
        canvas_.MoveTo(r.Left, r.Top);
        canvas_.LineTo(r.Right, r.Bottom);
        break;
      case TShapeKind::Square:
      case TShapeKind::Rectangle:
        canvas_.Rectangle(r.Left, r.Top, r.Right, r.Bottom);
        break;
      case TShapeKind::Circle:
      case TShapeKind::Ellipse:
        canvas_.Ellipse(r.Left, r.Top, r.Right, r.Bottom);
        break;
    }
  }

  // Scrolls the view when the corner reaches past an edge; true when it scrolled.
  bool AutoScroll(const TToolPoint& point, TPoint corner) {
    TDocumentView& view = Site().View();
    const TViewMapping mapping = view.Mapping();
    // A square's corner can lag behind the pointer, so the corner is what is tested: a pointer
    // beyond the right edge scrolls nothing while the square itself is still inside the view.
    const TPoint p = Squared() ? mapping.PictureToView(corner) : point.View;
    const int dx = ScrollAmount(mapping, mapping.SnapToZoom(p.X), mapping.ScrollX,
                                view.MaxScrollX(), view.ClientWidth());
    const int dy = ScrollAmount(mapping, mapping.SnapToZoom(p.Y), mapping.ScrollY,
                                view.MaxScrollY(), view.ClientHeight());
    if (dx == 0 && dy == 0) return false;
    view.ScrollPictureBy(dx, dy);
    return true;
  }

  // Negative scrolls toward the start, positive toward the end, and 0 means stay. Before snapping,
  // p = 1 with a border of 2 at Zoom 4 gives 1 - 8 = -7, and p = 412 in a client of 400 gives 12.
  // The position tests stop the scrolling at either end.
  int ScrollAmount(const TViewMapping& mapping, int p, int position, int maxPosition,
                   int client) const {
    if (p <= border_ && position > 0) return mapping.SnapToZoom(p - border_ * mapping.Zoom);
    if (p > client && position < maxPosition) return mapping.SnapToZoom(p - client);
    return 0;
  }

  TCanvas canvas_;
  TRect shape_;
  TShapeKind kind_ = TShapeKind::Line;
  TShapeStyle style_ = TShapeStyle::Outlined;
  int border_ = 1;
  TColor colour_ = clBlack;
};

}  // namespace

std::unique_ptr<TPicTool> MakeShapesTool(TToolSite& site) {
  return std::make_unique<TShapesTool>(site);
}

}  // namespace vl
