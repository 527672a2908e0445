// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// The picture view: the control a picture document window fills its client area with. It owns
/// the picture, shows the part in view magnified by an integer zoom (1 to 15, pixel
/// replication) or reduced 1:n (n one of kReductions, from an area-averaged copy), draws a pixel
/// grid at zoom 10 and above, fills the area outside the picture with an 8 x 8 pattern, keeps two
/// scroll bars whose ranges and positions it decides itself, converts between view and picture
/// coordinates and passes the mouse on in view coordinates.
///
/// Coordinates. View coordinates are DEVICE pixels of the paint surface (on a scaled screen
/// one view pixel is one screen pixel, so 1:1 shows one picture pixel per screen pixel);
/// picture coordinates are picture pixels. Rectangles are half-open (TRect). The mapping
/// between them is the TViewMapping that Mapping() gives for the zoom and scroll positions.
///
/// Painting. Every repaint composes into an off-screen 24-bit image of the surface's size (the
/// "screen image", also what ViewCanvas draws on) and then asks Qt to show the changed part;
/// the paint event only copies that image to the screen. So OnBeforeZoomPaint and OnPainting
/// are raised synchronously inside RepaintPicture and RepaintPictureRect.

#include <functional>
#include <memory>
#include <string>

#include <QCursor>
#include <QFrame>
#include <QImage>
#include <QWidget>

#include "imaging/Canvas.h"
#include "imaging/ColourProfile.h"
#include "imaging/Types.h"
#include "imaging/ViewMapping.h"
#include "imaging/XBitmap.h"
#include "view/PictureScrollBar.h"
#include "view/PictureScrollBoxCanvas.h"
#include "view/ReducedCopy.h"

namespace vl {

class TPictureScrollBox;

/// Keyboard modifiers and mouse buttons held during a mouse event; DoubleClick marks the press
/// of a double click.
struct TShiftState {
  Qt::KeyboardModifiers Modifiers;
  Qt::MouseButtons Buttons;
  bool DoubleClick = false;
};

using TViewNotifyEvent = std::function<void(TPictureScrollBox* sender)>;
/// PicImage may be drawn into; GRect is the picture rectangle it shows, in picture pixels.
using TPicturePaintingEvent =
    std::function<void(TPictureScrollBox* sender, TXBitmap& picImage, const TRect& gRect)>;
/// X, Y in view coordinates (they may lie outside the view while a button is held).
using TViewMouseEvent = std::function<void(TPictureScrollBox* sender, Qt::MouseButton button,
                                           TShiftState shift, int x, int y)>;
using TViewMouseMoveEvent =
    std::function<void(TPictureScrollBox* sender, TShiftState shift, int x, int y)>;
/// DeltaX, DeltaY: old position minus new position, in view pixels.
using TOnScrollEvent = std::function<void(TPictureScrollBox* sender, int deltaX, int deltaY)>;

class TPictureScrollBox : public QFrame {
  Q_OBJECT
 public:
  explicit TPictureScrollBox(QWidget* parent = nullptr);
  ~TPictureScrollBox() override;

  // The picture.
  /// The owned picture; it lives exactly as long as the view.
  TEffectsBitmap& Bitmap() { return *picture_; }
  const TEffectsBitmap& Bitmap() const { return *picture_; }
  /// Replaces the picture by a copy of source's size and pixels (nullptr: an empty picture;
  /// the picture itself: only the zoom reset). Zoom 1; outside a bracket re-ranges to the
  /// top-left corner and repaints.
  void SetBitmap(const TXBitmap* source);
  /// Shows `other`'s picture without copying it, which `other` then holds the old one of; as
  /// SetBitmap otherwise.
  void ExchangeBitmap(TXBitmap& other);
  /// Loads a picture file (TXBitmap::LoadFromFile). False, with the picture unchanged, when
  /// anything failed; no message is shown.
  /// reason, when given, receives the reader's message on failure.
  bool LoadFromFile(const std::string& fileName, TLoadFormat format = TLoadFormat::ByContent,
                    std::string* reason = nullptr);
  /// A new picture of the size filled with one colour; false when the size was refused.
  bool NewPicture(int width, int height, TColor colour);
  /// The picture taken from any image; false at once for a null or empty one.
  bool AssignGraphic(const QImage& graphic);
  /// Target becomes the size of rect and receives the picture pixels of rect (rect is cut to
  /// the picture; pixels outside it are black).
  void CopyPictureRect(const TRect& rect, TXBitmap& target) const;

  // Zoom and grid.
  /// The zoom level: z >= 1 for z:1, -n for 1:n (see TViewMapping).
  int ZoomFactor() const { return zoom_; }
  /// ZoomTo(value, 0, 0): the view scrolls to the picture's top-left corner.
  void SetZoomFactor(int value);
  /// False and nothing changes unless IsZoomLevel(zoom); else sets the zoom and CentreOn(x, y).
  bool ZoomTo(int zoom, int x, int y);
  bool ShowZoomGrid() const { return showZoomGrid_; }
  /// Repaints when the value changed, the zoom is above 9, painting is enabled and no bracket
  /// is open.
  void SetShowZoomGrid(bool value);
  /// The conversion from the picture's colour profile to the display's sRGB that the screen
  /// image goes through (none: the pixels are shown as they are). Only the screen image
  /// changes, never the picture; setting another one repaints.
  void SetDisplayTransform(std::shared_ptr<const TSrgbTransform> transform);
  const std::shared_ptr<const TSrgbTransform>& DisplayTransform() const {
    return displayTransform_;
  }

  // Coordinates.
  /// The zoom and the scroll positions as one value: every conversion between view and
  /// picture pixels.
  TViewMapping Mapping() const;
  /// 0 <= x < picture width and 0 <= y < picture height.
  bool PointInPicture(int x, int y) const;
  /// What the last full repaint covered, in picture pixels.
  TRect VisiblePicRect() const { return visiblePicRect_; }
  /// The paint surface's size in view (device) pixels.
  int ClientWidth() const;
  int ClientHeight() const;
  /// The thickness of the scroll bars in view (device) pixels, as the scroll ranges use
  /// them. Divide by DevicePixelRatio for widget sizes.
  int HorzScrollBarHeight() const { return horzBarHeight_; }
  int VertScrollBarWidth() const { return vertBarWidth_; }
  /// Device pixels per widget (logical) pixel of the paint surface.
  double DevicePixelRatio() const { return Dpr(); }

  // Scrolling.
  TIdleControlScrollBar& HorzScrollBar() { return *horzBar_; }
  const TIdleControlScrollBar& HorzScrollBar() const { return *horzBar_; }
  TIdleControlScrollBar& VertScrollBar() { return *vertBar_; }
  const TIdleControlScrollBar& VertScrollBar() const { return *vertBar_; }
  /// Picture point (x, y) to the centre of the view; a negative x or y keeps that coordinate
  /// of the current centre (the centre of VisiblePicRect).
  void CentreOn(int x, int y);
  /// Scroll by view pixels, then repaint (outside a bracket).
  void ScrollPictureBy(int dx, int dy);

  // Update bracket: nestable; while open nothing is drawn; the outermost EndUpdate re-centres
  // when a centre was asked for or the picture size changed, and always repaints.
  void BeginUpdate();
  void EndUpdate();
  int UpdateCount() const { return updateCount_; }
  bool PaintEnabled() const { return paintEnabled_; }

  // Repainting.
  /// The picture's pixels changed in a way no RepaintPictureRect followed: the reduced copy
  /// is made again when next needed. Nothing is repainted.
  void PicturePixelsChanged();
  /// Re-range without moving, then repaint (outside a bracket).
  void PictureSizeChanged();
  /// RepaintPicture when painting is enabled and no bracket is open.
  void RefreshPicture();
  /// Full repaint of the surface: picture part in view, grid, outside pattern; raises
  /// OnBeforeZoomPaint, OnPainting and (for a non-empty picture) OnPaint.
  virtual void RepaintPicture();
  /// Repaints one picture rectangle grown by margin + 1 and cut to VisiblePicRect (corners in
  /// any order); nothing inside a bracket. Raises OnBeforeZoomPaint and OnPainting, not OnPaint.
  /// The pixels of the grown rectangle may have changed: a reduced copy follows them there.
  void RepaintPictureRect(const TRect& rect, int margin);
  void RepaintPictureRect(int x1, int y1, int x2, int y2, int margin);

  // Drawing straight on the screen (rubber bands).
  /// A canvas on the screen image, in view coordinates. After drawing, call InvalidateView
  /// with the view rectangle that changed so that it reaches the screen.
  TCanvas& ViewCanvas() { return *viewCanvas_; }
  void InvalidateView(const TRect& viewRect);
  void InvalidateView();
  /// The screen image as last composed (view coordinates, client size).
  const TXBitmap& ScreenImage() const { return screen_; }

  /// The widget that receives the mouse; tools set their cursor on it.
  TPictureScrollBoxCanvas* PaintSurface() const { return surface_; }
  void SetViewCursor(const QCursor& cursor);

  /// The 8 x 8 outside pattern ("NONCanvas"): the rows of kOutsideRows, '#' black and '.'
  /// white.
  static const TXBitmap& OutsidePattern();

  // Events; an unset event is not raised.
  TViewNotifyEvent OnPaint;                 ///< after every full repaint of a non-empty picture
  TPicturePaintingEvent OnBeforeZoomPaint;  ///< the unmagnified copy, before magnification
  /// Where OnBeforeZoomPaint draws at a reduced zoom (empty: nowhere): only that part of the
  /// picture is copied for it and reduced again, the rest comes from the reduced copy.
  std::function<TRect()> PictureOverlayRect;
  TPicturePaintingEvent OnPainting;  ///< the image exactly as it goes on screen
  TViewNotifyEvent OnEndResize;      ///< after a resize and redraw, outside a bracket
  TViewNotifyEvent OnClick;
  TViewNotifyEvent OnDblClick;
  TViewMouseEvent OnMouseDown;
  TViewMouseEvent OnMouseUp;
  TViewMouseMoveEvent OnMouseMove;
  TViewNotifyEvent OnEnter;  ///< the mouse entered the paint surface
  TViewNotifyEvent OnExit;   ///< the mouse left the paint surface (only after it entered)
  TOnScrollEvent OnScrolling;
  TViewNotifyEvent OnScroll;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  friend class TIdleControlScrollBar;
  friend class TPictureScrollBoxCanvas;

  /// Decides both scroll bars from the picture size, the zoom and the control's size.
  void UpdateScrollRanges(bool setPositions, int horzPos, int vertPos);
  /// Refreshes both scroll bars (and lays out the surface); guarded against re-entry.
  void UpdateScrollBars();
  /// Inverts the grid lines (every Z-th column and row from rect's left and top edges) in
  /// target; crossings are inverted twice and keep their colour.
  void DrawZoomGrid(TXBitmap& target, const TRect& rect) const;
  /// Called by a scroll bar whose position changed: delta = old - new on its axis.
  void DoScrolling(int deltaX, int deltaY);
  void DoScroll();
  /// Scroll positions that put picture column x (row y) in the middle, limited to the picture.
  int CentredScrollPosX(int x) const;
  int CentredScrollPosY(int y) const;
  void TakeMetrics();
  void LayOut(bool horzShown, bool vertShown);
  void EnsureScreenSize();
  void PaintScreenTo(QPainter& painter, const QRect& logicalRect);
  void FillOutside(const TRect& viewRect);
  /// Copies image (view pixels) onto the screen image at (x, y), cut to the screen.
  void PutOnScreen(const TXBitmap& image, int x, int y);
  /// Image becomes the view rectangle viewRect (reduced pixels, cut to the copy) of the reduced
  /// picture, with OnBeforeZoomPaint's drawing in it; gRect the picture pixels it shows.
  void RepaintReduced(int cw, int ch);
  /// The reduced picture's part in viewRect, with the overlay, in the display's colours.
  void ComposeReduced(const TRect& viewRect, TXBitmap& image, TRect& gRect);
  /// Lays the overlay (OnBeforeZoomPaint's drawing) reduced into the composed image.
  void ReduceOverlayInto(TXBitmap& image, int left, int top, const TRect& gRect, int n);
  void PictureReplaced();
  double Dpr() const;
  QRect ViewToLogical(const TRect& r) const;

  // Mouse hooks of the surface (x, y already in view pixels).
  void SurfaceMouseDown(Qt::MouseButton button, TShiftState shift, int x, int y);
  void SurfaceMouseMove(TShiftState shift, int x, int y);
  void SurfaceMouseUp(Qt::MouseButton button, TShiftState shift, int x, int y);
  void SurfaceEnter();
  void SurfaceLeave();

  bool paintEnabled_ = true;
  int updateCount_ = 0;
  TPictureScrollBoxCanvas* surface_ = nullptr;
  std::unique_ptr<TEffectsBitmap> picture_;
  int zoom_ = 1;
  TRect visiblePicRect_;
  bool pendingCentre_ = false;
  TPoint pendingCentrePos_;
  int savedWidth_ = 0;
  int savedHeight_ = 0;
  bool showZoomGrid_ = true;
  std::shared_ptr<const TSrgbTransform> displayTransform_;
  int horzBarHeight_ = 0;
  int vertBarWidth_ = 0;
  int borderWidth_ = 0;
  int borderHeight_ = 0;
  bool updatingScrollBars_ = false;
  std::unique_ptr<TIdleControlScrollBar> horzBar_;
  std::unique_ptr<TIdleControlScrollBar> vertBar_;
  QWidget* corner_ = nullptr;
  TReducedCopy reduced_;
  TXBitmap screen_;
  QImage present_;  ///< the 32-bit copy of the screen image handed to the toolkit
  std::unique_ptr<TCanvas> viewCanvas_;
};

}  // namespace vl
