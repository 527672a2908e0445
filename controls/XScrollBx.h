#pragma once
/// A scroll box that can skip erasing its background before painting, for contents that
/// paint every pixel themselves (no flicker behind a picture).

#include <QScrollArea>

namespace vl {

class TXScrollBox : public QScrollArea {
  Q_OBJECT
 public:
  explicit TXScrollBox(QWidget* parent = nullptr);

  bool ClearOnPaint() const { return clearOnPaint_; }
  void SetClearOnPaint(bool clear);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool clearOnPaint_ = true;
};

}  // namespace vl
