// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// The freehand tools' spray can: a timer that sprays at one point until it is freed.

#include <memory>

#include <QObject>
#include <QTimer>

namespace vl {

class TToolSite;

/// Sprays the picture's pen (set by the Spray Can tool) at (X, Y) on every tick of its timer;
/// freeing it stops the spraying.
class TSprayCan : public QObject {
  Q_OBJECT
 public:
  /// Starts the timer at once; the first spray comes after one interval.
  TSprayCan(TToolSite& site, int x, int y, int interval, int opacity, int diffusion);

  int X = 0;
  int Y = 0;
  int Interval() const { return timer_.interval(); }
  /// Changes the timer's interval only when it differs.
  void SetInterval(int interval);
  int Opacity() const { return opacity_; }
  /// Clamped to 0 .. 100.
  void SetOpacity(int opacity);
  int Diffusion = 0;

  /// One spray at (X, Y): the pen's footprint sprayed, repainted and notified.
  void Tick();

 private:
  TToolSite& site_;
  QTimer timer_;
  int opacity_ = 0;
};

}  // namespace vl
