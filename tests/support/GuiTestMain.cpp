// SPDX-License-Identifier: GPL-3.0-or-later
// Widget tests run real widgets on the offscreen platform unless a display is asked for, in a
// temporary home directory.
#include <cstdlib>

#include <QApplication>

#include <gtest/gtest.h>

#include "tests/support/TestHome.h"

int main(int argc, char** argv) {
  const vltest::TTestHome home;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
