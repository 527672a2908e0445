// SPDX-License-Identifier: GPL-3.0-or-later
#include "clipboard/CBWatcher.h"

#include <memory>
#include <string>
#include <vector>

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>

#include <gtest/gtest.h>

namespace {

// Checks that a clipboard notifier sends an event of this type to its registered windows, in order
// of registration, and copes with windows that are switched off, removed or destroyed. The number
// lies in Qt's range for user events, which starts at 1000.
constexpr int kMessage = 1034;

// A registered window that writes its name into a shared log when the change event arrives.
class LogWindow : public QObject {
 public:
  LogWindow(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}

 protected:
  // Only the notifier's event is logged; others keep their normal handling.
  bool event(QEvent* e) override {
    if (e->type() != static_cast<QEvent::Type>(kMessage)) return QObject::event(e);
    log_.push_back(name_);
    return true;
  }

 private:
  std::string name_;
  // Shared between the windows, so the log must outlive them.
  std::vector<std::string>& log_;
};

TEST(ClipboardChangeNotifier, TellsRegisteredWindowsInOrderBeforeTheChangeReturns) {
  std::vector<std::string> log;
  LogWindow a("a", log), b("b", log), c("c", log);
  vl::TClipboardChangeNotifier notifier(kMessage);
  notifier.AddWindow(&b);
  notifier.AddWindow(&a);
  notifier.AddWindow(&c);
  notifier.AddWindow(&b);
  // The list goes from b, a, c, b to a, c, b.
  notifier.RemoveWindow(&b);  // the first registration only
  notifier.RemoveWindow(nullptr);

  QGuiApplication::clipboard()->setText("one");
  // No event loop runs in between, so the events must arrive during setText itself.
  EXPECT_EQ(log, (std::vector<std::string>{"a", "c", "b"}));

  log.clear();
  notifier.SetEnabled(false);
  EXPECT_FALSE(notifier.Watcher().Enabled());
  QGuiApplication::clipboard()->setText("two");
  EXPECT_TRUE(log.empty());
  notifier.SetEnabled(true);
  QGuiApplication::clipboard()->clear();
  // Registrations survive the pause, and clearing counts as a change.
  EXPECT_EQ(log, (std::vector<std::string>{"a", "c", "b"}));
}

TEST(ClipboardChangeNotifier, SkipsWindowsDestroyedWhileRegistered) {
  std::vector<std::string> log;
  LogWindow a("a", log);
  auto gone = std::make_unique<LogWindow>("gone", log);
  vl::TClipboardChangeNotifier notifier(kMessage);
  notifier.AddWindow(gone.get());
  notifier.AddWindow(&a);
  // Still registered, yet NotifyAll must pass over it.
  gone.reset();
  notifier.NotifyAll();
  EXPECT_EQ(log, std::vector<std::string>{"a"});
}

}  // namespace
