// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/XStatusbar.h"

#include <algorithm>

#include <QPainter>
#include <QProgressBar>

namespace vl {

// --- progress bar options ---------------------------------------------------------------------

void TXStatusPanelProgressBarOptions::SetMin(int value) {
  if (value == min_ || value >= max_) return;
  min_ = value;
  position_ = std::max(position_, min_);
  Apply();
}

void TXStatusPanelProgressBarOptions::SetMax(int value) {
  if (value == max_ || value <= min_) return;
  max_ = value;
  position_ = std::min(position_, max_);
  Apply();
}

void TXStatusPanelProgressBarOptions::SetPosition(int value) {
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
  if (style_ == TXStatusPanelStyle::xsProgressBar) options_.SetPosition(options_.Position() + 1);
}

void TXStatusPanel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  if (progress_ != nullptr) progress_->setGeometry(contentsRect());
}

void TXStatusPanel::paintEvent(QPaintEvent* event) {
  if (style_ == TXStatusPanelStyle::xsText) {
    QLabel::paintEvent(event);
    return;
  }
  QPainter painter(this);
  const QRect r = contentsRect();
  painter.fillRect(r, palette().window());
  drawFrame(&painter);
  if (style_ == TXStatusPanelStyle::xsImages && !bar_.Images().empty())
    painter.drawPixmap(r.topLeft(), bar_.Images().front());
  if (bar_.OnDrawPanel) bar_.OnDrawPanel(&bar_, this, painter, r);
}

// --- status bar -------------------------------------------------------------------------------

TXStatusBar::TXStatusBar(QWidget* parent) : QStatusBar(parent) {}

TXStatusPanel* TXStatusBar::AddPanel(int width, Qt::Alignment alignment) {
  auto* panel = new TXStatusPanel(*this, width);
  panel->setAlignment(alignment);
  panel->setObjectName(QStringLiteral("StatusPanel%1").arg(panels_.size()));
  addWidget(panel);
  panels_.push_back(panel);
  return panel;
}

TXStatusPanel* TXStatusBar::Panel(int index) const {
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
  panel->ProgressBarOptions().SetPosition(0);
  panel->ProgressBarOptions().SetMax(total);
  panel->SetStyle(TXStatusPanelStyle::xsProgressBar);
}

void TXStatusBar::ProgressStep(int index) {
  if (TXStatusPanel* panel = Panel(index)) panel->StepProgress();
}

void TXStatusBar::ProgressEnd(int index) {
  if (TXStatusPanel* panel = Panel(index)) panel->SetStyle(TXStatusPanelStyle::xsText);
}

void TXStatusBar::resizeEvent(QResizeEvent* event) {
  QStatusBar::resizeEvent(event);
  if (OnResize) OnResize(this);
}

}  // namespace vl
