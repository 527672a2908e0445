// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// The start-up splash window: the splash picture with the version, shown for a few seconds or
/// until a mouse button is pressed on it.

#include <QDialog>
#include <QImage>
#include <QTimer>

namespace vl {

class TSplashDialog : public QDialog {
  Q_OBJECT
 public:
  void done(int result) override;
  /// Closes itself after displaySeconds.
  explicit TSplashDialog(int displaySeconds, QWidget* parent = nullptr);
  /// Shows a splash above every window without holding anything back: not modal, so the frame
  /// and the pictures it opens go on under it; it deletes itself when it closes.
  static TSplashDialog* ShowOnTop(int displaySeconds);

  const QImage& SplashImage() const { return splashImage_; }
  int IntervalMs() const { return timer_.interval(); }

  /// Writes "Version ..." into picture: clipped to (118, 40, 213, 60), centred in that band.
  static void DrawVersionText(QImage& picture, const QString& text);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  QImage splashImage_;
  QTimer timer_;
};

}  // namespace vl
