// SPDX-License-Identifier: GPL-3.0-or-later
// The main of the test programs without widgets: GoogleTest in a temporary home directory.
#include <gtest/gtest.h>

#include "tests/support/TestHome.h"

int main(int argc, char** argv) {
  const vltest::TTestHome home;
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
