// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// The paint surface of the picture view (declared apart from view/PictureScrollBx.h, which
/// includes it).

#include <QWidget>

namespace vl {

class TPictureScrollBox;

/// The view's only child control besides the scroll bars: the surface that shows the screen
/// image and receives the mouse. It takes the mouse capture on a right-button press and frees
/// it on the right-button release, so strokes with either button go on outside the view.
class TPictureScrollBoxCanvas : public QWidget {
  Q_OBJECT
 public:
  explicit TPictureScrollBoxCanvas(TPictureScrollBox& view);
  bool MouseInside() const { return mouseInside_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  TPictureScrollBox& view_;
  bool mouseInside_ = false;
  bool clickPending_ = false;
};

}  // namespace vl
