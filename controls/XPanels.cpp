// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/XPanels.h"

#include <algorithm>

#include <QCursor>
#include <QEnterEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QTimer>

namespace vl {

// ---- TXCustomPanel -----------------------------------------------------------------------

TXCustomPanel::TXCustomPanel(QWidget* parent) : QFrame(parent) {
  SetClearOnPaint(true);
  UpdateClientMargins();
}

void TXCustomPanel::SetClearOnPaint(bool clear) {
  clearOnPaint_ = clear;
  // The panel's own background, never the parent's: the fill is the erase.
  setAutoFillBackground(clear);
  // Without clearing, Qt erases nothing beneath the panel, so whatever paints it must cover every
  // pixel.
  setAttribute(Qt::WA_OpaquePaintEvent, !clear);
}

void TXCustomPanel::SetBevelOuter(TPanelBevel bevel) {
  bevelOuter_ = bevel;
  UpdateClientMargins();
  update();
}

void TXCustomPanel::SetBevelInner(TPanelBevel bevel) {
  bevelInner_ = bevel;
  UpdateClientMargins();
  update();
}

void TXCustomPanel::SetBevelWidth(int width) {
  // A bevel that is switched on is at least one pixel thick; only TPanelBevel::None takes it away.
  bevelWidth_ = std::max(1, width);
  UpdateClientMargins();
  update();
}

void TXCustomPanel::SetBorderWidth(int width) {
  borderWidth_ = std::max(0, width);
  UpdateClientMargins();
  update();
}

void TXCustomPanel::SetCaption(const QString& caption) {
  caption_ = caption;
  update();
}

// This must add up the same rings that PaintBorder draws. With an outer bevel, no inner one, a
// bevel width of 2 and a border width of 3, it is 2 + 3 + 0 = 5.
int TXCustomPanel::FrameThickness() const {
  return (bevelOuter_ != TPanelBevel::None ? bevelWidth_ : 0) + borderWidth_ +
         (bevelInner_ != TPanelBevel::None ? bevelWidth_ : 0);
}

void TXCustomPanel::UpdateClientMargins() {
  const int m = FrameThickness();
  // The margins keep laid-out children and the caption clear of the frame.
  setContentsMargins(m, m, m, m);
}

void TXCustomPanel::DoMouseEnter() {
  mouseInside_ = true;
  emit OnMouseEnter(this);
}

void TXCustomPanel::DoMouseLeave() {
  // A leave without a preceding enter emits nothing.
  if (!mouseInside_) return;
  mouseInside_ = false;
  emit OnMouseLeave(this);
}

void TXCustomPanel::DoPaint(QPainter& painter) {
  // A handler replaces the whole painting, border and caption included.
  if (OnPaint)
    OnPaint(this, painter);
  else
    PaintPlain(painter);
}

void TXCustomPanel::PaintPlain(QPainter& painter) {
  if (clearOnPaint_) painter.fillRect(rect(), palette().color(backgroundRole()));
  PaintBorder(painter);
  if (!caption_.isEmpty()) {
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(contentsRect(), Qt::AlignCenter, caption_);
  }
}

void TXCustomPanel::PaintBorder(QPainter& painter) const {
  // The bevels and the border share this rectangle, and each ring drawn shrinks it by a pixel on
  // every side. They must therefore be drawn from the outside in. A bevel of width 2 on a 100 x 50
  // panel leaves 96 x 46 for the next part.
  QRect r = rect();
  const auto bevel = [&](TPanelBevel kind) {
    if (kind == TPanelBevel::None) return;
    const QColor light = palette().color(QPalette::Light);
    const QColor dark = palette().color(QPalette::Dark);
    const QColor& topLeft = kind == TPanelBevel::Raised ? light : dark;
    const QColor& bottomRight = kind == TPanelBevel::Raised ? dark : light;
    // The size test ends the loop when the frame is thicker than the panel.
    for (int i = 0; i < bevelWidth_ && r.width() > 0 && r.height() > 0; ++i) {
      painter.setPen(topLeft);
      painter.drawLine(r.topLeft(), r.topRight());
      painter.drawLine(r.topLeft(), r.bottomLeft());
      // Drawn second, these two lines give the bottom-left and top-right corner pixels their
      // colour.
      painter.setPen(bottomRight);
      painter.drawLine(r.bottomLeft(), r.bottomRight());
      painter.drawLine(r.topRight(), r.bottomRight());
      r.adjust(1, 1, -1, -1);
    }
  };
  bevel(bevelOuter_);
  if (borderWidth_ > 0) {
    const QColor face = palette().color(backgroundRole());
    for (int i = 0; i < borderWidth_ && r.width() > 0 && r.height() > 0; ++i) {
      painter.setPen(face);
      painter.drawRect(r.adjusted(0, 0, -1, -1));
      r.adjust(1, 1, -1, -1);
    }
  }
  bevel(bevelInner_);
}

void TXCustomPanel::enterEvent(QEnterEvent* event) {
  QFrame::enterEvent(event);
  DoMouseEnter();
}

void TXCustomPanel::leaveEvent(QEvent* event) {
  QFrame::leaveEvent(event);
  DoMouseLeave();
}

void TXCustomPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  DoPaint(painter);
}

// ---- TCollapsingPanel --------------------------------------------------------------------

TCollapsingPanel::TCollapsingPanel(QWidget* parent)
    : TXCustomPanel(parent),
      expandedSize_(width()),
      sizingBarSize_(style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this)) {
  // The expanded size is kept no smaller than the sizing bar, here and in both size setters.
  expandedSize_ = std::max(expandedSize_, sizingBarSize_);
  SetAxisSize(expandedSize_);
  // The base constructor set margins for the frame alone; this adds the room for the sizing bar.
  UpdateClientMargins();
}

bool TCollapsingPanel::EdgeAligned() const {
  return alignment_ == TPanelAlign::Top || alignment_ == TPanelAlign::Bottom ||
         alignment_ == TPanelAlign::Left || alignment_ == TPanelAlign::Right;
}

int TCollapsingPanel::AxisSize() const {
  switch (alignment_) {
    case TPanelAlign::Top:
    case TPanelAlign::Bottom:
      return height();
    case TPanelAlign::Left:
    case TPanelAlign::Right:
      return width();
    default:
      // No real extent is negative, so -1 marks an alignment that has no axis to collapse along.
      return -1;
  }
}

void TCollapsingPanel::SetAxisSize(int size) {
  // A fixed extent along the axis lets the parent's layout place the panel at its edge.
  switch (alignment_) {
    case TPanelAlign::Top:
    case TPanelAlign::Bottom:
      setFixedHeight(size);
      break;
    case TPanelAlign::Left:
    case TPanelAlign::Right:
      setFixedWidth(size);
      break;
    default:
      break;
  }
}

void TCollapsingPanel::SetAlignment(TPanelAlign alignment) {
  if (alignment == alignment_) return;
  alignment_ = alignment;
  // SetAxisSize fixes the minimum and maximum along the old axis. Both are released first, or a
  // panel turned from left to top would keep its fixed width. The expanded size carries over: 200
  // wide becomes 200 high.
  setMinimumSize(0, 0);
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  if (EdgeAligned()) SetAxisSize(expanded_ ? expandedSize_ : sizingBarSize_);
  UpdateClientMargins();
  update();
}

void TCollapsingPanel::SetExpandedSize(int size) {
  size = std::max(size, sizingBarSize_);
  if (size == expandedSize_) return;
  expandedSize_ = size;
  // While the panel is collapsed the new size is only stored, and the next expansion uses it.
  if (expanded_ && EdgeAligned()) SetAxisSize(size);
}

void TCollapsingPanel::SetSizingBarSize(int size) {
  size = std::max(0, size);
  if (size == sizingBarSize_) return;
  sizingBarSize_ = size;
  if (expandedSize_ < size) expandedSize_ = size;
  // A collapsed panel grows when the bar has become thicker than the panel.
  if (!expanded_ && EdgeAligned() && AxisSize() < size) SetAxisSize(size);
  UpdateClientMargins();
  update();
}

bool TCollapsingPanel::Allowed(const TPanelSizingEvent& handler) {
  // Without a handler the change is allowed; a handler vetoes it by setting the reference to
  // false.
  bool allow = true;
  if (handler) handler(this, allow);
  return allow;
}

void TCollapsingPanel::SetChildrenVisible(bool visible) {
  // Only direct children are touched. Child windows such as dialogs keep their own visibility, and
  // children that are not widgets, such as the hover timer, are passed over.
  for (QObject* child : children())
    if (auto* widget = qobject_cast<QWidget*>(child); widget && !widget->isWindow())
      widget->setVisible(visible);
}

void TCollapsingPanel::SetExpanded(bool expanded) {
  // A fixed panel ignores every request. After a veto the flag and the actual size disagree, and
  // repeating the same request returns here without asking the handler again.
  if (expanded == expanded_ || fixed_) return;
  // The flag follows the request even when a handler then vetoes the change of size.
  expanded_ = expanded;
  if (!EdgeAligned()) return;
  if (expanded) {
    if (AxisSize() != expandedSize_ && Allowed(OnExpanding)) {
      if (autoHideControls_) SetChildrenVisible(true);
      SetAxisSize(expandedSize_);
      update();
    }
  } else if (AxisSize() != sizingBarSize_ && Allowed(OnCollapsing)) {
    SetAxisSize(sizingBarSize_);
    if (autoHideControls_) SetChildrenVisible(false);
    update();
  }
}

void TCollapsingPanel::SetAutoHideControls(bool autoHide) {
  if (autoHide == autoHideControls_) return;
  autoHideControls_ = autoHide;
  // Switching the option on applies at once: the children of a collapsed panel disappear now, not
  // at the next collapse.
  if (autoHide) SetChildrenVisible(expanded_);
}

void TCollapsingPanel::SetFixed(bool fixed) {
  if (fixed == fixed_) return;
  fixed_ = fixed;
  update();
}

void TCollapsingPanel::SetLocked(bool locked) {
  if (locked == locked_) return;
  locked_ = locked;
  update();
}

QRect TCollapsingPanel::SizingBarRect() const {
  const QRect r = rect();
  // The bar never exceeds the panel's own extent, so its rectangle stays inside a panel smaller
  // than the bar.
  const int bar = std::min(
      sizingBarSize_,
      alignment_ == TPanelAlign::Top || alignment_ == TPanelAlign::Bottom ? r.height() : r.width());
  switch (alignment_) {
    case TPanelAlign::Top:
      return QRect(r.left(), r.bottom() + 1 - bar, r.width(), bar);
    case TPanelAlign::Bottom:
      return QRect(r.left(), r.top(), r.width(), bar);
    case TPanelAlign::Left:
      // The bar lies on the inner edge, opposite the side the panel is attached to. QRect::right()
      // is the last pixel, hence the + 1: a left panel 200 wide with a bar of 17 gives 199 + 1 -
      // 17 = 183, so the bar covers 183 to 199.
      return QRect(r.right() + 1 - bar, r.top(), bar, r.height());
    case TPanelAlign::Right:
      return QRect(r.left(), r.top(), bar, r.height());
    default:
      // Without an edge alignment there is no bar, so callers test EdgeAligned first.
      return r;
  }
}

void TCollapsingPanel::UpdateClientMargins() {
  const int m = FrameThickness();
  int left = m, top = m, right = m, bottom = m;
  // The bar's room is added on the side where SizingBarRect puts it, and the two must agree. For a
  // left panel, a frame of 2 and a bar of 17 make a right margin of 19.
  switch (alignment_) {
    case TPanelAlign::Top:
      bottom += sizingBarSize_;
      break;
    case TPanelAlign::Bottom:
      top += sizingBarSize_;
      break;
    case TPanelAlign::Left:
      right += sizingBarSize_;
      break;
    case TPanelAlign::Right:
      left += sizingBarSize_;
      break;
    default:
      break;
  }
  setContentsMargins(left, top, right, bottom);
}

void TCollapsingPanel::DiscardHoverTimer() {
  if (!hoverTimer_) return;
  hoverTimer_->stop();
  // HoverCheck calls this from within the timer's own timeout signal, where deleting the timer
  // directly would destroy the sender while it is still emitting.
  hoverTimer_->deleteLater();
  hoverTimer_ = nullptr;
}

void TCollapsingPanel::StartHover(THoverCheck check) {
  // At most one check is pending: an enter replaces the collapse check of an earlier leave, and
  // the other way round.
  DiscardHoverTimer();
  auto* timer = new QTimer(this);
  timer->setSingleShot(true);
  connect(timer, &QTimer::timeout, this, [this, timer, check] { HoverCheck(timer, check); });
  hoverTimer_ = timer;
  timer->start(delay_);
}

bool TCollapsingPanel::CursorInside() const {
  // CursorPosition, when set, stands in for the system cursor.
  const QPoint global = CursorPosition ? CursorPosition() : QCursor::pos();
  return rect().contains(mapFromGlobal(global));
}

void TCollapsingPanel::HoverCheck(QTimer* timer, THoverCheck check) {
  // A timer that has since been replaced must not act.
  if (timer != hoverTimer_) return;
  DiscardHoverTimer();
  // The panel may have been locked after the timer was started.
  if (locked_) return;
  // Where the cursor really is now decides: a leave and an enter in quick succession (passing
  // over a child control) only restarted the timer.
  const bool inside = CursorInside();
  if (check == THoverCheck::Expand && inside) SetExpanded(true);
  if (check == THoverCheck::Collapse && !inside) SetExpanded(false);
}

void TCollapsingPanel::DoMouseEnter() {
  if (!locked_) {
    if (delay_ > 0)
      StartHover(THoverCheck::Expand);
    else
      SetExpanded(true);
  }
  // The base call comes last, so with no delay OnMouseEnter is emitted after the panel has
  // expanded.
  TXCustomPanel::DoMouseEnter();
}

void TCollapsingPanel::DoMouseLeave() {
  if (!locked_) {
    // With no delay the collapse follows the leave directly, without HoverCheck's look at the
    // cursor.
    if (delay_ > 0)
      StartHover(THoverCheck::Collapse);
    else
      SetExpanded(false);
  }
  TXCustomPanel::DoMouseLeave();
}

void TCollapsingPanel::mousePressEvent(QMouseEvent* event) {
  TXCustomPanel::mousePressEvent(event);
  if (fixed_ || !EdgeAligned() || !SizingBarRect().contains(event->position().toPoint())) return;
  // A pending hover check must not change the panel again after the click.
  DiscardHoverTimer();
  SetLocked(!locked_);
  // Unlocking a collapsed panel also opens it. The handler is asked here first because SetExpanded
  // would set the flag even on a veto. SetExpanded asks again, so a handler must cope with two
  // calls for one click.
  if (!locked_ && !expanded_ && AxisSize() != expandedSize_ && Allowed(OnExpanding))
    SetExpanded(true);
}

void TCollapsingPanel::changeEvent(QEvent* event) {
  TXCustomPanel::changeEvent(event);
  // The new style may have scroll bars of another width. Its value replaces whatever
  // SetSizingBarSize was given before.
  if (event->type() == QEvent::StyleChange)
    SetSizingBarSize(style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this));
}

void TCollapsingPanel::DrawBarGlyph(QPainter& painter, const QRect& rect) const {
  const bool vertical = alignment_ == TPanelAlign::Left || alignment_ == TPanelAlign::Right;
  // A fixed panel cannot be toggled, so its bar stays without an arrow.
  if (fixed_) return;
  QStyle::PrimitiveElement arrow;
  QStyleOption option;
  option.initFrom(this);
  option.rect = rect;
  if (locked_) {
    // The arrow of a locked panel points along the bar instead of across it and is drawn as
    // disabled, since hovering moves nothing.
    arrow = vertical ? QStyle::PE_IndicatorArrowDown : QStyle::PE_IndicatorArrowRight;
    option.state &= ~QStyle::State_Enabled;
  } else {
    // The arrow points the way a click or hover would move the panel's inner edge.
    switch (alignment_) {
      case TPanelAlign::Top:
        arrow = expanded_ ? QStyle::PE_IndicatorArrowUp : QStyle::PE_IndicatorArrowDown;
        break;
      case TPanelAlign::Bottom:
        arrow = expanded_ ? QStyle::PE_IndicatorArrowDown : QStyle::PE_IndicatorArrowUp;
        break;
      case TPanelAlign::Left:
        arrow = expanded_ ? QStyle::PE_IndicatorArrowLeft : QStyle::PE_IndicatorArrowRight;
        break;
      default:
        arrow = expanded_ ? QStyle::PE_IndicatorArrowRight : QStyle::PE_IndicatorArrowLeft;
        break;
    }
  }
  // A square glyph at the bar's start, as a scroll-bar arrow button would be.
  const int side = std::min(rect.width(), rect.height());
  option.rect = QRect(rect.topLeft(), QSize(side, side));
  style()->drawPrimitive(arrow, &option, &painter, this);
}

// This replaces the base painting entirely: neither OnPaint nor the caption is used, and the
// background is filled whatever the clear setting.
void TCollapsingPanel::DoPaint(QPainter& painter) {
  const QColor face = palette().color(backgroundRole());
  painter.fillRect(rect(), face);
  if (EdgeAligned()) {
    const QRect bar = SizingBarRect();
    // An empty bar would make a null image, which cannot be painted on.
    if (!bar.isEmpty()) {
      // The bar is painted into its own image, so OnDrawSizingBar works from (0, 0) at the bar's
      // corner and cannot draw outside the bar.
      QImage image(bar.size(), QImage::Format_RGB888);
      image.fill(face);
      {
        // The enclosing block ends this painter before the image is drawn on the panel.
        QPainter barPainter(&image);
        const QRect local(0, 0, bar.width(), bar.height());
        DrawBarGlyph(barPainter, local);
        // The handler runs after the glyph and can paint over it.
        if (OnDrawSizingBar) OnDrawSizingBar(this, barPainter, local);
      }
      painter.drawImage(bar.topLeft(), image);
    }
  }
  // The border comes last because the bar spans the panel's full length and would otherwise cover
  // part of the frame.
  PaintBorder(painter);
}

}  // namespace vl
