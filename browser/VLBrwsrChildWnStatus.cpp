// SPDX-License-Identifier: GPL-3.0-or-later
// The browser window's cells and status bar: drawing a thumbnail's cell, the focused picture's
// status and a cell's tooltip, and following the window's activation.
#include "browser/VLBrwsrChildWn.h"

#include <exception>

#include <QHelpEvent>
#include <QPainter>
#include <QTimer>
#include <QToolTip>

#include "browser/BrowserStatusText.h"
#include "controls/FileNameText.h"
#include "controls/StandardDialog.h"
#include "controls/XStatusbar.h"

namespace vl {

// ---- cells and status ---------------------------------------------------------------------

void TVLBrowserChildWn::DrawCell(QPainter& painter, int col, int row, const QRect& rect,
                                 unsigned state) {
  const int index = grid_->CellIndexOf(col, row);
  if (index < PictureCount())
    DrawPictureCell(painter, index, rect, state & gdSelected);
  else
    painter.fillRect(rect, grid_->BackgroundColour());
}

void TVLBrowserChildWn::DrawPictureCell(QPainter& painter, int index, const QRect& rect,
                                        bool selected) {
  try {
    const TCellState state = selected ? TCellState::Selected : TCellState::Normal;
    // Both states of the cells in view and of a few rows about them.
    const int keptRows = grid_->VisibleRowCount() + 3;
    cells_.SetCapacity(static_cast<std::size_t>(2 * grid_->ColCount() * keptRows));
    const QImage& cell = cells_.Cell(*pictureDB_->GetEntry(index), state,
                                     [&] { return pictureDB_->GetCellBitmap(index, state); });
    painter.drawImage(rect.topLeft(), cell);
  } catch (const std::exception&) {
    ReportDrawFailure();
  }
}

void TVLBrowserChildWn::ReportDrawFailure() {
  // Not from inside the paint: the box would paint the grid again.
  if (drawFailureShown_) return;
  drawFailureShown_ = true;
  QTimer::singleShot(0, this, [this] {
    ShowErrorBox(this, QStringLiteral("Can not display image."));
    drawFailureShown_ = false;
  });
}

void TVLBrowserChildWn::ShowStatusNote(const QString& text) {
  TXStatusBar* bar = StatusBar();
  TXStatusPanel* panel = bar ? bar->Panel(0) : nullptr;
  if (!panel) return;
  panel->setText(text);
  panel->setToolTip(text);
}

void TVLBrowserChildWn::UpdateStatus(int index) {
  TXStatusBar* bar = StatusBar();
  if (!bar) return;
  const auto setText = [bar](int panel, const QString& text) {
    if (TXStatusPanel* p = bar->Panel(panel)) p->setText(text);
  };
  if (index < 0 || index >= PictureCount()) {
    for (int i = 0; i < 4; ++i)
      setText(i, QString());
    if (TXStatusPanel* panel = bar->Panel(0)) panel->setToolTip(QString());
    return;
  }
  if (TXStatusPanel* panel = bar->Panel(0)) {
    const bool path = !DirectoriesVisible();
    const QString name = pictureDB_->GetNameText(index);
    const TPictureStatus status{path ? CurrentDirectory() + name : name, path,
                                pictureDB_->GetDateTakenText(index),
                                pictureDB_->GetCameraText(index)};
    const int width = panel->contentsRect().width() - 2 * panel->margin() - 8;
    panel->setText(PictureStatusText(status, panel->fontMetrics(), width));
    panel->setToolTip(FullPictureStatusText(status));
  }
  setText(1, pictureDB_->GetDateText(index));
  const QString failure = pictureDB_->GetFailureText(index);
  // A cell without a thumbnail says why in place of the size the picture could not give.
  setText(2, failure.isEmpty() ? pictureDB_->GetDimensionsText(index) : failure);
  const int selected = static_cast<int>(SelectedNames().size());
  setText(3, selected > 1 ? QStringLiteral("%1 selected").arg(selected)
                          : QStringLiteral("%1 of %2").arg(index + 1).arg(PictureCount()));
}

bool TVLBrowserChildWn::eventFilter(QObject* watched, QEvent* event) {
  if (watched != grid_->viewport() || event->type() != QEvent::ToolTip)
    return TBasicVLChild::eventFilter(watched, event);
  // A cell's tooltip names its whole file (captions are cut short) and, for a picture without
  // a thumbnail, says why.
  const auto* help = static_cast<QHelpEvent*>(event);
  const int index = IndexAt(help->pos());
  if (index < 0) {
    QToolTip::hideText();
    return true;
  }
  QString tip = FileNameForDisplay(pictureDB_->GetNameText(index));
  if (const QString failure = pictureDB_->GetFailureText(index); !failure.isEmpty())
    tip += '\n' + failure;
  QToolTip::showText(help->globalPos(), tip, grid_->viewport());
  return true;
}

int TVLBrowserChildWn::FocusedIndex() const {
  return grid_->CellIndexOf(grid_->Col(), grid_->Row());
}

void TVLBrowserChildWn::ShowFocusedStatus() {
  if (active_) UpdateStatus(FocusedIndex());
}

void TVLBrowserChildWn::DoActivate() {
  active_ = true;
  UpdateStatus(FocusedIndex());
}

void TVLBrowserChildWn::DoDeactivate() {
  active_ = false;
}

}  // namespace vl
