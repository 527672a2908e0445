// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// The base of every document window, TBasicVLChild: its kind, close-query hook, progress
/// forwarding and busy cursor. The picture windows and the browser windows derive from it.

#include <functional>
#include <optional>
#include <stdexcept>

#include <QWidget>

#include "controls/BusyCursor.h"

class QMdiSubWindow;

namespace vl {

class TXStatusBar;

/// A failure of the program's own windows, carrying the message shown to the user.
class EVermiluxError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// The kinds of document window; the main frame sets its commands by them.
enum TDocumentKind : int {
  dkNone = 0,
  dkPicture = 1,
  dkBrowser = 2,
};

class TBasicVLChild : public QWidget {
  Q_OBJECT

 public:
  /// Asked after the window's own close query; clearing canClose keeps the window open.
  using TCloseQueryEvent = std::function<void(TBasicVLChild* sender, bool& canClose)>;
  using TProgressBeginEvent = std::function<void(TBasicVLChild* sender, int total)>;
  using TProgressEvent = std::function<void(TBasicVLChild* sender)>;
  using TActivateEvent = std::function<void(TBasicVLChild* sender)>;

  TBasicVLChild(QWidget* owner, TDocumentKind kind);
  ~TBasicVLChild() override;

  TDocumentKind Kind() const { return kind_; }

  TCloseQueryEvent OnCloseQuery;
  TProgressBeginEvent OnProgressBegin;
  TProgressEvent OnProgressStep;
  TProgressEvent OnProgressEnd;
  /// Raised after the window became the active document window.
  TActivateEvent OnActivate;

  /// The main frame's status bar, or none.
  TXStatusBar* StatusBar() const { return statusBar_; }
  virtual void SetStatusBar(TXStatusBar* statusBar);

  /// Each calls its event when it is set.
  virtual void DoProgressBegin(int total);
  virtual void DoProgressStep();
  virtual void DoProgressEnd();

  /// The hourglass for the whole application, shown at once; EndBusy restores the cursor.
  /// Brackets nest.
  virtual void BeginBusy();
  virtual void EndBusy();

  /// The window's own close query (true), then the close-query hook.
  virtual bool CloseQuery();

  /// The sub-window that frames this window, or none before it is put into one.
  QMdiSubWindow* SubWindow() const;

  /// The window's activation as the main frame sees it: calls DoActivate / DoDeactivate.
  void Activated();
  void Deactivated();

 protected:
  /// Hooks of the activation; the bases do nothing.
  virtual void DoActivate() {}
  virtual void DoDeactivate() {}

  void closeEvent(QCloseEvent* event) override;

 private:
  TDocumentKind kind_;
  TXStatusBar* statusBar_ = nullptr;
  int busyDepth_ = 0;
  std::optional<TBusyCursor> busyCursor_;
};

/// Runs BeginBusy in its constructor and EndBusy in its destructor, also when an exception
/// passes.
class TBusyScope {
 public:
  explicit TBusyScope(TBasicVLChild& window) : window_(window) { window_.BeginBusy(); }
  ~TBusyScope() { window_.EndBusy(); }
  TBusyScope(const TBusyScope&) = delete;
  TBusyScope& operator=(const TBusyScope&) = delete;

 private:
  TBasicVLChild& window_;
};

}  // namespace vl
