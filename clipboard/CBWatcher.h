// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// Hearing of clipboard changes: the watcher follows the system clipboard's change signal, and
/// the notifier passes each change on to the windows registered with it.

#include <functional>
#include <memory>
#include <vector>

#include <QObject>
#include <QPointer>

namespace vl {

/// Raises OnChange whenever the system clipboard's content changes, whoever changed it.
class TClipBoardWatcher : public QObject {
  Q_OBJECT

 public:
  /// Follows the application's clipboard; a QGuiApplication must exist.
  explicit TClipBoardWatcher(QObject* parent = nullptr);

  std::function<void()> OnChange;
  bool Enabled() const { return enabled_; }
  /// While disabled, changes are not reported.
  void SetEnabled(bool enabled) { enabled_ = enabled; }

 private:
  void ClipboardChanged();

  bool enabled_ = true;
};

/// Sends an event of type ChangeMessage to every registered window on each clipboard change,
/// synchronously and in registration order. Windows are not owned; one that is destroyed
/// while registered is skipped.
class TClipboardChangeNotifier {
 public:
  /// ChangeMessage is the event type sent (QEvent::User .. QEvent::MaxUser).
  explicit TClipboardChangeNotifier(int changeMessage);
  virtual ~TClipboardChangeNotifier();
  TClipboardChangeNotifier(const TClipboardChangeNotifier&) = delete;
  TClipboardChangeNotifier& operator=(const TClipboardChangeNotifier&) = delete;

  void AddWindow(QObject* window);
  /// Removes the first registration of the window; an unknown window is ignored.
  void RemoveWindow(QObject* window);
  /// Sends ChangeMessage to each registered window, in registration order.
  virtual void NotifyAll();
  /// Passes the value to the watcher: while disabled, changes are not sent.
  virtual void SetEnabled(bool enabled);
  bool Enabled() const { return enabled_; }
  int ChangeMessage() const { return changeMessage_; }
  TClipBoardWatcher& Watcher() { return *watcher_; }

 private:
  std::unique_ptr<TClipBoardWatcher> watcher_;
  std::vector<QPointer<QObject>> windows_;
  int changeMessage_;
  bool enabled_ = true;
};

}  // namespace vl
