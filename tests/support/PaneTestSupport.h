// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Shared helpers of the pane tests: a main frame with a side bar whose docking panel the panes
// dock into.

#include <QHBoxLayout>
#include <QString>
#include <QWidget>

#include "controls/DockingPnl.h"
#include "controls/VLPinnedFrm.h"
#include "tests/support/MemorySettings.h"

namespace vl::test {

/// A main frame at (100, 50) (its window's top-left) of 800 x 500 (its client area), with a
/// docking panel of 90 x 400 at its right.
struct FrameWithPanel {
  FrameWithPanel() {
    Frame.resize(800, 500);
    Frame.move(100, 50);
    auto* row = new QHBoxLayout(&Frame);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    Panel = new TDockingPanel(&Frame);
    Panel->SetBevelOuter(TPanelBevel::None);
    Panel->setFixedSize(90, 400);
    row->addWidget(Panel, 0, Qt::AlignTop);
    Frame.show();
  }
  QWidget Frame;
  TDockingPanel* Panel = nullptr;
};

}  // namespace vl::test
