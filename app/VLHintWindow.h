// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// The program's tooltip look: the platform tooltip with its frame drawn as one flat
/// one-pixel line around the whole window.

#include <QProxyStyle>

namespace vl {

class TVLHintWindow : public QProxyStyle {
  Q_OBJECT
 public:
  using QProxyStyle::QProxyStyle;

  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
  int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr) const override;

  /// Makes this look the look of every tooltip of the application.
  static void Install();
};

}  // namespace vl
