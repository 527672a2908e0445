// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// A small tooltip window that appears below the mouse cursor, optionally after a delay, shows
/// one text and destroys itself after a given time. It never takes the mouse or the focus:
/// clicks go to the window below. Owned by the window that creates it, so it never outlives it.

#include <functional>

#include <QColor>
#include <QPoint>
#include <QString>
#include <QWidget>

class QTimer;

namespace vl {

class TSimpleHintWindow : public QWidget {
  Q_OBJECT
 public:
  /// The platform's hint delay and hint lifetime, in milliseconds.
  static constexpr int kDefaultHintPause = 500;
  static constexpr int kDefaultHintHidePause = 2500;

  /// With useDelay the window appears kDefaultHintPause ms later, otherwise at once.
  /// raised: a raised outer edge; otherwise a flat one-colour edge. hideAfter: lifetime in ms
  /// after showing; 0 or less keeps it until the owner destroys it.
  TSimpleHintWindow(QWidget* owner, bool useDelay, bool raised, const QString& text,
                    const QColor& colour, int hideAfter);
  ~TSimpleHintWindow() override;

  QString Text() const { return text_; }
  bool Raised() const { return raised_; }
  int HideAfter() const { return hideAfter_; }

  /// Shows the window below the mouse cursor (ShowAt the cursor position).
  void ShowAtCursor();
  /// Shows the window with its top-left corner at point moved down by CursorHeightMargin,
  /// kept inside the desktop, and starts the hide timer.
  void ShowAt(QPoint point);
  /// Distance from the current cursor's hot spot down to the bottom of its visible image; the
  /// cursor size when the image cannot be read.
  int CursorHeightMargin() const;
  /// The window size for a text: the text's extent with word breaking plus 6 on each axis.
  QSize SizeForText() const;

  /// Raised first thing when the window is destroyed.
  std::function<void(TSimpleHintWindow* sender)> OnHintDestroyed;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
  bool raised_;
  QColor colour_;
  int hideAfter_;
  QTimer* delayTimer_ = nullptr;
  QTimer* hideTimer_ = nullptr;
};

}  // namespace vl
