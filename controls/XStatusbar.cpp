// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/XStatusbar.h"

#include <algorithm>

#include <QHelpEvent>
#include <QPainter>
#include <QProgressBar>
#include <QStyle>
#include <QTextDocument>
#include <QToolTip>

namespace vl {

// --- progress bar options ---------------------------------------------------------------------

void TXStatusPanelProgressBarOptions::SetMin(int value) {
  // A minimum at or above the maximum is ignored, which keeps the range from becoming empty or
  // reversed. The order of calls therefore matters: to move 0..100 up to 200..300, set the maximum
  // first.
  if (value == min_ || value >= max_) return;
  min_ = value;
  position_ = std::max(position_, min_);
  Apply();
}

void TXStatusPanelProgressBarOptions::SetMax(int value) {
  // The mirror of SetMin: to move a range downwards, set the minimum first. A position beyond the
  // new maximum is pulled back to it.
  if (value == max_ || value <= min_) return;
  max_ = value;
  position_ = std::min(position_, max_);
  Apply();
}

void TXStatusPanelProgressBarOptions::SetPosition(int value) {
  // std::clamp needs min_ not to exceed max_, which SetMin and SetMax maintain.
  value = std::clamp(value, min_, max_);
  if (value == position_) return;
  position_ = value;
  Apply();
}

void TXStatusPanelProgressBarOptions::SetSmooth(bool value) {
  if (value == smooth_) return;
  smooth_ = value;
  Apply();
}

void TXStatusPanelProgressBarOptions::Apply() {
  QProgressBar* bar = panel_.progress_;
  // The bar exists only once the progress style has been chosen. Until then the options are merely
  // stored, and SetStyle copies them into the new bar.
  if (bar == nullptr) return;
  bar->setRange(min_, max_);
  bar->setValue(position_);
}

// --- panel ------------------------------------------------------------------------------------

TXStatusPanel::TXStatusPanel(TXStatusBar& bar, int width)
    : QLabel(&bar), bar_(bar), options_(*this) {
  setFrameShape(QFrame::Panel);
  setFrameShadow(QFrame::Sunken);
  setFixedWidth(width);
}

void TXStatusPanel::SetStyle(TXStatusPanelStyle style) {
  if (style == style_) return;
  style_ = style;
  // The bar is created on first use and afterwards only hidden, so it keeps following the options
  // through Apply and can be shown again at once.
  if (style == TXStatusPanelStyle::xsProgressBar && progress_ == nullptr) {
    progress_ = new QProgressBar(this);
    progress_->setTextVisible(false);
    progress_->setRange(options_.Min(), options_.Max());
    progress_->setValue(options_.Position());
    progress_->setGeometry(contentsRect());
  }
  // The bar sits flat on the panel and is visible exactly while the style asks for it.
  if (progress_ != nullptr) progress_->setVisible(style == TXStatusPanelStyle::xsProgressBar);
  update();
}

void TXStatusPanel::StepProgress() {
  // Steps in another style are ignored, and SetPosition stops the count at the maximum.
  if (style_ == TXStatusPanelStyle::xsProgressBar) options_.SetPosition(options_.Position() + 1);
}

void TXStatusPanel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  if (progress_ != nullptr) progress_->setGeometry(contentsRect());
}

QRect TXStatusPanel::TextRect() const {
  // As QLabel: a framed label without an indent of its own indents by half an 'x'.
  int indentation = indent();
  // Qt reports a negative indent when none was set. With an 'x' 7 pixels wide the indent is 3, so
  // a contents width of 98 without margin leaves 92 for the text.
  if (indentation < 0 && frameWidth() > 0)
    indentation = fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2;
  indentation = std::max(indentation, 0);
  const QRect r = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
  return r.adjusted(indentation, 0, -indentation, 0);
}

bool TXStatusPanel::TextCut() const {
  // Only a single line of plain text can be measured by its advance width; wrapped, rich or
  // multi-line text counts as not cut and is left to QLabel.
  if (style_ != TXStatusPanelStyle::xsText || text().isEmpty() || wordWrap()) return false;
  const bool rich =
      textFormat() == Qt::RichText || (textFormat() == Qt::AutoText && Qt::mightBeRichText(text()));
  if (rich || text().contains(QLatin1Char('\n'))) return false;
  // A text that fits exactly is not cut.
  return fontMetrics().horizontalAdvance(text()) > TextRect().width();
}

void TXStatusPanel::PaintCutText() {
  // A label centres or right-aligns a text that is too wide by cutting its start off; the
  // start is what says what the text is about.
  QPainter painter(this);
  // QLabel's own painting is bypassed for a cut text, so the frame has to be drawn here.
  drawFrame(&painter);
  const QRect r = TextRect();
  const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, r.width());
  // Keeps the label's vertical alignment and replaces the horizontal one with left.
  const int align = Qt::AlignLeft | (alignment() & Qt::AlignVertical_Mask);
  style()->drawItemText(&painter, r, align, palette(), isEnabled(), shown, foregroundRole());
}

bool TXStatusPanel::event(QEvent* event) {
  // A tool tip set on the panel takes precedence; otherwise hovering over a shortened text shows
  // it in full. paintEvent uses the same TextCut test, so the tip goes with the ellipsis.
  if (event->type() == QEvent::ToolTip && toolTip().isEmpty() && TextCut()) {
    QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text(), this);
    return true;
  }
  return QLabel::event(event);
}

void TXStatusPanel::paintEvent(QPaintEvent* event) {
  // Text panels are finished here, so OnDrawPanel is not called for them.
  if (style_ == TXStatusPanelStyle::xsText) {
    if (TextCut())
      PaintCutText();
    else
      QLabel::paintEvent(event);
    return;
  }
  QPainter painter(this);
  const QRect r = contentsRect();
  painter.fillRect(r, palette().window());
  drawFrame(&painter);
  // The first image goes down before the handler runs, so OnDrawPanel can paint over it.
  if (style_ == TXStatusPanelStyle::xsImages && !bar_.Images().empty())
    painter.drawPixmap(r.topLeft(), bar_.Images().front());
  if (bar_.OnDrawPanel) bar_.OnDrawPanel(&bar_, this, painter, r);
}

// --- status bar -------------------------------------------------------------------------------

TXStatusBar::TXStatusBar(QWidget* parent) : QStatusBar(parent) {}

TXStatusPanel* TXStatusBar::AddPanel(int width, Qt::Alignment alignment) {
  // The status bar is the panel's parent and owns it; panels_ holds plain pointers for access by
  // index.
  auto* panel = new TXStatusPanel(*this, width);
  panel->setAlignment(alignment);
  // Named before it is added, so the number equals the panel's index: the first one is
  // StatusPanel0.
  panel->setObjectName(QStringLiteral("StatusPanel%1").arg(panels_.size()));
  addWidget(panel);
  panels_.push_back(panel);
  return panel;
}

TXStatusPanel* TXStatusBar::Panel(int index) const {
  // A null result for an index out of range lets the progress methods ignore such an index.
  return index >= 0 && index < PanelCount() ? panels_[static_cast<std::size_t>(index)] : nullptr;
}

void TXStatusBar::SetImages(std::vector<QPixmap> images) {
  images_ = std::move(images);
  for (TXStatusPanel* panel : panels_)
    panel->update();
}

void TXStatusBar::ProgressBegin(int index, int total) {
  TXStatusPanel* panel = Panel(index);
  if (panel == nullptr) return;
  // Position and maximum are set before the style, so the bar appears with the new values and not
  // those of an earlier run. SetMax ignores a total that is not above the minimum, and the former
  // maximum then stays.
  panel->ProgressBarOptions().SetPosition(0);
  panel->ProgressBarOptions().SetMax(total);
  panel->SetStyle(TXStatusPanelStyle::xsProgressBar);
}

void TXStatusBar::ProgressStep(int index) {
  if (TXStatusPanel* panel = Panel(index)) panel->StepProgress();
}

void TXStatusBar::ProgressEnd(int index) {
  // Goes back to the text style whatever style the panel had before ProgressBegin.
  if (TXStatusPanel* panel = Panel(index)) panel->SetStyle(TXStatusPanelStyle::xsText);
}

void TXStatusBar::resizeEvent(QResizeEvent* event) {
  QStatusBar::resizeEvent(event);
  if (OnResize) OnResize(this);
}

}  // namespace vl
