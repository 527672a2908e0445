// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// The docking panel's dock manager. The panes docked in the panel are stacked along it, each
/// with a 12-pixel grabber strip (on top, or at the left in a panel on the top or bottom edge
/// of its parent) that holds a close glyph and two raised lines. A press on the glyph closes
/// the pane; a drag from the strip that ends outside the panel floats the pane there.
///
///   zone:  +--------------------------+
///          | ==========  ==========  x|  grabber strip, kGrabberSize high
///          +--------------------------+
///          |                          |
///          |  the pane's bounds       |
///          +--------------------------+

#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>

class QMouseEvent;
class QPainter;
class QRubberBand;
class QWidget;

namespace vl {

class TDockingPanel;

class TXDockTree : public QObject {
  Q_OBJECT
 public:
  static constexpr int kGrabberSize = 12;
  static constexpr int kCloseGlyphSize = 10;

  explicit TXDockTree(TDockingPanel& dockSite);
  ~TXDockTree() override;

  TDockingPanel& DockSite() const { return dockSite_; }
  /// The docked panes in stacking order (hidden ones included).
  QList<QWidget*> Panes() const;
  bool Contains(const QWidget* pane) const;

  /// Takes the control (already a child of the panel) into the stack and lays the stack out.
  virtual void InsertPane(QWidget* control);
  /// Lets the control go from the stack; its place is given to the others.
  virtual void RemovePane(QWidget* control);
  /// Paints one grabber strip; zone is the pane's bounds grown by the strip.
  virtual void PaintGrabber(QPainter& painter, const QRect& zone);
  /// Paints the strip of every shown docked pane.
  void PaintGrabbers(QPainter& painter);

  /// Gives each shown pane an equal share of the docking area, less its grabber strip.
  void LayoutPanes();
  /// Whether the strips run across the top of the panes (else down their left side).
  bool GrabberOnTop() const;
  /// Takes the grabber strip off the rectangle.
  void ShrinkByGrabber(QRect& rect) const;
  /// The pane's bounds grown by its grabber strip.
  QRect ZoneOf(const QWidget* pane) const;
  /// The close glyph's square in a zone.
  QRect CloseGlyphRect(const QRect& zone) const;
  /// The shown docked pane whose grabber strip holds the point (panel coordinates), or none.
  QWidget* PaneAtGrabber(QPoint point) const;

  /// The panel's mouse events over the grabbers; true when the tree used the event.
  bool MousePress(QMouseEvent* event);
  bool MouseMove(QMouseEvent* event);
  bool MouseRelease(QMouseEvent* event);
  /// The pane a grabber drag is moving, or none.
  QWidget* DraggedPane() const { return dragPane_; }

 protected:
  /// A grabber drag ended outside the panel: the pane wants to float with its top-left there.
  virtual void PaneDraggedOut(QWidget* pane, QPoint globalTopLeft);
  /// The size the pane will have when it floats: the drag frame shows it.
  virtual QSize FloatingSize(const QWidget* pane) const;
  /// The close glyph was clicked.
  virtual void PaneCloseClicked(QWidget* pane);
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QRect DragFrame(QPoint globalPos) const;
  void EndDrag();

  TDockingPanel& dockSite_;
  QList<QPointer<QWidget>> panes_;
  QPointer<QWidget> dragPane_;
  QPoint dragStart_;   // global
  QPoint dragOffset_;  // from the zone's top-left to the press, for the drag frame
  QRubberBand* dragFrame_ = nullptr;
};

/// The dock manager of the side bar's docking panel: tells its clients when they are docked.
class TDockingPanelDockTree : public TXDockTree {
  Q_OBJECT
 public:
  using TXDockTree::TXDockTree;

  void InsertPane(QWidget* control) override;
  void RemovePane(QWidget* control) override;

 protected:
  void PaneDraggedOut(QWidget* pane, QPoint globalTopLeft) override;
  QSize FloatingSize(const QWidget* pane) const override;
};

}  // namespace vl
