// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// The pinned pane: a dockable pane with a pin button. A pinned floating pane keeps its offset
/// from the main frame's top-right corner and moves with the frame. Each pane keeps its place,
/// size, pin state and offset in the settings under its own key.

#include <functional>
#include <memory>

#include <QPointer>
#include <QString>
#include <QToolButton>

#include "controls/DockingPnl.h"
#include "controls/SettingsStore.h"

namespace vl {

/// Gives a widget or an action the hint "short|long": the short part as its tool tip, the long
/// part (or, without a bar, the whole text) for the status bar.
template <class T>
void SetHint(T* target, const QString& hint) {
  const qsizetype bar = hint.indexOf(u'|');
  target->setToolTip(bar < 0 ? hint : hint.left(bar));
  target->setStatusTip(bar < 0 ? hint : hint.mid(bar + 1));
}

class TXPanel;

class TVLBasePinnedForm : public TDockingPanelClient {
  Q_OBJECT
 public:
  using TNotifyEvent = std::function<void(TVLBasePinnedForm* sender)>;

  static constexpr int kDesignedClientWidth = 206;
  static constexpr int kDesignedClientHeight = 167;
  static constexpr int kPinButtonPanelHeight = 30;
  static constexpr int kButtonWidth = 26;
  static constexpr int kButtonHeight = 25;
  static constexpr int kButtonTop = 5;
  static constexpr int kMinExtent = 100;

  /// targetPanel: the docking panel; settingsKey: the key path ("Vermilux\Viewer"), blank for
  /// none; mainFrame: the window the pane floats above and follows when pinned.
  TVLBasePinnedForm(TDockingPanel* targetPanel, const QString& settingsKey, QWidget* mainFrame,
                    TSettingsOpener settings);
  ~TVLBasePinnedForm() override;

  bool Pinned() const { return pinned_; }
  virtual void SetPinned(bool value);
  int XDiff() const { return xDiff_; }
  int YDiff() const { return yDiff_; }
  QString SettingsKey() const { return settingsKey_; }
  QWidget* MainFrameRef() const { return mainFrame_; }

  TXPanel* PinButtonPanel() const { return pinButtonPanel_; }
  QToolButton* PinSB() const { return pinSB_; }
  /// The area above the pin-button panel, which the derived panes fill.
  QWidget* ClientArea() const { return clientArea_; }

  void SetDocked(bool value) override;
  void DockToPanel() override;
  virtual void UpdatePinHint();
  /// Moves the window to the point, kept on the screen, without changing its size; the move
  /// does not change the recorded offset.
  virtual void MovePaneTo(int x, int y);
  /// A pinned floating pane takes its place by the main frame's top-right corner.
  void FollowMainFrame();
  int ClampLeft(int x) const;
  int ClampTop(int y) const;
  /// Writes the settings now; otherwise the destructor writes them.
  void SaveSettings();

  TNotifyEvent OnPaneClosed;
  /// Where the screen's size for keeping the panes on it comes from (the primary screen's
  /// virtual size); tests replace it, an empty function restores the default.
  static void SetScreenSizeSource(std::function<QSize()> source);

  void setVisible(bool visible) override;

 protected:
  virtual void DoPaneClosed();
  virtual void LoadPaneSettings(TSettingsStore& store);
  virtual void SavePaneSettings(TSettingsStore& store);
  /// Runs body on the pane's key; false without a key or store, or when the key is missing.
  bool WithSettings(TOpenKeyMode mode, const std::function<void(TSettingsStore&)>& body);
  /// Adds a button of the button size to the pin-button panel, left of the pin button.
  void AddPanelButton(QToolButton* button);

  bool ProgramMove() const override;
  void closeEvent(QCloseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void RecordOffset();
  QPoint PinnedPosition() const;
  void PinSBClick();

  bool pinned_ = false;
  QPointer<QWidget> mainFrame_;
  int xDiff_ = 0;
  int yDiff_ = 0;
  int savedLeft_ = -1;
  int savedTop_ = -1;
  int savedWidth_ = kDesignedClientWidth;
  int savedHeight_ = kDesignedClientHeight;
  bool savedDocked_ = false;
  bool placed_ = false;
  bool settingsSaved_ = false;
  bool moving_ = false;
  bool takeOffsetAtShow_ = false;
  bool showing_ = false;
  QString settingsKey_;
  TSettingsOpener settings_;
  QWidget* clientArea_ = nullptr;
  TXPanel* pinButtonPanel_ = nullptr;
  QToolButton* pinSB_ = nullptr;
  int panelButtons_ = 0;
};

}  // namespace vl
