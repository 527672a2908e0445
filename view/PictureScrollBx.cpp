#include "view/PictureScrollBx.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>

namespace vl {

namespace {

constexpr int kMinZoom = 1;
constexpr int kMaxZoom = 15;
constexpr int kGridZoom = 10;  // the grid appears from this zoom on
constexpr int kMaxStep = 32767;

// The outside pattern, rows top to bottom.
constexpr const char* kOutsideRows[8] = {
    "...##...", "..#..#..", ".#....#.", "#......#", "#......#", ".#....#.", "..#..#..", "...##...",
};

TShiftState ShiftOf(const QMouseEvent* event, bool doubleClick = false) {
  return {event->modifiers(), event->buttons(), doubleClick};
}

constexpr int kWheelNotch = 120;  // angle delta of one wheel notch, in eighths of a degree

// The toolkit's scroll bar, except that a wheel notch over it moves by the model's page
// increment rather than by three line steps.
class TWheelPagingScrollBar : public QScrollBar {
 public:
  TWheelPagingScrollBar(Qt::Orientation orientation, QWidget* parent,
                        std::function<void(int)> scrollNotches)
      : QScrollBar(orientation, parent), scrollNotches_(std::move(scrollNotches)) {}

 protected:
  void wheelEvent(QWheelEvent* event) override {
    const QPoint angle = event->angleDelta();
    pending_ += std::abs(angle.x()) > std::abs(angle.y()) ? angle.x() : angle.y();
    const int notches = pending_ / kWheelNotch;
    pending_ -= notches * kWheelNotch;
    // As the toolkit's sliders read it: a scroll bar's controls are inverted, so a turn away
    // from the user (a positive delta) moves towards the start.
    int steps = notches;
    if (event->inverted()) steps = -steps;
    if (invertedControls()) steps = -steps;
    if (steps != 0) scrollNotches_(steps);
    event->accept();
  }

 private:
  std::function<void(int)> scrollNotches_;
  int pending_ = 0;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// TIdleControlScrollBar

TIdleControlScrollBar::TIdleControlScrollBar(TPictureScrollBox& owner, TScrollBarKind kind)
    : owner_(owner), kind_(kind) {
  bar_ = new TWheelPagingScrollBar(
      kind == TScrollBarKind::Horizontal ? Qt::Horizontal : Qt::Vertical, &owner,
      [this](int notches) { ChangePosition(position_ + notches * pageIncrement_, true); });
  bar_->setRange(0, 0);
  bar_->setSingleStep(increment_);
  bar_->setTracking(tracking_);
  bar_->hide();
  QObject::connect(bar_, &QScrollBar::valueChanged, bar_,
                   [this](int value) { BarValueChanged(value); });
}

void TIdleControlScrollBar::SetIncrement(int value) {
  increment_ = std::clamp(value, 1, kMaxStep);
  bar_->setSingleStep(increment_);
}

void TIdleControlScrollBar::SetPageIncrement(int value) {
  pageIncrement_ = std::clamp(value, 1, kMaxStep);
}

void TIdleControlScrollBar::SetPosition(int value) {
  ChangePosition(value, false);
}

void TIdleControlScrollBar::SetRange(int value) {
  range_ = std::max(value, 0);
  owner_.UpdateScrollBars();
}

void TIdleControlScrollBar::SetVisible(bool value) {
  visible_ = value;
  if (!value) {
    position_ = 0;
    range_ = 0;
  }
  owner_.UpdateScrollBars();
}

void TIdleControlScrollBar::SetTracking(bool value) {
  tracking_ = value;
  bar_->setTracking(value);
}

void TIdleControlScrollBar::ScrollBy(int delta) {
  if (delta == 0) return;
  SetPosition(std::clamp(position_ + delta, 0, range_));
}

void TIdleControlScrollBar::Refresh(bool shown, int extent) {
  maxPosition_ = shown ? std::max(range_ - extent, 0) : 0;
  settingBar_ = true;
  // The toolkit's bar runs over positions 0..MaxPosition with a thumb of the visible extent; a
  // click in its trough pages by that extent, as every platform scroll bar does.
  bar_->setRange(0, maxPosition_);
  bar_->setPageStep(std::max(extent, 1));
  bar_->setValue(position_);
  settingBar_ = false;
  ChangePosition(position_, false);
}

void TIdleControlScrollBar::ChangePosition(int value, bool fromUser) {
  value = std::clamp(value, 0, maxPosition_);
  const bool changed = value != position_;
  if (changed) {
    const int delta = position_ - value;
    position_ = value;
    if (kind_ == TScrollBarKind::Horizontal)
      owner_.DoScrolling(delta, 0);
    else
      owner_.DoScrolling(0, delta);
  }
  if (bar_->value() != position_) {
    settingBar_ = true;
    bar_->setValue(position_);
    settingBar_ = false;
    owner_.DoScroll();
  } else if (changed && fromUser) {
    // The user's move already shows on the toolkit's bar; it still counts as a move.
    owner_.DoScroll();
  }
}

void TIdleControlScrollBar::BarValueChanged(int value) {
  if (settingBar_) return;
  ChangePosition(value, true);
}

// ---------------------------------------------------------------------------------------------
// TPictureScrollBoxCanvas

TPictureScrollBoxCanvas::TPictureScrollBoxCanvas(TPictureScrollBox& view)
    : QWidget(&view), view_(view) {
  // Every pixel is painted from the screen image: no background erase, no system background.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  setMouseTracking(true);
}

void TPictureScrollBoxCanvas::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  view_.PaintScreenTo(painter, event->rect());
}

namespace {
// Mouse positions in view pixels: logical positions times the device pixel ratio, rounded
// down so that a position just left of the surface stays negative.
int DeviceCoord(double logical, double dpr) {
  return static_cast<int>(std::floor(logical * dpr));
}
}  // namespace

void TPictureScrollBoxCanvas::mousePressEvent(QMouseEvent* event) {
  const double dpr = devicePixelRatioF();
  if (event->button() == Qt::RightButton) grabMouse();
  if (event->button() == Qt::LeftButton) clickPending_ = true;
  view_.SurfaceMouseDown(event->button(), ShiftOf(event), DeviceCoord(event->position().x(), dpr),
                         DeviceCoord(event->position().y(), dpr));
}

void TPictureScrollBoxCanvas::mouseDoubleClickEvent(QMouseEvent* event) {
  const double dpr = devicePixelRatioF();
  if (event->button() == Qt::RightButton) grabMouse();
  if (event->button() == Qt::LeftButton && view_.OnDblClick) view_.OnDblClick(&view_);
  view_.SurfaceMouseDown(event->button(), ShiftOf(event, true),
                         DeviceCoord(event->position().x(), dpr),
                         DeviceCoord(event->position().y(), dpr));
}

void TPictureScrollBoxCanvas::mouseMoveEvent(QMouseEvent* event) {
  const double dpr = devicePixelRatioF();
  view_.SurfaceMouseMove(ShiftOf(event), DeviceCoord(event->position().x(), dpr),
                         DeviceCoord(event->position().y(), dpr));
}

void TPictureScrollBoxCanvas::mouseReleaseEvent(QMouseEvent* event) {
  const double dpr = devicePixelRatioF();
  if (event->button() == Qt::RightButton && QWidget::mouseGrabber() == this) releaseMouse();
  const int x = DeviceCoord(event->position().x(), dpr);
  const int y = DeviceCoord(event->position().y(), dpr);
  view_.SurfaceMouseUp(event->button(), ShiftOf(event), x, y);
  // A click is a left press and release over the surface.
  if (event->button() == Qt::LeftButton && clickPending_) {
    clickPending_ = false;
    if (rect().contains(event->position().toPoint()) && view_.OnClick) view_.OnClick(&view_);
  }
}

void TPictureScrollBoxCanvas::enterEvent(QEnterEvent* /*event*/) {
  mouseInside_ = true;
  view_.SurfaceEnter();
}

void TPictureScrollBoxCanvas::leaveEvent(QEvent* /*event*/) {
  if (!mouseInside_) return;
  mouseInside_ = false;
  view_.SurfaceLeave();
}

// ---------------------------------------------------------------------------------------------
// TPictureScrollBox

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
  UpdateScrollBars();
}

TPictureScrollBox::~TPictureScrollBox() {
  // The surface and the toolkit's bars call back into this object: free them first, while
  // everything they reach still exists, then the picture and the bar models go with the members.
  delete surface_;
  surface_ = nullptr;
  delete horzBar_->Widget();
  delete vertBar_->Widget();
}

double TPictureScrollBox::Dpr() const {
  return surface_->devicePixelRatioF();
}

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
  borderWidth_ = static_cast<int>(std::lround(2 * frameWidth() * dpr));
  borderHeight_ = borderWidth_;
}

void TPictureScrollBox::changeEvent(QEvent* event) {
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
  zoom_ = 1;
  if (updateCount_ == 0) {
    UpdateScrollRanges(true, 0, 0);
    RepaintPicture();
  }
}

void TPictureScrollBox::SetBitmap(const TXBitmap* source) {
  paintEnabled_ = false;
  try {
    if (source == nullptr)
      picture_->SetSize(0, 0);
    else if (source != picture_.get())
      picture_->Assign(*source);
    PictureReplaced();
  } catch (...) {
    paintEnabled_ = true;
    throw;
  }
  paintEnabled_ = true;
}

bool TPictureScrollBox::LoadFromFile(const std::string& fileName, TLoadFormat format) {
  paintEnabled_ = false;
  bool ok = true;
  try {
    picture_->LoadFromFile(fileName, format);
    PictureReplaced();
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
    const QImage bgr = graphic.convertToFormat(QImage::Format_BGR888);
    if (bgr.isNull()) throw EXBitmapError("Out of memory");
    TXBitmap copy(bgr.width(), bgr.height());
    const std::size_t rowBytes = static_cast<std::size_t>(bgr.width()) * 3;
    for (int y = 0; y < bgr.height(); ++y)
      std::memcpy(copy.ScanLine(y), bgr.constScanLine(y), rowBytes);
    picture_->Assign(copy);
    PictureReplaced();
  } catch (...) {
    ok = false;
  }
  paintEnabled_ = true;
  return ok;
}

void TPictureScrollBox::CopyPictureRect(const TRect& rect, TXBitmap& target) const {
  target.SetSize(std::max(rect.Width(), 0), std::max(rect.Height(), 0));
  if (target.Empty()) return;
  // Start black so that any part outside the picture is defined.
  std::memset(target.Bits(), 0, target.ByteSize());
  const int left = std::max(rect.Left, 0);
  const int right = std::min(rect.Right, picture_->Width());
  const int top = std::max(rect.Top, 0);
  const int bottom = std::min(rect.Bottom, picture_->Height());
  if (left >= right || top >= bottom) return;
  const std::size_t bytes = static_cast<std::size_t>(right - left) * 3;
  for (int y = top; y < bottom; ++y)
    std::memcpy(target.ScanLine(y - rect.Top) + static_cast<std::size_t>(left - rect.Left) * 3,
                picture_->ScanLine(y) + static_cast<std::size_t>(left) * 3, bytes);
}

// --- zoom and grid ----------------------------------------------------------------------------

void TPictureScrollBox::SetZoomFactor(int value) {
  ZoomTo(value, 0, 0);
}

bool TPictureScrollBox::ZoomTo(int zoom, int x, int y) {
  if (zoom < kMinZoom || zoom > kMaxZoom) return false;
  zoom_ = zoom;
  CentreOn(x, y);
  return true;
}

void TPictureScrollBox::SetShowZoomGrid(bool value) {
  if (value == showZoomGrid_) return;
  showZoomGrid_ = value;
  if (zoom_ >= kGridZoom && paintEnabled_ && updateCount_ == 0) RepaintPicture();
}

void TPictureScrollBox::DrawZoomGrid(TXBitmap& target, const TRect& rect) const {
  // The same pixels as inverting lines drawn on every Z-th column and row: a grid row is
  // inverted whole, a grid column pixel once more, so crossings come back to their colour.
  const int left = std::max(rect.Left, 0);
  const int top = std::max(rect.Top, 0);
  const int right = std::min(rect.Right, target.Width());
  const int bottom = std::min(rect.Bottom, target.Height());
  if (left >= right || top >= bottom) return;
  const int z = zoom_;
  for (int y = top; y < bottom; ++y) {
    std::uint8_t* row = target.ScanLine(y);
    if ((y - rect.Top) % z == 0) {
      for (int i = left * 3; i < right * 3; ++i)
        row[i] = static_cast<std::uint8_t>(~row[i]);
    }
    int x = rect.Left;
    if (x < left) x += ((left - x + z - 1) / z) * z;
    for (; x < right; x += z) {
      std::uint8_t* p = row + static_cast<std::size_t>(x) * 3;
      p[0] = static_cast<std::uint8_t>(~p[0]);
      p[1] = static_cast<std::uint8_t>(~p[1]);
      p[2] = static_cast<std::uint8_t>(~p[2]);
    }
  }
}

// --- coordinates ------------------------------------------------------------------------------

TRect TPictureScrollBox::PictureRectToView(const TRect& r) const {
  return {PictureToViewX(r.Left), PictureToViewY(r.Top), PictureToViewX(r.Right),
          PictureToViewY(r.Bottom)};
}

TRect TPictureScrollBox::ViewRectToPicture(const TRect& r) const {
  return {ViewToPictureX(r.Left), ViewToPictureY(r.Top), ViewToPictureX(r.Right),
          ViewToPictureY(r.Bottom)};
}

bool TPictureScrollBox::PointInPicture(int x, int y) const {
  return x >= 0 && x < picture_->Width() && y >= 0 && y < picture_->Height();
}

// --- scrolling --------------------------------------------------------------------------------

int TPictureScrollBox::CentredScrollPosX(int x) const {
  const int cw = ClientWidth();
  const int full = picture_->Width() * zoom_;
  const int p = std::max(x * zoom_ - cw / 2, 0);
  return p + cw < full ? p : std::max(full - cw, 0);
}

int TPictureScrollBox::CentredScrollPosY(int y) const {
  const int ch = ClientHeight();
  const int full = picture_->Height() * zoom_;
  const int p = std::max(y * zoom_ - ch / 2, 0);
  return p + ch < full ? p : std::max(full - ch, 0);
}

void TPictureScrollBox::CentreOn(int x, int y) {
  paintEnabled_ = false;
  try {
    if (x < 0) x = (visiblePicRect_.Left + visiblePicRect_.Right) / 2;
    if (y < 0) y = (visiblePicRect_.Top + visiblePicRect_.Bottom) / 2;
    if (updateCount_ == 1) {
      pendingCentre_ = true;
      pendingCentrePos_ = {x, y};
    } else if (updateCount_ == 0) {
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
  paintEnabled_ = false;
  try {
    if (isVisible()) {
      horzBar_->ScrollBy(dx);
      vertBar_->ScrollBy(dy);
    }
  } catch (...) {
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
  const int z = zoom_;
  const double dpr = devicePixelRatioF();
  int w = static_cast<int>(std::lround(width() * dpr)) - borderWidth_;
  int hh = static_cast<int>(std::lround(height() * dpr)) - borderHeight_;
  if (hh < ph * z) w -= vertBarWidth_;
  const bool horzNeeded = pw * z > w;
  if (horzNeeded) hh -= horzBarHeight_;

  horzBar_->SetVisible(horzNeeded);
  if (horzNeeded) {
    // One more column of range when the extent is not a multiple of the zoom, so that the last,
    // partly visible pixel can be scrolled fully into view.
    horzBar_->SetRange(w % z == 0 ? pw * z : (pw + 1) * z);
    if (setPositions) horzBar_->SetPosition(horzPos);
    horzBar_->SetIncrement(z);
    horzBar_->SetPageIncrement(8 * z);
  }
  const bool vertNeeded = hh < ph * z;
  vertBar_->SetVisible(vertNeeded);
  if (vertNeeded) {
    vertBar_->SetRange(hh % z == 0 ? ph * z : (ph + 1) * z);
    if (setPositions) vertBar_->SetPosition(vertPos);
    vertBar_->SetIncrement(z);
    vertBar_->SetPageIncrement(8 * z);
  }
}

void TPictureScrollBox::UpdateScrollBars() {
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
    if (horzShown && !vertShown)
      vertShown = vertBar_->Visible() && vertBar_->Range() > fullH - horzBarHeight_;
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
  if (horzShown && vertShown) corner_->setGeometry(inner.left() + w, inner.top() + h, barW, barH);
  corner_->setVisible(horzShown && vertShown);
}

void TPictureScrollBox::DoScrolling(int deltaX, int deltaY) {
  if (updatingScrollBars_) return;
  if (updateCount_ == 1) {
    // A move inside the bracket moves the centre to restore with it (new - old positions).
    pendingCentre_ = true;
    pendingCentrePos_.X -= static_cast<int>(std::lround(static_cast<double>(deltaX) / zoom_));
    pendingCentrePos_.Y -= static_cast<int>(std::lround(static_cast<double>(deltaY) / zoom_));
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
        const TPoint centre = pendingCentrePos_;
        UpdateScrollBars();
        UpdateScrollRanges(true, CentredScrollPosX(centre.X), CentredScrollPosY(centre.Y));
      }
      RepaintPicture();
    } catch (...) {
      updateCount_ = 0;
      throw;
    }
  }
  updateCount_ = std::max(0, updateCount_ - 1);
}

// --- repainting -------------------------------------------------------------------------------

void TPictureScrollBox::PictureSizeChanged() {
  if (updateCount_ != 0) return;
  UpdateScrollRanges(false, 0, 0);
  if (paintEnabled_) RepaintPicture();
}

void TPictureScrollBox::RefreshPicture() {
  if (paintEnabled_ && updateCount_ == 0) RepaintPicture();
}

const TXBitmap& TPictureScrollBox::OutsidePattern() {
  static const TXBitmap pattern = [] {
    TXBitmap tile(8, 8);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x)
        tile.SetPixel(x, y, kOutsideRows[y][x] == '#' ? clBlack : clWhite);
    return tile;
  }();
  return pattern;
}

void TPictureScrollBox::EnsureScreenSize() {
  const int cw = ClientWidth();
  const int ch = ClientHeight();
  if (screen_.Width() != cw || screen_.Height() != ch) screen_.SetSize(cw, ch);
}

void TPictureScrollBox::FillOutside(const TRect& viewRect) {
  // The pattern is anchored at the surface's origin, so pixel (x, y) takes tile pixel
  // (x mod 8, y mod 8) and repeated repaints join seamlessly. Each row is one of eight
  // precomputed 8-pixel phrases repeated.
  const int left = std::max(viewRect.Left, 0);
  const int top = std::max(viewRect.Top, 0);
  const int right = std::min(viewRect.Right, screen_.Width());
  const int bottom = std::min(viewRect.Bottom, screen_.Height());
  if (left >= right || top >= bottom) return;
  const TXBitmap& tile = OutsidePattern();
  for (int y = top; y < bottom; ++y) {
    const std::uint8_t* src = tile.ScanLine(y & 7);
    std::uint8_t* dst = screen_.ScanLine(y) + static_cast<std::size_t>(left) * 3;
    for (int x = left; x < right; ++x, dst += 3) {
      const std::uint8_t* s = src + (x & 7) * 3;
      dst[0] = s[0];
      dst[1] = s[1];
      dst[2] = s[2];
    }
  }
}

void TPictureScrollBox::PutOnScreen(const TXBitmap& image, int x, int y) {
  const int left = std::max(x, 0);
  const int top = std::max(y, 0);
  const int right = std::min(x + image.Width(), screen_.Width());
  const int bottom = std::min(y + image.Height(), screen_.Height());
  if (left >= right || top >= bottom) return;
  const std::size_t bytes = static_cast<std::size_t>(right - left) * 3;
  for (int row = top; row < bottom; ++row)
    std::memcpy(screen_.ScanLine(row) + static_cast<std::size_t>(left) * 3,
                image.ScanLine(row - y) + static_cast<std::size_t>(left - x) * 3, bytes);
}

namespace {

// Pixel replication: every source pixel becomes a z x z block. One target row is built per
// source row and copied to the other z - 1 rows.
void Magnify(const TXBitmap& source, int z, TXBitmap& target) {
  target.SetSize(source.Width() * z, source.Height() * z);
  const int sw = source.Width();
  for (int sy = 0; sy < source.Height(); ++sy) {
    const std::uint8_t* src = source.ScanLine(sy);
    std::uint8_t* first = target.ScanLine(sy * z);
    std::uint8_t* dst = first;
    for (int sx = 0; sx < sw; ++sx, src += 3) {
      for (int i = 0; i < z; ++i, dst += 3) {
        dst[0] = src[0];
        dst[1] = src[1];
        dst[2] = src[2];
      }
    }
    const std::size_t bytes = static_cast<std::size_t>(sw) * z * 3;
    for (int i = 1; i < z; ++i)
      std::memcpy(target.ScanLine(sy * z + i), first, bytes);
  }
}

}  // namespace

void TPictureScrollBox::RepaintPicture() {
  if (surface_ == nullptr) return;
  EnsureScreenSize();
  const int cw = screen_.Width();
  const int ch = screen_.Height();
  if (picture_->Empty()) {
    FillOutside({0, 0, cw, ch});
    surface_->update();
    return;
  }
  const int z = zoom_;
  const int left = std::max(horzBar_->Position() / z, 0);
  const int top = std::max(vertBar_->Position() / z, 0);
  visiblePicRect_ = {left, top, std::min(cw / z + left + 1, picture_->Width()),
                     std::min(ch / z + top + 1, picture_->Height())};
  try {
    TXBitmap shown;
    if (z == 1) {
      CopyPictureRect(visiblePicRect_, shown);
      if (OnBeforeZoomPaint) OnBeforeZoomPaint(this, shown, visiblePicRect_);
      if (OnPainting) OnPainting(this, shown, visiblePicRect_);
    } else {
      TXBitmap small;
      CopyPictureRect(visiblePicRect_, small);
      if (OnBeforeZoomPaint) OnBeforeZoomPaint(this, small, visiblePicRect_);
      Magnify(small, z, shown);
      small = TXBitmap();
      if (showZoomGrid_ && z >= kGridZoom)
        DrawZoomGrid(shown, {0, 0, shown.Width(), shown.Height()});
      if (OnPainting) OnPainting(this, shown, visiblePicRect_);
    }
    if (shown.Width() < cw) FillOutside({shown.Width(), 0, cw, std::min(shown.Height(), ch)});
    if (shown.Height() < ch) FillOutside({0, shown.Height(), cw, ch});
    PutOnScreen(shown, 0, 0);
  } catch (...) {
    surface_->update();
    if (OnPaint) OnPaint(this);
    throw;
  }
  surface_->update();
  if (OnPaint) OnPaint(this);
}

void TPictureScrollBox::RepaintPictureRect(int x1, int y1, int x2, int y2, int margin) {
  RepaintPictureRect(TRect{x1, y1, x2, y2}, margin);
}

void TPictureScrollBox::RepaintPictureRect(const TRect& rect, int margin) {
  if (updateCount_ != 0) return;
  TRect r = rect;
  if (r.Right < r.Left) std::swap(r.Left, r.Right);
  if (r.Bottom < r.Top) std::swap(r.Top, r.Bottom);
  const int grow = margin + 1;
  r = {std::max(r.Left - grow, visiblePicRect_.Left), std::max(r.Top - grow, visiblePicRect_.Top),
       std::min(r.Right + grow, visiblePicRect_.Right),
       std::min(r.Bottom + grow, visiblePicRect_.Bottom)};
  if (r.Left >= r.Right || r.Top >= r.Bottom) return;
  // If the surface changed size since the last full repaint, PutOnScreen cuts the rectangle to
  // what the screen image holds; the next full repaint (due after any resize) redoes it all.
  const TRect view = PictureRectToView(r);
  TXBitmap small;
  CopyPictureRect(r, small);
  if (OnBeforeZoomPaint) OnBeforeZoomPaint(this, small, r);
  if (zoom_ == 1) {
    if (OnPainting) OnPainting(this, small, r);
    PutOnScreen(small, view.Left, view.Top);
  } else {
    TXBitmap magnified;
    Magnify(small, zoom_, magnified);
    small = TXBitmap();
    if (showZoomGrid_ && zoom_ >= kGridZoom)
      DrawZoomGrid(magnified, {0, 0, magnified.Width(), magnified.Height()});
    if (OnPainting) OnPainting(this, magnified, r);
    PutOnScreen(magnified, view.Left, view.Top);
  }
  InvalidateView(view);
}

QRect TPictureScrollBox::ViewToLogical(const TRect& r) const {
  const double dpr = Dpr();
  const int left = static_cast<int>(std::floor(r.Left / dpr));
  const int top = static_cast<int>(std::floor(r.Top / dpr));
  const int right = static_cast<int>(std::ceil(r.Right / dpr));
  const int bottom = static_cast<int>(std::ceil(r.Bottom / dpr));
  return QRect(left, top, right - left, bottom - top);
}

void TPictureScrollBox::InvalidateView(const TRect& viewRect) {
  if (viewRect.IsEmpty()) return;
  surface_->update(ViewToLogical(viewRect));
}

void TPictureScrollBox::InvalidateView() {
  surface_->update();
}

namespace {

// 24-bit blue, green, red bytes to 32-bit 0xFFRRGGBB. Four pixels are twelve bytes, read as
// three 32-bit words and taken apart with shifts (little-endian: the blue byte is the lowest).
void BgrToRgb32(const std::uint8_t* src, std::uint32_t* dst, int n) {
  int x = 0;
  for (; x + 4 <= n; x += 4, src += 12) {
    std::uint32_t w[3];
    std::memcpy(w, src, sizeof w);
    dst[x] = 0xFF000000u | (w[0] & 0xFFFFFFu);
    dst[x + 1] = 0xFF000000u | (w[0] >> 24) | ((w[1] & 0xFFFFu) << 8);
    dst[x + 2] = 0xFF000000u | (w[1] >> 16) | ((w[2] & 0xFFu) << 16);
    dst[x + 3] = 0xFF000000u | (w[2] >> 8);
  }
  for (; x < n; ++x, src += 3)
    dst[x] = 0xFF000000u | src[0] | (static_cast<std::uint32_t>(src[1]) << 8) |
             (static_cast<std::uint32_t>(src[2]) << 16);
}

}  // namespace

void TPictureScrollBox::PaintScreenTo(QPainter& painter, const QRect& logicalRect) {
  const double dpr = Dpr();
  const QRect deviceRect(static_cast<int>(std::floor(logicalRect.left() * dpr)),
                         static_cast<int>(std::floor(logicalRect.top() * dpr)),
                         static_cast<int>(std::ceil(logicalRect.width() * dpr)),
                         static_cast<int>(std::ceil(logicalRect.height() * dpr)));
  const QRect source = deviceRect & QRect(0, 0, screen_.Width(), screen_.Height());
  if (!source.isEmpty()) {
    // The window's own format is 32-bit: convert just the dirty part of the screen image into a
    // 32-bit image of the same size (a plain copy for the toolkit then), pixel for pixel.
    if (present_.width() != screen_.Width() || present_.height() != screen_.Height())
      present_ = QImage(screen_.Width(), screen_.Height(), QImage::Format_RGB32);
    auto convertRows = [&](int from, int to) {
      for (int y = from; y < to; ++y) {
        const std::uint8_t* src = screen_.ScanLine(y) + static_cast<std::size_t>(source.left()) * 3;
        auto* dst = reinterpret_cast<std::uint32_t*>(present_.scanLine(y)) + source.left();
        BgrToRgb32(src, dst, source.width());
      }
    };
    // One thread: splitting even a whole window over the workers measured slower here.
    convertRows(source.top(), source.bottom() + 1);
    present_.setDevicePixelRatio(dpr);
    painter.drawImage(QRectF(source.left() / dpr, source.top() / dpr, source.width() / dpr,
                             source.height() / dpr),
                      present_, source);
  }
  // A surface grown inside an update bracket shows the pattern beyond the last picture.
  const QRect covered(0, 0, static_cast<int>(std::floor(screen_.Width() / dpr)),
                      static_cast<int>(std::floor(screen_.Height() / dpr)));
  if (!covered.contains(logicalRect)) {
    QImage tile(OutsidePattern().Bits(), 8, 8, static_cast<qsizetype>(OutsidePattern().Stride()),
                QImage::Format_BGR888);
    const QRegion rest = QRegion(logicalRect) - QRegion(covered);
    for (const QRect& part : rest)
      painter.fillRect(part, QBrush(tile));
  }
}

void TPictureScrollBox::SetViewCursor(const QCursor& cursor) {
  surface_->setCursor(cursor);
}

// --- resizing ---------------------------------------------------------------------------------

void TPictureScrollBox::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  UpdateScrollBars();
  if (updateCount_ != 0) return;
  UpdateScrollRanges(false, 0, 0);
  UpdateScrollBars();
  if (paintEnabled_) RepaintPicture();
  if (OnEndResize) OnEndResize(this);
}

// --- mouse ------------------------------------------------------------------------------------

void TPictureScrollBox::SurfaceMouseDown(Qt::MouseButton button, TShiftState shift, int x, int y) {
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
