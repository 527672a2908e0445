// SPDX-License-Identifier: GPL-3.0-or-later
// The database draws captions with the application font, which needs a GUI application; the
// offscreen platform gives one without a display. The tests run in a temporary home directory.
#include <cstdlib>

#include <QGuiApplication>

#include <gtest/gtest.h>

#include "tests/support/TestHome.h"

int main(int argc, char** argv) {
  const vltest::TTestHome home;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
