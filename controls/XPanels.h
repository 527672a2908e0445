// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// The panels of the main frame's layout: `TXPanel`, which can skip erasing its background,
/// be painted by its owner and reports the mouse entering and leaving it; and
/// `TCollapsingPanel`, docked to one edge, which shrinks to a thin sizing bar when the mouse
/// leaves it and grows back when the mouse returns, after a hover delay.

#include <functional>

#include <QFrame>

class QPainter;
class QTimer;

namespace vl {

enum class TPanelBevel { None, Lowered, Raised };

/// Which edge of its parent a panel is docked to; `Client` fills the parent.
enum class TPanelAlign { None, Top, Bottom, Left, Right, Client };

class TXCustomPanel : public QFrame {
  Q_OBJECT
 public:
  explicit TXCustomPanel(QWidget* parent = nullptr);

  bool ClearOnPaint() const { return clearOnPaint_; }
  void SetClearOnPaint(bool clear);
  bool MouseInside() const { return mouseInside_; }

  TPanelBevel BevelOuter() const { return bevelOuter_; }
  void SetBevelOuter(TPanelBevel bevel);
  TPanelBevel BevelInner() const { return bevelInner_; }
  void SetBevelInner(TPanelBevel bevel);
  int BevelWidth() const { return bevelWidth_; }
  void SetBevelWidth(int width);
  int BorderWidth() const { return borderWidth_; }
  void SetBorderWidth(int width);
  /// Painted centred by the plain panel painting.
  QString Caption() const { return caption_; }
  void SetCaption(const QString& caption);

  /// Owner painting: when set, it replaces the panel's own painting.
  std::function<void(TXCustomPanel* sender, QPainter& painter)> OnPaint;

 signals:
  void OnMouseEnter(vl::TXCustomPanel* sender);
  void OnMouseLeave(vl::TXCustomPanel* sender);

 protected:
  virtual void DoMouseEnter();
  virtual void DoMouseLeave();
  virtual void DoPaint(QPainter& painter);
  /// The panel's own painting: background, border and bevels, caption.
  void PaintPlain(QPainter& painter);
  /// Bevels and border, all drawn inside the rectangle.
  void PaintBorder(QPainter& painter) const;
  /// Width of bevels plus border on each side.
  int FrameThickness() const;
  /// Keeps the children's area inside the frame (and, in descendants, beside the bar).
  virtual void UpdateClientMargins();

  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  bool clearOnPaint_ = true;
  bool mouseInside_ = false;
  TPanelBevel bevelOuter_ = TPanelBevel::Raised;
  TPanelBevel bevelInner_ = TPanelBevel::None;
  int bevelWidth_ = 1;
  int borderWidth_ = 0;
  QString caption_;
};

class TXPanel : public TXCustomPanel {
  Q_OBJECT
 public:
  using TXCustomPanel::TXCustomPanel;
};

class TCollapsingPanel : public TXCustomPanel {
  Q_OBJECT
 public:
  /// Allow starts true; a handler that sets it false vetoes the change of size.
  using TPanelSizingEvent = std::function<void(TCollapsingPanel* sender, bool& allow)>;
  using TPanelDrawSizingBarEvent =
      std::function<void(TCollapsingPanel* sender, QPainter& painter, const QRect& rect)>;

  static constexpr int kDefaultDelay = 200;

  explicit TCollapsingPanel(QWidget* parent = nullptr);

  TPanelAlign Alignment() const { return alignment_; }
  void SetAlignment(TPanelAlign alignment);
  int ExpandedSize() const { return expandedSize_; }
  /// Never below the sizing bar; applied at once while expanded.
  void SetExpandedSize(int size);
  int SizingBarSize() const { return sizingBarSize_; }
  void SetSizingBarSize(int size);
  bool Expanded() const { return expanded_; }
  void SetExpanded(bool expanded);
  bool AutoHideControls() const { return autoHideControls_; }
  void SetAutoHideControls(bool autoHide);
  bool Fixed() const { return fixed_; }
  void SetFixed(bool fixed);
  bool Locked() const { return locked_; }
  void SetLocked(bool locked);
  int Delay() const { return delay_; }
  void SetDelay(int milliseconds) { delay_ = milliseconds; }
  /// The pending hover check, or null.
  QTimer* HoverTimer() const { return hoverTimer_; }

  /// The size along the panel's axis (height for top/bottom, width for left/right), or -1
  /// when the panel is not docked to an edge.
  int AxisSize() const;
  /// The client rectangle reduced to the bar on the inner side of the docked edge.
  QRect SizingBarRect() const;

  TPanelSizingEvent OnExpanding;
  TPanelSizingEvent OnCollapsing;
  TPanelDrawSizingBarEvent OnDrawSizingBar;

  /// Where the mouse cursor is, in global coordinates; tests replace it.
  std::function<QPoint()> CursorPosition;

 protected:
  void DoMouseEnter() override;
  void DoMouseLeave() override;
  void DoPaint(QPainter& painter) override;
  void UpdateClientMargins() override;
  void mousePressEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  enum class THoverCheck { Expand, Collapse };
  bool EdgeAligned() const;
  void SetAxisSize(int size);
  bool Allowed(const TPanelSizingEvent& handler);
  void SetChildrenVisible(bool visible);
  void StartHover(THoverCheck check);
  void DiscardHoverTimer();
  void HoverCheck(QTimer* timer, THoverCheck check);
  bool CursorInside() const;
  void DrawBarGlyph(QPainter& painter, const QRect& rect) const;

  TPanelAlign alignment_ = TPanelAlign::Right;
  int expandedSize_;
  int sizingBarSize_;
  bool expanded_ = true;
  bool autoHideControls_ = false;
  bool fixed_ = false;
  bool locked_ = false;
  int delay_ = kDefaultDelay;
  QTimer* hoverTimer_ = nullptr;
};

}  // namespace vl
