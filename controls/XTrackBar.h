// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// A horizontal track bar that can tell whether a point lies on its thumb and which position
/// a point's x maps to, so that a click can move the thumb straight there.

#include <functional>

#include <QSlider>

class QMouseEvent;

namespace vl {

class TXTrackBar : public QSlider {
  Q_OBJECT
 public:
  using TMouseEvent = std::function<void(TXTrackBar* sender, QMouseEvent* event)>;

  explicit TXTrackBar(QWidget* parent = nullptr);

  /// The point (client coordinates) lies in the thumb's rectangle.
  bool IsPointOnThumb(int x, int y) const;
  /// The position the client x coordinate maps to; not limited to Min..Max.
  int PositionAtX(int x) const;
  /// The thumb's length along the bar, as the style draws it.
  int ThumbLength() const;

  /// trunc(s * (x - thumbLength div 2)) + min with s = (max - min) / (clientWidth -
  /// thumbLength), or 0 when that width is 0 or less.
  static int PositionAtX(int x, int clientWidth, int thumbLength, int min, int max);

  TMouseEvent OnMouseDown;
  TMouseEvent OnMouseMove;
  TMouseEvent OnMouseUp;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QRect ThumbRect() const;
};

}  // namespace vl
