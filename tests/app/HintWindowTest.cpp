// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/VLHintWindow.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStyleOption>

#include <gtest/gtest.h>

// Paints the tooltip panel of the style under test into a small offscreen image and reads it back
// pixel by pixel: the outermost ring must have the palette's WindowText colour and the inside its
// ToolTipBase colour.
TEST(HintWindow, TooltipFrameIsOneFlatLine) {
  vl::TVLHintWindow style(QApplication::style()->name());
  EXPECT_EQ(style.pixelMetric(QStyle::PM_ToolTipLabelFrameWidth), 1);

  QImage image(12, 8, QImage::Format_RGB32);
  // Green is neither of the expected colours, so a pixel the style leaves unpainted fails the
  // comparison below.
  image.fill(Qt::green);
  QStyleOption option;
  option.rect = image.rect();
  option.palette.setColor(QPalette::ToolTipBase, Qt::yellow);
  option.palette.setColor(QPalette::WindowText, Qt::black);
  {
    QPainter painter(&image);
    style.drawPrimitive(QStyle::PE_PanelTipLabel, &option, &painter);
  }
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const bool edge = x == 0 || y == 0 || x == image.width() - 1 || y == image.height() - 1;
      EXPECT_EQ(QColor(image.pixel(x, y)), edge ? QColor(Qt::black) : QColor(Qt::yellow))
          << x << "," << y;
    }
}
