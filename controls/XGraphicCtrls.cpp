// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/XGraphicCtrls.h"

#include <cmath>
#include <numbers>

#include <QApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>

namespace vl {

namespace {

// The asin results in AngleOfPoint are in radians, while the dial counts in degrees.
double Degrees(double radians) {
  return radians * 180 / std::numbers::pi;
}

}  // namespace

QColor QColorOf(TColor colour) {
  return QColor(RedOf(colour), GreenOf(colour), BlueOf(colour));
}

QImage BitmapImage(const TXBitmap& picture) {
  // The row length is passed on because QImage otherwise takes every row to be padded to a
  // multiple of four bytes.
  return QImage(picture.Bits(), picture.Width(), picture.Height(),
                static_cast<qsizetype>(picture.Stride()), QImage::Format_BGR888);
}

// ---- TXGraphicControl --------------------------------------------------------------------

TXGraphicControl::TXGraphicControl(QWidget* parent) : QWidget(parent) {}

void TXGraphicControl::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  mouseInside_ = true;
  // The flag is set before the handler runs, so MouseInside() is already true there. On leaving it
  // is cleared only after the handler, which therefore still reads true.
  if (OnMouseEnter) OnMouseEnter(this);
}

void TXGraphicControl::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  // A leave without a preceding enter is not reported.
  if (!mouseInside_) return;
  if (OnMouseLeave) OnMouseLeave(this);
  mouseInside_ = false;
}

// ---- TXDrawSurface -----------------------------------------------------------------------

TXDrawSurface::TXDrawSurface(QWidget* parent) : TXGraphicControl(parent) {
  // Qt does not erase an opaque widget before painting, so paintEvent must cover the whole exposed
  // area itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // The window colour is read once here; a later palette change does not alter the fill.
  colour_ = palette().color(QPalette::Window);
  resize(105, 105);
}

void TXDrawSurface::SetColour(const QColor& colour) {
  if (colour == colour_) return;
  colour_ = colour;
  update();
}

void TXDrawSurface::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.setFont(font());
  painter.fillRect(event->rect(), colour_);
  // Closed shapes that OnPaint draws are filled with the surface colour unless the handler sets
  // another brush.
  painter.setBrush(colour_);
  if (OnPaint) OnPaint(this, painter);
}

// ---- TColourShow -------------------------------------------------------------------------

TColourShow::TColourShow(QWidget* parent) : TXGraphicControl(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  resize(40, 40);
}

void TColourShow::SetColour(TColor colour) {
  colour_ = colour;
  update();
}

void TColourShow::SetBorderColour(TColor colour) {
  borderColour_ = colour;
  update();
}

void TColourShow::SetShowBorder(bool show) {
  showBorder_ = show;
  update();
}

void TColourShow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColorOf(colour_));
  if (!showBorder_) return;
  painter.setPen(QPen(QColorOf(borderColour_), 0));
  painter.setBrush(Qt::NoBrush);
  // An outline drawn with a thin pen reaches one pixel past the rectangle's width and height. On a
  // 40 x 40 swatch the rectangle is therefore 39 x 39, and the border falls on pixels 0 and 39.
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

// ---- TDial -------------------------------------------------------------------------------

TDial::TDial(QWidget* parent) : TXGraphicControl(parent) {
  resize(100, 100);
  DrawDefaultFace();
  PlaceCentre();
}

void TDial::DrawDefaultFace() {
  face_ = QImage(size(), QImage::Format_RGB32);
  face_.fill(QApplication::palette().color(QPalette::Button));
  QPainter painter(&face_);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(Qt::white, 1));
  // The half-pixel inset keeps the one-pixel pen inside the image: at a width of 100 the outline's
  // middle runs from 0.5 to 99.5.
  painter.drawEllipse(QRectF(0.5, 0.5, width() - 1, height() - 1));
  defaultFace_ = true;
}

void TDial::PlaceCentre() {
  centre_ = QPoint(width() / 2, height() / 2);
  // Straight up is only the starting value; each paint computes the end again from the position.
  needleEnd_ = QPoint(centre_.x(), 0);
}

void TDial::SetBackground(const QImage& face) {
  if (face.isNull()) {
    DrawDefaultFace();
  } else {
    face_ = face.convertToFormat(QImage::Format_RGB32);
    // This must be cleared before the resize, or resizeEvent would draw the default face over the
    // new one.
    defaultFace_ = false;
    resize(face_.size());
  }
  // A resize event comes only when the size changes, and later for a hidden widget, so the centre
  // is placed here as well.
  PlaceCentre();
  needleGap_ = 0;
  update();
}

void TDial::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (defaultFace_) DrawDefaultFace();
  PlaceCentre();
}

void TDial::SetTransParent(bool transparent) {
  transparent_ = transparent;
  update();
}

void TDial::SetIncrements(int increments) {
  // This keeps the division below from a zero divisor. The position number itself is kept, so the
  // needle may turn: position 90 stands at 90 degrees with 360 increments and at 180 degrees with
  // 180.
  if (increments <= 0) return;
  increments_ = increments;
  degreesPerPosition_ = 360.0 / increments;
  update();
}

void TDial::SetPosition(int position) {
  position_ = position;
  // The handler sees the new position. It is raised even for an unchanged value, and a handler
  // that calls SetPosition raises it again.
  if (OnChange) OnChange(this);
  update();
}

void TDial::SetNeedleColour(TColor colour) {
  needleColour_ = colour;
  update();
}

void TDial::SetNeedleGap(int gap) {
  // The gap shortens the needle at its outer end, so it has to stay below both half-axes for some
  // needle to remain.
  if (gap >= std::min(centre_.x(), centre_.y())) return;
  needleGap_ = gap;
  update();
}

void TDial::SetNeedleWidth(int width) {
  if (width < 1 || width > 9) return;
  needleWidth_ = width;
  update();
}

void TDial::SetNeedleInverse(bool inverse) {
  needleInverse_ = inverse;
  update();
}

QColor TDial::FaceTransparentColour() const {
  return face_.isNull() ? QColor() : face_.pixelColor(0, face_.height() - 1);
}

void TDial::paintEvent(QPaintEvent*) {
  const double angle = position_ * degreesPerPosition_ * std::numbers::pi / 180;
  const int cx = centre_.x();
  const int cy = centre_.y();
  // Sine goes to x and cosine is subtracted from y because the angle runs clockwise from straight
  // up and y grows downwards. With the centre at (50, 50), a gap of 2 and 360 increments, position
  // 90 gives (50 + 48, 50) = (98, 50).
  needleEnd_ = QPoint(cx + static_cast<int>(std::sin(angle) * (cx - needleGap_)),
                      cy - static_cast<int>(std::cos(angle) * (cy - needleGap_)));

  // Drawn in device pixels so that a scaled screen shows a sharp needle.
  const qreal ratio = devicePixelRatioF();
  QImage image(face_.size() * ratio, QImage::Format_RGB32);
  image.setDevicePixelRatio(ratio);
  QPainter painter(&image);
  if (transparent_) {
    painter.fillRect(rect(), palette().color(backgroundRole()));
    // RGB32 has no usable alpha, so the keyed pixels are cleared in an ARGB32 copy. The stored
    // face stays as it is and yields the same key at the next paint.
    QImage face = face_.convertToFormat(QImage::Format_ARGB32);
    const QRgb key = FaceTransparentColour().rgb();
    for (int y = 0; y < face.height(); ++y) {
      auto* row = reinterpret_cast<QRgb*>(face.scanLine(y));
      for (int x = 0; x < face.width(); ++x)
        if ((row[x] & 0xFFFFFF) == (key & 0xFFFFFF)) row[x] = 0;
    }
    painter.drawImage(0, 0, face);
  } else {
    painter.drawImage(0, 0, face_);
  }
  painter.setRenderHint(QPainter::Antialiasing);
  QPen pen(needleInverse_ ? QColor(Qt::white) : QColorOf(needleColour_), needleWidth_);
  pen.setCapStyle(Qt::RoundCap);
  painter.setPen(pen);
  // White XORed with the face inverts each colour channel, so 0x102030 becomes 0xEFDFCF; a black
  // pen would change nothing. This is drawn into the image, where the face's pixels are there to
  // combine with.
  if (needleInverse_) painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  // The half pixel moves both ends from pixel corners to pixel centres.
  painter.drawLine(QPointF(cx + 0.5, cy + 0.5), QPointF(needleEnd_) + QPointF(0.5, 0.5));
  painter.end();

  QPainter(this).drawImage(0, 0, image);
}

// Each quadrant adds the arcsine of one leg over the distance to its starting angle. From (50, 50)
// to (80, 90) the legs are 30 and 40 and the distance 50, so the result is 90 + asin(0.8), about
// 143.1. The first test also catches the centre itself, where the distance is 0, and returns 0.
double TDial::AngleOfPoint(int cx, int cy, int x, int y) {
  const double dx = x - cx;
  const double dy = y - cy;
  const double r = std::hypot(dx, dy);
  if (x >= cx && y <= cy) return x == cx ? 0 : Degrees(std::asin(dx / r));
  if (x >= cx) return 90 + Degrees(std::asin(dy / r));
  if (y > cy) return 180 + Degrees(std::asin(-dx / r));
  return y == cy ? 270 : 270 + Degrees(std::asin(-dy / r));
}

void TDial::PointToPosition(int x, int y) {
  needleEnd_ = QPoint(x, y);
  const double angle = AngleOfPoint(centre_.x(), centre_.y(), x, y);
  // Adding 0.5 rounds to the nearest step: 143.1 degrees with 360 increments gives 143. An angle
  // just short of a full turn rounds up to Increments itself, which draws the same needle as 0.
  SetPosition(static_cast<int>(angle / 360 * increments_ + 0.5));
}

void TDial::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  tracking_ = true;
  PointToPosition(event->position().toPoint().x(), event->position().toPoint().y());
}

void TDial::mouseMoveEvent(QMouseEvent* event) {
  if (tracking_) PointToPosition(event->position().toPoint().x(), event->position().toPoint().y());
}

void TDial::mouseReleaseEvent(QMouseEvent* event) {
  // Releasing another button leaves a left-button drag running.
  if (event->button() == Qt::LeftButton) tracking_ = false;
}

// ---- TColourSpectrum ---------------------------------------------------------------------

TColourSpectrum::TColourSpectrum(QWidget* parent) : TXGraphicControl(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  resize(105, 105);
  // Called from a constructor, this runs the class's own BuildSpectrum; a derived override takes
  // effect from the next rebuild.
  BuildSpectrum();
}

void TColourSpectrum::BuildSpectrum() {
  // The layout comes first: the bitmap is built from it, and ColourToPoint searches it, so the two
  // must always describe the same size and grey setting.
  layout_ = TSpectrumLayout(width(), height(), showGreys_);
  BuildSpectrumBitmap(layout_, bitmap_);
}

void TColourSpectrum::EnsureSpectrum() {
  if (bitmap_.Width() == width() && bitmap_.Height() == height()) return;
  BuildSpectrum();
  // The old mark belongs to the old size, so the point is looked up again from the colour.
  const TPoint mark = ColourToPoint(spectrumColour_, 0);
  markPoint_ = QPoint(mark.X, mark.Y);
}

TPoint TColourSpectrum::ColourToPoint(TColor colour, int tolerance) const {
  return SpectrumColourToPoint(layout_, colour, tolerance);
}

void TColourSpectrum::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The rebuild waits for the next paint or mark change, so a run of resizes costs one build.
  update();
}

void TColourSpectrum::SetShowGreys(bool show) {
  if (show == showGreys_) return;
  showGreys_ = show;
  BuildSpectrum();
  const TPoint mark = ColourToPoint(spectrumColour_, 30);
  markPoint_ = QPoint(mark.X, mark.Y);
  update();
}

void TColourSpectrum::SetShowSelection(bool show) {
  if (show == showSelection_) return;
  showSelection_ = show;
  UpdateMark(markPoint_);
}

// A negative x means that nothing is marked. A mark at (20, 30) repaints x 16 to 23 and y 26 to
// 33.
void TColourSpectrum::UpdateMark(QPoint point) {
  // The rings lie inside the 6 x 6 block at (x - 3, y - 3); a pixel more on every side keeps
  // the repaint exact whatever the style's pen rounding.
  if (point.x() >= 0) update(point.x() - 4, point.y() - 4, 8, 8);
}

void TColourSpectrum::SetSpectrumColour(TColor colour) {
  if (colour == spectrumColour_) return;
  EnsureSpectrum();
  // The old mark's block must be queued before markPoint_ changes, or its rings would stay on the
  // screen.
  UpdateMark(markPoint_);
  spectrumColour_ = colour;
  const TPoint mark = ColourToPoint(colour, 30);
  markPoint_ = QPoint(mark.X, mark.Y);
  UpdateMark(markPoint_);
}

void TColourSpectrum::SetMarkPoint(QPoint point) {
  // The bounds below are those of the bitmap, so it has to match the control's size first.
  EnsureSpectrum();
  if (point.x() < 0 || point.y() < 0 || point.x() >= bitmap_.Width() ||
      point.y() >= bitmap_.Height() || point == markPoint_)
    return;
  UpdateMark(markPoint_);
  markPoint_ = point;
  spectrumColour_ = PixelColour(point.x(), point.y());
  UpdateMark(markPoint_);
}

TColor TColourSpectrum::PixelColour(int x, int y) const {
  // This reads the bitmap as last built; unlike the setters it does not rebuild after a resize.
  if (x < 0 || y < 0 || x >= bitmap_.Width() || y >= bitmap_.Height()) return -1;
  return bitmap_.Pixel(x, y);
}

void TColourSpectrum::paintEvent(QPaintEvent* event) {
  EnsureSpectrum();
  QPainter painter(this);
  // Without smoothing: on a scaled screen every spectrum pixel becomes a sharp block.
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  const QRect area = event->rect();
  // Source and target are the same rectangle because the bitmap has one pixel per logical pixel of
  // the control.
  painter.drawImage(area, BitmapImage(bitmap_), area);
  if (!showSelection_ || markPoint_.x() < 0) return;
  const int x = markPoint_.x();
  const int y = markPoint_.y();
  painter.setBrush(Qt::NoBrush);
  // A black ring around a white one keeps the mark visible on light and dark colours alike.
  painter.setPen(QPen(Qt::black, 1));
  painter.drawEllipse(QRect(x - 3, y - 3, 5, 5));
  painter.setPen(QPen(Qt::white, 1));
  painter.drawEllipse(QRect(x - 2, y - 2, 3, 3));
}

}  // namespace vl
