// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// The application's hourglass for the life of a scope.

#include <QCursor>
#include <QGuiApplication>

namespace vl {

/// Shows the hourglass over every window of the application while it lives, also when an
/// exception passes; scopes nest. Setting the override cursor tells the window system at once,
/// so the work may start right away: no pass of the event loop is needed for the cursor to show,
/// and none runs, so no command can start while the work is going on.
class TBusyCursor {
 public:
  TBusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TBusyCursor() { QGuiApplication::restoreOverrideCursor(); }
  TBusyCursor(const TBusyCursor&) = delete;
  TBusyCursor& operator=(const TBusyCursor&) = delete;
};

}  // namespace vl
