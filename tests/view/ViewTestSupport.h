// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Shared helpers of the picture view tests: a view on a host window and the outside pattern
// written out independently of the view (the pictures come from tests/support/TestPictures.h).

#include <memory>

#include <QApplication>
#include <QImage>
#include <QWidget>

#include "imaging/XBitmap.h"
#include "tests/support/TestPictures.h"
#include "view/PictureScrollBx.h"

namespace vl::test {

/// The outside pattern at view pixel (x, y): rows "...##...", "..#..#..", ".#....#.",
/// "#......#" and mirrored, anchored at the view's origin.
inline QRgb PatternAt(int x, int y) {
  static const char* rows[8] = {"...##...", "..#..#..", ".#....#.", "#......#",
                                "#......#", ".#....#.", "..#..#..", "...##..."};
  return rows[y % 8][x % 8] == '#' ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
}

inline QRgb Rgb(TColor c) {
  return qRgb(RedOf(c), GreenOf(c), BlueOf(c));
}
inline QRgb Inverted(TColor c) {
  return qRgb(255 - RedOf(c), 255 - GreenOf(c), 255 - BlueOf(c));
}

/// A view on a visible host window; SetClient sizes the view so that its paint surface (with
/// no scroll bars) is exactly w x h.
class ViewHost {
 public:
  ViewHost() : host_(std::make_unique<QWidget>()) {
    host_->resize(400, 400);
    view_ = new TPictureScrollBox(host_.get());
    view_->move(20, 20);
    host_->show();
    QApplication::processEvents();
  }
  TPictureScrollBox& View() { return *view_; }
  QWidget& Host() { return *host_; }
  void SetClient(int w, int h) {
    const int f = view_->frameWidth();
    view_->resize(w + 2 * f, h + 2 * f);
    QApplication::processEvents();
  }
  /// What the paint surface shows, grabbed through its paint event.
  QImage Shown() {
    return view_->PaintSurface()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  }

 private:
  std::unique_ptr<QWidget> host_;
  TPictureScrollBox* view_;
};

}  // namespace vl::test
