// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/XToolBar.h"

#include <QMainWindow>
#include <QSignalSpy>

#include <gtest/gtest.h>

TEST(XToolBar, ReportsItsOwnVisibilityChanges) {
  QMainWindow window;
  auto* bar = new vl::TXToolBar(QStringLiteral("Tools"), &window);
  window.addToolBar(bar);
  window.show();
  QSignalSpy spy(bar, &vl::TXToolBar::OnVisibleChange);

  bar->toggleViewAction()->trigger();  // what the tool bars' menu does
  EXPECT_TRUE(bar->isHidden());
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy.at(0).at(0).value<vl::TXToolBar*>(), bar);
  bar->hide();
  EXPECT_EQ(spy.count(), 1);  // no change, no report
  bar->show();
  EXPECT_EQ(spy.count(), 2);

  window.hide();  // the window, not the tool bar
  window.show();
  EXPECT_EQ(spy.count(), 2);
}
