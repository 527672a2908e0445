// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/XStatusbar.h"

#include <QApplication>
#include <QHelpEvent>
#include <QImage>
#include <QPainter>
#include <QProgressBar>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

namespace vl {
namespace {

// Checks a status bar whose panels keep fixed widths and show text, a progress bar or an image.
// The fixture shows a bar with four panels, which the tests address by index from 0. A progress
// run goes through the bar by panel index, from begin over steps to end, and is read back from the
// panel's options and its progress widget. Drawing is judged by the pixels of a grabbed panel, and
// the rules for Min, Max and Position are tested directly on the options.
class StatusBar : public ::testing::Test {
 protected:
  StatusBar() {
    bar.resize(600, 24);
    // The widths add up to 550, which leaves room in the 600 pixels of the bar, so no panel has to
    // be squeezed.
    for (int width : {120, 180, 200, 50})
      bar.AddPanel(width, Qt::AlignCenter);
    bar.show();
    // Lets the layout run before a test reads a panel's width.
    QApplication::processEvents();
  }
  TXStatusBar bar;
};

TEST_F(StatusBar, PanelsKeepTheirFixedWidths) {
  ASSERT_EQ(bar.PanelCount(), 4);
  EXPECT_EQ(bar.Panel(1)->width(), 180);
  EXPECT_EQ(bar.Panel(3)->width(), 50);
  // An index equal to the count, or a negative one, gives null.
  EXPECT_EQ(bar.Panel(4), nullptr);
  EXPECT_EQ(bar.Panel(-1), nullptr);
  bar.Panel(0)->SetWidth(90);
  QApplication::processEvents();
  EXPECT_EQ(bar.Panel(0)->width(), 90);
  bar.Panel(2)->setText("Modified");
  EXPECT_EQ(bar.Panel(2)->text(), "Modified");
}

TEST_F(StatusBar, ProgressRunsFromBeginToEnd) {
  TXStatusPanel* panel = bar.Panel(2);
  EXPECT_EQ(panel->ProgressBar(), nullptr);
  bar.ProgressBegin(2, 3);
  ASSERT_NE(panel->ProgressBar(), nullptr);
  EXPECT_EQ(panel->Style(), TXStatusPanelStyle::xsProgressBar);
  EXPECT_TRUE(panel->ProgressBar()->isVisible());
  EXPECT_EQ(panel->ProgressBar()->maximum(), 3);
  EXPECT_EQ(panel->ProgressBar()->value(), 0);
  // Five steps on a count of 3 bring the position to 1, 2, 3, 3, 3.
  for (int i = 0; i < 5; ++i)
    bar.ProgressStep(2);
  EXPECT_EQ(panel->ProgressBarOptions().Position(), 3);  // limited to Max
  EXPECT_EQ(panel->ProgressBar()->value(), 3);
  bar.ProgressEnd(2);
  EXPECT_EQ(panel->Style(), TXStatusPanelStyle::xsText);
  // The end hides the progress widget but keeps it, so the pointer is still valid here.
  EXPECT_FALSE(panel->ProgressBar()->isVisible());
  // A second run starts from 0 again.
  bar.ProgressBegin(2, 7);
  EXPECT_EQ(panel->ProgressBar()->value(), 0);
  EXPECT_EQ(panel->ProgressBar()->maximum(), 7);
}

TEST_F(StatusBar, ProgressWithACountOfZeroKeepsThePreviousMax) {
  TXStatusPanel* panel = bar.Panel(2);
  bar.ProgressBegin(2, 0);
  // A count of 0 is not above Min 0, so the default Max of 10 stays.
  EXPECT_EQ(panel->ProgressBarOptions().Max(), 10);
  bar.ProgressEnd(2);
  bar.ProgressBegin(2, 4);
  bar.ProgressEnd(2);
  bar.ProgressBegin(2, 0);
  EXPECT_EQ(panel->ProgressBarOptions().Max(), 4);
}

TEST_F(StatusBar, StepDoesNothingOnATextPanel) {
  TXStatusPanel* panel = bar.Panel(1);
  panel->StepProgress();
  EXPECT_EQ(panel->ProgressBarOptions().Position(), 0);
}

/// The panel as it is drawn.
QImage Shot(TXStatusPanel* panel) {
  // One fixed pixel format makes the pixel values of two shots comparable.
  return panel->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

/// Whether two shots agree in the columns left of `columns`.
bool SameLeftPart(const QImage& a, const QImage& b, int columns) {
  // Different sizes end the comparison here, so the loops never read outside the second image.
  if (a.size() != b.size()) return false;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < columns; ++x)
      if (a.pixel(x, y) != b.pixel(x, y)) return false;
  return true;
}

TEST_F(StatusBar, TextTooWideForAPanelIsShownFromItsStartWhateverTheAlignment) {
  const QString reason =
      QStringLiteral("Wrong marker in the file header, it cannot be read at all");
  TXStatusPanel* panel = bar.Panel(0);  // 120 pixels, centred
  panel->setText(reason);
  ASSERT_TRUE(panel->TextCut());
  const QImage cut = Shot(panel);
  // The start drawn alone, left-aligned, where a label puts a left-aligned text.
  const QString start = reason.left(5);
  panel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  panel->setText(start);
  ASSERT_FALSE(panel->TextCut());
  const QImage alone = Shot(panel);
  // The comparison stops where the short text ends, because the long text goes on to the right of
  // it.
  const int startColumns =
      panel->contentsRect().left() + panel->fontMetrics().horizontalAdvance(start);
  EXPECT_TRUE(SameLeftPart(cut, alone, startColumns));
  // Right-aligned the same.
  panel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  panel->setText(reason);
  EXPECT_TRUE(SameLeftPart(Shot(panel), alone, startColumns));
  // A text that fits keeps its alignment.
  panel->setAlignment(Qt::AlignCenter);
  panel->setText(start);
  // The centred short text starts further right. This also shows that the comparison is able to
  // fail.
  EXPECT_FALSE(SameLeftPart(Shot(panel), alone, startColumns));
}

TEST_F(StatusBar, CutTextIsGivenWholeByTheTooltipUnlessThePanelHasItsOwn) {
  TXStatusPanel* panel = bar.Panel(0);
  const QString reason =
      QStringLiteral("Wrong marker in the file header, it cannot be read at all");
  const auto hover = [panel] {
    // Sending the help event directly avoids waiting for the pointer to rest on the panel.
    QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), panel->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(panel, &help);
  };
  panel->setText(reason);
  panel->setToolTip(QStringLiteral("own"));
  hover();
  EXPECT_TRUE(QTest::qWaitFor([] { return QToolTip::text() == "own"; }));
  panel->setToolTip({});
  hover();
  EXPECT_TRUE(QTest::qWaitFor([&] { return QToolTip::text() == reason; }));
  QToolTip::hideText();
}

TEST(StatusBarOptions, LimitsFollowTheRules) {
  TXStatusBar bar;
  TXStatusPanelProgressBarOptions& o = bar.AddPanel(100)->ProgressBarOptions();
  o.SetMax(0);  // not above Min 0
  EXPECT_EQ(o.Max(), 10);
  o.SetMin(10);  // not below Max
  EXPECT_EQ(o.Min(), 0);
  o.SetMin(-5);
  EXPECT_EQ(o.Min(), -5);
  o.SetPosition(99);
  EXPECT_EQ(o.Position(), 10);
  o.SetPosition(-99);
  EXPECT_EQ(o.Position(), -5);
  // -6 is below Min -5, so Max keeps its 10.
  o.SetMax(-6);
  EXPECT_EQ(o.Max(), 10);
}

TEST_F(StatusBar, ImagePanelDrawsImageZeroAtItsTopLeftAndThenTheEvent) {
  QPixmap red(4, 4);
  red.fill(Qt::red);
  QPixmap blue(4, 4);
  blue.fill(Qt::blue);
  // The second image has another colour, so that drawing the wrong index would show.
  bar.SetImages({red, blue});
  int drawn = 0;
  bar.OnDrawPanel = [&](TXStatusBar* sender, TXStatusPanel* panel, QPainter&, const QRect&) {
    EXPECT_EQ(sender, &bar);
    EXPECT_EQ(panel, bar.Panel(3));
    ++drawn;
  };
  TXStatusPanel* panel = bar.Panel(3);
  panel->SetStyle(TXStatusPanelStyle::xsImages);
  const QImage shown = panel->grab().toImage();
  const QPoint corner = panel->contentsRect().topLeft();
  EXPECT_EQ(QColor(shown.pixel(corner)), QColor(Qt::red));
  // Offset (3, 3) is the last pixel of the 4 x 4 image, so it is drawn whole and not shifted.
  EXPECT_EQ(QColor(shown.pixel(corner + QPoint(3, 3))), QColor(Qt::red));
  // The number of paints is not fixed, so the test asks for at least one.
  EXPECT_GE(drawn, 1);
  EXPECT_EQ(panel->ProgressBar(), nullptr);
}

}  // namespace
}  // namespace vl
