// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// The side bar's docking panel and the base of the panes that dock into it.
///
/// A pane (`TDockingPanelClient`) is either a floating tool window above the main frame or a
/// child of its `TDockingPanel`. It docks when the user moves it so that the mouse pointer
/// comes to rest over the panel (or over the collapsed side bar that holds it), and floats
/// again when it is dragged out by its grabber strip (XDocking).

#include <functional>
#include <memory>

#include <QPointer>
#include <QRect>

#include "controls/XPanels.h"

class QTimer;

namespace vl {

class TDockingPanelDockTree;

class TDockingPanel : public TXPanel {
  Q_OBJECT
 public:
  explicit TDockingPanel(QWidget* parent = nullptr);
  ~TDockingPanel() override;

  /// The dock manager, made when it is first needed.
  TDockingPanelDockTree& DockTree();
  bool HasDockTree() const { return dockTree_ != nullptr; }

  /// The edge of its parent the panel sits on: on the top or bottom edge the grabbers run down
  /// the panes' left side, otherwise across their top.
  TPanelAlign Alignment() const { return alignment_; }
  void SetAlignment(TPanelAlign alignment);
  /// The client rectangle less bevels and border.
  QRect DockingArea() const { return contentsRect(); }

 protected:
  void DoPaint(QPainter& painter) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  std::unique_ptr<TDockingPanelDockTree> dockTree_;
  TPanelAlign alignment_ = TPanelAlign::Client;
};

class TDockingPanelClient : public QWidget {
  Q_OBJECT
 public:
  /// How long a moved floating pane must rest over the panel before it docks.
  static constexpr int kDockRestMs = 300;

  /// floatingParent is the window the pane floats above (the main frame); none takes the
  /// target panel's window.
  TDockingPanelClient(TDockingPanel* targetPanel, QWidget* floatingParent = nullptr);
  ~TDockingPanelClient() override;

  bool Docked() const { return docked_; }
  TDockingPanel* TargetPanel() const { return targetPanel_; }
  /// The pane's width when it was last docked.
  int SavedWidth() const { return savedWidth_; }

  /// The size the pane floats with: its own while floating, its last floating size while docked.
  QSize FloatingSize() const { return docked_ && floatSize_.isValid() ? floatSize_ : size(); }
  /// Set by the dock manager.
  virtual void SetDocked(bool value);
  /// Docks the pane into the target panel (nothing without one, or when docked already).
  virtual void DockToPanel();
  /// Floats a docked pane where it last floated.
  virtual void FloatPane();
  /// Floats the pane (docked or not) with its window's top-left at the point.
  void FloatAt(QPoint globalTopLeft);

  /// Where a floating pane docks when the pointer rests there: the target panel, or while it
  /// is hidden (a collapsed side bar) the widget that holds it. Global coordinates.
  QRect DockTargetRect() const;
  /// Where the mouse pointer is, in global coordinates; tests replace it.
  std::function<QPoint()> CursorPosition;

 protected:
  /// Whether the pane's window is being moved by the program rather than by the user.
  virtual bool ProgramMove() const { return reparenting_; }
  void moveEvent(QMoveEvent* event) override;

 private:
  void DockIfRestingOverPanel();
  void Reparent(QWidget* parent, Qt::WindowFlags flags);

  bool docked_ = false;
  bool reparenting_ = false;
  QPointer<TDockingPanel> targetPanel_;
  QPointer<QWidget> floatingParent_;
  int savedWidth_ = 0;
  QPoint floatPosition_;
  QSize floatSize_;
  QTimer* restTimer_ = nullptr;
};

}  // namespace vl
