// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/SimpleHintWin.h"

#include <algorithm>
#include <climits>

#include <QBitmap>
#include <QCursor>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QToolTip>

namespace vl {

namespace {
// Shows a short text in a small window just below the mouse pointer, without taking focus or mouse
// input. The constructor either shows it at once or starts a one-shot delay timer that ends in the
// same ShowAtCursor. ShowAt then measures the text, keeps the window within the desktop and, if a
// hide time was given, starts the timer that deletes it. Measuring and painting must use the same
// flags, font and margins, or the text won't fit its window.
constexpr int kTextFlags = Qt::TextWordWrap;  // word breaking, no mnemonic prefix processing
constexpr int kDefaultCursorSize = 24;        // the X cursor theme's usual size
}  // namespace

TSimpleHintWindow::TSimpleHintWindow(QWidget* owner, bool useDelay, bool raised,
                                     const QString& text, const QColor& colour, int hideAfter)
    : QWidget(owner, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus |
                         Qt::WindowTransparentForInput | Qt::WindowStaysOnTopHint),
      text_(text),
      raised_(raised),
      colour_(colour),
      hideAfter_(hideAfter) {
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  // Has to precede ShowAtCursor, which measures with this font and, without a delay, runs inside
  // this constructor.
  setFont(QToolTip::font());
  if (owner != nullptr) setLayoutDirection(owner->layoutDirection());
  if (useDelay) {
    delayTimer_ = new QTimer(this);
    delayTimer_->setSingleShot(true);
    // The timer is freed with deleteLater because this code runs inside its own signal.
    connect(delayTimer_, &QTimer::timeout, this, [this] {
      // The timer is owned, so it can only fire while this window lives.
      delayTimer_->deleteLater();
      delayTimer_ = nullptr;
      ShowAtCursor();
    });
    delayTimer_->start(kDefaultHintPause);
  } else {
    ShowAtCursor();
  }
}

TSimpleHintWindow::~TSimpleHintWindow() {
  if (OnHintDestroyed) OnHintDestroyed(this);
}

QSize TSimpleHintWindow::SizeForText() const {
  // The huge rectangle keeps lines from wrapping for lack of width, so only line breaks in the
  // text start new ones.
  const QRect text =
      fontMetrics().boundingRect(QRect(0, 0, INT_MAX / 4, INT_MAX / 4), kTextFlags, text_);
  // Text of 50 x 14 gives a 56 x 20 window; paintEvent takes 3 pixels off the left and top and 1
  // off the right and bottom, leaving 52 x 16.
  return {text.width() + 6, text.height() + 6};
}

int TSimpleHintWindow::CursorHeightMargin() const {
  const QCursor* override = QGuiApplication::overrideCursor();
  const QCursor cursor = override != nullptr ? *override : QCursor();
  const QPixmap pixmap = cursor.pixmap();
  if (!pixmap.isNull()) {
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    // Searches upward for the lowest row with a visible pixel and measures from the hot spot: row
    // 20 with the hot spot at 4 gives 17. A fully transparent picture falls through to the theme
    // size below.
    for (int y = image.height() - 1; y >= 0; --y) {
      const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
      for (int x = 0; x < image.width(); ++x)
        if (qAlpha(row[x]) != 0) return std::max(y + 1 - cursor.hotSpot().y(), 0);
    }
  }
  const int size = qEnvironmentVariableIntValue("XCURSOR_SIZE");
  return size > 0 ? size : kDefaultCursorSize;
}

void TSimpleHintWindow::ShowAtCursor() {
  ShowAt(QCursor::pos());
}

void TSimpleHintWindow::ShowAt(QPoint point) {
  point.ry() += CursorHeightMargin();
  const QSize size = SizeForText();
  QScreen* screen = QGuiApplication::screenAt(point);
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  const QRect desktop = screen != nullptr ? screen->virtualGeometry() : QRect(0, 0, 1, 1);
  int left = point.x();
  int top = point.y();
  // QRect's bottom() is the last row inside, hence the + 1: on a desktop 1080 high, a 20-pixel
  // hint at 1070 moves up to 1060.
  if (top + size.height() > desktop.bottom() + 1) top = desktop.bottom() + 1 - size.height();
  if (left + size.width() > desktop.right() + 1) left = desktop.right() + 1 - size.width();
  // Comes last so that a hint wider than the desktop keeps its left edge visible.
  if (left < desktop.left()) left = desktop.left();
  setGeometry(left, top, size.width(), size.height());
  show();
  update();
  if (hideAfter_ > 0) {
    // Showing the hint again reuses the timer and restarts the full hide time.
    if (hideTimer_ == nullptr) {
      hideTimer_ = new QTimer(this);
      hideTimer_->setSingleShot(true);
      connect(hideTimer_, &QTimer::timeout, this, [this] { deleteLater(); });
    }
    hideTimer_->start(hideAfter_);
  }
}

void TSimpleHintWindow::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  const QRect all = rect();
  painter.fillRect(all, colour_);
  // The thin border: a raised outer edge, or the same edge drawn flat in one colour.
  const QColor light = raised_ ? palette().color(QPalette::Light) : palette().color(QPalette::Dark);
  const QColor dark = raised_ ? palette().color(QPalette::Shadow) : light;
  painter.setPen(light);
  painter.drawLine(all.left(), all.top(), all.right(), all.top());
  painter.drawLine(all.left(), all.top(), all.left(), all.bottom());
  // Drawn second, so the right and bottom lines own the corners they share with the first pair.
  painter.setPen(dark);
  painter.drawLine(all.right(), all.top(), all.right(), all.bottom());
  painter.drawLine(all.left(), all.bottom(), all.right(), all.bottom());
  // Text in the client area (inside the 1-pixel border) shifted 2 pixels right and down.
  painter.setPen(palette().color(QPalette::ToolTipText));
  painter.drawText(all.adjusted(3, 3, -1, -1), kTextFlags, text_);
}

}  // namespace vl
