// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// Small custom-painted controls: the paint surface of previews and viewers, the colour
/// swatch, the rotation dial and the colour spectrum of the colour panel.

#include <functional>

#include <QImage>
#include <QWidget>

#include "imaging/ColourSpectrum.h"
#include "imaging/Types.h"
#include "imaging/XBitmap.h"

namespace vl {

/// The platform colour of a colour value (the top byte is ignored).
QColor QColorOf(TColor colour);
/// A view of the picture's rows as an image, without copying; valid while the picture keeps
/// its size and buffer.
QImage BitmapImage(const TXBitmap& picture);

/// The base of the controls below: tells its owner when the mouse enters and leaves it.
/// (Qt grabs the mouse for any pressed button until its release, the right one included.)
class TXGraphicControl : public QWidget {
  Q_OBJECT
 public:
  using TNotifyEvent = std::function<void(QWidget* sender)>;

  explicit TXGraphicControl(QWidget* parent = nullptr);

  bool MouseInside() const { return mouseInside_; }

  TNotifyEvent OnMouseEnter;
  TNotifyEvent OnMouseLeave;

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  bool mouseInside_ = false;
};

/// A surface whose owner paints everything: painting fills it with the control's colour and
/// raises OnPaint with a painter set to the control's font.
class TXDrawSurface : public TXGraphicControl {
  Q_OBJECT
 public:
  using TPaintEvent = std::function<void(TXDrawSurface* sender, QPainter& painter)>;

  explicit TXDrawSurface(QWidget* parent = nullptr);

  /// The colour the surface is filled with before OnPaint (the window colour unless set).
  QColor Colour() const { return colour_; }
  void SetColour(const QColor& colour);

  TPaintEvent OnPaint;
  QSize sizeHint() const override { return {105, 105}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor colour_;
};

/// A swatch of one colour, with or without a one-pixel border.
class TColourShow : public TXGraphicControl {
  Q_OBJECT
 public:
  explicit TColourShow(QWidget* parent = nullptr);

  TColor Colour() const { return colour_; }
  void SetColour(TColor colour);
  TColor BorderColour() const { return borderColour_; }
  void SetBorderColour(TColor colour);
  bool ShowBorder() const { return showBorder_; }
  void SetShowBorder(bool show);

  QSize sizeHint() const override { return {40, 40}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TColor colour_ = clWhite;
  TColor borderColour_ = clBlack;
  bool showBorder_ = true;
};

/// A round dial with a needle from its centre; Position counts Increments steps per turn,
/// clockwise from straight up. A left press or drag points the needle at the mouse.
class TDial : public TXGraphicControl {
  Q_OBJECT
 public:
  using TNotifyEvent = std::function<void(TDial* sender)>;

  explicit TDial(QWidget* parent = nullptr);

  /// The face; a null image restores the default face. The control takes the face's size,
  /// and the needle gap becomes 0.
  void SetBackground(const QImage& face);
  const QImage& Background() const { return face_; }
  /// A transparent face lets the control's colour show where the face has the colour of its
  /// bottom-left pixel.
  bool TransParent() const { return transparent_; }
  void SetTransParent(bool transparent);
  int Increments() const { return increments_; }
  /// Values of 0 or less are ignored.
  void SetIncrements(int increments);
  int Position() const { return position_; }
  /// Stores any value, raises OnChange and repaints.
  void SetPosition(int position);
  TColor NeedleColour() const { return needleColour_; }
  void SetNeedleColour(TColor colour);
  int NeedleGap() const { return needleGap_; }
  /// Accepted only below the smaller centre coordinate.
  void SetNeedleGap(int gap);
  int NeedleWidth() const { return needleWidth_; }
  /// Accepted only from 1 to 9.
  void SetNeedleWidth(int width);
  bool NeedleInverse() const { return needleInverse_; }
  void SetNeedleInverse(bool inverse);

  QPoint DialCentre() const { return centre_; }
  QPoint NeedleEnd() const { return needleEnd_; }
  bool Tracking() const { return tracking_; }

  /// The angle in degrees, clockwise from straight up, of (x, y) seen from (cx, cy).
  static double AngleOfPoint(int cx, int cy, int x, int y);

  TNotifyEvent OnChange;

  QSize sizeHint() const override { return face_.size(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void DrawDefaultFace();
  void PlaceCentre();
  void PointToPosition(int x, int y);
  QColor FaceTransparentColour() const;

  QImage face_;
  bool defaultFace_ = true;
  bool transparent_ = false;
  int increments_ = 360;
  double degreesPerPosition_ = 1;
  int position_ = 0;
  TColor needleColour_ = clBlack;
  int needleGap_ = 2;
  int needleWidth_ = 1;
  bool needleInverse_ = false;
  QPoint centre_;
  QPoint needleEnd_;
  bool tracking_ = false;
};

/// The colour spectrum: a bitmap computed once per size, with a small ring marking the chosen
/// point. On a scaled screen the bitmap's pixels are repeated, never smoothed.
class TColourSpectrum : public TXGraphicControl {
  Q_OBJECT
 public:
  explicit TColourSpectrum(QWidget* parent = nullptr);

  bool ShowGreys() const { return showGreys_; }
  /// Rebuilds, places the mark again (tolerance 30) and repaints.
  void SetShowGreys(bool show);
  bool ShowSelection() const { return showSelection_; }
  void SetShowSelection(bool show);

  /// Marks the point of a colour (tolerance 30); nothing when it is the marked colour already.
  void SetSpectrumColour(TColor colour);
  /// Marks a point and takes its colour; nothing outside the spectrum or at the marked point.
  void SetMarkPoint(QPoint point);
  /// The spectrum's colour at (x, y), or -1 outside it.
  TColor PixelColour(int x, int y) const;

  TColor SpectrumColour() const { return spectrumColour_; }
  QPoint MarkPoint() const { return markPoint_; }
  int GreyBandHeight() const { return layout_.GreyBandHeight; }
  const TXBitmap& SpectrumBitmap() const { return bitmap_; }

  QSize sizeHint() const override { return {105, 105}; }

 protected:
  /// Computes the bitmap for the control's current size.
  virtual void BuildSpectrum();
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  /// Rebuilds when the control's size differs from the bitmap's.
  void EnsureSpectrum();
  TPoint ColourToPoint(TColor colour, int tolerance) const;
  /// Repaints the block the mark at point covers.
  void UpdateMark(QPoint point);

  bool showGreys_ = true;
  bool showSelection_ = true;
  TSpectrumLayout layout_{0, 0, true};
  TXBitmap bitmap_;
  TColor spectrumColour_ = -1;
  QPoint markPoint_{-1, -1};
};

}  // namespace vl
