// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/SplashDlg.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include "app/VersionInfo.h"

namespace vl {
namespace {
// Paints the version text into the splash picture once, in the constructor, so that paintEvent
// only has to copy the finished image. The constructor sets the timer's length but showEvent
// starts it, so the wait counts from the moment the window is shown. Timeout and click both call
// reject, which leads to done.
constexpr int kSplashWidth = 231;
constexpr int kSplashHeight = 125;
const QRect kVersionBand(QPoint(118, 40), QPoint(212, 59));  // right 213, bottom 60, exclusive
}  // namespace

TSplashDialog::TSplashDialog(int displaySeconds, QWidget* parent)
    : QDialog(parent, Qt::SplashScreen | Qt::FramelessWindowHint) {
  // QPainter cannot draw on an indexed image, so the picture is made 32-bit before the text goes
  // in.
  splashImage_ = QImage(":/bitmaps/SPLASHIMAGE").convertToFormat(QImage::Format_RGB32);
  DrawVersionText(splashImage_, kVersionText);
  setFixedSize(kSplashWidth, kSplashHeight);
  setCursor(Qt::WaitCursor);
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->geometry().center() - rect().center());
  timer_.setSingleShot(true);
  timer_.setInterval(displaySeconds * 1000);
  connect(&timer_, &QTimer::timeout, this, &QDialog::reject);
}

TSplashDialog* TSplashDialog::ShowOnTop(int displaySeconds) {
  auto* splash = new TSplashDialog(displaySeconds);
  splash->setWindowFlag(Qt::WindowStaysOnTopHint);
  // The returned pointer is valid only until the splash closes.
  splash->setAttribute(Qt::WA_DeleteOnClose);
  splash->setAttribute(Qt::WA_ShowWithoutActivating);  // the frame keeps the keyboard
  splash->show();
  return splash;
}

void TSplashDialog::DrawVersionText(QImage& picture, const QString& text) {
  QPainter painter(&picture);
  // Sampled before anything is drawn, so the cell behind the text takes the picture's own colour
  // there.
  const QColor brush = picture.pixelColor(kVersionBand.topLeft());
  QFont font("Arial");
  font.setPointSize(9);
  painter.setFont(font);
  const QFontMetrics metrics(font);
  const int textWidth = metrics.horizontalAdvance(text);
  // The band is 95 pixels wide: a text of 61 starts at 118 + 34 / 2 = 135. A text wider than the
  // band starts left of it and the clip cuts it.
  const int x = kVersionBand.left() + (kVersionBand.width() - textWidth) / 2;
  const QRect cell(x, kVersionBand.top(), textWidth, metrics.height());
  painter.setClipRect(kVersionBand);
  painter.fillRect(cell, brush);  // text is drawn opaque on the brush colour
  painter.setPen(Qt::black);
  painter.drawText(cell, Qt::AlignLeft | Qt::AlignTop, text);
}

void TSplashDialog::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawImage(0, 0, splashImage_);
}

void TSplashDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  timer_.start();
}

void TSplashDialog::mousePressEvent(QMouseEvent*) {
  reject();
}

// Every way of closing (timer, click, Esc) ends here.
void TSplashDialog::done(int result) {
  // After a click the timer may still be running; stopped here, it cannot call reject a second
  // time.
  timer_.stop();
  QDialog::done(result);
}

}  // namespace vl
