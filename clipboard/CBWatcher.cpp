// SPDX-License-Identifier: GPL-3.0-or-later
#include "clipboard/CBWatcher.h"

#include <algorithm>

#include <QClipboard>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>

namespace vl {

TClipBoardWatcher::TClipBoardWatcher(QObject* parent) : QObject(parent) {
  // dataChanged covers the clipboard proper only (not the X11 selection), the one the
  // program copies to and pastes from.
  connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this,
          &TClipBoardWatcher::ClipboardChanged);
}

void TClipBoardWatcher::ClipboardChanged() {
  if (enabled_ && OnChange) OnChange();
}

TClipboardChangeNotifier::TClipboardChangeNotifier(int changeMessage)
    : watcher_(std::make_unique<TClipBoardWatcher>()), changeMessage_(changeMessage) {
  watcher_->OnChange = [this] { NotifyAll(); };
  // Not the virtual setter: a descendant is not constructed yet.
  enabled_ = true;
  watcher_->SetEnabled(true);
}

TClipboardChangeNotifier::~TClipboardChangeNotifier() = default;

void TClipboardChangeNotifier::AddWindow(QObject* window) {
  std::erase_if(windows_, [](const QPointer<QObject>& w) { return w.isNull(); });
  if (window) windows_.emplace_back(window);
}

void TClipboardChangeNotifier::RemoveWindow(QObject* window) {
  const auto it = std::find(windows_.begin(), windows_.end(), window);
  if (it != windows_.end()) windows_.erase(it);
}

void TClipboardChangeNotifier::NotifyAll() {
  // A window may register or unregister windows while it handles the change: walk a copy.
  const std::vector<QPointer<QObject>> windows = windows_;
  for (const QPointer<QObject>& window : windows) {
    if (!window) continue;
    QEvent event(static_cast<QEvent::Type>(changeMessage_));
    QCoreApplication::sendEvent(window, &event);
  }
}

void TClipboardChangeNotifier::SetEnabled(bool enabled) {
  enabled_ = enabled;
  watcher_->SetEnabled(enabled);
}

}  // namespace vl
