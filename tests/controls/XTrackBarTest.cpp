// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/XTrackBar.h"

#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "tests/support/TestNames.h"

namespace {

// Checks how a mouse position is turned into a track bar value, first by the static function on
// plain numbers, then on a shown widget. The table fixes the arithmetic, including results outside
// the range and a track without room. The widget test then ties the bar's own PositionAtX, its
// thumb and its mouse handler to that function.
struct PositionCase {
  int x, clientWidth, thumbLength, min, max, expected;
};

class TrackBarPositionAtX : public ::testing::TestWithParam<PositionCase> {};

TEST_P(TrackBarPositionAtX, MapsXOntoTheRange) {
  const PositionCase& c = GetParam();
  EXPECT_EQ(vl::TXTrackBar::PositionAtX(c.x, c.clientWidth, c.thumbLength, c.min, c.max),
            c.expected);
}

// Half the thumb is taken off x and the rest is scaled by the free track: (300 - 10) / 180 * 180 =
// 290. Without room the result is 0, even where the range starts at 5.
INSTANTIATE_TEST_SUITE_P(
    Cases, TrackBarPositionAtX,
    ::testing::Values(PositionCase{110, 200, 20, -100, 100, 11},  // trunc(200 / 180 * 100) - 100
                      PositionCase{10, 200, 20, -100, 100, -100},
                      PositionCase{190, 200, 20, -100, 100, 100},
                      PositionCase{0, 200, 20, -100, 100, -111},  // not limited to the range
                      PositionCase{300, 200, 20, 0, 180, 290},
                      PositionCase{50, 20, 20, 0, 10, 0},  // no room: 0
                      PositionCase{50, 10, 20, 5, 10, 0}),
    [](const auto& caseInfo) {
      const PositionCase& c = caseInfo.param;
      return vltest::CaseName("X", c.x, "Width", c.clientWidth, "Thumb", c.thumbLength, "From",
                              c.min, "To", c.max);
    });

TEST(XTrackBar, ThumbAndPositionFollowTheWidget) {
  vl::TXTrackBar bar;
  bar.setRange(0, 100);
  bar.setValue(0);
  bar.resize(220, 30);
  bar.show();
  const int thumb = bar.ThumbLength();
  ASSERT_GT(thumb, 0);
  // At value 0 the thumb lies at the left end.
  EXPECT_TRUE(bar.IsPointOnThumb(thumb / 2, bar.height() / 2));
  EXPECT_FALSE(bar.IsPointOnThumb(bar.width() - 2, bar.height() / 2));
  EXPECT_EQ(bar.PositionAtX(150), vl::TXTrackBar::PositionAtX(150, 220, thumb, 0, 100));

  // Staying at -1 would show that the handler never ran.
  int released = -1;
  bar.OnMouseUp = [&](vl::TXTrackBar* sender, QMouseEvent* event) {
    released = sender->PositionAtX(static_cast<int>(event->position().x()));
  };
  QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(150, bar.height() / 2));
  EXPECT_EQ(released, bar.PositionAtX(150));
}

}  // namespace
