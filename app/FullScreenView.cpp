// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/FullScreenView.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include <QKeyEvent>
#include <QPainter>
#include <QWheelEvent>

#include "app/VLMain.h"
#include "imaging/Parallel.h"

namespace vl {

namespace {

// Draws one picture centred on black, with a caption box that goes away after two seconds without
// mouse movement. ShowPicture and ShowStandIn set the picture, caption and scale and ask for a
// repaint; paintEvent does the drawing. Keys and wheel never pick a picture themselves: they call
// OnStep or OnLeave, and the owner answers by showing another one. Because the picture may lie
// over the caller's pixels, each paint first asks whether they still exist and, if not, has the
// owner supply it again through OnPictureGone.
constexpr int kOverlayMilliseconds = 2000;
constexpr double kZoomStep = 1.25;
constexpr int kRowsPerChunk = 64;

// Copies the pixels of one picture into another of the same size and format, on the workers.
void CopyPixels(const QImage& from, QImage& to) {
  const auto rowBytes = static_cast<std::size_t>(from.bytesPerLine());
  // Taken once before the workers start, because bits() may detach the image, which must not
  // happen while several threads write to it.
  uchar* target = to.bits();
  const uchar* source = from.constBits();
  ParallelFor(0, from.height(), kRowsPerChunk, [&](int begin, int end) {
    const auto first = static_cast<std::size_t>(begin);
    // Chunks cover separate rows, so the workers need no lock: rows 64 to 128 start at byte 64 *
    // rowBytes and take 64 * rowBytes bytes.
    std::memcpy(target + first * rowBytes, source + first * rowBytes,
                static_cast<std::size_t>(end - begin) * rowBytes);
  });
}

}  // namespace

TFullScreenView::TFullScreenView(QWidget* parent) : QWidget(parent, Qt::Window) {
  // paintEvent fills the whole widget, so Qt need not clear it first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Without tracking, moves arrive only while a button is held, and the overlay would not come up
  // on a plain move.
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  overlayTimer_.setSingleShot(true);
  overlayTimer_.setInterval(kOverlayMilliseconds);
  connect(&overlayTimer_, &QTimer::timeout, this, [this] { HideOverlay(); });
}

void TFullScreenView::ShowPicture(const QImage& picture, const QString& name, int index, int count,
                                  TStillThere stillThere) {
  stillThere_ = std::move(stillThere);
  // Lets go of the buffer shared with ownPicture_ since the last call. Otherwise ownPicture_ would
  // not count as detached below and its memory could not be reused.
  picture_ = QImage();
  if (stillThere_) {
    ownPicture_ = QImage();
    picture_ = picture;
  } else {
    // A photo of the size shown before goes into the same buffer: fresh memory for a large
    // picture costs more in page faults than copying into it.
    if (!ownPicture_.isNull() && ownPicture_.size() == picture.size() &&
        ownPicture_.format() == picture.format() && ownPicture_.isDetached())
      CopyPixels(picture, ownPicture_);
    else
      ownPicture_ = picture.copy();
    picture_ = ownPicture_;
  }
  caption_ = CaptionOf(name, index, count, picture.size());
  // Zero stands for fitted, so a zoom set by hand ends with the picture it was set for.
  scale_ = 0;
  if (overlayOnPicture_ == TOverlayOnPicture::Show && !showingAgain_) ShowOverlay();
  update();
  if (OnPictureShown && !showingAgain_) OnPictureShown();
}

void TFullScreenView::SetNote(const QString& note) {
  note_ = note;
  if (overlayShown_) update();
}

// Does not call OnPictureShown, as only the real picture counts as shown. ownPicture_ is left
// alone, so its buffer can still serve the next ShowPicture.
void TFullScreenView::ShowStandIn(const QImage& thumbnail, QSize pictureSize, const QString& name,
                                  int index, int count) {
  if (pictureSize.isEmpty()) return;
  const double fit = std::min({1.0, static_cast<double>(width()) / pictureSize.width(),
                               static_cast<double>(height()) / pictureSize.height()});
  const QSize shown(std::max(1, static_cast<int>(pictureSize.width() * fit)),
                    std::max(1, static_cast<int>(pictureSize.height() * fit)));
  // The scaled thumbnail belongs to the view, so the check for an earlier shared picture must not
  // be asked about it.
  stillThere_ = {};
  picture_ = thumbnail.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  caption_ = CaptionOf(name, index, count, pictureSize);
  scale_ = 0;
  if (overlayOnPicture_ == TOverlayOnPicture::Show) ShowOverlay();
  update();
}

QString TFullScreenView::CaptionOf(const QString& name, int index, int count, QSize size) {
  return QStringLiteral("%1   %2 of %3   %4 x %5")
      .arg(name)
      .arg(index + 1)
      .arg(count)
      .arg(size.width())
      .arg(size.height());
}

double TFullScreenView::FittedScale() const {
  if (picture_.isNull()) return 1;
  const double across = static_cast<double>(width()) / picture_.width();
  const double down = static_cast<double>(height()) / picture_.height();
  return std::min({1.0, across, down});
}

// The lower bound also keeps the scale above zero, which ShownScale would read as fitted. Once
// set, the scale no longer follows the window's size.
void TFullScreenView::SetScale(double scale) {
  scale_ = std::clamp(scale, 1.0 / 64, 32.0);
  update();
}

void TFullScreenView::ShowOverlay() {
  overlayShown_ = true;
  unsetCursor();
  // Starting a running timer begins it anew, so the two seconds count from the latest call.
  overlayTimer_.start();
  update();
}

void TFullScreenView::HideOverlay() {
  overlayShown_ = false;
  setCursor(Qt::BlankCursor);
  update();
}

bool TFullScreenView::event(QEvent* event) {
  // A question over the view is answered with the pointer too: it shows while the question
  // is up (the view gets no mouse moves meanwhile), and hides again a while after.
  if (event->type() == QEvent::WindowBlocked || event->type() == QEvent::WindowUnblocked) {
    ShowOverlay();
    // ShowOverlay has just started the timer; stopping it keeps the overlay up until the
    // unblocking event starts it again.
    if (event->type() == QEvent::WindowBlocked) overlayTimer_.stop();
  }
  return QWidget::event(event);
}

void TFullScreenView::DropGonePicture() {
  if (!stillThere_ || stillThere_()) return;
  picture_ = QImage();
  // Cleared before the callback, because the owner may call ShowPicture from it and set a new
  // check. If it does not, later paints stay black without asking again.
  stillThere_ = {};
  // The same picture again: not news for the overlay or a slide show.
  showingAgain_ = true;
  if (OnPictureGone) OnPictureGone();
  showingAgain_ = false;
}

void TFullScreenView::paintEvent(QPaintEvent*) {
  // Comes before any drawing, so a picture supplied by the callback is already drawn in this
  // paint.
  DropGonePicture();
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
  if (!picture_.isNull()) {
    const double scale = ShownScale();
    const QSizeF size(picture_.width() * scale, picture_.height() * scale);
    // A picture larger than the view gets a negative offset and is cropped evenly: 4000 pixels in
    // a width of 1920 start at -1040.
    const QRectF target(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2),
                        size);
    // Smoothing is for shrinking only; at 1:1 and above the pixels keep hard edges.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, scale < 1);
    painter.drawImage(target, picture_);
  }
  if (!overlayShown_) return;
  const QString lines = note_.isEmpty() ? caption_ : caption_ + '\n' + note_;
  // Only the size of this rectangle is used. The margins of 8 and 4 added here are taken off again
  // when the text is drawn.
  const QRect text =
      painter.fontMetrics().boundingRect(QRect(), Qt::AlignLeft, lines).adjusted(-8, -4, 8, 4);
  const QRect box(QPoint(12, 12), text.size());
  painter.fillRect(box, QColor(0, 0, 0, 160));
  painter.setPen(Qt::white);
  painter.drawText(box.adjusted(8, 4, -8, -4), Qt::AlignLeft | Qt::AlignVCenter, lines);
}

void TFullScreenView::keyPressEvent(QKeyEvent* event) {
  const auto step = [this](TGoStep s) {
    if (OnStep) OnStep(s);
  };
  switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_F11:
      if (OnLeave) OnLeave();
      return;
    case Qt::Key_Space:
    case Qt::Key_PageDown:
      return step(TGoStep::Next);
    case Qt::Key_Backspace:
    case Qt::Key_PageUp:
      return step(TGoStep::Previous);
    case Qt::Key_Home:
      return step(TGoStep::First);
    case Qt::Key_End:
      return step(TGoStep::Last);
    case Qt::Key_Plus:
    case Qt::Key_Equal:
      // Starts from the scale on screen, so the first press on a picture fitted at 0.5 gives
      // 0.625.
      return SetScale(ShownScale() * kZoomStep);
    case Qt::Key_Minus:
      return SetScale(ShownScale() / kZoomStep);
    case Qt::Key_1:
      return SetScale(1);
    default:
      QWidget::keyPressEvent(event);
  }
}

void TFullScreenView::wheelEvent(QWheelEvent* event) {
  const int delta = event->angleDelta().y();
  // One event is one step, however large its delta; a purely sideways scroll has a delta of 0 and
  // does nothing.
  if (delta != 0 && OnStep) OnStep(delta < 0 ? TGoStep::Next : TGoStep::Previous);
  event->accept();
}

void TFullScreenView::mouseMoveEvent(QMouseEvent* event) {
  ShowOverlay();
  QWidget::mouseMoveEvent(event);
}

}  // namespace vl
