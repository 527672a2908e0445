// SPDX-License-Identifier: GPL-3.0-or-later
#include "view/PictureScrollBx.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <QEvent>
#include <QScrollBar>
#include <QStyle>

namespace vl {

// Keeps the picture, the zoom level, two scroll-bar models and the paint surface in step. A change
// of picture, zoom or size runs through UpdateScrollRanges, which decides ranges and positions,
// and UpdateScrollBars, which fits surface and bars into the frame, before RepaintPicture composes
// the result. Position changes come back through DoScrolling; paintEnabled_ is cleared around
// compound changes so that these callbacks add no repaints of half-finished states. While
// updateCount_ is above zero, re-ranging and repainting wait for EndUpdate.
TPictureScrollBox::TPictureScrollBox(QWidget* parent)
    : QFrame(parent), picture_(std::make_unique<TEffectsBitmap>()) {
  setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  setAttribute(Qt::WA_OpaquePaintEvent);
  horzBar_ = std::make_unique<TIdleControlScrollBar>(*this, TScrollBarKind::Horizontal);
  vertBar_ = std::make_unique<TIdleControlScrollBar>(*this, TScrollBarKind::Vertical);
  corner_ = new QWidget(this);
  corner_->setAutoFillBackground(true);
  corner_->hide();
  surface_ = new TPictureScrollBoxCanvas(*this);
  viewCanvas_ = std::make_unique<TCanvas>(screen_);
  TakeMetrics();
  resize(185, 41);
  // Qt holds back the resize event of a widget that has not been shown yet, so this call gives the
  // surface its first geometry.
  UpdateScrollBars();
}

TPictureScrollBox::~TPictureScrollBox() {
  // The surface and the toolkit's bars call back into this object: free them first, while
  // everything they reach still exists, then the picture and the bar models go with the members.
  delete surface_;
  // UpdateScrollBars tests this pointer, so a refresh set off while the bars are being deleted
  // returns at once.
  surface_ = nullptr;
  delete horzBar_->Widget();
  delete vertBar_->Widget();
}

// Needs the surface to exist; TakeMetrics, which may run before that, asks the view itself for the
// ratio.
double TPictureScrollBox::Dpr() const {
  return surface_->devicePixelRatioF();
}

// Rounds to the nearest device pixel: 101 logical pixels at a ratio of 1.25 are 126.25, so 126.
int TPictureScrollBox::ClientWidth() const {
  return static_cast<int>(std::lround(surface_->width() * Dpr()));
}

int TPictureScrollBox::ClientHeight() const {
  return static_cast<int>(std::lround(surface_->height() * Dpr()));
}

void TPictureScrollBox::TakeMetrics() {
  const double dpr = devicePixelRatioF();
  const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  horzBarHeight_ = static_cast<int>(std::lround(extent * dpr));
  vertBarWidth_ = horzBarHeight_;
  // Counts the frame on both sides: a frame width of 2 at a ratio of 1.5 gives 6 device pixels.
  borderWidth_ = static_cast<int>(std::lround(2 * frameWidth() * dpr));
  borderHeight_ = borderWidth_;
}

void TPictureScrollBox::changeEvent(QEvent* event) {
  // The base class goes first because QFrame works out its frame width again on a style change,
  // and TakeMetrics reads that width.
  QFrame::changeEvent(event);
  if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange) {
    TakeMetrics();
    if (surface_ != nullptr) {
      UpdateScrollBars();
      surface_->update();
    }
  }
}

// --- picture -----------------------------------------------------------------------------------

void TPictureScrollBox::PictureReplaced() {
  // Set before re-ranging, since Mapping() derives the view extents from zoom_. Inside a bracket
  // only the zoom and the reduced copy are reset here, and EndUpdate does the rest.
  zoom_ = 1;
  reduced_.Invalidate();
  if (updateCount_ == 0) {
    UpdateScrollRanges(true, 0, 0);
    RepaintPicture();
  }
}

void TPictureScrollBox::SetBitmap(const TXBitmap* source) {
  // Re-ranging can move the bars, and DoScrolling would then repaint between the steps.
  // PictureReplaced calls RepaintPicture itself, whatever this flag says.
  paintEnabled_ = false;
  try {
    if (source == nullptr)
      picture_->SetSize(0, 0);
    else if (source != picture_.get())
      picture_->Assign(*source);
    PictureReplaced();
  } catch (...) {
    // Without this, an exception would leave scrolling and resizing without their repaints.
    paintEnabled_ = true;
    throw;
  }
  paintEnabled_ = true;
}

void TPictureScrollBox::ExchangeBitmap(TXBitmap& other) {
  paintEnabled_ = false;
  // Bound as the base type, so only the TXBitmap contents are swapped. The object in picture_
  // stays the same, and references obtained from Bitmap() remain valid.
  TXBitmap& shown = *picture_;
  TXBitmap old = std::move(shown);
  shown = std::move(other);
  other = std::move(old);
  PictureReplaced();
  paintEnabled_ = true;
}

bool TPictureScrollBox::LoadFromFile(const std::string& fileName, TLoadFormat format,
                                     std::string* reason) {
  paintEnabled_ = false;
  bool ok = true;
  try {
    picture_->LoadFromFile(fileName, format);
    PictureReplaced();
  } catch (const std::exception& e) {
    ok = false;
    // Only exceptions derived from std::exception carry a text; for others the caller's string is
    // left as it was.
    if (reason) *reason = e.what();
  } catch (...) {
    ok = false;
  }
  paintEnabled_ = true;
  return ok;
}

bool TPictureScrollBox::NewPicture(int width, int height, TColor colour) {
  paintEnabled_ = false;
  bool ok = true;
  try {
    picture_->SetSize(width, height);
    picture_->FillAll(colour);
    PictureReplaced();
  } catch (...) {
    ok = false;
  }
  paintEnabled_ = true;
  return ok;
}

bool TPictureScrollBox::AssignGraphic(const QImage& graphic) {
  if (graphic.isNull() || graphic.width() == 0 || graphic.height() == 0) return false;
  paintEnabled_ = false;
  bool ok = true;
  try {
    // Brings any source format to three bytes per pixel, the layout the row copy below relies on.
    const QImage bgr = graphic.convertToFormat(QImage::Format_BGR888);
    if (bgr.isNull()) throw EXBitmapError("Out of memory");
    TXBitmap copy(bgr.width(), bgr.height());
    // Rows are copied one by one because QImage pads each to a multiple of four bytes: 5 pixels
    // use 15 bytes of a 16-byte row.
    const std::size_t rowBytes = static_cast<std::size_t>(bgr.width()) * 3;
    for (int y = 0; y < bgr.height(); ++y)
      std::memcpy(copy.ScanLine(y), bgr.constScanLine(y), rowBytes);
    // The picture is touched only once the copy is complete, so a failed conversion or allocation
    // leaves it as it was.
    picture_->Assign(copy);
    PictureReplaced();
  } catch (...) {
    ok = false;
  }
  paintEnabled_ = true;
  return ok;
}

// Target must not be the picture itself, which the resize would change before its pixels are read.
// A reversed or empty rect gives an empty target.
void TPictureScrollBox::CopyPictureRect(const TRect& rect, TXBitmap& target) const {
  target.SetSize(std::max(rect.Width(), 0), std::max(rect.Height(), 0));
  if (target.Empty()) return;
  // Start black so that any part outside the picture is defined.
  std::memset(target.Bits(), 0, target.ByteSize());
  const int left = std::max(rect.Left, 0);
  const int right = std::min(rect.Right, picture_->Width());
  const int top = std::max(rect.Top, 0);
  const int bottom = std::min(rect.Bottom, picture_->Height());
  // A rect wholly outside the picture stays black. Leaving here also keeps a negative width from
  // wrapping to a huge byte count.
  if (left >= right || top >= bottom) return;
  // With Left = -2 and Right = 3 on a wider picture, columns 0 to 2 (9 bytes) are copied, starting
  // at target column 2, byte 6.
  const std::size_t bytes = static_cast<std::size_t>(right - left) * 3;
  for (int y = top; y < bottom; ++y)
    std::memcpy(target.ScanLine(y - rect.Top) + static_cast<std::size_t>(left - rect.Left) * 3,
                picture_->ScanLine(y) + static_cast<std::size_t>(left) * 3, bytes);
}

// --- zoom -------------------------------------------------------------------------------------

void TPictureScrollBox::SetZoomFactor(int value) {
  ZoomTo(value, 0, 0);
}

bool TPictureScrollBox::ZoomTo(int zoom, int x, int y) {
  if (!IsZoomLevel(zoom)) return false;
  // Must precede CentreOn, which computes positions through Mapping(). A negative x or y still
  // keeps the old centre, because visiblePicRect_ holds picture pixels from the last full repaint.
  zoom_ = zoom;
  CentreOn(x, y);
  return true;
}

// --- coordinates ------------------------------------------------------------------------------

TViewMapping TPictureScrollBox::Mapping() const {
  // A snapshot: it does not follow later scrolling or zooming, so take a new one after either.
  return TViewMapping::ForLevel(zoom_, horzBar_->Position(), vertBar_->Position());
}

bool TPictureScrollBox::PointInPicture(int x, int y) const {
  return x >= 0 && x < picture_->Width() && y >= 0 && y < picture_->Height();
}

// --- scrolling --------------------------------------------------------------------------------

int TPictureScrollBox::CentredScrollPosX(int x) const {
  return Mapping().CentredScrollPos(x, ClientWidth(), picture_->Width());
}

int TPictureScrollBox::CentredScrollPosY(int y) const {
  return Mapping().CentredScrollPos(y, ClientHeight(), picture_->Height());
}

void TPictureScrollBox::CentreOn(int x, int y) {
  paintEnabled_ = false;
  try {
    if (x < 0) x = (visiblePicRect_.Left + visiblePicRect_.Right) / 2;
    if (y < 0) y = (visiblePicRect_.Top + visiblePicRect_.Bottom) / 2;
    if (updateCount_ == 1) {
      // The bracket only notes the point; EndUpdate turns it into scroll positions.
      pendingCentre_ = true;
      pendingCentrePos_ = {x, y};
    } else if (updateCount_ == 0) {
      // Both positions are computed before the call starts, so they use the surface size from
      // before the bars change.
      UpdateScrollRanges(true, CentredScrollPosX(x), CentredScrollPosY(y));
      UpdateScrollBars();
      RepaintPicture();
    }
  } catch (...) {
    paintEnabled_ = true;
    throw;
  }
  paintEnabled_ = true;
}

void TPictureScrollBox::ScrollPictureBy(int dx, int dy) {
  // Each axis reports its own move to DoScrolling; with the flag cleared, a diagonal scroll is
  // composed once instead of twice.
  paintEnabled_ = false;
  try {
    if (isVisible()) {
      horzBar_->ScrollBy(dx);
      vertBar_->ScrollBy(dy);
    }
  } catch (...) {
    // One axis may already have moved, so the image is brought in line with the positions before
    // the exception goes on.
    if (updateCount_ == 0) RepaintPicture();
    paintEnabled_ = true;
    throw;
  }
  if (updateCount_ == 0) RepaintPicture();
  paintEnabled_ = true;
}

void TPictureScrollBox::UpdateScrollRanges(bool setPositions, int horzPos, int vertPos) {
  const int pw = picture_->Width();
  const int ph = picture_->Height();
  const TViewMapping mapping = Mapping();
  // The mapping's own factor serves as step and divisor, because zoom_ is negative at the reduced
  // levels.
  const int z = mapping.Zoom;
  const int viewW = mapping.ViewExtent(pw);
  const int viewH = mapping.ViewExtent(ph);
  const double dpr = devicePixelRatioF();
  int w = static_cast<int>(std::lround(width() * dpr)) - borderWidth_;
  int hh = static_cast<int>(std::lround(height() * dpr)) - borderHeight_;
  // Example with view extents of 200 x 200, zoom 2, bars of 17 and 205 x 190 available: 190 < 200
  // takes 17 off the width, leaving 188; 200 > 188 needs the horizontal bar, leaving a height of
  // 173. The ranges become 200 (188 is even) and 202 (173 is odd).
  if (hh < viewH) w -= vertBarWidth_;
  const bool horzNeeded = viewW > w;
  if (horzNeeded) hh -= horzBarHeight_;

  horzBar_->SetVisible(horzNeeded);
  if (horzNeeded) {
    // One more column of range when the extent is not a multiple of the zoom, so that the last,
    // partly visible pixel can be scrolled fully into view.
    horzBar_->SetRange(w % z == 0 ? viewW : viewW + z);
    // Set after the range, from which the limit on positions derives. A resize passes false and
    // keeps the current position.
    if (setPositions) horzBar_->SetPosition(horzPos);
    horzBar_->SetIncrement(z);
    horzBar_->SetPageIncrement(8 * z);
  }
  const bool vertNeeded = hh < viewH;
  vertBar_->SetVisible(vertNeeded);
  if (vertNeeded) {
    vertBar_->SetRange(hh % z == 0 ? viewH : viewH + z);
    if (setPositions) vertBar_->SetPosition(vertPos);
    vertBar_->SetIncrement(z);
    vertBar_->SetPageIncrement(8 * z);
  }
}

void TPictureScrollBox::UpdateScrollBars() {
  // The flag stops recursion and also makes DoScrolling return at once, so laying out the bars
  // raises no scroll events.
  if (updatingScrollBars_ || !horzBar_ || !vertBar_ || surface_ == nullptr) return;
  updatingScrollBars_ = true;
  try {
    // A bar shows only when it is visible and its range exceeds the extent left for it; showing
    // one bar shrinks the other's extent, so decide the vertical first, then the horizontal,
    // then the vertical again.
    const double dpr = devicePixelRatioF();
    const QRect inner = contentsRect();
    const int fullW = static_cast<int>(std::lround(inner.width() * dpr));
    const int fullH = static_cast<int>(std::lround(inner.height() * dpr));
    bool vertShown = vertBar_->Visible() && vertBar_->Range() > fullH;
    bool horzShown =
        horzBar_->Visible() && horzBar_->Range() > fullW - (vertShown ? vertBarWidth_ : 0);
    // With 200 x 100 available, bars of 17 and ranges of 210 and 90, the vertical bar is not
    // needed at first; the horizontal one then leaves 83, and 90 > 83 brings it in.
    if (horzShown && !vertShown)
      vertShown = vertBar_->Visible() && vertBar_->Range() > fullH - horzBarHeight_;
    // Must come before the refreshes, since ClientWidth and ClientHeight read the surface size set
    // here.
    LayOut(horzShown, vertShown);
    horzBar_->Refresh(horzShown, ClientWidth());
    vertBar_->Refresh(vertShown, ClientHeight());
  } catch (...) {
    updatingScrollBars_ = false;
    throw;
  }
  updatingScrollBars_ = false;
}

void TPictureScrollBox::LayOut(bool horzShown, bool vertShown) {
  const QRect inner = contentsRect();
  const double dpr = devicePixelRatioF();
  // Back to logical pixels for Qt: a bar of 17 at a ratio of 1.25 is stored as 21, and 21 / 1.25 =
  // 16.8 rounds to 17 again.
  const int barH = static_cast<int>(std::lround(horzBarHeight_ / dpr));
  const int barW = static_cast<int>(std::lround(vertBarWidth_ / dpr));
  const int w = std::max(inner.width() - (vertShown ? barW : 0), 0);
  const int h = std::max(inner.height() - (horzShown ? barH : 0), 0);
  surface_->setGeometry(inner.left(), inner.top(), w, h);
  QScrollBar* hb = horzBar_->Widget();
  QScrollBar* vb = vertBar_->Widget();
  if (horzShown) hb->setGeometry(inner.left(), inner.top() + h, w, barH);
  if (vertShown) vb->setGeometry(inner.left() + w, inner.top(), barW, h);
  hb->setVisible(horzShown);
  vb->setVisible(vertShown);
  // The square where the bars meet belongs to neither, and the view's opaque paint attribute means
  // Qt does not erase it, so a filled widget covers it.
  if (horzShown && vertShown) corner_->setGeometry(inner.left() + w, inner.top() + h, barW, barH);
  corner_->setVisible(horzShown && vertShown);
}

void TPictureScrollBox::DoScrolling(int deltaX, int deltaY) {
  if (updatingScrollBars_) return;
  if (updateCount_ == 1) {
    // A move inside the bracket moves the centre to restore with it (new - old positions).
    pendingCentre_ = true;
    const TViewMapping mapping = Mapping();
    // Converts view pixels to picture pixels. At zoom 4 with a reduction of 1, moving from
    // position 0 to 40 gives a delta of -40, thus -10, and subtracting it shifts the centre by
    // +10.
    const auto toPicture = [&mapping](int delta) {
      return static_cast<int>(std::lround(static_cast<double>(delta) / mapping.Zoom)) *
             mapping.Reduction;
    };
    pendingCentrePos_.X -= toPicture(deltaX);
    pendingCentrePos_.Y -= toPicture(deltaY);
  }
  if (OnScrolling) OnScrolling(this, deltaX, deltaY);
  if (paintEnabled_ && updateCount_ == 0) RepaintPicture();
}

void TPictureScrollBox::DoScroll() {
  if (OnScroll) OnScroll(this);
}

// --- update bracket ---------------------------------------------------------------------------

void TPictureScrollBox::BeginUpdate() {
  ++updateCount_;
  if (updateCount_ == 1) {
    pendingCentre_ = false;
    // Only the outermost bracket records the centre and size, so nested ones cannot overwrite what
    // EndUpdate compares with and restores.
    pendingCentrePos_ = {(visiblePicRect_.Left + visiblePicRect_.Right) / 2,
                         (visiblePicRect_.Top + visiblePicRect_.Bottom) / 2};
    savedWidth_ = picture_->Width();
    savedHeight_ = picture_->Height();
  }
}

void TPictureScrollBox::EndUpdate() {
  if (updateCount_ == 1) {
    try {
      if (pendingCentre_ || picture_->Width() != savedWidth_ ||
          picture_->Height() != savedHeight_) {
        // Copied because updateCount_ is still 1 here: setting the positions below calls
        // DoScrolling, which shifts pendingCentrePos_.
        const TPoint centre = pendingCentrePos_;
        // Fits the surface first, so the centred positions are computed from its current size.
        UpdateScrollBars();
        UpdateScrollRanges(true, CentredScrollPosX(centre.X), CentredScrollPosY(centre.Y));
      }
      RepaintPicture();
    } catch (...) {
      // Closes the bracket on failure; otherwise later changes would never be drawn.
      updateCount_ = 0;
      throw;
    }
  }
  // An EndUpdate without a matching BeginUpdate leaves the count at 0.
  updateCount_ = std::max(0, updateCount_ - 1);
}

void TPictureScrollBox::SetViewCursor(const QCursor& cursor) {
  surface_->setCursor(cursor);
}

// --- resizing ---------------------------------------------------------------------------------

void TPictureScrollBox::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  // Fits the surface to the new size even inside a bracket. The second call below applies the
  // ranges that the new size leads to.
  UpdateScrollBars();
  if (updateCount_ != 0) return;
  UpdateScrollRanges(false, 0, 0);
  UpdateScrollBars();
  if (paintEnabled_) RepaintPicture();
  if (OnEndResize) OnEndResize(this);
}

// --- mouse ------------------------------------------------------------------------------------

void TPictureScrollBox::SurfaceMouseDown(Qt::MouseButton button, TShiftState shift, int x, int y) {
  // Calling an empty std::function throws std::bad_function_call, hence the test before each event
  // here and below.
  if (OnMouseDown) OnMouseDown(this, button, shift, x, y);
}

void TPictureScrollBox::SurfaceMouseMove(TShiftState shift, int x, int y) {
  if (OnMouseMove) OnMouseMove(this, shift, x, y);
}

void TPictureScrollBox::SurfaceMouseUp(Qt::MouseButton button, TShiftState shift, int x, int y) {
  if (OnMouseUp) OnMouseUp(this, button, shift, x, y);
}

void TPictureScrollBox::SurfaceEnter() {
  if (OnEnter) OnEnter(this);
}

void TPictureScrollBox::SurfaceLeave() {
  if (OnExit) OnExit(this);
}

}  // namespace vl
